#pragma once

#include "channels/opc/OpcCodes.h"
#include "channels/opc/OpcEnumerators.h"
#include "channels/opc/OpcGroup.h"
#include "channels/opc/OpcTime.h"
#include "platform/core/Variant.h"
#include "store/StoreRegistry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The data-access server object's server-level operations over the store
// registry: the address space (identifiers "STORE.Topic,Item", the stores as
// branches and their items as leaves, the flat list), the two properties of
// every item, direct item reads and writes, the status and the locale. Plain
// C++: the D-Bus adaptor turns its results into replies. Every result is an
// HRESULT; a method with per-entry errors returns S_FALSE when any entry failed.

namespace nb {

struct TOpcServerStatus {
    TFileTime StartTime = 0;
    TFileTime CurrentTime = 0;
    TFileTime LastUpdateTime = 0;
    std::uint32_t ServerState = OPC_STATUS_RUNNING;
    std::uint32_t GroupCount = 0;
    std::uint32_t BandWidth = 100;
    std::uint16_t MajorVersion = 1;
    std::uint16_t MinorVersion = 2;
    std::uint16_t BuildNumber = 5;
    std::string VendorInfo = "NIMBARA";
};

// One property of an item: its description and type always; its value when
// asked for and readable; Error is the property's own error.
struct TOpcProperty {
    std::uint32_t Id = 0;
    std::string Description;
    std::uint16_t DataType = VT_EMPTY;
    TVariant Value;
    HRESULT Error = S_OK;
};

// The properties of one item (an OPCITEMPROPERTIES).
struct TOpcItemProperties {
    HRESULT Error = S_OK;
    std::vector<TOpcProperty> Properties;
};

// One element of a Browse.
struct TOpcBrowseElement {
    std::string Name;
    std::string ItemId;
    std::uint32_t Flags = 0;
    TOpcItemProperties Properties;
};

// One item of a Read.
struct TOpcItemRead {
    TVariant Value;
    std::uint16_t Quality = 0;
    TFileTime TimeStamp = 0;
    HRESULT Error = S_OK;
};

class TDA3 {
public:
    explicit TDA3(TStoreRegistry& stores);
    // Detaches the groups that clients still hold: they run no more cycles.
    ~TDA3();
    TDA3(const TDA3&) = delete;
    TDA3& operator=(const TDA3&) = delete;

    // Status and error texts.
    TOpcServerStatus GetStatus() const;
    static std::string GetErrorString(HRESULT code);

    // The locale: 2048 or 1024, else E_INVALIDARG.
    HRESULT SetLocaleID(std::uint32_t locale);
    std::uint32_t GetLocaleID() const { return fLocale; }
    static std::vector<std::uint32_t> QueryAvailableLocaleIDs();
    void SetClientName(std::string name) { fClientName = std::move(name); }

    // The hierarchical address space.
    static std::uint32_t QueryOrganization() { return OPC_NS_HIERARCHIAL; }
    HRESULT ChangeBrowsePosition(std::uint32_t direction, std::string_view name);
    HRESULT BrowseOPCItemIDs(std::uint32_t filterType,
                             std::unique_ptr<TOPCStringsEnumerator>& names);
    HRESULT GetItemID(std::string_view itemDataId, std::string& itemId);
    // Where browsing stands: empty at the root, else the store browsed into.
    const std::string& BrowsePosition() const { return fPosition; }

    // The item properties.
    HRESULT QueryAvailableProperties(std::string_view itemId, std::vector<TOpcProperty>& available);
    HRESULT GetItemProperties(std::string_view itemId, const std::vector<std::uint32_t>& ids,
                              std::vector<TVariant>& values, std::vector<HRESULT>& errors);
    HRESULT LookupItemIDs(std::string_view itemId, const std::vector<std::uint32_t>& ids,
                          std::vector<std::string>& newItemIds, std::vector<HRESULT>& errors);

    // Browsing in one call, from continuationPoint (empty: the first element).
    // maxElements 0 asks for all; one reply holds at most kMaxReplyElements
    // elements of kMaxReplyBytes (channels/ClientLimits.h). With elements left,
    // moreElements is set and continuationPoint says where the next call goes on.
    HRESULT Browse(std::string_view itemId, std::string& continuationPoint,
                   std::uint32_t maxElements, bool allProperties, bool propertyValues,
                   const std::vector<std::uint32_t>& propertyIds, bool& moreElements,
                   std::vector<TOpcBrowseElement>& elements);
    HRESULT GetProperties(const std::vector<std::string>& itemIds, bool propertyValues,
                          const std::vector<std::uint32_t>& propertyIds,
                          std::vector<TOpcItemProperties>& properties);

    // Direct item I/O. Values always come from the store (no maximum age). Values
    // of more than kMaxReplyBytes in all cannot be sent: E_OUTOFMEMORY, nothing read.
    HRESULT Read(const std::vector<std::string>& itemIds, std::vector<TOpcItemRead>& reads);
    // Writes every value that is not VT_EMPTY as text; the entry's error is S_OK
    // whether the store took it or not, OPC_E_UNKNOWNITEMID for a missing item.
    HRESULT WriteVQT(const std::vector<std::string>& itemIds, const std::vector<TVariant>& values,
                     std::vector<HRESULT>& errors);

    // Groups. The server lists its groups without owning them: the caller owns
    // a group it is given, and a group leaves the lists when it is destroyed.
    // AddGroup takes the state's name, activity, requested rate, client handle,
    // deadband and locale; a null timeBias means the host's.
    HRESULT AddGroup(const TOpcGroupState& requested, const std::int32_t* timeBias,
                     std::unique_ptr<TOPCGroup>& group, std::uint32_t& serverGroup,
                     std::uint32_t& revisedRate);
    // A private group by exact name, or null.
    TOPCGroup* GetGroupByName(std::string_view name) const;
    // OPC_S_INUSE while a private group has more than two references and force
    // is false; else it leaves the list (and the server) and S_OK.
    HRESULT RemoveGroup(std::uint32_t serverGroup, bool force);
    // The groups of an OPC_ENUM_* scope; E_INVALIDARG for another scope.
    HRESULT GroupsIn(std::uint32_t scope, std::vector<TOPCGroup*>& groups) const;
    TOPCGroup* GetPublicGroupByName(std::string_view name) const;
    HRESULT RemovePublicGroup(std::uint32_t serverGroup);

    // The update pass at local time now: the last update time, then the cycles
    // of the private groups in order and of the public ones.
    void UpdatePass(THostDateTime now);
    void SetLastUpdateTime(THostDateTime now) { fLastUpdate = now; }

    // For the groups themselves.
    void Join(TOPCGroup* group) { fPrivate.push_back(group); }
    void Leave(const TOPCGroup* group);
    bool HasPrivateGroup(std::string_view name) const { return GetGroupByName(name) != nullptr; }
    bool NameInUse(std::string_view name) const;
    // Appends the tick count to name until no group has it, at most ten times;
    // false when that gave no free name.
    bool FreeName(std::string& name) const;
    bool IsPublic(const TOPCGroup* group) const;
    // Moves the private group of that exact name to the public list.
    bool MoveToPublic(std::string_view name);

private:
    // The properties of an item (handle 0 for a store's name): all, or those of
    // ids, with values when asked; nameValue is what the Name property carries.
    TOpcItemProperties PropertiesOf(int handle, const std::string& nameValue, bool all, bool values,
                                    const std::vector<std::uint32_t>& ids);

    TStoreRegistry& fStores;
    std::string fPosition;
    THostDateTime fStartTime;
    THostDateTime fLastUpdate = 0;
    std::uint32_t fLocale = LOCALE_SYSTEM_DEFAULT;
    std::string fClientName;
    std::vector<TOPCGroup*> fPrivate;
    std::vector<TOPCGroup*> fPublic;
};

} // namespace nb
