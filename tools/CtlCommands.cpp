/*
 * Implements the tool's commands that talk to the running server over D-Bus, and the command table
 * that ties each command name to its handler, argument limits and help text. Reads go through the
 * per-client data-access server object: ItemNames browses the item ids and ReadItems reads values
 * in batches of kBatch. The "DATA." prefix is stripped from browsed ids and added again before a
 * read. Writes, save and load go through the automation object, which TClient makes on first use,
 * while reinit and status call the fixed /Admin object. Handlers report errors through Fail, which
 * prints to standard error and returns the exit code the handler then returns.
 */
#include "tools/CtlCommands.h"

#include "tools/CtlRecords.h"
#include "tools/CtlUsers.h"
#include "tools/CtlWatch.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <iostream>
#include <map>

namespace nb::ctl {
namespace {

// Items are read through the data-access server, which tells a missing item
// from an empty one, in batches of this many.
constexpr int kBatch = 1000;
// A load reads the whole file before it answers.
constexpr int kLoadTimeoutMs = 600000;

// Interface names are built on kPrefix, so they share the server's bus name prefix.
const QString kItemIO = kPrefix + QStringLiteral("IOPCItemIO");
const QString kAutomation = kPrefix + QStringLiteral("INBSetupCom");

// The tool's arguments arrive as std::string; fromStdString reads them as UTF-8.
QString Text(const std::string& bytes) {
    return QString::fromStdString(bytes);
}

// The values of a Read reply: (qv) each, as text.
QStringList ValuesOf(const QVariant& wire) {
    // Only each variant's text form is kept. The type code of each pair is read just to move past
    // it, and a value whose QVariant has no string form comes out empty.
    QStringList values;
    const QDBusArgument argument = wire.value<QDBusArgument>();
    // The reads must follow the wire shape a(qv) exactly: open the array, then per item open a
    // structure and take a quint16 then a variant. Any other order would misread every later item.
    argument.beginArray();
    while (!argument.atEnd()) {
        quint16 type = 0;
        QDBusVariant value;
        argument.beginStructure();
        argument >> type >> value;
        argument.endStructure();
        values.push_back(value.variant().toString());
    }
    argument.endArray();
    return values;
}

// Reads all named items in one ReadItems call, so values and found line up with names by index. A
// missing item sets the exit code to kFailed without stopping the loop: for get A,x B,y with B,y
// missing, the tool prints A,x=value and returns 1.
int Get(TClient& client, const std::vector<std::string>& args, const TOptions&) {
    QStringList names;
    for (const std::string& arg : args)
        names.push_back(Text(arg));
    QStringList values;
    std::vector<bool> found;
    std::string error;
    if (!ReadItems(client, names, values, found, error))
        return Fail(kFailed, error);
    int code = kDone;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (!found[static_cast<std::size_t>(i)]) {
            code = Fail(kFailed, "no item " + args[static_cast<std::size_t>(i)]);
            continue;
        }
        // With one item only the bare value is printed, which suits shell capture; with two or
        // more, each line is prefixed with its name.
        if (names.size() > 1)
            std::cout << names[i].toStdString() << "=";
        std::cout << values[i].toStdString() << "\n";
    }
    return code;
}

// A name without a comma is refused as a usage error before any bus traffic. Otherwise the name
// and value go as text to SetSingleItem, and the server's error reply becomes the message.
int Set(TClient& client, const std::vector<std::string>& args, const TOptions&) {
    if (args[0].find(',') == std::string::npos)
        return Fail(kUsage, "an item is named Topic,Item: " + args[0]);
    std::string error;
    const QString automation = client.Automation(error);
    QDBusMessage reply;
    // Automation() returns an empty path with error already filled, so both failure cases share
    // one Fail call.
    if (automation.isEmpty() ||
        !client.Call(automation, kAutomation, QStringLiteral("SetSingleItem"),
                     {Text(args[0]), Text(args[1])}, reply, error))
        return Fail(kFailed, error);
    return kDone;
}

// Every item name of the setup store, sorted ignoring case.
bool ItemNames(TClient& client, QStringList& names, std::string& error) {
    // Browsing starts on the data-access server object; the enumerator it returns is a separate
    // object, released at the end.
    const QString server = client.DataAccess(error);
    if (server.isEmpty())
        return false;
    QDBusMessage reply;
    // The four arguments go with the D-Bus types uint, string, quint16 and uint. Passing a plain
    // int where the quint16 is would change the call's signature.
    if (!client.Call(server, kPrefix + QStringLiteral("IOPCBrowseServerAddressSpace"),
                     QStringLiteral("BrowseOPCItemIDs"),
                     {3u, QString(), QVariant::fromValue(quint16(0)), 0u}, reply, error))
        return false;
    // The enumerator's object path is the second reply argument; value(1) yields an empty path if
    // the reply is shorter.
    const QString enumerator = reply.arguments().value(1).value<QDBusObjectPath>().path();
    const QString prefix = QStringLiteral("DATA.");
    // Each Next asks for up to kBatch ids, and the loop ends when the first reply argument is
    // non-zero. Only ids starting with DATA. in any case are kept, minus the prefix, so they are
    // the names ReadItems takes back.
    for (;;) {
        if (!client.Call(enumerator, kPrefix + QStringLiteral("IEnumString"),
                         QStringLiteral("Next"), {kBatch}, reply, error))
            return false;
        for (const QString& id : reply.arguments().value(1).toStringList())
            if (id.startsWith(prefix, Qt::CaseInsensitive))
                names.push_back(id.mid(prefix.size()));
        if (reply.arguments().value(0).toInt() != 0)
            break;
    }
    // The result of Release is not checked; true is returned once the batches have been read.
    client.Call(enumerator, kPrefix + QStringLiteral("IUnknown"), QStringLiteral("Release"), {},
                reply, error);
    return true;
}

// The topic filter matches "TOPIC," ignoring case, so dump Foo keeps FOO,x but not Foobar,x, since
// the comma is part of the match. Items are read only after the filter, so a single topic costs
// only its own reads.
int Dump(TClient& client, const std::vector<std::string>& args, const TOptions& options) {
    QStringList names;
    std::string error;
    if (!ItemNames(client, names, error))
        return Fail(kFailed, error);
    if (!args.empty()) {
        const QString topic = Text(args[0]) + QLatin1Char(',');
        QStringList wanted;
        for (const QString& name : names)
            if (name.startsWith(topic, Qt::CaseInsensitive))
                wanted.push_back(name);
        names = wanted;
        if (names.isEmpty())
            return Fail(kFailed, "no topic " + args[0]);
    }
    QStringList values;
    std::vector<bool> found;
    if (!ReadItems(client, names, values, found, error))
        return Fail(kFailed, error);
    // Items of a topic are next to each other in the sorted names; items outside
    // any topic come first, as an INI file can only hold them there.
    QString plain, topics, section;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (!found[static_cast<std::size_t>(i)])
            continue; // gone since it was listed
        // Without a comma, comma is -1, so mid(0) takes the whole name as the key. For "Gen,Port"
        // comma is 3, giving topic "Gen" and key "Port".
        const qsizetype comma = names[i].indexOf(QLatin1Char(','));
        const QString topic = comma < 0 ? QString() : names[i].left(comma);
        const QString key = names[i].mid(comma + 1);
        if (options.Json) {
            const QString entry = JsonString(key) + QStringLiteral(": ") + JsonString(values[i]);
            if (comma < 0) {
                plain += QStringLiteral("  ") + entry + QStringLiteral(",\n");
                continue;
            }
            // A section opens when the topic differs from the last one ignoring case, or when none
            // is open yet. The empty-topics test also covers a name like ",x", whose empty topic
            // equals the initial section. Each later opening first closes the previous object, and
            // entries in one section are joined with ",\n" before the next, so none carries a
            // trailing comma.
            if (topic.compare(section, Qt::CaseInsensitive) != 0 || topics.isEmpty())
                topics += (topics.isEmpty() ? QString() : QStringLiteral("\n  },\n")) +
                          QStringLiteral("  ") + JsonString(topic) + QStringLiteral(": {\n");
            else
                topics += QStringLiteral(",\n");
            topics += QStringLiteral("    ") + entry;
        } else {
            const QString line = key + QLatin1Char('=') + values[i] + QLatin1Char('\n');
            if (comma < 0) {
                plain += line;
                continue;
            }
            // Each section after the first is preceded by a blank line.
            if (topic.compare(section, Qt::CaseInsensitive) != 0 || topics.isEmpty())
                topics += (topics.isEmpty() ? QString() : QStringLiteral("\n")) + QLatin1Char('[') +
                          topic + QStringLiteral("]\n");
            topics += line;
        }
        if (topic.compare(section, Qt::CaseInsensitive) != 0)
            section = topic; // a topic is shown in the spelling of its first item
    }
    if (options.Json) {
        // With no topics, the last plain entry would end in a comma, which JSON forbids, so it is
        // cut and the newline put back. With topics present, plain entries keep their commas
        // because a topic object follows.
        if (topics.isEmpty() && plain.endsWith(QStringLiteral(",\n")))
            plain.chop(2), plain += QLatin1Char('\n');
        // The last topic object is closed here, since the loop closes a topic only when the next
        // one opens.
        std::cout << "{\n"
                  << plain.toStdString() << topics.toStdString()
                  << (topics.isEmpty() ? "" : "\n  }\n") << "}\n";
    } else {
        // A blank line separates the plain items from the first section only when there are plain
        // items.
        std::cout << plain.toStdString() << (plain.isEmpty() ? "" : "\n") << topics.toStdString();
    }
    return kDone;
}

// A method of the automation object without results.
int Automation(TClient& client, const char* member, const QVariantList& arguments,
               int timeoutMs = 30000) {
    std::string error;
    const QString automation = client.Automation(error);
    QDBusMessage reply;
    if (automation.isEmpty() || !client.Call(automation, kAutomation, QString::fromLatin1(member),
                                             arguments, reply, error, timeoutMs))
        return Fail(kFailed, error);
    return kDone;
}

int Save(TClient& client, const std::vector<std::string>&, const TOptions&) {
    return Automation(client, "SaveINIFile", {});
}

int Load(TClient& client, const std::vector<std::string>& args, const TOptions&) {
    // NB Setup runs in a directory of its own: the file is given to it in full.
    // It would take a missing file for a new, empty setup: a mistyped name is
    // refused here instead.
    const QString file = QDir::current().absoluteFilePath(Text(args[0]));
    if (!QFileInfo(file).isFile())
        return Fail(kFailed, "no file " + file.toStdString());
    // The long timeout covers the server reading the whole file before it replies.
    return Automation(client, "LoadSetup", {file, false}, kLoadTimeoutMs);
}

// Calls member of the server's /Admin object; false (error set) when it failed.
bool AdminCall(TClient& client, const char* member, QDBusMessage& reply, std::string& error) {
    // /Admin is a fixed path on the server, unlike the per-client objects from Automation and
    // DataAccess, so no creation step comes first.
    return client.Call(QStringLiteral("/Admin"), kPrefix + QStringLiteral("Admin"),
                       QString::fromLatin1(member), {}, reply, error);
}

int Reinit(TClient& client, const std::vector<std::string>&, const TOptions&) {
    QDBusMessage reply;
    std::string error;
    return AdminCall(client, "ReInitialize", reply, error) ? kDone : Fail(kFailed, error);
}

int Status(TClient& client, const std::vector<std::string>&, const TOptions& options) {
    QDBusMessage reply;
    std::string error;
    if (!AdminCall(client, "Status", reply, error))
        return Fail(kFailed, error);
    // The first reply argument is decoded as a string-to-variant map; a key the server leaves out
    // prints as an empty string in the text form.
    const QVariantMap status = qdbus_cast<QVariantMap>(reply.arguments().value(0));
    if (options.Json) {
        // JSON output is the map as received, so its keys are the server's own.
        std::cout << QJsonDocument(QJsonObject::fromVariantMap(status)).toJson().toStdString();
        return kDone;
    }
    auto value = [&](const char* key) { return status.value(QLatin1String(key)).toString(); };
    // An empty database value prints "none"; database_connected is read only when a database is
    // named.
    const QString database = value("database");
    std::cout << "running      yes (pid " << value("pid").toStdString() << ", "
              << (client.SystemBus() ? "system" : "session") << " bus)\n"
              << "file         " << value("file").toStdString() << "\n"
              << "items        " << value("items").toStdString() << "\n"
              << "database     "
              << (database.isEmpty()
                      ? std::string("none")
                      : database.toStdString() +
                            (status.value(QStringLiteral("database_connected")).toBool()
                                 ? " (connected)"
                                 : " (not connected)"))
              << "\n"
              << "clients      automation " << value("automation_objects").toStdString() << ", DDE "
              << value("dde_conversations").toStdString() << ", OPC "
              << value("opc_objects").toStdString() << " (groups "
              << value("opc_groups").toStdString() << ")\n";
    return kDone;
}

} // namespace

// Names are read in batches of kBatch, one Read each: 2500 names give reads of 1000, 1000 and 500.
// values and found are appended batch by batch, so index i still matches names[i]. If a batch
// fails, false is returned with only the earlier batches filled in.
bool ReadItems(TClient& client, const QStringList& names, QStringList& values,
               std::vector<bool>& found, std::string& error) {
    const QString server = client.DataAccess(error);
    if (server.isEmpty())
        return false;
    values.clear();
    found.clear();
    for (qsizetype at = 0; at < names.size(); at += kBatch) {
        QStringList ids;
        for (const QString& name : names.mid(at, kBatch))
            ids.push_back(QStringLiteral("DATA.") + name);
        QDBusMessage reply;
        // The second argument is a list of zeros, one per id, sent as a list of uint.
        if (!client.Call(server, kItemIO, QStringLiteral("Read"),
                         {ids, QVariant::fromValue(QList<uint>(ids.size(), 0u))}, reply, error))
            return false;
        // Reply argument 1 holds the values and argument 4 a code per item; only code 0 counts as
        // found.
        values += ValuesOf(reply.arguments().value(1));
        for (const int code : qdbus_cast<QList<int>>(reply.arguments().value(4)))
            found.push_back(code == 0);
    }
    return true;
}

// Serializes a one-element array such as ["a\"b"], then strips the brackets, leaving "a\"b" with
// Qt's quoting and escaping.
QString JsonString(const QString& text) {
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

int Fail(int code, const std::string& text) {
    std::cerr << "nbsetupctl: " << text << "\n";
    return code;
}

// Built once, on the first call, as a function-local static, so the pointers FindCommand returns
// stay valid for the program's life. The record help is assembled from RecordKinds() at that
// moment. The manual page lists commands in this order, and entries with NeedsServer false are the
// account commands, which run without the server.
const std::vector<TCommand>& Commands() {
    static const std::vector<TCommand> commands = {
        {"get", "ITEM...", "print the values of setup items",
         "Prints the value of each ITEM (Topic,Item, in any letter case) of the running NB "
         "Setup; with several items, one ITEM=value line each. An item that does not exist is "
         "said on standard error and makes the exit status 1; the others are still printed.",
         true, Get, 1, -1},
        {"set", "ITEM VALUE", "store a value",
         "Stores VALUE as the value of ITEM (Topic,Item), creating the item when the setup "
         "takes new items, and tells the clients that watch it. The change reaches the setup "
         "file at the next save (nbsetupctl save, or NB Setup's own).",
         true, Set, 2, 2},
        {"dump", "[TOPIC] [--json]", "print the setup, or one topic, as INI text or JSON",
         "Prints every item of the setup store, or of TOPIC only, as INI text: items outside "
         "any topic first, then one [Topic] section each, in NB Setup's order (ignoring letter "
         "case). With --json, one object: the items outside any topic as strings, each topic "
         "as an object of its items.",
         true, Dump, 0, 1},
        {"record", "KIND [KEY...]", "print a record as JSON, with its field names",
         "Prints the record of KIND (and its keys) as the automation clients read it: one JSON "
         "object of its fields in the order of the record's array, each in the setup file's "
         "text form. Kinds: " +
             RecordKinds() + ".",
         true, Record, 1, 4},
        {"record set", "KIND [KEY...]", "change fields of a record from JSON on standard input",
         "Reads one JSON object on standard input and changes only the fields it names (values "
         "as strings in the setup file's text form, or numbers), then writes the record back "
         "as the automation clients do: the store, the parameter database for stations, "
         "sensors and poll groups, and the clients are told. A field the record does not have, "
         "or a value it cannot take, changes nothing and gives exit status 1.",
         true, RecordSet, 1, 4},
        {"watch", "ITEM...", "print each change of items as it happens, until Ctrl-C",
         "Links the items for nbsetupctl (as an automation client's SetItemLink does) and "
         "prints an ITEM=value line each time one of them changes, until Ctrl-C or SIGTERM "
         "(exit status 0). The items must exist: linking would make a missing one.",
         true, Watch, 1, -1},
        {"save", "", "save the setup file",
         "Asks NB Setup to save the setup file now (with its usual backup copies). A save that "
         "fails is said with NB Setup's reason and exit status 1.",
         true, Save, 0, 0},
        {"load", "FILE", "load a setup file",
         "Asks NB Setup to save the current setup and load FILE (relative to this directory) "
         "in its place, as File Open does; the clients are told. A file that cannot be read "
         "leaves exit status 1; NB Setup's status log says why.",
         true, Load, 1, 1},
        {"reinit", "", "tell every client to read its parameters again",
         "Runs NB Setup's ReInitialize Params command: DDE clients watching "
         "GENERAL,RESETSETUP are told \"2\" and the automation clients receive the "
         "reset-all event.",
         true, Reinit, 0, 0},
        {"status", "[--json]", "print what NB Setup is doing",
         "Prints the process, the setup file, the number of items, the parameter database and "
         "how many clients each channel has. With --json, the same as one JSON object.",
         true, Status, 0, 0},
        {"user add", "NAME --access TEXT", "add or change a user account",
         "Adds the user NAME, or changes its password and access, in the suite's registry "
         "file. The password is asked for without echo, or read from standard input. TEXT is "
         "1 to 11 digits: 1... full, 2... read-only, 3... custom access. Works whether NB "
         "Setup runs or not.",
         false, UserAdd, 3, 3},
        {"user list", "", "list the user accounts",
         "Prints each user of the registry file with its access name and access text, "
         "separated by tabs.",
         false, UserList, 0, 0},
        {"user remove", "NAME", "remove a user account",
         "Removes the user NAME from the registry file; exit status 1 when there is none.", false,
         UserRemove, 1, 1},
    };
    return commands;
}

// A linear match on the full name, two-word names such as "user add" included; nullptr when
// nothing matches.
const TCommand* FindCommand(const std::string& name) {
    for (const TCommand& command : Commands())
        if (name == command.Name)
            return &command;
    return nullptr;
}

} // namespace nb::ctl
