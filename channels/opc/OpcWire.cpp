/*
 * Marshals the OPC wire structures to and from D-Bus, each as a structure whose fields follow a
 * fixed order. It registers these types and their lists with the Qt D-Bus type system, and gives
 * the lists a reply can grow by a byte measure through RegisterWireBytes, so a reply's size can be
 * judged before it is sent. The ToWire, ToWireValue, FromWireValue and FromWire functions convert
 * between the server's structures and these wire forms. The registration in RegisterOpcWireTypes
 * has to run before any of these types is marshaled.
 */
#include "channels/opc/OpcWire.h"

#include "channels/BusObjects.h"
#include "channels/ClientLimits.h"
#include "channels/VariantWire.h"

#include <QDBusMetaType>
#include <type_traits>

namespace nb {

// Each pair of operators must list the fields in the same order, and that order fixes the D-Bus
// signature clients see; reordering one side alone breaks decoding.
QDBusArgument& operator<<(QDBusArgument& out, const TWireValue& v) {
    out.beginStructure();
    out << v.Type << v.Payload;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, TWireValue& v) {
    in.beginStructure();
    in >> v.Type >> v.Payload;
    in.endStructure();
    return in;
}

// ItemId is carried second to last among the names but ToWire below always leaves it empty.
QDBusArgument& operator<<(QDBusArgument& out, const TWireProperty& v) {
    out.beginStructure();
    out << v.DataType << v.Id << v.ItemId << v.Description << v.Value << v.Error;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, TWireProperty& v) {
    in.beginStructure();
    in >> v.DataType >> v.Id >> v.ItemId >> v.Description >> v.Value >> v.Error;
    in.endStructure();
    return in;
}

QDBusArgument& operator<<(QDBusArgument& out, const TWireItemProperties& v) {
    out.beginStructure();
    out << v.Error << v.Properties;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, TWireItemProperties& v) {
    in.beginStructure();
    in >> v.Error >> v.Properties;
    in.endStructure();
    return in;
}

QDBusArgument& operator<<(QDBusArgument& out, const TWireBrowseElement& v) {
    out.beginStructure();
    out << v.Name << v.ItemId << v.Flags << v.Properties;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, TWireBrowseElement& v) {
    in.beginStructure();
    in >> v.Name >> v.ItemId >> v.Flags >> v.Properties;
    in.endStructure();
    return in;
}

QDBusArgument& operator<<(QDBusArgument& out, const TWireStatus& v) {
    out.beginStructure();
    // The field order follows the declaration order of TOpcServerStatus.
    out << v.StartTime << v.CurrentTime << v.LastUpdateTime << v.ServerState << v.GroupCount
        << v.BandWidth << v.MajorVersion << v.MinorVersion << v.BuildNumber << v.VendorInfo;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, TWireStatus& v) {
    in.beginStructure();
    in >> v.StartTime >> v.CurrentTime >> v.LastUpdateTime >> v.ServerState >> v.GroupCount >>
        v.BandWidth >> v.MajorVersion >> v.MinorVersion >> v.BuildNumber >> v.VendorInfo;
    in.endStructure();
    return in;
}

QDBusArgument& operator<<(QDBusArgument& out, const TWireVQT& v) {
    out.beginStructure();
    // Quality and time stamp each travel with a Specified flag, because a client may give either
    // one or neither.
    out << v.Value << v.QualitySpecified << v.Quality << v.TimeStampSpecified << v.TimeStamp;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, TWireVQT& v) {
    in.beginStructure();
    in >> v.Value >> v.QualitySpecified >> v.Quality >> v.TimeStampSpecified >> v.TimeStamp;
    in.endStructure();
    return in;
}

QDBusArgument& operator<<(QDBusArgument& out, const TWireItemDef& v) {
    out.beginStructure();
    out << v.AccessPath << v.ItemId << v.Active << v.ClientHandle << v.Blob << v.RequestedType;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, TWireItemDef& v) {
    in.beginStructure();
    in >> v.AccessPath >> v.ItemId >> v.Active >> v.ClientHandle >> v.Blob >> v.RequestedType;
    in.endStructure();
    return in;
}

QDBusArgument& operator<<(QDBusArgument& out, const TWireItemResult& v) {
    out.beginStructure();
    out << v.ServerHandle << v.CanonicalType << v.AccessRights << v.Blob;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, TWireItemResult& v) {
    in.beginStructure();
    in >> v.ServerHandle >> v.CanonicalType >> v.AccessRights >> v.Blob;
    in.endStructure();
    return in;
}

QDBusArgument& operator<<(QDBusArgument& out, const TWireItemState& v) {
    out.beginStructure();
    out << v.ClientHandle << v.TimeStamp << v.Quality << v.Value;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, TWireItemState& v) {
    in.beginStructure();
    in >> v.ClientHandle >> v.TimeStamp >> v.Quality >> v.Value;
    in.endStructure();
    return in;
}

QDBusArgument& operator<<(QDBusArgument& out, const TWireItemAttributes& v) {
    out.beginStructure();
    out << v.AccessPath << v.ItemId << v.Active << v.ClientHandle << v.ServerHandle
        << v.AccessRights << v.Blob << v.RequestedType << v.CanonicalType << v.EUType << v.EUInfo;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, TWireItemAttributes& v) {
    in.beginStructure();
    in >> v.AccessPath >> v.ItemId >> v.Active >> v.ClientHandle >> v.ServerHandle >>
        v.AccessRights >> v.Blob >> v.RequestedType >> v.CanonicalType >> v.EUType >> v.EUInfo;
    in.endStructure();
    return in;
}

namespace {

// The bytes of each structure in a message, for WireBytes (channels/BusObjects.h).
std::size_t Bytes(const TWireValue& v) {
    // Every measure is a fixed overhead for the structure plus its variable parts. A property
    // list, for example, is 16 bytes plus the measure of each property.
    return 16 + WireBytes(v.Payload.variant());
}
std::size_t Bytes(const TWireProperty& v) {
    return 24 + WireBytes(v.ItemId) + WireBytes(v.Description) + Bytes(v.Value);
}
std::size_t Bytes(const TWireItemProperties& v) {
    std::size_t bytes = 16;
    for (const TWireProperty& property : v.Properties)
        bytes += Bytes(property);
    return bytes;
}
std::size_t Bytes(const TWireBrowseElement& v) {
    return 16 + WireBytes(v.Name) + WireBytes(v.ItemId) + Bytes(v.Properties);
}
std::size_t Bytes(const TWireItemResult& v) {
    // Only the blob's length is variable here.
    return 24 + static_cast<std::size_t>(v.Blob.size());
}
std::size_t Bytes(const TWireItemState& v) {
    return 24 + Bytes(v.Value);
}
std::size_t Bytes(const TWireItemAttributes& v) {
    // EUInfo is a wire value, so it is measured through the value's own Bytes.
    return 48 + WireBytes(v.AccessPath) + WireBytes(v.ItemId) +
           static_cast<std::size_t>(v.Blob.size()) + Bytes(v.EUInfo);
}
template <class T> std::size_t NumberBytes(const T&) {
    return sizeof(T);
}

// A list costs 8 bytes plus its elements. A QList<quint16> of three entries thus counts 8 + 3 × 2
// = 14. The if constexpr picks sizeof for arithmetic elements at compile time, so a Bytes overload
// is needed only for the structures.
template <class T> std::size_t ListBytes(const QVariant& list) {
    std::size_t bytes = 8;
    for (const auto& element : qvariant_cast<QList<T>>(list)) {
        if constexpr (std::is_arithmetic_v<T>)
            bytes += NumberBytes(element);
        else
            bytes += Bytes(element);
    }
    return bytes;
}

// One call both makes QList<T> marshalable and attaches its byte measure.
template <class T> void RegisterList() {
    qDBusRegisterMetaType<QList<T>>();
    RegisterWireBytes(QMetaType::fromType<QList<T>>(), &ListBytes<T>);
}

} // namespace

void RegisterOpcWireTypes() {
    // The lists a reply can grow by are measured before it is sent.
    RegisterList<quint16>();
    // Each element type's own metatype is registered before its list.
    RegisterList<qint32>();
    RegisterList<quint32>();
    RegisterList<qulonglong>();
    qDBusRegisterMetaType<TWireValue>();
    RegisterList<TWireValue>();
    qDBusRegisterMetaType<TWireProperty>();
    RegisterList<TWireProperty>();
    qDBusRegisterMetaType<TWireItemProperties>();
    RegisterList<TWireItemProperties>();
    qDBusRegisterMetaType<TWireBrowseElement>();
    RegisterList<TWireBrowseElement>();
    qDBusRegisterMetaType<TWireStatus>();
    // TWireStatus, the VQT and item-definition lists, and QList<bool> are registered without a
    // byte measure.
    qDBusRegisterMetaType<TWireVQT>();
    qDBusRegisterMetaType<QList<TWireVQT>>();
    qDBusRegisterMetaType<TWireItemDef>();
    qDBusRegisterMetaType<QList<TWireItemDef>>();
    qDBusRegisterMetaType<TWireItemResult>();
    RegisterList<TWireItemResult>();
    qDBusRegisterMetaType<TWireItemState>();
    RegisterList<TWireItemState>();
    qDBusRegisterMetaType<TWireItemAttributes>();
    RegisterList<TWireItemAttributes>();
    RegisterList<double>();
    qDBusRegisterMetaType<QList<bool>>();
}

TWireValue ToWireValue(const TVariant& value) {
    // The VARTYPE travels beside a payload tagged by TaggedPayload, so the receiver can decode it
    // with FromTaggedWire.
    return {value.Type(), QDBusVariant(TaggedPayload(value))};
}

// The length check runs only once decoding succeeded; either failure gives false, which the caller
// turns into E_INVALIDARG.
bool FromWireValue(const TWireValue& wire, TVariant& value) {
    // Text larger than a client may send is refused with the values that do not fit.
    return FromTaggedWire(wire.Type, wire.Payload.variant(), value) &&
           LongestText(value) <= ClientLimits().MaxValueBytes;
}

TWireItemProperties ToWire(const TOpcItemProperties& properties) {
    TWireItemProperties wire;
    wire.Error = properties.Error;
    for (const TOpcProperty& p : properties.Properties)
        wire.Properties.push_back(
            {p.DataType, p.Id, QString(), WireText(p.Description), ToWireValue(p.Value), p.Error});
    return wire;
}

TWireStatus ToWire(const TOpcServerStatus& s) {
    return {s.StartTime, s.CurrentTime,  s.LastUpdateTime, s.ServerState, s.GroupCount,
            s.BandWidth, s.MajorVersion, s.MinorVersion,   s.BuildNumber, WireText(s.VendorInfo)};
}

TWireItemResult ToWire(const TOpcItemResult& r) {
    // The blob is always sent empty.
    return {r.ServerHandle, r.CanonicalType, r.AccessRights, QByteArray()};
}

TWireItemState ToWire(const TOpcItemState& s) {
    return {s.ClientHandle, s.TimeStamp, s.Quality, ToWireValue(s.Value)};
}

TWireItemAttributes ToWire(const TOPCItemAttributes& a) {
    // The access path and blob are always empty, and the engineering unit is always type 0 with an
    // I4 zero as its info.
    return {QString(),
            WireText(a.ItemId),
            a.Active,
            a.ClientHandle,
            a.ServerHandle,
            a.AccessRights,
            QByteArray(),
            a.RequestedType,
            a.CanonicalType,
            0,
            ToWireValue(TVariant::I4(0))};
}

TOpcItemDef FromWire(const TWireItemDef& def) {
    // The access path and the blob of the definition are dropped; only the item id, activity,
    // client handle and requested type reach the server.
    return {StoreText(def.ItemId), def.Active, def.ClientHandle, def.RequestedType};
}

} // namespace nb
