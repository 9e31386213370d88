#include "channels/opc/OpcWire.h"

#include "channels/ClientLimits.h"
#include "channels/VariantWire.h"

#include <QDBusMetaType>

namespace nb {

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

void RegisterOpcWireTypes() {
    qDBusRegisterMetaType<QList<quint16>>();
    qDBusRegisterMetaType<QList<qint32>>();
    qDBusRegisterMetaType<QList<quint32>>();
    qDBusRegisterMetaType<QList<qulonglong>>();
    qDBusRegisterMetaType<TWireValue>();
    qDBusRegisterMetaType<QList<TWireValue>>();
    qDBusRegisterMetaType<TWireProperty>();
    qDBusRegisterMetaType<QList<TWireProperty>>();
    qDBusRegisterMetaType<TWireItemProperties>();
    qDBusRegisterMetaType<QList<TWireItemProperties>>();
    qDBusRegisterMetaType<TWireBrowseElement>();
    qDBusRegisterMetaType<QList<TWireBrowseElement>>();
    qDBusRegisterMetaType<TWireStatus>();
    qDBusRegisterMetaType<TWireVQT>();
    qDBusRegisterMetaType<QList<TWireVQT>>();
    qDBusRegisterMetaType<TWireItemDef>();
    qDBusRegisterMetaType<QList<TWireItemDef>>();
    qDBusRegisterMetaType<TWireItemResult>();
    qDBusRegisterMetaType<QList<TWireItemResult>>();
    qDBusRegisterMetaType<TWireItemState>();
    qDBusRegisterMetaType<QList<TWireItemState>>();
    qDBusRegisterMetaType<TWireItemAttributes>();
    qDBusRegisterMetaType<QList<TWireItemAttributes>>();
    qDBusRegisterMetaType<QList<double>>();
    qDBusRegisterMetaType<QList<bool>>();
}

TWireValue ToWireValue(const TVariant& value) {
    return {value.Type(), QDBusVariant(TaggedPayload(value))};
}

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
    return {r.ServerHandle, r.CanonicalType, r.AccessRights, QByteArray()};
}

TWireItemState ToWire(const TOpcItemState& s) {
    return {s.ClientHandle, s.TimeStamp, s.Quality, ToWireValue(s.Value)};
}

TWireItemAttributes ToWire(const TOPCItemAttributes& a) {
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
    return {StoreText(def.ItemId), def.Active, def.ClientHandle, def.RequestedType};
}

} // namespace nb
