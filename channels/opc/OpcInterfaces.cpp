/*
 * Holds the introspection XML of each object kind served on D-Bus, and the client sink's
 * interface, and turns that XML into method tables. TOpcMethodTable scans the text line by line.
 * For every method it records the interface, member, in-signature and the key that dispatch such
 * as GroupCall compares against. Lookup later matches an incoming message by member and signature,
 * and by interface when the message names one. InterfaceNamed and ServesInterface apply the same
 * prefix convention to the riid strings clients pass, so one name form can check a requested
 * interface against the XML of the object that would be returned.
 */
#include "channels/opc/OpcInterfaces.h"

#include <QDBusMessage>

namespace nb {

// The factory's only method takes nothing, so its in-signature is empty. This text has no IUnknown
// element, so ServesInterface with an empty riid is false for it.
const char* const kOpcFactoryXml = R"xml(<interface name="com.orvane.NBSetup.ClassFactory">
<method name="CreateInstance"><arg name="object" type="o" direction="out"/></method>
</interface>
)xml";

// The parser relies on this layout: each interface element and each method element starts its own
// line, and a method keeps all its arguments on that line. Indenting a line, or splitting a method
// over several, would drop the method or leave it without its in-arguments. Optional COM
// arguments, such as AddGroup's time bias and deadband, are arrays (ai, ad) that carry no element
// or one. The two GetErrorString methods differ in their in-signatures (uu and u), so Lookup can
// tell them apart even without an interface name.
const char* const kOpcServerXml = R"xml(<interface name="com.orvane.NBSetup.IUnknown">
<method name="Release"></method>
</interface>
<interface name="com.orvane.NBSetup.IOPCServer">
<method name="GetErrorString"><arg name="dwError" type="u" direction="in"/><arg name="dwLocale" type="u" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="ppString" type="s" direction="out"/></method>
<method name="GetStatus"><arg name="hr" type="i" direction="out"/><arg name="ppServerStatus" type="(tttuuuqqqs)" direction="out"/></method>
<method name="AddGroup"><arg name="szName" type="s" direction="in"/><arg name="bActive" type="b" direction="in"/><arg name="dwRequestedUpdateRate" type="u" direction="in"/><arg name="hClientGroup" type="u" direction="in"/><arg name="pTimeBias" type="ai" direction="in"/><arg name="pPercentDeadband" type="ad" direction="in"/><arg name="dwLCID" type="u" direction="in"/><arg name="riid" type="s" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="phServerGroup" type="u" direction="out"/><arg name="pRevisedUpdateRate" type="u" direction="out"/><arg name="ppUnk" type="o" direction="out"/></method>
<method name="GetGroupByName"><arg name="szName" type="s" direction="in"/><arg name="riid" type="s" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="ppUnk" type="o" direction="out"/></method>
<method name="RemoveGroup"><arg name="hServerGroup" type="u" direction="in"/><arg name="bForce" type="b" direction="in"/><arg name="hr" type="i" direction="out"/></method>
<method name="CreateGroupEnumerator"><arg name="dwScope" type="u" direction="in"/><arg name="riid" type="s" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="ppUnk" type="o" direction="out"/></method>
</interface>
<interface name="com.orvane.NBSetup.IOPCServerPublicGroups">
<method name="GetPublicGroupByName"><arg name="szName" type="s" direction="in"/><arg name="riid" type="s" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="ppUnk" type="o" direction="out"/></method>
<method name="RemovePublicGroup"><arg name="hServerGroup" type="u" direction="in"/><arg name="bForce" type="b" direction="in"/><arg name="hr" type="i" direction="out"/></method>
</interface>
<interface name="com.orvane.NBSetup.IOPCCommon">
<method name="SetLocaleID"><arg name="dwLcid" type="u" direction="in"/><arg name="hr" type="i" direction="out"/></method>
<method name="GetLocaleID"><arg name="hr" type="i" direction="out"/><arg name="pdwLcid" type="u" direction="out"/></method>
<method name="QueryAvailableLocaleIDs"><arg name="hr" type="i" direction="out"/><arg name="pdwLcid" type="au" direction="out"/></method>
<method name="GetErrorString"><arg name="dwError" type="u" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="ppString" type="s" direction="out"/></method>
<method name="SetClientName"><arg name="szName" type="s" direction="in"/><arg name="hr" type="i" direction="out"/></method>
</interface>
<interface name="com.orvane.NBSetup.IOPCBrowseServerAddressSpace">
<method name="QueryOrganization"><arg name="hr" type="i" direction="out"/><arg name="pNameSpaceType" type="u" direction="out"/></method>
<method name="ChangeBrowsePosition"><arg name="dwBrowseDirection" type="u" direction="in"/><arg name="szString" type="s" direction="in"/><arg name="hr" type="i" direction="out"/></method>
<method name="BrowseOPCItemIDs"><arg name="dwBrowseFilterType" type="u" direction="in"/><arg name="szFilterCriteria" type="s" direction="in"/><arg name="vtDataTypeFilter" type="q" direction="in"/><arg name="dwAccessRightsFilter" type="u" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="ppIEnumString" type="o" direction="out"/></method>
<method name="GetItemID"><arg name="szItemDataID" type="s" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="szItemID" type="s" direction="out"/></method>
<method name="BrowseAccessPaths"><arg name="szItemID" type="s" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="ppIEnumString" type="o" direction="out"/></method>
</interface>
<interface name="com.orvane.NBSetup.IOPCItemProperties">
<method name="QueryAvailableProperties"><arg name="szItemID" type="s" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="ppPropertyIDs" type="au" direction="out"/><arg name="ppDescriptions" type="as" direction="out"/><arg name="ppvtDataTypes" type="aq" direction="out"/></method>
<method name="GetItemProperties"><arg name="szItemID" type="s" direction="in"/><arg name="pdwPropertyIDs" type="au" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="ppvData" type="a(qv)" direction="out"/><arg name="ppErrors" type="ai" direction="out"/></method>
<method name="LookupItemIDs"><arg name="szItemID" type="s" direction="in"/><arg name="pdwPropertyIDs" type="au" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="ppszNewItemIDs" type="as" direction="out"/><arg name="ppErrors" type="ai" direction="out"/></method>
</interface>
<interface name="com.orvane.NBSetup.IOPCBrowse">
<method name="GetProperties"><arg name="pszItemIDs" type="as" direction="in"/><arg name="bReturnPropertyValues" type="b" direction="in"/><arg name="pdwPropertyIDs" type="au" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="ppItemProperties" type="a(ia(quss(qv)i))" direction="out"/></method>
<method name="Browse"><arg name="szItemID" type="s" direction="in"/><arg name="szContinuationPoint" type="s" direction="in"/><arg name="dwMaxElementsReturned" type="u" direction="in"/><arg name="dwBrowseFilter" type="u" direction="in"/><arg name="szElementNameFilter" type="s" direction="in"/><arg name="szVendorFilter" type="s" direction="in"/><arg name="bReturnAllProperties" type="b" direction="in"/><arg name="bReturnPropertyValues" type="b" direction="in"/><arg name="pdwPropertyIDs" type="au" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="pszContinuationPoint" type="s" direction="out"/><arg name="pbMoreElements" type="b" direction="out"/><arg name="ppBrowseElements" type="a(ssu(ia(quss(qv)i)))" direction="out"/></method>
</interface>
<interface name="com.orvane.NBSetup.IOPCItemIO">
<method name="Read"><arg name="pszItemIDs" type="as" direction="in"/><arg name="pdwMaxAge" type="au" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="ppvValues" type="a(qv)" direction="out"/><arg name="ppwQualities" type="aq" direction="out"/><arg name="ppftTimeStamps" type="at" direction="out"/><arg name="ppErrors" type="ai" direction="out"/></method>
<method name="WriteVQT"><arg name="pszItemIDs" type="as" direction="in"/><arg name="pItemVQT" type="a((qv)bqbt)" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="ppErrors" type="ai" direction="out"/></method>
</interface>
<interface name="com.orvane.NBSetup.IPersistFile">
<method name="GetClassID"><arg name="hr" type="i" direction="out"/><arg name="pClassID" type="s" direction="out"/></method>
<method name="IsDirty"><arg name="hr" type="i" direction="out"/></method>
<method name="Load"><arg name="pszFileName" type="s" direction="in"/><arg name="dwMode" type="u" direction="in"/><arg name="hr" type="i" direction="out"/></method>
<method name="Save"><arg name="pszFileName" type="s" direction="in"/><arg name="fRemember" type="b" direction="in"/><arg name="hr" type="i" direction="out"/></method>
<method name="SaveCompleted"><arg name="pszFileName" type="s" direction="in"/><arg name="hr" type="i" direction="out"/></method>
<method name="GetCurFile"><arg name="hr" type="i" direction="out"/><arg name="ppszFileName" type="s" direction="out"/></method>
</interface>
<interface name="com.orvane.NBSetup.IOPCShutdownConnectionPoint">
<method name="Advise"><arg name="pUnkSink" type="o" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="pdwCookie" type="u" direction="out"/></method>
<method name="Unadvise"><arg name="dwCookie" type="u" direction="in"/><arg name="hr" type="i" direction="out"/></method>
</interface>
)xml";

// Next takes celt as type i but Skip takes type u. Lookup compares signatures exactly, so a client
// must send these types as listed.
const char* const kOpcEnumStringXml = R"xml(<interface name="com.orvane.NBSetup.IUnknown">
<method name="Release"></method>
</interface>
<interface name="com.orvane.NBSetup.IEnumString">
<method name="Next"><arg name="celt" type="i" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="rgelt" type="as" direction="out"/><arg name="pceltFetched" type="u" direction="out"/></method>
<method name="Skip"><arg name="celt" type="u" direction="in"/><arg name="hr" type="i" direction="out"/></method>
<method name="Reset"><arg name="hr" type="i" direction="out"/></method>
<method name="Clone"><arg name="hr" type="i" direction="out"/><arg name="ppEnum" type="o" direction="out"/></method>
</interface>
)xml";

// The keys built from this text, such as IOPCItemMgt.AddItems, are the strings GroupCall compares.
// Renaming an interface or method here changes its key. Two GetState methods share an empty
// in-signature, so a message without an interface resolves to IOPCGroupStateMgt.GetState, which
// comes first. Sync Read (uau) and async Read (auu) are told apart by signature.
const char* const kOpcGroupXml = R"xml(<interface name="com.orvane.NBSetup.IUnknown">
<method name="Release"></method>
</interface>
<interface name="com.orvane.NBSetup.IOPCItemMgt">
<method name="AddItems"><arg name="pItemArray" type="a(ssbuayq)" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="ppAddResults" type="a(uquay)" direction="out"/><arg name="ppErrors" type="ai" direction="out"/></method>
<method name="ValidateItems"><arg name="pItemArray" type="a(ssbuayq)" direction="in"/><arg name="bBlobUpdate" type="b" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="ppValidationResults" type="a(uquay)" direction="out"/><arg name="ppErrors" type="ai" direction="out"/></method>
<method name="RemoveItems"><arg name="phServer" type="au" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="ppErrors" type="ai" direction="out"/></method>
<method name="SetActiveState"><arg name="phServer" type="au" direction="in"/><arg name="bActive" type="b" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="ppErrors" type="ai" direction="out"/></method>
<method name="SetClientHandles"><arg name="phServer" type="au" direction="in"/><arg name="phClient" type="au" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="ppErrors" type="ai" direction="out"/></method>
<method name="SetDatatypes"><arg name="phServer" type="au" direction="in"/><arg name="pRequestedDatatypes" type="aq" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="ppErrors" type="ai" direction="out"/></method>
<method name="CreateEnumerator"><arg name="riid" type="s" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="ppUnk" type="o" direction="out"/></method>
</interface>
<interface name="com.orvane.NBSetup.IOPCGroupStateMgt">
<method name="GetState"><arg name="hr" type="i" direction="out"/><arg name="pUpdateRate" type="u" direction="out"/><arg name="pActive" type="b" direction="out"/><arg name="ppName" type="s" direction="out"/><arg name="pTimeBias" type="i" direction="out"/><arg name="pPercentDeadband" type="d" direction="out"/><arg name="pLCID" type="u" direction="out"/><arg name="phClientGroup" type="u" direction="out"/><arg name="phServerGroup" type="u" direction="out"/></method>
<method name="SetState"><arg name="pRequestedUpdateRate" type="au" direction="in"/><arg name="pActive" type="ab" direction="in"/><arg name="pTimeBias" type="ai" direction="in"/><arg name="pPercentDeadband" type="ad" direction="in"/><arg name="pLCID" type="au" direction="in"/><arg name="phClientGroup" type="au" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="pRevisedUpdateRate" type="u" direction="out"/></method>
<method name="SetName"><arg name="szName" type="s" direction="in"/><arg name="hr" type="i" direction="out"/></method>
<method name="CloneGroup"><arg name="szName" type="s" direction="in"/><arg name="riid" type="s" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="ppUnk" type="o" direction="out"/></method>
</interface>
<interface name="com.orvane.NBSetup.IOPCGroupStateMgt2">
<method name="SetKeepAlive"><arg name="dwKeepAliveTime" type="u" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="pdwRevisedKeepAliveTime" type="u" direction="out"/></method>
<method name="GetKeepAlive"><arg name="hr" type="i" direction="out"/><arg name="pdwKeepAliveTime" type="u" direction="out"/></method>
</interface>
<interface name="com.orvane.NBSetup.IOPCPublicGroupStateMgt">
<method name="GetState"><arg name="hr" type="i" direction="out"/><arg name="pPublic" type="b" direction="out"/></method>
<method name="MoveToPublic"><arg name="hr" type="i" direction="out"/></method>
</interface>
<interface name="com.orvane.NBSetup.IOPCSyncIO">
<method name="Read"><arg name="dwSource" type="u" direction="in"/><arg name="phServer" type="au" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="ppItemValues" type="a(utq(qv))" direction="out"/><arg name="ppErrors" type="ai" direction="out"/></method>
<method name="Write"><arg name="phServer" type="au" direction="in"/><arg name="pItemValues" type="a(qv)" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="ppErrors" type="ai" direction="out"/></method>
</interface>
<interface name="com.orvane.NBSetup.IOPCSyncIO2">
<method name="ReadMaxAge"><arg name="phServer" type="au" direction="in"/><arg name="pdwMaxAge" type="au" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="ppvValues" type="a(qv)" direction="out"/><arg name="ppwQualities" type="aq" direction="out"/><arg name="ppftTimeStamps" type="at" direction="out"/><arg name="ppErrors" type="ai" direction="out"/></method>
<method name="WriteVQT"><arg name="phServer" type="au" direction="in"/><arg name="pItemVQT" type="a((qv)bqbt)" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="ppErrors" type="ai" direction="out"/></method>
</interface>
<interface name="com.orvane.NBSetup.IOPCAsyncIO2">
<method name="Read"><arg name="phServer" type="au" direction="in"/><arg name="dwTransactionID" type="u" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="pdwCancelID" type="u" direction="out"/><arg name="ppErrors" type="ai" direction="out"/></method>
<method name="Write"><arg name="phServer" type="au" direction="in"/><arg name="pItemValues" type="a(qv)" direction="in"/><arg name="dwTransactionID" type="u" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="pdwCancelID" type="u" direction="out"/><arg name="ppErrors" type="ai" direction="out"/></method>
<method name="Refresh2"><arg name="dwSource" type="u" direction="in"/><arg name="dwTransactionID" type="u" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="pdwCancelID" type="u" direction="out"/></method>
<method name="Cancel2"><arg name="dwCancelID" type="u" direction="in"/><arg name="hr" type="i" direction="out"/></method>
<method name="SetEnable"><arg name="bEnable" type="b" direction="in"/><arg name="hr" type="i" direction="out"/></method>
<method name="GetEnable"><arg name="hr" type="i" direction="out"/><arg name="pbEnable" type="b" direction="out"/></method>
</interface>
<interface name="com.orvane.NBSetup.IOPCAsyncIO3">
<method name="ReadMaxAge"><arg name="phServer" type="au" direction="in"/><arg name="pdwMaxAge" type="au" direction="in"/><arg name="dwTransactionID" type="u" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="pdwCancelID" type="u" direction="out"/><arg name="ppErrors" type="ai" direction="out"/></method>
<method name="WriteVQT"><arg name="phServer" type="au" direction="in"/><arg name="pItemVQT" type="a((qv)bqbt)" direction="in"/><arg name="dwTransactionID" type="u" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="pdwCancelID" type="u" direction="out"/><arg name="ppErrors" type="ai" direction="out"/></method>
<method name="RefreshMaxAge"><arg name="dwMaxAge" type="u" direction="in"/><arg name="dwTransactionID" type="u" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="pdwCancelID" type="u" direction="out"/></method>
</interface>
<interface name="com.orvane.NBSetup.IOPCItemDeadbandMgt">
<method name="SetItemDeadband"><arg name="phServer" type="au" direction="in"/><arg name="pPercentDeadband" type="ad" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="ppErrors" type="ai" direction="out"/></method>
<method name="GetItemDeadband"><arg name="phServer" type="au" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="ppPercentDeadband" type="ad" direction="out"/><arg name="ppErrors" type="ai" direction="out"/></method>
<method name="ClearItemDeadband"><arg name="phServer" type="au" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="ppErrors" type="ai" direction="out"/></method>
</interface>
<interface name="com.orvane.NBSetup.IOPCDataCallbackConnectionPoint">
<method name="Advise"><arg name="pUnkSink" type="o" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="pdwCookie" type="u" direction="out"/></method>
<method name="Unadvise"><arg name="dwCookie" type="u" direction="in"/><arg name="hr" type="i" direction="out"/></method>
</interface>
)xml";

// Next returns object paths (ao), one per element.
const char* const kOpcEnumUnknownXml = R"xml(<interface name="com.orvane.NBSetup.IUnknown">
<method name="Release"></method>
</interface>
<interface name="com.orvane.NBSetup.IEnumUnknown">
<method name="Next"><arg name="celt" type="i" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="rgelt" type="ao" direction="out"/><arg name="pceltFetched" type="u" direction="out"/></method>
<method name="Skip"><arg name="celt" type="u" direction="in"/><arg name="hr" type="i" direction="out"/></method>
<method name="Reset"><arg name="hr" type="i" direction="out"/></method>
<method name="Clone"><arg name="hr" type="i" direction="out"/><arg name="ppEnum" type="o" direction="out"/></method>
</interface>
)xml";

// Next returns the item attributes as a list of structures. As with IEnumString, Next and Skip
// both take celt, but here both as type u.
const char* const kOpcEnumAttributesXml = R"xml(<interface name="com.orvane.NBSetup.IUnknown">
<method name="Release"></method>
</interface>
<interface name="com.orvane.NBSetup.IEnumOPCItemAttributes">
<method name="Next"><arg name="celt" type="u" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="ppItemArray" type="a(ssbuuuayqqu(qv))" direction="out"/><arg name="pceltFetched" type="u" direction="out"/></method>
<method name="Skip"><arg name="celt" type="u" direction="in"/><arg name="hr" type="i" direction="out"/></method>
<method name="Reset"><arg name="hr" type="i" direction="out"/></method>
<method name="Clone"><arg name="hr" type="i" direction="out"/><arg name="ppEnum" type="o" direction="out"/></method>
</interface>
)xml";

// The interface that a client's data-callback sink serves; NBSetup calls it.
const char* const kOpcDataCallbackXml = R"xml(<interface name="com.orvane.NBSetup.IOPCDataCallback">
<method name="OnDataChange"><arg name="dwTransid" type="u" direction="in"/><arg name="hGroup" type="u" direction="in"/><arg name="hrMasterquality" type="i" direction="in"/><arg name="hrMastererror" type="i" direction="in"/><arg name="phClientItems" type="au" direction="in"/><arg name="pvValues" type="a(qv)" direction="in"/><arg name="pwQualities" type="aq" direction="in"/><arg name="pftTimeStamps" type="at" direction="in"/><arg name="pErrors" type="ai" direction="in"/></method>
<method name="OnReadComplete"><arg name="dwTransid" type="u" direction="in"/><arg name="hGroup" type="u" direction="in"/><arg name="hrMasterquality" type="i" direction="in"/><arg name="hrMastererror" type="i" direction="in"/><arg name="phClientItems" type="au" direction="in"/><arg name="pvValues" type="a(qv)" direction="in"/><arg name="pwQualities" type="aq" direction="in"/><arg name="pftTimeStamps" type="at" direction="in"/><arg name="pErrors" type="ai" direction="in"/></method>
<method name="OnWriteComplete"><arg name="dwTransid" type="u" direction="in"/><arg name="hGroup" type="u" direction="in"/><arg name="hrMastererr" type="i" direction="in"/><arg name="pClienthandles" type="au" direction="in"/><arg name="pErrors" type="ai" direction="in"/></method>
<method name="OnCancelComplete"><arg name="dwTransid" type="u" direction="in"/><arg name="hGroup" type="u" direction="in"/></method>
</interface>
)xml";

namespace {

// Every interface name in the XML above starts with this prefix. Method keys and InterfaceNamed
// drop exactly its length, so a name without it would yield a cut-off key.
const QString kPrefix = QStringLiteral("com.orvane.NBSetup.");

} // namespace

// Builds the table in text order, which Lookup's first-match search depends on. Interface, member
// and in-signature are taken from fixed attribute patterns, not from a full XML parse.
TOpcMethodTable::TOpcMethodTable(const char* xml) {
    // fromLatin1 suffices because the XML text is plain ASCII.
    const QString text = QString::fromLatin1(xml);
    QString interface;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // The name between the first pair of quotes becomes the current interface for the method
        // lines that follow. For example, this makes IOPCItemMgt's methods belong to the prefixed
        // IOPCItemMgt until the next interface line.
        if (line.startsWith(QLatin1String("<interface name=\"")))
            interface = line.section(QLatin1Char('"'), 1, 1);
        // Interface lines, closing tags and blank lines only serve to set or keep the current
        // interface.
        if (!line.startsWith(QLatin1String("<method name=\"")))
            continue;
        TOpcMethod method;
        method.Interface = interface;
        // section(quote, 1, 1) takes the text between the first two quotes, which on a method line
        // is its name.
        method.Member = line.section(QLatin1Char('"'), 1, 1);
        // For example, the prefixed IOPCItemMgt with member AddItems gives the key
        // IOPCItemMgt.AddItems.
        method.Key = interface.mid(kPrefix.size()) + QLatin1Char('.') + method.Member;
        // Each in argument is: type="X" direction="in".
        for (qsizetype at = line.indexOf(QLatin1String("type=\"")); at >= 0;
             at = line.indexOf(QLatin1String("type=\""), at + 1)) {
            // The value starts 6 characters past the match, after type and the opening quote.
            const qsizetype start = at + 6;
            const qsizetype end = line.indexOf(QLatin1Char('"'), start);
            // Only arguments whose type is followed directly by direction in count, in order. For
            // example, SetState's six inputs join to auabaiadauau, and every out argument is
            // skipped. Twenty characters cover the 16-character pattern.
            if (line.mid(end, 20).startsWith(QLatin1String("\" direction=\"in\"")))
                method.In += line.mid(start, end - start);
        }
        // Methods without in-arguments are stored too, with an empty signature, matching messages
        // that carry no arguments.
        fMethods.push_back(method);
    }
}

// The returned pointer points into the table's own storage, so it stays usable while the table
// lives unchanged.
const TOpcMethod* TOpcMethodTable::Lookup(const QDBusMessage& message) const {
    for (const TOpcMethod& method : fMethods) {
        // Both member and the full in-signature must match. A call with the right name but other
        // argument types finds nothing, and the result is null.
        if (method.Member != message.member() || method.In != message.signature())
            continue;
        // A message without an interface takes the first method of that member and signature in
        // table order. A message that names an interface needs the prefixed name exactly.
        if (message.interface().isEmpty() || message.interface() == method.Interface)
            return &method;
    }
    return nullptr;
}

// An empty riid stands for IUnknown. A prefixed name loses the prefix, and any other text is
// returned unchanged. For example, the prefixed IOPCItemMgt and the bare IOPCItemMgt both yield
// IOPCItemMgt.
QString InterfaceNamed(const QString& riid) {
    if (riid.isEmpty())
        return QStringLiteral("IUnknown");
    return riid.startsWith(kPrefix) ? riid.mid(kPrefix.size()) : riid;
}

// Looks for the complete opening tag, prefix, name and closing quote-bracket together, so a name
// matches only itself. For example, IOPCSyncIO does not match the IOPCSyncIO2 element, and an
// empty riid needs an IUnknown element in the XML given.
bool ServesInterface(const char* xml, const QString& riid) {
    const QString name = InterfaceNamed(riid);
    return QString::fromLatin1(xml).contains(
        QStringLiteral("<interface name=\"%1%2\">").arg(kPrefix, name));
}

} // namespace nb
