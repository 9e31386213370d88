#include "channels/opc/OpcWire.h"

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
}

TWireValue ToWireValue(const TVariant& value) {
    return {value.Type(), QDBusVariant(TaggedPayload(value))};
}

bool FromWireValue(const TWireValue& wire, TVariant& value) {
    return FromTaggedWire(wire.Type, wire.Payload.variant(), value);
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

} // namespace nb
