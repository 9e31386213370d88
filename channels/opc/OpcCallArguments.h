#pragma once

#include "channels/VariantWire.h"
#include "channels/opc/OpcWire.h"

#include <QDBusObjectPath>
#include <QVariant>
#include <cstdint>
#include <string>
#include <vector>

// Between a call's D-Bus arguments and the server objects' types, for the
// adaptor's handlers.

namespace nb::opcwire {

template <class T> std::vector<T> Values(const QVariant& wire) {
    std::vector<T> values;
    for (const T& v : qdbus_cast<QList<T>>(wire))
        values.push_back(v);
    return values;
}

inline std::vector<std::uint32_t> UInts(const QVariant& wire) {
    return Values<std::uint32_t>(wire);
}

inline std::vector<std::string> Texts(const QVariant& wire) {
    std::vector<std::string> texts;
    for (const QString& text : qdbus_cast<QStringList>(wire))
        texts.push_back(StoreText(text));
    return texts;
}

// Values given as (qv); false when a payload does not fit its VARTYPE.
inline bool Variants(const QVariant& wire, std::vector<TVariant>& values) {
    values.clear();
    for (const TWireValue& value : qdbus_cast<QList<TWireValue>>(wire)) {
        values.emplace_back();
        if (!FromWireValue(value, values.back()))
            return false;
    }
    return true;
}

template <class T> QVariant Wire(const T& value) {
    return QVariant::fromValue(value);
}

inline QVariant Path(const QString& path) {
    return QVariant::fromValue(QDBusObjectPath(path));
}

// The path a call answers when it gives no object.
inline QVariant NoObject() {
    return Path(QStringLiteral("/"));
}

inline QVariant Errors(const std::vector<HRESULT>& errors) {
    return Wire(QList<qint32>(errors.begin(), errors.end()));
}

// Results mapped to their wire form.
template <class T> auto ToWireList(const std::vector<T>& items) {
    QList<decltype(ToWire(items.front()))> wire;
    for (const T& item : items)
        wire.push_back(ToWire(item));
    return Wire(wire);
}

} // namespace nb::opcwire
