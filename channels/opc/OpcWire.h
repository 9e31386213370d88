#pragma once

#include "channels/opc/OpcServer.h"

#include <QDBusArgument>
#include <QDBusVariant>
#include <QList>
#include <QMetaType>
#include <QString>

// The data-access structures on D-Bus. Values travel as "(qv)" (VARTYPE and
// payload), times as FILETIMEs in UTC ("t").
//
//   value                 (qv)
//   OPCITEMPROPERTY       (quss(qv)i)   type, ID, item ID, description, value, error
//   OPCITEMPROPERTIES     (ia(quss(qv)i))
//   OPCBROWSEELEMENT      (ssu(ia(quss(qv)i)))  name, item ID, flags, properties
//   OPCSERVERSTATUS       (tttuuuqqqs)
//   OPCITEMVQT            ((qv)bqbt)    value, quality given, quality, time given, time
//   OPCITEMDEF            (ssbuayq)     access path, item ID, active, client handle,
//                                       blob, requested type
//   OPCITEMRESULT         (uquay)       server handle, canonical type, access rights,
//                                       blob
//   OPCITEMSTATE          (utq(qv))     client handle, time, quality, value
//   OPCITEMATTRIBUTES     (ssbuuuayqqu(qv))  access path, item ID, active, client
//                                       handle, server handle, access rights, blob,
//                                       requested type, canonical type, EU type,
//                                       EU info

namespace nb {

struct TWireValue {
    quint16 Type = VT_EMPTY;
    QDBusVariant Payload{QVariant(QString())};
};

struct TWireProperty {
    quint16 DataType = VT_EMPTY;
    quint32 Id = 0;
    QString ItemId;
    QString Description;
    TWireValue Value;
    qint32 Error = S_OK;
};

struct TWireItemProperties {
    qint32 Error = S_OK;
    QList<TWireProperty> Properties;
};

struct TWireBrowseElement {
    QString Name;
    QString ItemId;
    quint32 Flags = 0;
    TWireItemProperties Properties;
};

struct TWireStatus {
    quint64 StartTime = 0, CurrentTime = 0, LastUpdateTime = 0;
    quint32 ServerState = 0, GroupCount = 0, BandWidth = 0;
    quint16 MajorVersion = 0, MinorVersion = 0, BuildNumber = 0;
    QString VendorInfo;
};

struct TWireVQT {
    TWireValue Value;
    bool QualitySpecified = false;
    quint16 Quality = 0;
    bool TimeStampSpecified = false;
    quint64 TimeStamp = 0;
};

struct TWireItemDef {
    QString AccessPath;
    QString ItemId;
    bool Active = true;
    quint32 ClientHandle = 0;
    QByteArray Blob;
    quint16 RequestedType = VT_EMPTY;
};

struct TWireItemResult {
    quint32 ServerHandle = 0;
    quint16 CanonicalType = VT_EMPTY;
    quint32 AccessRights = 0;
    QByteArray Blob;
};

struct TWireItemState {
    quint32 ClientHandle = 0;
    quint64 TimeStamp = 0;
    quint16 Quality = 0;
    TWireValue Value;
};

struct TWireItemAttributes {
    QString AccessPath;
    QString ItemId;
    bool Active = false;
    quint32 ClientHandle = 0;
    quint32 ServerHandle = 0;
    quint32 AccessRights = 0;
    QByteArray Blob;
    quint16 RequestedType = VT_EMPTY;
    quint16 CanonicalType = VT_EMPTY;
    quint32 EUType = 0;
    TWireValue EUInfo;
};

QDBusArgument& operator<<(QDBusArgument& out, const TWireValue& v);
const QDBusArgument& operator>>(const QDBusArgument& in, TWireValue& v);
QDBusArgument& operator<<(QDBusArgument& out, const TWireProperty& v);
const QDBusArgument& operator>>(const QDBusArgument& in, TWireProperty& v);
QDBusArgument& operator<<(QDBusArgument& out, const TWireItemProperties& v);
const QDBusArgument& operator>>(const QDBusArgument& in, TWireItemProperties& v);
QDBusArgument& operator<<(QDBusArgument& out, const TWireBrowseElement& v);
const QDBusArgument& operator>>(const QDBusArgument& in, TWireBrowseElement& v);
QDBusArgument& operator<<(QDBusArgument& out, const TWireStatus& v);
const QDBusArgument& operator>>(const QDBusArgument& in, TWireStatus& v);
QDBusArgument& operator<<(QDBusArgument& out, const TWireVQT& v);
const QDBusArgument& operator>>(const QDBusArgument& in, TWireVQT& v);

QDBusArgument& operator<<(QDBusArgument& out, const TWireItemDef& v);
const QDBusArgument& operator>>(const QDBusArgument& in, TWireItemDef& v);
QDBusArgument& operator<<(QDBusArgument& out, const TWireItemResult& v);
const QDBusArgument& operator>>(const QDBusArgument& in, TWireItemResult& v);
QDBusArgument& operator<<(QDBusArgument& out, const TWireItemState& v);
const QDBusArgument& operator>>(const QDBusArgument& in, TWireItemState& v);
QDBusArgument& operator<<(QDBusArgument& out, const TWireItemAttributes& v);
const QDBusArgument& operator>>(const QDBusArgument& in, TWireItemAttributes& v);

// Registers the structures with QtDBus; once, before the first call.
void RegisterOpcWireTypes();

// Between the server object's results and the wire.
TWireValue ToWireValue(const TVariant& value);
// False when the payload does not fit its VARTYPE, or holds more text than a
// client may send (ClientLimits).
bool FromWireValue(const TWireValue& wire, TVariant& value);
TWireItemProperties ToWire(const TOpcItemProperties& properties);
TWireStatus ToWire(const TOpcServerStatus& status);
TWireItemResult ToWire(const TOpcItemResult& result);
TWireItemState ToWire(const TOpcItemState& state);
TWireItemAttributes ToWire(const TOPCItemAttributes& attributes);
TOpcItemDef FromWire(const TWireItemDef& def);

} // namespace nb

Q_DECLARE_METATYPE(nb::TWireValue)
Q_DECLARE_METATYPE(nb::TWireProperty)
Q_DECLARE_METATYPE(nb::TWireItemProperties)
Q_DECLARE_METATYPE(nb::TWireBrowseElement)
Q_DECLARE_METATYPE(nb::TWireStatus)
Q_DECLARE_METATYPE(nb::TWireVQT)
Q_DECLARE_METATYPE(nb::TWireItemDef)
Q_DECLARE_METATYPE(nb::TWireItemResult)
Q_DECLARE_METATYPE(nb::TWireItemState)
Q_DECLARE_METATYPE(nb::TWireItemAttributes)
