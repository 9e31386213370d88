#pragma once

#include <QHash>
#include <QString>
#include <vector>

// The automation interface as its introspection XML (the type library, kept in
// the source tree and served as it is) declares it: every method with its slot,
// DISPID, help string and arguments.

namespace nb {

struct TComArgument {
    QString Name;
    QString Signature;
    bool Out = false;
};

struct TComMethod {
    QString Interface;
    QString Name;
    int Slot = 0;    // 0 for methods outside the slot table (Invoke, Release, ...)
    int DispId = -1; // -1 when it has none
    enum class TKind { Method, PropertyGet, PropertyPut } Kind = TKind::Method;
    QString HelpString;
    std::vector<TComArgument> Arguments;

    QString InSignature() const;
    QString OutSignature() const;
};

class TComTypeLibrary {
public:
    static constexpr const char* kInterface = "com.orvane.NBSetup.INBSetupCom";
    static constexpr const char* kFactoryInterface = "com.orvane.NBSetup.ClassFactory";
    static constexpr const char* kConnectionPointInterface = "com.orvane.NBSetup.IConnectionPoint";

    static constexpr const char* kEventsInterface = "com.orvane.NBSetup.INBSEtupComEvents";

    // The automation interface built into the program, and the events interface
    // that clients implement on their sinks.
    static const TComTypeLibrary& Instance();
    static const TComTypeLibrary& Events();
    // Parses introspection XML; error says what is wrong when it cannot.
    static bool Parse(const QString& xml, TComTypeLibrary& library, QString& error);

    const QString& Xml() const { return fXml; }
    const std::vector<TComMethod>& Methods() const { return fMethods; }
    const TComMethod* Find(const QString& interfaceName, const QString& name) const;
    // The member a late-bound call reaches: the method of that DISPID, or for a
    // property its Get (flags 2, or 1 when there is no method) or Set (flags 4).
    const TComMethod* FindByDispId(int dispId, int flags) const;

private:
    QString fXml;
    std::vector<TComMethod> fMethods;
    // Method indexes by name and by interface + "." + name: the server looks one
    // up for every call.
    QHash<QString, std::size_t> fByName;
};

} // namespace nb
