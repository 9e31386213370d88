#pragma once

#include "platform/core/Variant.h"
#include "records/FieldTable.h"

#include <cmath>
#include <limits>
#include <span>
#include <string_view>

// The array form in which clients exchange whole records: a one-dimensional
// variant array with lower bound 0, one element per field in the record's element
// order. Strings travel as VT_BSTR, booleans as VT_BOOL, reals as VT_R8 (widened),
// every integer, enumeration, time and date-time as VT_I4. Driven by the record's
// field table and its element order (a list of field names).

namespace nb {

template <class R>
const TFieldDef<R>* FieldNamed(std::span<const TFieldDef<R>> fields, std::string_view name) {
    for (const TFieldDef<R>& field : fields)
        if (field.Name == name)
            return &field;
    return nullptr;
}

template <class R> TVariant FieldToVariant(const R& record, const TFieldDef<R>& field) {
    return std::visit(
        [&](auto member) -> TVariant {
            const auto& value = record.*member;
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::string>)
                return TVariant::Text(value);
            else if constexpr (std::is_same_v<T, bool>)
                return TVariant::Bool(value);
            else if constexpr (std::is_same_v<T, float>)
                return TVariant::R8(static_cast<double>(value));
            else
                return TVariant::I4(static_cast<std::int32_t>(value));
        },
        field.Member);
}

// Converts an element to the field's kind and stores it; the conversion's HRESULT.
template <class R>
HRESULT FieldFromVariant(R& record, const TFieldDef<R>& field, const TVariant& element) {
    return std::visit(
        [&](auto member) -> HRESULT {
            auto& value = record.*member;
            using T = std::decay_t<decltype(value)>;
            TVariant converted;
            std::uint16_t target = VT_I4;
            if constexpr (std::is_same_v<T, std::string>)
                target = VT_BSTR;
            else if constexpr (std::is_same_v<T, bool>)
                target = VT_BOOL;
            else if constexpr (std::is_same_v<T, float>)
                target = VT_R8;
            const HRESULT hr = element.ChangeType(target, converted);
            if (!Succeeded(hr))
                return hr;
            if constexpr (std::is_same_v<T, std::string>)
                value = converted.TextValue();
            else if constexpr (std::is_same_v<T, bool>)
                value = converted.SignedValue() != 0;
            else if constexpr (std::is_same_v<T, float>) {
                // A real field holds a single: NaN has no text the file can read
                // back, and a value beyond the single range does not narrow.
                const double real = converted.RealValue();
                if (std::isnan(real))
                    return DISP_E_TYPEMISMATCH;
                if (std::fabs(real) > std::numeric_limits<float>::max())
                    return DISP_E_OVERFLOW;
                value = static_cast<float>(real);
            } else // narrowed to the field's width
                value = static_cast<T>(converted.SignedValue());
            return S_OK;
        },
        field.Member);
}

// The fields of a record in element order, resolved once from the order's names
// (a name the table lacks leaves a null, which makes every conversion fail).
template <class R> using TElementOrder = std::vector<const TFieldDef<R>*>;

template <class R>
TElementOrder<R> ElementOrder(std::span<const TFieldDef<R>> fields,
                              std::span<const std::string_view> names) {
    TElementOrder<R> order;
    for (std::string_view name : names)
        order.push_back(FieldNamed(fields, name));
    return order;
}

template <class R> TElementOrder<R> TableOrder(std::span<const TFieldDef<R>> fields) {
    TElementOrder<R> order;
    for (const TFieldDef<R>& field : fields)
        order.push_back(&field);
    return order;
}

template <class R> TVariant RecordToArrayInOrder(const R& record, const TElementOrder<R>& order) {
    std::vector<TVariant> elements;
    elements.reserve(order.size());
    for (const TFieldDef<R>* field : order) {
        if (!field)
            return TVariant::Null();
        elements.push_back(FieldToVariant(record, *field));
    }
    return TVariant::Array(std::move(elements));
}

// The array of a record whose table is in its element order.
template <class R>
TVariant RecordToArrayByTable(const R& record, std::span<const TFieldDef<R>> fields) {
    std::vector<TVariant> elements;
    elements.reserve(fields.size());
    for (const TFieldDef<R>& field : fields)
        elements.push_back(FieldToVariant(record, field));
    return TVariant::Array(std::move(elements));
}

// Fills record from a client's array; the record is left unchanged on any failure:
// not an array (DISP_E_TYPEMISMATCH), a lower bound above 0 or too few elements
// (DISP_E_BADINDEX), or an element that does not convert (its HRESULT). With
// optionalLast, the last element (the stamp) may be missing and is not taken.
template <class R>
HRESULT ArrayToRecordInOrder(const TVariant& array, R& record, const TElementOrder<R>& order,
                             bool optionalLast = false) {
    if (!array.IsArray())
        return DISP_E_TYPEMISMATCH;
    const std::vector<TVariant>& elements = array.Elements();
    const std::size_t needed = optionalLast ? order.size() - 1 : order.size();
    if (array.LowerBound() > 0 || elements.size() < needed)
        return DISP_E_BADINDEX;
    R updated = record;
    for (std::size_t i = 0; i < needed; ++i) {
        if (!order[i])
            return E_UNEXPECTED;
        if (const HRESULT hr = FieldFromVariant(updated, *order[i], elements[i]); !Succeeded(hr))
            return hr;
    }
    record = std::move(updated);
    return S_OK;
}

} // namespace nb
