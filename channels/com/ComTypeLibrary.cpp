/*
 * Holds the automation interface and its events interface as parsed from introspection XML built
 * in as Qt resources. Each library is parsed once, on first use, and an unreadable one stops the
 * program. Parse turns each method element into a TComMethod, filled in from its arg and
 * annotation children. The server uses Find to look methods up by name through a hash and
 * FindByDispId to pick the getter, setter or plain method a late-bound call reaches.
 */
#include "channels/com/ComTypeLibrary.h"

#include <QFile>
#include <QXmlStreamReader>

// The resource must be initialised outside any namespace.
static void InitTypeLibraryResource() {
    Q_INIT_RESOURCE(com_typelib);
}

namespace nb {

QString TComMethod::InSignature() const {
    // Arguments keep their XML order. For example, arguments (s in, b in, s out) give the in
    // signature "sb" and the out signature "s".
    QString signature;
    for (const TComArgument& a : Arguments)
        if (!a.Out)
            signature += a.Signature;
    return signature;
}

QString TComMethod::OutSignature() const {
    QString signature;
    for (const TComArgument& a : Arguments)
        if (a.Out)
            signature += a.Signature;
    return signature;
}

namespace {

TComTypeLibrary FromResource(const char* path) {
    InitTypeLibraryResource();
    QFile file(QString::fromLatin1(path));
    TComTypeLibrary parsed;
    QString error;
    if (!file.open(QIODevice::ReadOnly) ||
        !TComTypeLibrary::Parse(QString::fromUtf8(file.readAll()), parsed, error))
        qFatal("The built-in type library %s is unreadable: %s", path, qPrintable(error));
    return parsed;
}

} // namespace

const TComTypeLibrary& TComTypeLibrary::Instance() {
    // The function-local static is built on the first call only, and its initialisation is
    // thread-safe in C++11 and later.
    static const TComTypeLibrary library = FromResource(":/nbsetup/INBSetupCom.xml");
    return library;
}

const TComTypeLibrary& TComTypeLibrary::Events() {
    static const TComTypeLibrary library = FromResource(":/nbsetup/INBSEtupComEvents.xml");
    return library;
}

bool TComTypeLibrary::Parse(const QString& xml, TComTypeLibrary& library, QString& error) {
    library.fXml = xml;
    library.fMethods.clear();
    QXmlStreamReader reader(xml);
    QString interfaceName;
    TComMethod* method = nullptr;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const auto attributes = reader.attributes();
            if (reader.name() == QLatin1String("interface")) {
                interfaceName = attributes.value("name").toString();
            } else if (reader.name() == QLatin1String("method")) {
                TComMethod parsed;
                parsed.Interface = interfaceName;
                parsed.Name = attributes.value("name").toString();
                library.fMethods.push_back(std::move(parsed));
                // The pointer stays valid because fMethods grows only at the next method element,
                // which replaces it. Between methods it is null, so arg and annotation elements
                // outside a method are ignored.
                method = &library.fMethods.back();
            } else if (reader.name() == QLatin1String("arg") && method) {
                method->Arguments.push_back(TComArgument{
                    attributes.value("name").toString(), attributes.value("type").toString(),
                    attributes.value("direction") == QLatin1String("out")});
            } else if (reader.name() == QLatin1String("annotation") && method) {
                const QString name = attributes.value("name").toString();
                const QString value = attributes.value("value").toString();
                if (name == QLatin1String("com.orvane.NBSetup.Slot"))
                    method->Slot = value.toInt();
                else if (name == QLatin1String("com.orvane.NBSetup.DispId"))
                    method->DispId = value.toInt();
                else if (name == QLatin1String("com.orvane.NBSetup.Kind"))
                    method->Kind = value == QLatin1String("get")   ? TComMethod::TKind::PropertyGet
                                   : value == QLatin1String("put") ? TComMethod::TKind::PropertyPut
                                                                   : TComMethod::TKind::Method;
                else if (name == QLatin1String("com.orvane.NBSetup.HelpString"))
                    method->HelpString = value;
            }
        } else if (reader.isEndElement() && reader.name() == QLatin1String("method")) {
            method = nullptr;
        }
    }
    if (reader.hasError()) {
        error = reader.errorString();
        return false;
    }
    library.fByName.clear();
    // The names are inserted from last to first, and QHash::insert replaces, so the lowest index
    // stays. For example, if "Open" is at indexes 3 and 7, 7 goes in first and 3 replaces it.
    for (std::size_t i = library.fMethods.size(); i-- > 0;) { // the first of a name wins
        const TComMethod& m = library.fMethods[i];
        library.fByName.insert(m.Name, i);
        library.fByName.insert(m.Interface + QLatin1Char('.') + m.Name, i);
    }
    return true;
}

const TComMethod* TComTypeLibrary::Find(const QString& interfaceName, const QString& name) const {
    const auto found =
        fByName.find(interfaceName.isEmpty() ? name : interfaceName + QLatin1Char('.') + name);
    return found == fByName.end() ? nullptr : &fMethods[*found];
}

const TComMethod* TComTypeLibrary::FindByDispId(int dispId, int flags) const {
    const TComMethod* get = nullptr;
    const TComMethod* put = nullptr;
    const TComMethod* plain = nullptr;
    for (const TComMethod& m : fMethods) {
        // Methods with Slot 0 are never reached by DISPID. If several of one kind share a DISPID,
        // the last one in the XML wins.
        if (m.DispId != dispId || m.Slot == 0)
            continue;
        if (m.Kind == TComMethod::TKind::PropertyGet)
            get = &m;
        else if (m.Kind == TComMethod::TKind::PropertyPut)
            put = &m;
        else
            plain = &m;
    }
    constexpr int kMethod = 1, kPropertyGet = 2, kPropertyPut = 4;
    if (get || put) {
        // The put bit is checked first. For example, flags 6 returns the setter, flags 3 the
        // getter, and flags 4 on a read-only property returns null.
        if (flags & kPropertyPut)
            return put;
        if (flags & (kPropertyGet | kMethod))
            return get;
        return nullptr;
    }
    // A plain method is reached only when bit 1 is set, so flags 2 on a non-property gives null.
    return (flags & kMethod) ? plain : nullptr;
}

} // namespace nb
