#pragma once

#include <QString>
#include <vector>

class QDBusMessage;

// The data-access objects' D-Bus interfaces: the introspection XML each kind of
// object serves, and the methods it lists, against which every call is checked.
// Interface names are "com.orvane.NBSetup." followed by the published name.

namespace nb {

extern const char* const kOpcFactoryXml;
extern const char* const kOpcServerXml;
extern const char* const kOpcGroupXml;
extern const char* const kOpcEnumStringXml;
extern const char* const kOpcEnumUnknownXml;
extern const char* const kOpcEnumAttributesXml;
// What a client's data-callback sink serves (NBSetup calls it).
extern const char* const kOpcDataCallbackXml;

// A method as its XML lists it. Key is "Interface.Member" with the published
// interface name: the handlers' name for it (Read is on two interfaces).
struct TOpcMethod {
    QString Interface;
    QString Member;
    QString In; // the in arguments' signature
    QString Key;
};

class TOpcMethodTable {
public:
    explicit TOpcMethodTable(const char* xml);
    // The method a call names, by member and signature, and by interface when
    // the call gives one (else the first listed); null when none.
    const TOpcMethod* Lookup(const QDBusMessage& message) const;
    const std::vector<TOpcMethod>& Methods() const { return fMethods; }

private:
    std::vector<TOpcMethod> fMethods;
};

// The published interface name an interface parameter (riid) gives: the name
// itself or its D-Bus form; empty means IUnknown.
QString InterfaceNamed(const QString& riid);
// True when an object of this XML serves the interface riid names.
bool ServesInterface(const char* xml, const QString& riid);

} // namespace nb
