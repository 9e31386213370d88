/*
 * Drives the group object of the TDA3 server over a setup store named DATA: each group is added
 * through the server, given a recording data-callback sink and filled with items by identifier.
 * The tests check groups both through synchronous calls and through the callbacks made by the
 * server's update pass. Time is simulated: Pass turns seconds after the fixture's start into the
 * date-time the pass takes, so rates and due cycles are tested without waiting. Asynchronous
 * reads, writes and refreshes only queue; they run in order at the next pass, due or not. Take
 * empties the sink so each check sees only newer calls.
 */
#include "channels/opc/OpcServer.h"
#include "store/NBDataBase.h"
#include "tests/channels/OpcSetupStore.h"

#include <gtest/gtest.h>
#include <set>
#include <utility>

namespace nb {
namespace {

// What a client's data-callback sink received, call by call.
struct TCallback {
    // One record covers all three callbacks: Items is filled for change and read, ClientHandles
    // and Errors only for write, and Master holds the master quality or the master error.
    std::string Kind; // "change", "read" or "write"
    std::uint32_t TransactionId = 0;
    std::uint32_t ClientGroup = 0;
    HRESULT Master = S_OK;
    std::vector<TOpcItemState> Items;
    std::vector<std::uint32_t> ClientHandles; // write
    std::vector<HRESULT> Errors;              // write
};

// Keeps every callback in arrival order; the second HRESULT of change and read is not kept.
class TRecordingSink : public IOPCDataCallback {
public:
    void OnDataChange(std::uint32_t transactionId, std::uint32_t clientGroup, HRESULT masterQuality,
                      HRESULT, const std::vector<TOpcItemState>& items) override {
        Calls.push_back({"change", transactionId, clientGroup, masterQuality, items, {}, {}});
    }
    void OnReadComplete(std::uint32_t transactionId, std::uint32_t clientGroup,
                        HRESULT masterQuality, HRESULT,
                        const std::vector<TOpcItemState>& items) override {
        Calls.push_back({"read", transactionId, clientGroup, masterQuality, items, {}, {}});
    }
    void OnWriteComplete(std::uint32_t transactionId, std::uint32_t clientGroup,
                         HRESULT masterError, const std::vector<std::uint32_t>& clientHandles,
                         const std::vector<HRESULT>& errors) override {
        Calls.push_back(
            {"write", transactionId, clientGroup, masterError, {}, clientHandles, errors});
    }
    std::vector<TCallback> Calls;
};

// One second as a fraction of a day, the unit Pass assumes for the host date-time when it adds
// seconds to the start.
constexpr double kSecond = 1.0 / 86400.0;

// A server object over a registry holding the setup store "DATA", and a clock
// for the update passes.
class OpcGroupTest : public ::testing::Test {
protected:
    // An active group at rate ms with a recording sink.
    std::unique_ptr<TOPCGroup> Group(const std::string& name, std::uint32_t rate = 1000,
                                     bool active = true) {
        // ClientGroup 77 comes back in every callback and is copied to clones, which the tests
        // check.
        TOpcGroupState state;
        state.Name = name;
        state.Active = active;
        state.UpdateRate = rate;
        state.ClientGroup = 77;
        std::unique_ptr<TOPCGroup> group;
        std::uint32_t handle = 0;
        std::uint32_t revised = 0;
        // The helper adds one AddRef on top of what AddGroup gives; GroupNamesListsAndRemoval adds
        // two more before it expects OPC_S_INUSE.
        EXPECT_TRUE(Succeeded(fServer.AddGroup(state, nullptr, group, handle, revised)));
        group->AddRef();
        group->SetSink(fSink);
        return group;
    }
    // Adds items by identifier; their server handles.
    static std::vector<std::uint32_t> Add(TOPCGroup& group, const std::vector<TOpcItemDef>& defs) {
        std::vector<TOpcItemResult> results;
        std::vector<HRESULT> errors;
        group.AddItems(defs, results, errors);
        std::vector<std::uint32_t> handles;
        for (const TOpcItemResult& result : results)
            handles.push_back(result.ServerHandle);
        return handles;
    }
    // Runs the update pass at seconds after the start.
    void Pass(double seconds) { fServer.UpdatePass(fStart + seconds * kSecond); }
    // Leaves the sink empty, so the next Take returns only calls made after this one.
    std::vector<TCallback> Take() { return std::exchange(fSink->Calls, {}); }
    std::string Value(std::string_view name) {
        std::string value;
        fStore.GetValue(name, value);
        return value;
    }

    // A whole number, a text and a real value, so type conversion has each kind to work on.
    test::TOpcSetupStore fSetup{
        {{"General,Test", "7"}, {"General,Name", "abc"}, {"General,Real", "2.5"}}};
    TStoreRegistry& fRegistry = fSetup.Registry;
    TNBSetupDatabase& fStore = fSetup.Store;
    TDA3 fServer{fRegistry};
    // Shared so the groups and the fixture see the same recorded calls.
    std::shared_ptr<TRecordingSink> fSink = std::make_shared<TRecordingSink>();
    // Taken once at construction; every Pass time is an offset from it.
    THostDateTime fStart = HostDateTimeNow();
};

TEST_F(OpcGroupTest, AddItemsAnswersEachDefinition) {
    auto group = Group("g");
    struct TCase {
        const char* Id;
        std::uint16_t Type;
        HRESULT Error;
    };
    // Ids need the store part and match without regard to letter case; VT_EMPTY, VT_R8 and VT_I8
    // are accepted, while the type 21 gets OPC_E_BADTYPE.
    const TCase cases[] = {
        {"DATA.General,Test", VT_EMPTY, S_OK},
        {"data.general,test", VT_R8, S_OK}, // the same item again, another letter case
        {"", VT_EMPTY, OPC_E_INVALIDITEMID},
        {"DATA.General,Nothing", VT_EMPTY, OPC_E_UNKNOWNITEMID},
        {"General,Test", VT_EMPTY, OPC_E_UNKNOWNITEMID}, // no store part
        {"DATA.General,Test", VT_I8, S_OK},
        {"DATA.General,Test", 21, OPC_E_BADTYPE},
    };
    std::vector<TOpcItemDef> defs;
    for (const TCase& c : cases)
        defs.push_back({c.Id, true, 5, c.Type});
    std::vector<TOpcItemResult> results;
    std::vector<HRESULT> errors;
    // S_FALSE because some definitions failed while the others were still added.
    EXPECT_EQ(group->AddItems(defs, results, errors), S_FALSE);
    ASSERT_EQ(errors.size(), std::size(cases));
    std::set<std::uint32_t> handles;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(errors[i], cases[i].Error) << cases[i].Id;
        if (cases[i].Error == S_OK) {
            // Accepted items report VT_VARIANT as their canonical type whatever was requested, and
            // are both readable and writeable.
            EXPECT_EQ(results[i].CanonicalType, VT_VARIANT);
            EXPECT_EQ(results[i].AccessRights, OPC_READABLE | OPC_WRITEABLE);
            handles.insert(results[i].ServerHandle);
        }
    }
    EXPECT_EQ(handles.size(), 3u); // each added item has a handle of its own
    // The same store item added three times makes three items in the group.
    EXPECT_EQ(group->ItemCount(), 3u);
    // An empty definition list is an argument error.
    EXPECT_EQ(group->AddItems({}, results, errors), E_INVALIDARG);

    // Validation adds nothing and does not look at the type.
    EXPECT_EQ(group->ValidateItems({{"DATA.General,Test", true, 0, 99}, {"DATA.Nope", true, 0, 0}},
                                   results, errors),
              S_FALSE);
    // A name with no comma inside the store is an invalid id, not an unknown one; results carry
    // handle 0 because nothing was added.
    EXPECT_EQ(errors, (std::vector<HRESULT>{S_OK, OPC_E_INVALIDITEMID}));
    EXPECT_EQ(results[0].ServerHandle, 0u);
    EXPECT_EQ(group->ItemCount(), 3u);
}

TEST_F(OpcGroupTest, TheFirstCycleReportsThenOnlyChangesAtTheRate) {
    auto group = Group("g", 1000);
    const auto handles = Add(*group, {{"DATA.General,Test", true, 11, VT_EMPTY}});

    Pass(0); // the first check always counts as a change
    auto calls = Take();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Kind, "change");
    // Cycle callbacks carry transaction id 0, while queued requests carry the client's id.
    EXPECT_EQ(calls[0].TransactionId, 0u);
    EXPECT_EQ(calls[0].ClientGroup, 77u);
    ASSERT_EQ(calls[0].Items.size(), 1u);
    EXPECT_EQ(calls[0].Items[0].ClientHandle, 11u);
    EXPECT_EQ(calls[0].Items[0].Value.TextValue(), "7");
    EXPECT_EQ(calls[0].Items[0].Quality, OPC_QUALITY_GOOD);

    Pass(1.05); // due, nothing changed
    EXPECT_TRUE(Take().empty());

    fStore.SetValue("General,Test", "8");
    Pass(1.85); // not due yet: 1000 ms after the last cycle
    EXPECT_TRUE(Take().empty());
    // The store changed after the due cycle at 1.05, so the next is due at 2.05: 1.85 was too
    // early, and 2.1 reports the new value.
    Pass(2.1);
    calls = Take();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Items[0].Value.TextValue(), "8");

    // The same value stored again changes only the stamp: still a change.
    fStore.SetValue("General,Test", "8");
    Pass(3.2);
    EXPECT_EQ(Take().size(), 1u);
    (void)handles;
}

TEST_F(OpcGroupTest, InactiveGroupsItemsAndDisabledCallbacksReportNothing) {
    // Three ways to stay silent: an inactive group, an inactive item in an active group, and a
    // group whose callbacks are disabled.
    auto inactive = Group("inactive", 1000, false);
    Add(*inactive, {{"DATA.General,Test", true, 1, VT_EMPTY}});
    auto withInactiveItem = Group("items");
    const auto handles = Add(*withInactiveItem, {{"DATA.General,Test", false, 2, VT_EMPTY}});
    auto disabled = Group("disabled");
    Add(*disabled, {{"DATA.General,Test", true, 3, VT_EMPTY}});
    ASSERT_EQ(disabled->SetEnable(false), S_OK);
    Pass(0);
    fStore.SetValue("General,Test", "9");
    // Neither the first check nor the change seen at 1.1 sends anything.
    Pass(1.1);
    EXPECT_TRUE(Take().empty());

    // Activating the item: its first check reports it.
    std::vector<HRESULT> errors;
    ASSERT_EQ(withInactiveItem->SetActiveState(handles, true, errors), S_OK);
    // The last cycle ran at 1.1, so 2.2 is due, and the item just activated is reported there.
    Pass(2.2);
    const auto calls = Take();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Items[0].ClientHandle, 2u);
}

TEST_F(OpcGroupTest, ValuesAreConvertedToTheRequestedType) {
    auto group = Group("g");
    const auto handles = Add(*group, {{"DATA.General,Name", true, 1, VT_R8},
                                      {"DATA.General,Real", true, 2, VT_R8},
                                      {"DATA.General,Real", true, 3, VT_VARIANT}});
    Pass(0);
    std::vector<TOpcItemState> states;
    std::vector<HRESULT> errors;
    // A device read is answered from the store at once, converted to each item's requested type.
    ASSERT_EQ(group->Read(OPC_DS_DEVICE, handles, states, errors), S_OK);
    // "abc" is no number: the value is the type-mismatch code, the entry is S_OK.
    EXPECT_EQ(states[0].Value.Type(), VT_I4);
    EXPECT_EQ(states[0].Value.SignedValue(), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(errors[0], S_OK);
    EXPECT_EQ(states[1].Value.Type(), VT_R8);
    EXPECT_DOUBLE_EQ(states[1].Value.RealValue(), 2.5);
    // An item requesting VT_VARIANT gets the stored text as VT_BSTR.
    EXPECT_EQ(states[2].Value.Type(), VT_BSTR);

    std::vector<HRESULT> typeErrors;
    // Each handle is judged alone: the bad type and the unknown handle each get their own error,
    // and the call answers S_FALSE.
    EXPECT_EQ(group->SetDatatypes({handles[0], 999}, {21, VT_I4}, typeErrors), S_FALSE);
    EXPECT_EQ(typeErrors, (std::vector<HRESULT>{OPC_E_BADTYPE, OPC_E_INVALIDHANDLE}));
    ASSERT_EQ(group->SetDatatypes({handles[1]}, {VT_BSTR}, typeErrors), S_OK);
    // The cache read right after the change already shows the new type, with no pass in between.
    group->Read(OPC_DS_CACHE, {handles[1]}, states, errors);
    EXPECT_EQ(states[0].Value.Type(), VT_BSTR);
}

TEST_F(OpcGroupTest, SynchronousReadQualitiesAndUnknownHandles) {
    auto group = Group("g", 1000, false);
    const auto handles =
        Add(*group, {{"DATA.General,Test", true, 1, VT_EMPTY}, {"DATA.General,Test", false, 2, 0}});
    std::vector<TOpcItemState> states;
    std::vector<HRESULT> errors;
    struct TCase {
        std::uint32_t Source;
        bool GroupActive;
        std::uint16_t First, Second;
    };
    // Cache reads follow activity, so an inactive group or item reads out of service; device reads
    // are good either way.
    const TCase cases[] = {
        {OPC_DS_CACHE, false, OPC_QUALITY_OUT_OF_SERVICE, OPC_QUALITY_OUT_OF_SERVICE},
        {OPC_DS_CACHE, true, OPC_QUALITY_GOOD, OPC_QUALITY_OUT_OF_SERVICE},
        {OPC_DS_DEVICE, false, OPC_QUALITY_GOOD, OPC_QUALITY_GOOD},
    };
    for (const TCase& c : cases) {
        std::uint32_t revised = 0;
        group->SetState(nullptr, revised, &c.GroupActive, nullptr, nullptr, nullptr, nullptr);
        ASSERT_EQ(group->Read(c.Source, handles, states, errors), S_OK);
        EXPECT_EQ(states[0].Quality, c.First) << c.Source << c.GroupActive;
        EXPECT_EQ(states[1].Quality, c.Second) << c.Source << c.GroupActive;
    }
    // The value is that of the last cycle, not read here: none yet.
    EXPECT_EQ(states[0].Value.Type(), VT_EMPTY);

    // An unknown handle makes the call S_FALSE; its entry has client handle 0, quality 0 and a
    // VT_I4 value.
    EXPECT_EQ(group->Read(OPC_DS_CACHE, {handles[0], 12345}, states, errors), S_FALSE);
    EXPECT_EQ(errors[1], OPC_E_INVALIDHANDLE);
    EXPECT_EQ(states[1].ClientHandle, 0u);
    EXPECT_EQ(states[1].Quality, 0);
    EXPECT_EQ(states[1].Value.Type(), VT_I4);
    // An empty handle list is an argument error.
    EXPECT_EQ(group->Read(OPC_DS_CACHE, {}, states, errors), E_INVALIDARG);
}

TEST_F(OpcGroupTest, AWriteReachesTheStoreAndTheNextCycleOfEveryGroup) {
    auto writer = Group("writer");
    auto reader = Group("reader");
    const auto handles = Add(*writer, {{"DATA.General,Test", true, 1, VT_EMPTY}});
    Add(*reader, {{"DATA.General,Test", true, 2, VT_EMPTY}});
    Pass(0);
    Take();
    std::vector<HRESULT> errors;
    // A synchronous write goes straight to the store; the I4 42 is stored as the text 42.
    ASSERT_EQ(writer->Write(handles, {TVariant::I4(42)}, errors), S_OK);
    EXPECT_EQ(Value("General,Test"), "42");
    // The valid handle is written although the other handle is unknown.
    EXPECT_EQ(writer->Write({handles[0], 999}, {TVariant::Text("43"), TVariant::Text("x")}, errors),
              S_FALSE);
    EXPECT_EQ(errors, (std::vector<HRESULT>{S_OK, OPC_E_INVALIDHANDLE}));
    EXPECT_EQ(writer->Write(handles, {}, errors), E_INVALIDARG);
    // Both groups report 43 at their next due cycle, the group that wrote it included.
    Pass(1.1);
    const auto calls = Take();
    ASSERT_EQ(calls.size(), 2u);
    for (const TCallback& call : calls)
        EXPECT_EQ(call.Items[0].Value.TextValue(), "43");
}

TEST_F(OpcGroupTest, QueuedRequestsRunAtTheNextCycleInOrder) {
    auto group = Group("g", 1000);
    const auto handles =
        Add(*group, {{"DATA.General,Test", true, 1, VT_EMPTY}, {"DATA.General,Name", true, 2, 0}});
    Pass(0);
    Take();
    std::uint32_t cancelRead = 0, cancelWrite = 0, cancelRefresh = 0, cancelDropped = 0;
    std::vector<HRESULT> errors;
    // Only the valid handle is queued; the unknown one gets its error at once, and the call still
    // answers S_OK.
    ASSERT_EQ(group->AsyncRead({handles[1], 999}, 5, cancelRead, errors), S_OK);
    EXPECT_EQ(errors, (std::vector<HRESULT>{S_OK, OPC_E_INVALIDHANDLE}));
    ASSERT_EQ(group->AsyncWrite({handles[0]}, {TVariant::Text("55")}, 6, cancelWrite, errors),
              S_OK);
    // Queued only to be cancelled, so no read with id 8 comes out.
    ASSERT_EQ(group->AsyncRead({handles[0]}, 8, cancelDropped, errors), S_OK);
    ASSERT_EQ(group->Refresh2(OPC_DS_DEVICE, 7, cancelRefresh), S_OK);
    // Cancel2 takes the cancel id the queuing call gave back; an id never given fails.
    EXPECT_EQ(group->Cancel2(cancelDropped), S_OK);
    EXPECT_EQ(group->Cancel2(424242), E_FAIL);
    // Handles of no item: nothing queued.
    std::uint32_t none = 0;
    // S_FALSE with nothing queued, unlike the mixed list above, which answered S_OK.
    EXPECT_EQ(group->AsyncRead({999}, 9, none, errors), S_FALSE);
    EXPECT_NE(cancelRead, cancelWrite);
    EXPECT_EQ(Value("General,Test"), "7"); // not yet written

    Pass(0.4); // not a due cycle, but the requests run
    auto calls = Take();
    // Three callbacks for four queued requests, in queueing order: read 5, write 6, refresh 7; the
    // cancelled read 8 never runs.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].Kind, "read");
    EXPECT_EQ(calls[0].TransactionId, 5u);
    ASSERT_EQ(calls[0].Items.size(), 1u);
    EXPECT_EQ(calls[0].Items[0].ClientHandle, 2u);
    EXPECT_EQ(calls[0].Items[0].Value.TextValue(), "abc");
    EXPECT_EQ(calls[1].Kind, "write");
    EXPECT_EQ(calls[1].TransactionId, 6u);
    EXPECT_EQ(calls[1].Errors, std::vector<HRESULT>{S_OK});
    EXPECT_EQ(Value("General,Test"), "55");
    // The refresh checked the items from the store first: it sees the write.
    EXPECT_EQ(calls[2].Kind, "change");
    EXPECT_EQ(calls[2].TransactionId, 7u);
    ASSERT_EQ(calls[2].Items.size(), 2u);
    EXPECT_EQ(calls[2].Items[0].Value.TextValue(), "55");
    // The refresh stamps items with the time of the pass that ran it, converted to a file time.
    EXPECT_EQ(calls[2].Items[0].TimeStamp, FileTimeFromLocal(fStart + 0.4 * kSecond));
    EXPECT_EQ(group->PendingCount(), 0u);
    // The refresh counted as reported: the next due cycle has nothing new.
    Pass(1.1);
    EXPECT_TRUE(Take().empty());
}

TEST_F(OpcGroupTest, AQueuedReadOfARemovedItemReportsItInvalid) {
    auto group = Group("g");
    const auto handles =
        Add(*group, {{"DATA.General,Test", true, 1, VT_EMPTY}, {"DATA.General,Name", true, 2, 0}});
    std::uint32_t cancelRead = 0, cancelWrite = 0;
    std::vector<HRESULT> errors;
    ASSERT_EQ(group->AsyncRead(handles, 1, cancelRead, errors), S_OK);
    ASSERT_EQ(group->AsyncWrite(handles, {TVariant::Text("a"), TVariant::Text("b")}, 2, cancelWrite,
                                errors),
              S_OK);
    // The first item is removed after both requests were queued; removing it again finds nothing
    // and answers S_FALSE.
    ASSERT_EQ(group->RemoveItems({handles[0]}, errors), S_OK);
    EXPECT_EQ(group->RemoveItems({handles[0]}, errors), S_FALSE);
    Pass(0);
    const auto calls = Take();
    ASSERT_GE(calls.size(), 2u);
    // The queued read still has both entries: the removed item keeps its client handle but gets
    // OPC_E_INVALIDITEMID, and the master result becomes S_FALSE.
    EXPECT_EQ(calls[0].Master, S_FALSE);
    EXPECT_EQ(calls[0].Items[0].ClientHandle, 1u);
    EXPECT_EQ(calls[0].Items[0].Error, OPC_E_INVALIDITEMID);
    EXPECT_EQ(calls[0].Items[1].Error, S_OK);
    EXPECT_EQ(calls[1].Master, S_FALSE);
    // The write skips the removed item, so General,Test keeps 7 while General,Name takes b.
    EXPECT_EQ(calls[1].Errors, (std::vector<HRESULT>{OPC_E_INVALIDITEMID, S_OK}));
    EXPECT_EQ(Value("General,Test"), "7");
    EXPECT_EQ(Value("General,Name"), "b");
}

TEST_F(OpcGroupTest, AsynchronousCallsNeedASink) {
    auto group = Group("g");
    const auto handles = Add(*group, {{"DATA.General,Test", true, 1, VT_EMPTY}});
    std::uint32_t cancelId = 0;
    std::vector<HRESULT> errors;
    bool enable = false;
    // Queued while the sink is still set.
    EXPECT_EQ(group->Refresh2(OPC_DS_CACHE, 1, cancelId), S_OK);
    group->SetSink(nullptr); // the queued refresh is dropped at the cycle
    EXPECT_EQ(group->AsyncRead(handles, 1, cancelId, errors), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(group->AsyncWrite(handles, {TVariant::I4(1)}, 1, cancelId, errors),
              CONNECT_E_NOCONNECTION);
    EXPECT_EQ(group->Refresh2(OPC_DS_CACHE, 1, cancelId), CONNECT_E_NOCONNECTION);
    // Getting the enable state needs a sink as much as setting it.
    EXPECT_EQ(group->SetEnable(true), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(group->GetEnable(enable), CONNECT_E_NOCONNECTION);
    Pass(0);
    // The pass drops the refresh queued before the sink was removed, so setting the sink again
    // finds no callback waiting.
    EXPECT_EQ(group->PendingCount(), 0u);
    group->SetSink(fSink);
    EXPECT_TRUE(Take().empty());

    // Refresh needs an active group with an active item.
    std::uint32_t revised = 0;
    const bool inactive = false;
    group->SetState(nullptr, revised, &inactive, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(group->Refresh2(OPC_DS_CACHE, 1, cancelId), E_FAIL);
}

TEST_F(OpcGroupTest, StateNamesAndRates) {
    struct TCase {
        std::uint32_t Requested;
        std::uint32_t Revised;
        HRESULT Result;
    };
    // 100, 0 and 50 are revised to 1000 with OPC_S_UNSUPPORTEDRATE while 199 and 5000 stand;
    // AddGroup and SetState revise alike.
    const TCase cases[] = {{100, 1000, OPC_S_UNSUPPORTEDRATE},
                           {199, 199, S_OK},
                           {0, 1000, OPC_S_UNSUPPORTEDRATE},
                           {50, 1000, OPC_S_UNSUPPORTEDRATE},
                           {5000, 5000, S_OK}};
    auto group = Group("g");
    for (const TCase& c : cases) {
        TOpcGroupState state;
        // A distinct name per case, so each AddGroup gets past the duplicate check.
        state.Name = "rate" + std::to_string(c.Requested);
        state.UpdateRate = c.Requested;
        std::unique_ptr<TOPCGroup> added;
        std::uint32_t handle = 0, revised = 0;
        EXPECT_EQ(fServer.AddGroup(state, nullptr, added, handle, revised), c.Result);
        EXPECT_EQ(revised, c.Revised);
        EXPECT_EQ(added->GetState().UpdateRate, c.Revised);
        EXPECT_EQ(
            group->SetState(&c.Requested, revised, nullptr, nullptr, nullptr, nullptr, nullptr),
            c.Result);
        EXPECT_EQ(revised, c.Revised);
    }
    EXPECT_EQ(group->SetName(""), E_INVALIDARG);
    EXPECT_EQ(group->SetName("g"), OPC_E_DUPLICATENAME); // its own name too
    EXPECT_EQ(group->SetName("renamed"), S_OK);
    EXPECT_EQ(fServer.GetGroupByName("renamed"), group.get());
    // Group lookup by name heeds letter case, unlike item ids.
    EXPECT_EQ(fServer.GetGroupByName("RENAMED"), nullptr);
}

TEST_F(OpcGroupTest, GroupNamesListsAndRemoval) {
    // An empty name is replaced by a generated one that differs for each group.
    auto first = Group("");
    auto second = Group("");
    EXPECT_FALSE(first->Name().empty());
    EXPECT_NE(first->Name(), second->Name());
    TOpcGroupState same;
    same.Name = first->Name();
    std::unique_ptr<TOPCGroup> none;
    std::uint32_t handle = 1, revised = 0;
    EXPECT_EQ(fServer.AddGroup(same, nullptr, none, handle, revised), OPC_E_DUPLICATENAME);
    // The handle started at 1, so this shows the refused add writes 0 into it.
    EXPECT_EQ(handle, 0u);

    // Public groups count, are found by their own search and keep their names.
    ASSERT_EQ(second->MoveToPublic(), S_OK);
    EXPECT_TRUE(second->IsPublic());
    EXPECT_EQ(fServer.GetPublicGroupByName(second->Name()), second.get());
    // A public group is no longer found among the private names, yet it still counts in the
    // status.
    EXPECT_EQ(fServer.GetGroupByName(second->Name()), nullptr);
    EXPECT_EQ(fServer.GetStatus().GroupCount, 2u);
    same.Name = second->Name();
    EXPECT_EQ(fServer.AddGroup(same, nullptr, none, handle, revised), OPC_E_DUPLICATENAME);
    std::vector<TOPCGroup*> groups;
    EXPECT_EQ(fServer.GroupsIn(OPC_ENUM_ALL, groups), S_OK);
    EXPECT_EQ(groups, (std::vector<TOPCGroup*>{first.get(), second.get()}));
    EXPECT_EQ(fServer.GroupsIn(OPC_ENUM_PUBLIC_CONNECTIONS, groups), S_OK);
    EXPECT_EQ(groups, std::vector<TOPCGroup*>{second.get()});
    // A filter outside the known ones is an argument error.
    EXPECT_EQ(fServer.GroupsIn(7, groups), E_INVALIDARG);

    // More than two references keep a group unless forced.
    first->AddRef();
    first->AddRef();
    EXPECT_EQ(fServer.RemoveGroup(first->ServerGroup(), false), OPC_S_INUSE);
    EXPECT_EQ(fServer.GetStatus().GroupCount, 2u);
    EXPECT_EQ(fServer.RemoveGroup(first->ServerGroup(), true), S_OK);
    // A forced removal detaches the group from its server, while the test's pointer keeps the
    // object alive.
    EXPECT_EQ(first->Server(), nullptr);
    EXPECT_EQ(fServer.GetStatus().GroupCount, 1u);
    EXPECT_EQ(fServer.RemoveGroup(first->ServerGroup(), false), S_OK); // no longer there
    // Handle 0 is refused as an argument error.
    EXPECT_EQ(fServer.RemoveGroup(0, false), E_INVALIDARG);
    // Public groups are not removed by RemoveGroup.
    EXPECT_EQ(fServer.RemoveGroup(second->ServerGroup(), false), S_OK);
    EXPECT_TRUE(second->IsPublic());
    EXPECT_EQ(fServer.RemovePublicGroup(second->ServerGroup()), S_OK);
    EXPECT_EQ(fServer.GetStatus().GroupCount, 0u);
    // A group of no server: nothing to move to, nothing to clone into.
    EXPECT_EQ(first->MoveToPublic(), E_FAIL);
    std::unique_ptr<TOPCGroup> clone;
    EXPECT_EQ(first->CloneGroup("c", clone), E_FAIL);
    // Renaming a detached group succeeds, with no server list to check duplicates against.
    EXPECT_EQ(first->SetName("anything"), S_OK);
}

TEST_F(OpcGroupTest, ACloneKeepsItemsAndHandlesButStartsInactive) {
    auto group = Group("g");
    const auto handles = Add(*group, {{"DATA.General,Test", true, 1, VT_R8}});
    std::unique_ptr<TOPCGroup> clone;
    // The clone's name is checked against the names already in use, here its source's own.
    EXPECT_EQ(group->CloneGroup("g", clone), OPC_E_DUPLICATENAME);
    ASSERT_EQ(group->CloneGroup("", clone), S_OK);
    // An empty requested name is kept as it is while no other group holds it.
    EXPECT_EQ(clone->Name(), "");
    EXPECT_NE(clone->ServerGroup(), group->ServerGroup());
    // The clone copies the client group value and the items but starts inactive and without a
    // sink.
    EXPECT_FALSE(clone->GetState().Active);
    EXPECT_EQ(clone->GetState().ClientGroup, 77u);
    EXPECT_FALSE(clone->HasSink());
    std::vector<TOPCItemAttributes> attributes;
    ASSERT_EQ(clone->CreateEnumerator(attributes), S_OK);
    ASSERT_EQ(attributes.size(), 1u);
    // Items keep their server handles, requested types and ids in the clone.
    EXPECT_EQ(attributes[0].ServerHandle, handles[0]);
    EXPECT_EQ(attributes[0].RequestedType, VT_R8);
    EXPECT_EQ(attributes[0].ItemId, "DATA.General,Test");
    // Now a group has the empty name: the next clone gets a generated one.
    std::unique_ptr<TOPCGroup> second;
    ASSERT_EQ(group->CloneGroup("", second), S_OK);
    EXPECT_FALSE(second->Name().empty());
    EXPECT_EQ(fServer.GetStatus().GroupCount, 3u);
    clone.reset(); // a destroyed group leaves the list
    EXPECT_EQ(fServer.GetStatus().GroupCount, 2u);

    auto empty = Group("empty");
    // An empty group enumerates with S_FALSE and an empty list.
    EXPECT_EQ(empty->CreateEnumerator(attributes), S_FALSE);
    EXPECT_TRUE(attributes.empty());
}

TEST(OpcGroupLifetime, GroupsOutliveTheirServerDetached) {
    TStoreRegistry registry;
    auto server = std::make_unique<TDA3>(registry);
    TOpcGroupState state;
    state.Name = "g";
    std::unique_ptr<TOPCGroup> group;
    std::uint32_t handle = 0, revised = 0;
    ASSERT_EQ(server->AddGroup(state, nullptr, group, handle, revised), S_OK);
    // The server goes first; the group must stay usable afterwards, reporting no server and not
    // public.
    server.reset();
    EXPECT_EQ(group->Server(), nullptr);
    EXPECT_FALSE(group->IsPublic());
    group.reset(); // leaves no list: there is none
}

} // namespace
} // namespace nb
