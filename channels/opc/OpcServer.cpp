/*
 * Serves an OPC data-access server object over a store registry, where the root lists store names
 * and each item is named "store.item". It reports status and accepts locales, and keeps a
 * one-level browse position that BrowseOPCItemIDs and GetItemID read. It answers property, read
 * and write calls, with each reply's size held within a TReplyBudget. Groups are kept as raw
 * pointers in a private list and a public list. The caller of AddGroup receives the group itself;
 * removal and destruction only take a group out of the lists and Detach it, and UpdatePass drives
 * every listed group's update cycle.
 */
#include "channels/opc/OpcServer.h"

#include "channels/ClientLimits.h"
#include "channels/opc/OpcErrorText.h"
#include "channels/opc/OpcWrites.h"
#include "store/TimeModel.h"

#include <algorithm>
#include <new>
#include <utility>

namespace nb {
namespace {

// Every existing item has just these two properties: Value and Name, each with an empty value and
// an S_OK error until filled in.
TOpcProperty ValueProperty() {
    return {kPropertyValue, "Value", VT_VARIANT, {}, S_OK};
}

TOpcProperty NameProperty() {
    return {kPropertyName, "Name", VT_BSTR, {}, S_OK};
}

} // namespace

// The start time is fixed here and reported by GetStatus; reserving 255 slots per list means
// adding up to that many groups does not reallocate either vector.
TDA3::TDA3(TStoreRegistry& stores) : fStores(stores), fStartTime(HostDateTimeNow()) {
    fPrivate.reserve(255);
    fPublic.reserve(255);
}

// Groups are detached, not deleted: whoever received them from AddGroup still owns them.
TDA3::~TDA3() {
    for (TOPCGroup* group : fPrivate)
        group->Detach();
    for (TOPCGroup* group : fPublic)
        group->Detach();
}

TOpcServerStatus TDA3::GetStatus() const {
    TOpcServerStatus status;
    status.StartTime = FileTimeFromLocal(fStartTime);
    status.CurrentTime = FileTimeNow();
    status.LastUpdateTime = FileTimeFromLocal(fLastUpdate);
    // GroupCount counts both lists, so public groups are included.
    status.GroupCount = static_cast<std::uint32_t>(fPrivate.size() + fPublic.size());
    return status;
}

std::string TDA3::GetErrorString(HRESULT code) {
    return OpcErrorString(code);
}

// Only the two default locales are accepted; any other value returns E_INVALIDARG and leaves
// fLocale as it was.
HRESULT TDA3::SetLocaleID(std::uint32_t locale) {
    if (locale != LOCALE_SYSTEM_DEFAULT && locale != LOCALE_USER_DEFAULT)
        return E_INVALIDARG;
    fLocale = locale;
    return S_OK;
}

std::vector<std::uint32_t> TDA3::QueryAvailableLocaleIDs() {
    return {LOCALE_SYSTEM_DEFAULT, LOCALE_USER_DEFAULT};
}

// The position is one level deep: empty is the root of store names, otherwise it names one store.
// For example, from the root, DOWN "Line1" sets the position to "Line1", and a second DOWN then
// fails with E_INVALIDARG. UP at the root fails, and TO with an empty name returns to the root.
HRESULT TDA3::ChangeBrowsePosition(std::uint32_t direction, std::string_view name) {
    switch (direction) {
    case OPC_BROWSE_UP:
        if (fPosition.empty())
            return E_FAIL;
        fPosition.clear();
        return S_OK;
    case OPC_BROWSE_DOWN:
        if (!fPosition.empty() || !fStores.StoreExists(name))
            return E_INVALIDARG;
        fPosition.assign(name);
        return S_OK;
    case OPC_BROWSE_TO:
        if (name.empty()) {
            fPosition.clear();
            return S_OK;
        }
        if (!fStores.StoreExists(name))
            return E_INVALIDARG;
        fPosition.assign(name);
        return S_OK;
    default:
        return E_INVALIDARG;
    }
}

namespace {

// The flat list last made, with the layout of the stores it was made from: every
// enumerator made while the stores hold the same names shares it, so that one list
// of millions of names serves them all. It goes with the last of them.
struct TFlatSnapshot {
    // The registry's address and its layout are compared to decide whether the cached list still
    // matches; List is weak, so the cache alone never keeps the list alive.
    const TStoreRegistry* Stores = nullptr;
    std::vector<TStoreRegistry::TStoreLayout> Layout;
    std::weak_ptr<const TOpcNameList> List;
};

// The snapshot is a function-local static, so one cached list is shared by every TDA3 over the
// same registry.
std::shared_ptr<const TOpcNameList> FlatList(TStoreRegistry& stores) {
    static TFlatSnapshot last;
    // The layout is taken before the walks, so it is this layout that a later call compares
    // against.
    std::vector<TStoreRegistry::TStoreLayout> layout = stores.Layout();
    // A list is reused only when some enumerator still holds it, it came from this same registry,
    // and the layouts are equal.
    if (auto shared = last.List.lock(); shared && last.Stores == &stores && last.Layout == layout)
        return shared;
    // The names go straight into the list, made to size by a first walk (grown as
    // it went, it would take twice the room while it moves).
    auto list = std::make_shared<TOpcNameList>();
    // The first walk only counts names and their total bytes, so that Reserve can size the list
    // exactly.
    std::size_t count = 0, bytes = 0;
    stores.VisitIdentifiers([&](std::string_view id) {
        ++count;
        bytes += id.size();
    });
    list->Reserve(count, bytes);
    stores.VisitIdentifiers([&](std::string_view id) { list->Add(id); });
    // The list is sorted without regard to case only after every name is in.
    list->SortNoCase();
    last = {&stores, std::move(layout), list};
    return list;
}

} // namespace

// The BRANCH filter yields store names only at the root, and LEAF yields a store's items only when
// positioned in one. Any other pairing gives an empty enumerator with S_OK.
HRESULT TDA3::BrowseOPCItemIDs(std::uint32_t filterType,
                               std::unique_ptr<TOPCStringsEnumerator>& names) {
    if (filterType != OPC_BRANCH && filterType != OPC_LEAF && filterType != OPC_FLAT)
        return E_INVALIDARG;
    try {
        if (filterType == OPC_FLAT) {
            // A flat browse moves the position back to the root as well.
            fPosition.clear();
            names = std::make_unique<TOPCStringsEnumerator>(FlatList(fStores));
            return S_OK;
        }
        auto list = std::make_shared<TOpcNameList>();
        {
            std::vector<std::string> found;
            if (filterType == OPC_BRANCH && fPosition.empty())
                found = fStores.ListStoreNames();
            else if (filterType == OPC_LEAF && !fPosition.empty())
                fStores.ListStoreItems(fPosition, found);
            for (const std::string& name : found)
                list->Add(name);
        }
        names = std::make_unique<TOPCStringsEnumerator>(std::move(list));
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// The data id is qualified by the browse position: positioned at "Line1", "Temp" becomes
// "Line1.Temp". The id returned is the registry's name for the resulting handle, and an empty data
// id gives S_OK with an empty id.
HRESULT TDA3::GetItemID(std::string_view itemDataId, std::string& itemId) {
    itemId.clear();
    if (itemDataId.empty())
        return S_OK;
    const std::string candidate =
        fPosition.empty() ? std::string(itemDataId) : fPosition + "." + std::string(itemDataId);
    const int handle = fStores.GetItemHandle(candidate);
    // A handle of 0 means the registry knows no such item, here and throughout this file.
    if (handle == 0)
        return OPC_E_UNKNOWNITEMID;
    itemId = fStores.GetHandleName(handle);
    return S_OK;
}

HRESULT TDA3::QueryAvailableProperties(std::string_view itemId,
                                       std::vector<TOpcProperty>& available) {
    available.clear();
    if (fStores.GetItemHandle(itemId) == 0)
        return OPC_E_INVALIDITEMID;
    available = {ValueProperty(), NameProperty()};
    return S_OK;
}

// Results follow the order of ids, so repeated ids give repeated entries. The budget counts the
// item name for each Name request and the text of each value read; going over it clears both
// outputs and returns E_OUTOFMEMORY.
HRESULT TDA3::GetItemProperties(std::string_view itemId, const std::vector<std::uint32_t>& ids,
                                std::vector<TVariant>& values, std::vector<HRESULT>& errors) {
    values.clear();
    errors.clear();
    const int handle = fStores.GetItemHandle(itemId);
    if (handle == 0)
        return OPC_E_INVALIDITEMID;
    bool failed = false;
    TReplyBudget budget;
    for (const std::uint32_t id : ids) {
        std::string value;
        THostDateTime stamp = 0;
        // An item's value asked for again and again must still fit in one reply.
        if (!budget.Add(id == kPropertyName ? itemId.size() : 0)) {
            values.clear();
            errors.clear();
            return E_OUTOFMEMORY;
        }
        if (id == kPropertyValue && fStores.ReadByHandle(handle, value, stamp)) {
            if (!budget.Add(value.size())) {
                values.clear();
                errors.clear();
                return E_OUTOFMEMORY;
            }
            values.push_back(TVariant::Text(std::move(value)));
            errors.push_back(S_OK);
        } else if (id == kPropertyName) {
            values.push_back(TVariant::Text(std::string(itemId)));
            errors.push_back(S_OK);
        } else {
            values.emplace_back();
            errors.push_back(OPC_E_INVALID_PID);
            failed = true;
        }
    }
    // Whether any entry failed decides the overall result through SomeFailed.
    return SomeFailed(failed);
}

// Each requested property maps back to the item itself; only the Value id answers S_OK. The call
// as a whole returns S_OK once the item exists.
HRESULT TDA3::LookupItemIDs(std::string_view itemId, const std::vector<std::uint32_t>& ids,
                            std::vector<std::string>& newItemIds, std::vector<HRESULT>& errors) {
    newItemIds.clear();
    errors.clear();
    if (fStores.GetItemHandle(itemId) == 0)
        return OPC_E_INVALIDITEMID;
    for (const std::uint32_t id : ids) {
        newItemIds.emplace_back(itemId);
        errors.push_back(id == kPropertyValue ? S_OK : OPC_E_UNKNOWNITEMID);
    }
    return S_OK;
}

// With all set, the list is Value then Name; otherwise it is ids in the given order, and an id
// other than those two gets an entry holding only OPC_E_INVALIDITEMID. When values are asked for,
// Value is read through handle, and a handle of 0 or a failed read gives OPC_E_UNKNOWNITEMID. Name
// takes nameValue.
TOpcItemProperties TDA3::PropertiesOf(int handle, const std::string& nameValue, bool all,
                                      bool values, const std::vector<std::uint32_t>& ids) {
    TOpcItemProperties result;
    const std::vector<std::uint32_t> both{kPropertyValue, kPropertyName};
    for (const std::uint32_t id : all ? both : ids) {
        if (id != kPropertyValue && id != kPropertyName) {
            TOpcProperty unknown;
            unknown.Id = id;
            unknown.Error = OPC_E_INVALIDITEMID;
            result.Properties.push_back(std::move(unknown));
            continue;
        }
        TOpcProperty property = id == kPropertyValue ? ValueProperty() : NameProperty();
        if (values && id == kPropertyValue) {
            std::string value;
            THostDateTime stamp = 0;
            if (handle != 0 && fStores.ReadByHandle(handle, value, stamp))
                property.Value = TVariant::Text(std::move(value));
            else
                property.Error = OPC_E_UNKNOWNITEMID;
        } else if (values) {
            property.Value = TVariant::Text(nameValue);
        }
        result.Properties.push_back(std::move(property));
    }
    return result;
}

namespace {

// The bytes of a browse element in a reply.
std::size_t ElementBytes(const TOpcBrowseElement& element) {
    // Gives an estimate rather than an exact size: both names, plus a fixed 32 bytes per property,
    // plus its description and longest text.
    std::size_t bytes = element.Name.size() + element.ItemId.size();
    for (const TOpcProperty& property : element.Properties.Properties)
        bytes += 32 + property.Description.size() + LongestText(property.Value);
    return bytes;
}

} // namespace

// The root lists stores; any other itemId lists that store's items. The continuation point comes
// in as the name to start from and goes out as the first name not returned, or empty when the list
// is done.
HRESULT TDA3::Browse(std::string_view itemId, std::string& continuationPoint,
                     std::uint32_t maxElements, bool allProperties, bool propertyValues,
                     const std::vector<std::uint32_t>& propertyIds, bool& moreElements,
                     std::vector<TOpcBrowseElement>& elements) {
    elements.clear();
    moreElements = false;
    // The elements asked for, and those one reply may carry.
    const std::size_t most = std::min<std::size_t>(
        maxElements == 0 ? kMaxReplyElements : maxElements, kMaxReplyElements);
    // The incoming point is cleared at once, so an OPC_E_UNKNOWNITEMID return leaves it empty.
    const std::string from = std::exchange(continuationPoint, std::string());
    std::vector<std::string> names;
    std::string next;
    const bool root = itemId.empty();
    if (root) {
        // A handful of stores: from the first not below the continuation point.
        const TLessNoCase less;
        for (std::string& name : fStores.ListStoreNames())
            if (!less(name, from)) {
                // With most at 2 and stores A, B, C from an empty point, A and B are returned and
                // C becomes the continuation.
                if (names.size() == most) {
                    next = std::move(name);
                    break;
                }
                names.push_back(std::move(name));
            }
    } else if (!fStores.StoreExists(itemId) ||
               !fStores.ListStoreItemsFrom(itemId, from, most, names, next)) {
        return OPC_E_UNKNOWNITEMID;
    }
    elements.reserve(names.size());
    TReplyBudget budget;
    for (std::string& name : names) {
        TOpcBrowseElement element;
        // Root elements are stores and keep their bare name; items are qualified with their store.
        element.ItemId = root ? name : std::string(itemId) + "." + name;
        // A handle stays for the run: it is made only when properties are asked for.
        const bool properties = allProperties || !propertyIds.empty();
        // At the root the handle stays 0, so a requested Value property of a store answers
        // OPC_E_UNKNOWNITEMID.
        const int handle = root || !properties ? 0 : fStores.GetItemHandle(element.ItemId);
        element.Properties =
            PropertiesOf(handle, element.ItemId, allProperties, propertyValues, propertyIds);
        element.Flags = root ? OPC_BROWSE_HASCHILDREN : OPC_BROWSE_ISITEM;
        element.Name = name;
        // The next call goes on where this one could not; one element always goes.
        if (!budget.Add(ElementBytes(element)) && !elements.empty()) {
            next = std::move(name);
            break;
        }
        elements.push_back(std::move(element));
    }
    // More elements are reported exactly when a continuation name was set, by the count limit or
    // by the budget.
    moreElements = !next.empty();
    continuationPoint = std::move(next);
    return S_OK;
}

// Empty propertyIds means all properties. An unknown item gets an entry with OPC_E_INVALIDITEMID
// and no properties, and marks the call failed.
HRESULT TDA3::GetProperties(const std::vector<std::string>& itemIds, bool propertyValues,
                            const std::vector<std::uint32_t>& propertyIds,
                            std::vector<TOpcItemProperties>& properties) {
    properties.clear();
    bool failed = false;
    TReplyBudget budget;
    for (const std::string& itemId : itemIds) {
        const int handle = fStores.GetItemHandle(itemId);
        if (handle == 0) {
            properties.push_back({OPC_E_INVALIDITEMID, {}});
            failed = true;
            continue;
        }
        properties.push_back(
            PropertiesOf(handle, itemId, propertyIds.empty(), propertyValues, propertyIds));
        // The estimate is the item id plus 32 bytes and the longest text per property; going over
        // the budget clears every result and returns E_OUTOFMEMORY.
        std::size_t bytes = itemId.size();
        for (const TOpcProperty& property : properties.back().Properties)
            bytes += 32 + LongestText(property.Value);
        if (!budget.Add(bytes)) {
            properties.clear();
            return E_OUTOFMEMORY;
        }
    }
    return SomeFailed(failed);
}

// An empty list is rejected. Each readable item gets good quality and its store time stamp in
// file-time form. Any other item carries only OPC_E_UNKNOWNITEMID.
HRESULT TDA3::Read(const std::vector<std::string>& itemIds, std::vector<TOpcItemRead>& reads) {
    reads.clear();
    if (itemIds.empty())
        return E_INVALIDARG;
    bool failed = false;
    reads.reserve(itemIds.size());
    TReplyBudget budget;
    for (const std::string& itemId : itemIds) {
        TOpcItemRead read;
        std::string value;
        THostDateTime stamp = 0;
        const int handle = fStores.GetItemHandle(itemId);
        if (handle != 0 && fStores.ReadByHandle(handle, value, stamp)) {
            // Only value text counts against the budget; overflow drops all reads made so far.
            if (!budget.Add(value.size())) {
                reads.clear();
                return E_OUTOFMEMORY;
            }
            read.Value = TVariant::Text(std::move(value));
            read.Quality = OPC_QUALITY_GOOD;
            read.TimeStamp = FileTimeFromLocal(stamp);
        } else {
            read.Error = OPC_E_UNKNOWNITEMID;
            failed = true;
        }
        reads.push_back(std::move(read));
    }
    return SomeFailed(failed);
}

// Item ids and values must pair one to one; an empty list or a count mismatch writes nothing.
HRESULT TDA3::WriteVQT(const std::vector<std::string>& itemIds, const std::vector<TVariant>& values,
                       std::vector<HRESULT>& errors) {
    errors.clear();
    if (itemIds.empty() || values.size() != itemIds.size())
        return E_INVALIDARG;
    bool failed = false;
    for (std::size_t i = 0; i < itemIds.size(); ++i) {
        const int handle = fStores.GetItemHandle(itemIds[i]);
        if (handle == 0) {
            errors.push_back(OPC_E_UNKNOWNITEMID);
            failed = true;
            continue;
        }
        // A value the store cannot take as text is not written, and not
        // reported: the entry answers S_OK as for any write. One the parameter
        // database refused is taken back, and fails.
        HRESULT result = S_OK;
        if (TVariant text;
            values[i].Type() != VT_EMPTY && Succeeded(values[i].ChangeType(VT_BSTR, text)))
            result = WriteText(fStores, handle, text.TextValue());
        // One failed entry is enough to mark the whole call failed, while the rest are still
        // written.
        failed = failed || !Succeeded(result);
        errors.push_back(result);
    }
    return SomeFailed(failed);
}

// ---- Groups -----------------------------------------------------------------

namespace {

// Both lookups are linear and return the first match.
TOPCGroup* Named(const std::vector<TOPCGroup*>& groups, std::string_view name) {
    for (TOPCGroup* group : groups)
        if (group->Name() == name)
            return group;
    return nullptr;
}

TOPCGroup* Handled(const std::vector<TOPCGroup*>& groups, std::uint32_t serverGroup) {
    for (TOPCGroup* group : groups)
        if (group->ServerGroup() == serverGroup)
            return group;
    return nullptr;
}

// Milliseconds since the system started.
std::uint64_t TickCount() {
    // A monotonic clock is used, so changes to the wall clock do not move it.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000 +
           static_cast<std::uint64_t>(now.tv_nsec) / 1'000'000;
}

} // namespace

// Names are checked across both lists, so a name is unique among private and public groups alike.
bool TDA3::NameInUse(std::string_view name) const {
    return Named(fPrivate, name) || Named(fPublic, name);
}

// The tick count is appended to what is already there, so the name grows: "" becomes "T1", then
// "T1T2" if that is taken. It gives up after ten tries.
bool TDA3::FreeName(std::string& name) const {
    for (int append = 1; append <= 10; ++append) {
        name += std::to_string(TickCount());
        if (!NameInUse(name))
            return append < 10; // free only with the tenth append counts as in use
    }
    return false;
}

// The revised rate is set before any check, so the caller sees it even on failure. An empty name
// is replaced by a generated one, and a given name already in use fails with OPC_E_DUPLICATENAME.
// A null time bias takes the host's.
HRESULT TDA3::AddGroup(const TOpcGroupState& requested, const std::int32_t* timeBias,
                       std::unique_ptr<TOPCGroup>& group, std::uint32_t& serverGroup,
                       std::uint32_t& revisedRate) {
    group.reset();
    serverGroup = 0;
    revisedRate = TOPCGroup::RevisedRate(requested.UpdateRate);
    TOpcGroupState state = requested;
    if (state.Name.empty() ? !FreeName(state.Name) : NameInUse(state.Name))
        return OPC_E_DUPLICATENAME;
    state.TimeBias = timeBias ? *timeBias : TOPCGroup::HostTimeBias();
    try {
        group = std::make_unique<TOPCGroup>(fStores, this, std::move(state));
        // If Join throws bad_alloc, the new group is destroyed and E_OUTOFMEMORY returned.
        Join(group.get());
    } catch (const std::bad_alloc&) {
        group.reset();
        return E_OUTOFMEMORY;
    }
    serverGroup = group->ServerGroup();
    fLastUpdate = HostDateTimeNow();
    // A rate the group revised is not an error: the group exists and the result is
    // OPC_S_UNSUPPORTEDRATE.
    return revisedRate == requested.UpdateRate ? S_OK : OPC_S_UNSUPPORTEDRATE;
}

// Only private groups are found here; public ones need GetPublicGroupByName.
TOPCGroup* TDA3::GetGroupByName(std::string_view name) const {
    return Named(fPrivate, name);
}

TOPCGroup* TDA3::GetPublicGroupByName(std::string_view name) const {
    return Named(fPublic, name);
}

// Handle 0 is rejected, while a handle matching no private group is still S_OK. A group with more
// than two references stays, answering OPC_S_INUSE, unless force is set.
HRESULT TDA3::RemoveGroup(std::uint32_t serverGroup, bool force) {
    if (serverGroup == 0)
        return E_INVALIDARG;
    TOPCGroup* group = Handled(fPrivate, serverGroup);
    if (!group)
        return S_OK;
    if (group->References() > 2 && !force)
        return OPC_S_INUSE;
    // The group lives on while clients hold it, but as a group of no server.
    Leave(group);
    group->Detach();
    return S_OK;
}

// A public group is removed whatever its references, and an unknown handle is still S_OK.
HRESULT TDA3::RemovePublicGroup(std::uint32_t serverGroup) {
    if (TOPCGroup* group = Handled(fPublic, serverGroup)) {
        Leave(group);
        group->Detach();
    }
    return S_OK;
}

// The connection and plain variants of each scope are treated alike. Private groups come first,
// then public ones, and any other scope gives E_INVALIDARG with an empty list.
HRESULT TDA3::GroupsIn(std::uint32_t scope, std::vector<TOPCGroup*>& groups) const {
    groups.clear();
    const bool privates = scope == OPC_ENUM_PRIVATE_CONNECTIONS || scope == OPC_ENUM_PRIVATE ||
                          scope == OPC_ENUM_ALL_CONNECTIONS || scope == OPC_ENUM_ALL;
    const bool publics = scope == OPC_ENUM_PUBLIC_CONNECTIONS || scope == OPC_ENUM_PUBLIC ||
                         scope == OPC_ENUM_ALL_CONNECTIONS || scope == OPC_ENUM_ALL;
    if (!privates && !publics)
        return E_INVALIDARG;
    if (privates)
        groups.insert(groups.end(), fPrivate.begin(), fPrivate.end());
    if (publics)
        groups.insert(groups.end(), fPublic.begin(), fPublic.end());
    return S_OK;
}

// Both lists are cleared of the group, so callers need not know which one held it.
void TDA3::Leave(const TOPCGroup* group) {
    std::erase(fPrivate, group);
    std::erase(fPublic, group);
}

bool TDA3::IsPublic(const TOPCGroup* group) const {
    return std::find(fPublic.begin(), fPublic.end(), group) != fPublic.end();
}

// Only a private group can be moved; it goes to the end of the public list under the same name.
bool TDA3::MoveToPublic(std::string_view name) {
    TOPCGroup* group = Named(fPrivate, name);
    if (!group)
        return false;
    fPublic.push_back(group);
    std::erase(fPrivate, group);
    return true;
}

// Every group sees the same time, private groups before public ones; fLastUpdate is stamped first.
void TDA3::UpdatePass(THostDateTime now) {
    fLastUpdate = now;
    for (TOPCGroup* group : fPrivate)
        group->UpdateCycle(now);
    for (TOPCGroup* group : fPublic)
        group->UpdateCycle(now);
}

} // namespace nb
