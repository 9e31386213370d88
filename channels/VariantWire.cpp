/*
 * Converts between the store's variants and the values QtDBus sends and receives. Outgoing, ToWire
 * gives the bare D-Bus value for any VARTYPE listed in kWireTypes, a QVariantList for an array,
 * and a "(qv)" structure of tag and Payload for every other VARTYPE; TaggedPayload gives the
 * payload alone. Incoming, FromWire maps each basic Qt metatype to its VARTYPE and passes a
 * QDBusArgument to FromArgument, which reads "av" element by element and "(qv)" through
 * FromTagged. Text crosses through WireText and StoreText, so the configured code page applies
 * both ways.
 */
#include "channels/VariantWire.h"

#include "platform/core/CodePage.h"

#include <QDBusArgument>
#include <QDBusVariant>

namespace nb {
namespace {

// The one table: VARTYPE, D-Bus signature when it has a plain one.
struct TWireType {
    std::uint16_t Type;
    const char* Signature; // null: travels as "(qv)"
};

constexpr TWireType kWireTypes[] = {
    {VT_BSTR, "s"}, {VT_BOOL, "b"}, {VT_I4, "i"}, {VT_R8, "d"},  {VT_I2, "n"},
    {VT_UI2, "q"},  {VT_UI4, "u"},  {VT_I8, "x"}, {VT_UI8, "t"}, {VT_UI1, "y"},
};

// Linear search of the table; nullptr for any VARTYPE not listed, which ToWire then sends as
// "(qv)". For example, VT_I2 gives "n" and VT_R4 gives nullptr.
const char* PlainSignature(std::uint16_t type) {
    for (const TWireType& t : kWireTypes)
        if (t.Type == type)
            return t.Signature;
    return nullptr;
}

// The payload of a variant in D-Bus terms.
QVariant Payload(const TVariant& v) {
    // Only the value's D-Bus form; ToWire adds the tag. Types without a word of their own reuse a
    // wider one: I1 goes as a 16-bit integer, INT and ERROR as 32-bit, CY as 64-bit, and R4, DATE
    // and DECIMAL as a double. So only the "(qv)" tag tells the receiver which type it was.
    switch (v.Type()) {
    case VT_BSTR:
        return WireText(v.TextValue());
    case VT_BOOL:
        return v.SignedValue() != 0;
    case VT_I4:
    case VT_INT:
    case VT_ERROR:
        return static_cast<qint32>(v.SignedValue());
    case VT_I2:
    case VT_I1:
        return QVariant::fromValue(static_cast<qint16>(v.SignedValue()));
    case VT_UI2:
        return QVariant::fromValue(static_cast<quint16>(v.UnsignedValue()));
    case VT_UI4:
    case VT_UINT:
        return QVariant::fromValue(static_cast<quint32>(v.UnsignedValue()));
    case VT_I8:
    case VT_CY:
        return QVariant::fromValue(static_cast<qint64>(v.SignedValue()));
    case VT_UI8:
        return QVariant::fromValue(static_cast<quint64>(v.UnsignedValue()));
    case VT_UI1:
        return QVariant::fromValue(static_cast<uchar>(v.UnsignedValue()));
    case VT_R4:
    case VT_R8:
    case VT_DATE:
    case VT_DECIMAL:
        return v.RealValue();
    // Any other type also gives an empty text; arrays never get here, because ToWire and
    // TaggedPayload handle them before calling Payload.
    default: // EMPTY and NULL carry an empty text
        return QString();
    }
}

// A payload received in "(qv)" as the given VARTYPE.
bool FromTagged(std::uint16_t type, const QVariant& payload, TVariant& value, HRESULT* failure) {
    // Types that FromWire cannot produce from a plain D-Bus value are built straight from the
    // payload, and EMPTY and NULL ignore the payload. Every other tag is first read as a plain
    // value and, when that VARTYPE differs from the tag, converted with ChangeType. For example,
    // tag I1 with a 16-bit payload reads as I2 and then changes to I1. A refused conversion
    // returns false without setting failure.
    switch (type) {
    case VT_EMPTY:
        value = TVariant();
        return true;
    case VT_NULL:
        value = TVariant::Null();
        return true;
    case VT_R4:
        value = TVariant::R4(static_cast<float>(payload.toDouble()));
        return true;
    case VT_DATE:
        value = TVariant::Date(payload.toDouble());
        return true;
    case VT_CY:
        value = TVariant::Currency(payload.toLongLong());
        return true;
    case VT_ERROR:
        value = TVariant::Error(payload.toInt());
        return true;
    default: {
        TVariant plain;
        if (!FromWire(payload, plain, failure))
            return false;
        if (plain.Type() == type)
            value = plain;
        else if (!Succeeded(plain.ChangeType(type, value)))
            return false;
        return true;
    }
    }
}

// Only "av" and "(qv)" are understood; any other signature returns false with failure left alone.
bool FromArgument(const QDBusArgument& argument, TVariant& value, HRESULT* failure) {
    const QString signature = argument.currentSignature();
    if (signature == QLatin1String("av")) {
        std::vector<TVariant> elements;
        argument.beginArray();
        while (!argument.atEnd()) {
            // No record is this long: one message must not keep the server busy
            // converting millions of elements that will be refused anyway.
            if (elements.size() == kMaxWireArrayElements) {
                if (failure)
                    *failure = DISP_E_BADINDEX;
                // Each early return closes the array first, as the normal path does.
                argument.endArray();
                return false;
            }
            QDBusVariant element;
            // Each element is a D-Bus variant of its own, and FromWire recurses into it, so nested
            // arrays convert too, each level checked against the limit separately.
            argument >> element;
            TVariant converted;
            if (!FromWire(element.variant(), converted, failure)) {
                argument.endArray();
                return false;
            }
            elements.push_back(std::move(converted));
        }
        argument.endArray();
        value = TVariant::Array(std::move(elements));
        return true;
    }
    if (signature == QLatin1String("(qv)")) {
        quint16 type = 0;
        QDBusVariant payload;
        argument.beginStructure();
        // The tag is read as a 16-bit VARTYPE; a tag not handled by name falls to FromTagged's
        // default and so to ChangeType.
        argument >> type >> payload;
        argument.endStructure();
        return FromTagged(type, payload.variant(), value, failure);
    }
    return false;
}

} // namespace

QString WireText(std::string_view bytes) {
    if (GetCodePage() == TCodePage::Utf8) // the bytes are the wire's text already
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // Other code pages turn the stored bytes into UTF-8 first.
    const std::string utf8 = StoreBytesToUtf8(bytes);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string StoreText(const QString& text) {
    // The reverse direction: the text's UTF-8 form becomes the store's bytes for the configured
    // code page.
    return Utf8ToStoreBytes(text.toStdString());
}

QVariant TaggedPayload(const TVariant& value) {
    // Arrays keep their "av" form; any other value gives only its payload, and the caller pairs it
    // with the VARTYPE.
    return value.IsArray() ? ToWire(value) : Payload(value);
}

bool FromTaggedWire(std::uint16_t type, const QVariant& payload, TVariant& value,
                    HRESULT* failure) {
    return FromTagged(type, payload, value, failure);
}

QVariant ToWire(const TVariant& value) {
    if (value.IsArray()) {
        // QtDBus writes a QVariantList as "av", each element a variant of its own
        // type, without building an intermediate message.
        QVariantList elements;
        elements.reserve(static_cast<qsizetype>(value.Elements().size()));
        for (const TVariant& element : value.Elements())
            elements.push_back(ToWire(element));
        return elements;
    }
    // A type with a plain signature needs no tag; for example, VT_I4 goes as a bare "i".
    if (PlainSignature(value.Type()))
        return Payload(value);
    // Any other type is written as a structure of the VARTYPE as "q" and the payload wrapped in a
    // variant, which FromArgument reads back through FromTagged.
    QDBusArgument argument;
    argument.beginStructure();
    argument << static_cast<quint16>(value.Type()) << QDBusVariant(Payload(value));
    argument.endStructure();
    return QVariant::fromValue(argument);
}

bool FromWire(const QVariant& wire, TVariant& value, HRESULT* failure) {
    // Dispatches on the metatype QtDBus gave the value; each basic type maps to the VARTYPE of its
    // signature. For example, "n" arrives as Short and becomes I2, and "s" becomes store text
    // through StoreText.
    switch (wire.metaType().id()) {
    case QMetaType::QString:
        value = TVariant::Text(StoreText(wire.toString()));
        return true;
    case QMetaType::Bool:
        value = TVariant::Bool(wire.toBool());
        return true;
    case QMetaType::Int:
        value = TVariant::I4(wire.toInt());
        return true;
    case QMetaType::Double:
        value = TVariant::R8(wire.toDouble());
        return true;
    case QMetaType::Short:
        value = TVariant::I2(static_cast<std::int16_t>(wire.toInt()));
        return true;
    case QMetaType::UShort:
        value = TVariant::UI2(static_cast<std::uint16_t>(wire.toUInt()));
        return true;
    case QMetaType::UInt:
        value = TVariant::UI4(wire.toUInt());
        return true;
    case QMetaType::LongLong:
        value = TVariant::I8(wire.toLongLong());
        return true;
    case QMetaType::ULongLong:
        value = TVariant::UI8(wire.toULongLong());
        return true;
    case QMetaType::UChar:
        value = TVariant::UI1(static_cast<std::uint8_t>(wire.toUInt()));
        return true;
    default:
        break;
    }
    if (wire.metaType() == QMetaType::fromType<QDBusArgument>())
        return FromArgument(qvariant_cast<QDBusArgument>(wire), value, failure);
    // A variant nested inside a variant is unwrapped and read again.
    if (wire.metaType() == QMetaType::fromType<QDBusVariant>())
        return FromWire(qvariant_cast<QDBusVariant>(wire).variant(), value, failure);
    // Any other metatype has no VARTYPE; failure is left alone, which marks a type mismatch.
    return false;
}

} // namespace nb
