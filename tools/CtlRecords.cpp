/*
 * Maps each record kind name to its key count, its automation member and a RunRecord instance for
 * its record type and field table. Run picks the kind from the first argument and checks the
 * number of keys. RunRecord fetches the record with Get<Member> and turns the wire variant into
 * the record. It then either prints each array element by name, or applies JSON from standard
 * input and sends the whole record back with Set<Member>.
 */
#include "tools/CtlRecords.h"

#include "channels/VariantWire.h"
#include "records/ArrayForm.h"
#include "records/RecordArrays.h"

#include <QDBusVariant>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <iostream>
#include <iterator>

// A record is read and written as the automation clients do (its Get and Set
// members and their arrays); the array's elements are named by the record's
// field table and shown in the setup file's text forms, which are also what
// record set takes.

namespace nb::ctl {
namespace {

struct TKind {
    const char* Name;
    const char* Keys; // the key arguments, for the usage line
    int KeyCount;
    const char* Member; // Get<Member> and Set<Member>
    int (*Run)(TClient& client, const TKind& kind, const std::vector<std::string>& keys, bool set);
};

// Keys are sent as strings in the order given, ahead of any record value.
QVariantList KeyArguments(const std::vector<std::string>& keys) {
    QVariantList arguments;
    for (const std::string& key : keys)
        arguments.push_back(QString::fromStdString(key));
    return arguments;
}

// R is the record type and Fields its field table; kKinds fixes both per kind, so this one
// template serves every kind.
template <class R, std::span<const TFieldDef<R>> (*Fields)()>
int RunRecord(TClient& client, const TKind& kind, const std::vector<std::string>& keys, bool set) {
    std::string error;
    const QString automation = client.Automation(error);
    if (automation.isEmpty())
        return Fail(kFailed, error);
    const QString interface = kPrefix + QStringLiteral("INBSetupCom");
    QDBusMessage reply;
    if (!client.Call(automation, interface, QStringLiteral("Get") + QLatin1String(kind.Member),
                     KeyArguments(keys), reply, error))
        return Fail(kFailed, error);
    TVariant array;
    R record{};
    // failure is preset so the message carries a code even when FromWire fails without writing
    // one.
    HRESULT failure = DISP_E_TYPEMISMATCH;
    const bool read =
        FromWire(reply.arguments().value(0).value<QDBusVariant>().variant(), array, &failure);
    if (read && array.Type() == VT_NULL) { // the store holds no such record
        std::string named;
        for (const std::string& key : keys)
            named += " " + key;
        return Fail(kFailed, std::string("no ") + kind.Name + " record" + named);
    }
    if (!read || !Succeeded(failure = ArrayToRecord(array, record))) {
        char code[16];
        // The code is printed as eight hex digits.
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(failure));
        return Fail(kFailed,
                    std::string("NB Setup's ") + kind.Name + " record did not read (" + code + ")");
    }
    const std::span<const TFieldDef<R>> fields = Fields();
    // names lists the array elements in order. An element with no entry in the field table prints
    // as an empty string, not skipped, so the output keeps every element.
    const std::vector<std::string_view> names = ArrayElementNames<R>();

    if (!set) {
        // In element order, which a JSON object of Qt's would not keep.
        std::cout << "{\n";
        for (std::size_t i = 0; i < names.size(); ++i) {
            const TFieldDef<R>* field = FieldNamed(fields, names[i]);
            const QString name =
                QString::fromUtf8(names[i].data(), static_cast<qsizetype>(names[i].size()));
            const QString value =
                field ? QString::fromStdString(FieldText(record, *field)) : QString();
            std::cout << "  "
                      << (JsonString(name) + QStringLiteral(": ") + JsonString(value)).toStdString()
                      << (i + 1 < names.size() ? ",\n" : "\n");
        }
        std::cout << "}\n";
        return kDone;
    }

    // record set: the fields given on standard input change; nothing is sent when
    // any of them is wrong.
    const std::string input{std::istreambuf_iterator<char>(std::cin), {}};
    QJsonParseError parse{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromStdString(input), &parse);
    if (!document.isObject())
        return Fail(kFailed,
                    "standard input is not a JSON object: " + parse.errorString().toStdString());
    const QJsonObject given = document.object();
    // Fields are set one by one on the local record, and the first bad name or value returns
    // before the Set call, so the server gets all the changes or none.
    for (auto it = given.begin(); it != given.end(); ++it) {
        const std::string name = it.key().toStdString();
        const TFieldDef<R>* field = nullptr;
        // A name is accepted only when it is an array element with a field in the table; the match
        // is exact and case-sensitive.
        for (const std::string_view element : names)
            if (element == name)
                field = FieldNamed(fields, element);
        if (!field)
            return Fail(kFailed, std::string("the ") + kind.Name + " record has no field " + name);
        std::string text;
        if (it.value().isString())
            text = it.value().toString().toStdString();
        else if (it.value().isDouble())
            text = QString::number(it.value().toDouble(), 'g', 17).toStdString();
        else
            return Fail(kFailed, name + ": give the value as a string (or a number)");
        if (!SetFieldFromText(record, *field, text))
            return Fail(kFailed, name + ": \"" + text + "\" is not a value of this field");
    }
    QVariantList arguments = KeyArguments(keys);
    // The whole record goes back, the unchanged fields read by Get included, wrapped in a D-Bus
    // variant after the keys.
    arguments.push_back(QVariant::fromValue(QDBusVariant(ToWire(RecordToArray(record)))));
    if (!client.Call(automation, interface, QStringLiteral("Set") + QLatin1String(kind.Member),
                     arguments, reply, error))
        return Fail(kFailed, error);
    return kDone;
}

const TKind kKinds[] = {
    {"general", "", 0, "GeneralSetup", RunRecord<TGeneralSetup, GeneralSetupFields>},
    {"rtuserver", "", 0, "RTUServerSetup", RunRecord<TRTUServerSetup, RTUServerSetupFields>},
    {"decoder", "", 0, "DecoderSetup", RunRecord<TDecoderSetup, DecoderSetupFields>},
    {"dataserver", "", 0, "DataServerSetup", RunRecord<TDataServerSetup, DataServerSetupFields>},
    {"daps", "", 0, "DAPSSetup", RunRecord<TDAPSSetup, DAPSSetupFields>},
    {"station", "STATION", 1, "StationSetup", RunRecord<TStationSetup, StationSetupFields>},
    {"sensor", "STATION SENSOR", 2, "SensorSetup", RunRecord<TSensorSetup, SensorSetupFields>},
    {"sensordecode", "TOPIC STATION SENSOR", 3, "SensorDecodeSetup",
     RunRecord<TSensorDecodeSetup, SensorDecodeSetupFields>},
    {"com", "PORT", 1, "ComSetup", RunRecord<TComSetup, ComSetupFields>},
    {"mux", "TOPIC", 1, "MuxSetup", RunRecord<TMuxSetup, MuxSetupFields>},
    {"pollgroup", "GROUP", 1, "PollGroupSetup", RunRecord<TPollGroupSetup, PollGroupSetupFields>},
    {"datastoregroup", "GROUP", 1, "DataStoreGroupSetup",
     RunRecord<TDataStoreGroupSetup, DataStoreGroupSetupFields>},
};

int Run(TClient& client, const std::vector<std::string>& args, bool set) {
    for (const TKind& kind : kKinds) {
        if (args[0] != kind.Name)
            continue;
        // For record sensor S1, args has 2 entries, so 1 key against KeyCount 2 is a usage error,
        // reported with the kind's own usage line.
        if (static_cast<int>(args.size()) - 1 != kind.KeyCount)
            return Fail(kUsage, std::string("usage: nbsetupctl record ") + (set ? "set " : "") +
                                    kind.Name + (kind.KeyCount ? " " : "") + kind.Keys);
        return kind.Run(client, kind, std::vector<std::string>(args.begin() + 1, args.end()), set);
    }
    return Fail(kUsage, "no record kind " + args[0] + " (" + RecordKinds() + ")");
}

} // namespace

// Joins the kind names, each followed by its key arguments, e.g. "general, ..., station STATION,
// sensor STATION SENSOR, ..."; used in the record help and in usage errors.
std::string RecordKinds() {
    std::string kinds;
    for (const TKind& kind : kKinds)
        kinds += (kinds.empty() ? "" : ", ") + std::string(kind.Name) +
                 (kind.KeyCount ? std::string(" ") + kind.Keys : "");
    return kinds;
}

std::vector<std::string> RecordKindNames() {
    std::vector<std::string> names;
    for (const TKind& kind : kKinds)
        names.emplace_back(kind.Name);
    return names;
}

// record and record set share Run; only the set flag differs.
int Record(TClient& client, const std::vector<std::string>& args, const TOptions&) {
    return Run(client, args, false);
}

int RecordSet(TClient& client, const std::vector<std::string>& args, const TOptions&) {
    return Run(client, args, true);
}

} // namespace nb::ctl
