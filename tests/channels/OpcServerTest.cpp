/*
 * Covers the TDA3 server's address space and item access over the setup store DATA: browsing with
 * a movable position or in one call, branch, leaf and flat name lists, item ids, properties, reads
 * and writes by identifier, and the limits on how much one reply carries. The fixture builds the
 * server over a registry holding that store and reads values back straight from the store. The
 * name enumerators and the local-to-file-time conversion used for item stamps are tested on their
 * own, outside the fixture.
 */
#include "channels/opc/OpcServer.h"

#include "store/NBDataBase.h"
#include "tests/channels/OpcSetupStore.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

namespace nb {
namespace {

// The server object over a registry holding the setup store "DATA".
class OpcServerTest : public ::testing::Test {
protected:
    // One Next asking for up to 1000 names, which covers the fixture's few items.
    std::vector<std::string> Names(std::uint32_t filter) {
        std::unique_ptr<TOPCStringsEnumerator> names;
        EXPECT_EQ(fServer.BrowseOPCItemIDs(filter, names), S_OK);
        std::vector<std::string> all;
        std::uint32_t fetched = 0;
        names->Next(1000, fetched, [&](std::string_view name) { all.emplace_back(name); });
        return all;
    }
    std::string Value(std::string_view name) {
        std::string value;
        fStore.GetValue(name, value);
        return value;
    }

    test::TOpcSetupStore fSetup{{{"General,Version", "3"}, {"General,GMT", "0"}, {"B,Item", "x"}}};
    TStoreRegistry& fRegistry = fSetup.Registry;
    TNBSetupDatabase& fStore = fSetup.Store;
    TDA3 fServer{fRegistry};
};

TEST_F(OpcServerTest, BrowsePositionMovesAsTheDirectionsSay) {
    struct TCase {
        std::uint32_t Direction;
        const char* Name;
        HRESULT Result;
        const char* Position;
    };
    // Cases run in order, each starting where the one before left the position; a failure leaves
    // it unchanged, and BROWSE_TO keeps the spelling it was given.
    const TCase cases[] = {
        {OPC_BROWSE_UP, "", E_FAIL, ""},                 // up from the root
        {OPC_BROWSE_DOWN, "data", S_OK, "data"},         // any letter case
        {OPC_BROWSE_DOWN, "DATA", E_INVALIDARG, "data"}, // one level only
        {OPC_BROWSE_UP, "", S_OK, ""},
        {OPC_BROWSE_DOWN, "General", E_INVALIDARG, ""}, // no such store
        {OPC_BROWSE_TO, "Data", S_OK, "Data"},
        {OPC_BROWSE_TO, "", S_OK, ""},
        {OPC_BROWSE_TO, "Nowhere", E_INVALIDARG, ""},
        {9, "DATA", E_INVALIDARG, ""},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(fServer.ChangeBrowsePosition(c.Direction, c.Name), c.Result)
            << c.Direction << " " << c.Name;
        EXPECT_EQ(fServer.BrowsePosition(), c.Position) << c.Direction << " " << c.Name;
    }
}

TEST_F(OpcServerTest, BranchesLeavesAndTheFlatList) {
    using TNames = std::vector<std::string>;
    // At the root the stores are branches and there are no leaves; inside a store it is the
    // reverse, with the items sorted.
    EXPECT_EQ(Names(OPC_BRANCH), TNames{"DATA"});
    EXPECT_TRUE(Names(OPC_LEAF).empty());
    ASSERT_EQ(fServer.ChangeBrowsePosition(OPC_BROWSE_DOWN, "data"), S_OK);
    EXPECT_TRUE(Names(OPC_BRANCH).empty());
    EXPECT_EQ(Names(OPC_LEAF), (TNames{"B,Item", "General,GMT", "General,Version"}));
    // The flat list goes back to the root.
    EXPECT_EQ(Names(OPC_FLAT), (TNames{"DATA.B,Item", "DATA.General,GMT", "DATA.General,Version"}));
    EXPECT_EQ(fServer.BrowsePosition(), "");
    std::unique_ptr<TOPCStringsEnumerator> names;
    // A filter other than branch, leaf or flat is an argument error.
    EXPECT_EQ(fServer.BrowseOPCItemIDs(4, names), E_INVALIDARG);
}

// Stores come in creation order; the flat list is sorted as whole identifiers.
TEST_F(OpcServerTest, TheFlatListIsSortedAcrossStores) {
    // Built over the fixture's registry, so the server lists this store too.
    TNBSetupDatabase later(16, 16, test::TOpcSetupStore::Services(fRegistry));
    later.SetName("ABC");
    later.SetAutoAdd(true, "");
    later.SetValue("Z,z", "1");
    // ABC sorts before DATA, so the later store's item comes first.
    EXPECT_EQ(Names(OPC_FLAT),
              (std::vector<std::string>{"ABC.Z,z", "DATA.B,Item", "DATA.General,GMT",
                                        "DATA.General,Version"}));
}

// Flat enumerators made while the stores hold the same names share one list; a
// change of names makes a new one, and the enumerators made before keep theirs.
TEST_F(OpcServerTest, FlatEnumeratorsShareOneListWhileTheNamesStay) {
    auto flat = [&] {
        std::unique_ptr<TOPCStringsEnumerator> names;
        EXPECT_EQ(fServer.BrowseOPCItemIDs(OPC_FLAT, names), S_OK);
        return names;
    };
    const auto first = flat();
    const auto second = flat();
    // Two enumerators made in a row point at the same list object.
    EXPECT_EQ(&first->List(), &second->List());
    fStore.SetValue("General,GMT", "5"); // a value is no name
    EXPECT_EQ(&flat()->List(), &first->List());
    fStore.SetValue("C,New", "1");
    const auto added = flat();
    EXPECT_NE(&added->List(), &first->List());
    EXPECT_EQ(added->List().Size(), 4u);
    EXPECT_EQ(first->List().Size(), 3u);
    fStore.DeleteItem("C,New"); // as many names as before, but not the same
    EXPECT_NE(&flat()->List(), &first->List());
}

TEST_F(OpcServerTest, ItemIdsKeepTheSpellingOfTheirFirstRequest) {
    std::string id;
    EXPECT_EQ(fServer.GetItemID("data.general,VERSION", id), S_OK);
    EXPECT_EQ(id, "data.general,VERSION");
    EXPECT_EQ(fServer.GetItemID("DATA.General,Version", id), S_OK);
    EXPECT_EQ(id, "data.general,VERSION");
    EXPECT_EQ(fServer.GetItemID("DATA.No,Such", id), OPC_E_UNKNOWNITEMID);
    EXPECT_EQ(fServer.GetItemID("General,GMT", id), OPC_E_UNKNOWNITEMID); // no store part
    EXPECT_EQ(fServer.GetItemID("", id), S_OK);
    EXPECT_EQ(id, "");
    // Below a store the name is taken inside it.
    ASSERT_EQ(fServer.ChangeBrowsePosition(OPC_BROWSE_TO, "DATA"), S_OK);
    EXPECT_EQ(fServer.GetItemID("General,GMT", id), S_OK);
    EXPECT_EQ(id, "DATA.General,GMT");
}

TEST(OpcEnumeratorTest, NextSkipResetAndClone) {
    // An empty name sits in the middle; Next still yields it.
    auto list = std::make_shared<TOpcNameList>(std::vector<std::string>{"a", "", "ccc"});
    TOPCStringsEnumerator names(list);
    std::vector<std::string> got;
    auto give = [&](std::string_view name) { got.emplace_back(name); };
    std::uint32_t fetched = 9;
    // Counts of 0 and -1 are out of range and fetch nothing.
    EXPECT_EQ(names.Next(0, fetched, give), RPC_X_ENUM_VALUE_OUT_OF_RANGE);
    EXPECT_EQ(names.Next(-1, fetched, give), RPC_X_ENUM_VALUE_OUT_OF_RANGE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(names.Next(2, fetched, give), S_OK);
    EXPECT_EQ(fetched, 2u);
    const std::unique_ptr<TOPCStringsEnumerator> clone = names.Clone();
    // Asking for 5 with one name left gives that one and reports out of range, since fewer came
    // than asked.
    EXPECT_EQ(names.Next(5, fetched, give), RPC_X_ENUM_VALUE_OUT_OF_RANGE);
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(got, (std::vector<std::string>{"a", "", "ccc"}));
    EXPECT_EQ(names.Next(1, fetched, give), RPC_X_ENUM_VALUE_OUT_OF_RANGE); // past the end
    EXPECT_EQ(fetched, 0u);
    // The clone stands where the enumerator stood.
    got.clear();
    EXPECT_EQ(clone->Next(1, fetched, give), S_OK);
    EXPECT_EQ(got, std::vector<std::string>{"ccc"});
    EXPECT_EQ(names.Reset(), S_OK);
    EXPECT_EQ(names.Skip(3), S_OK);
    EXPECT_EQ(names.Reset(), S_OK);
    // A Skip that lands exactly on the end answers S_OK; one past the end stops at the end,
    // position 3, and answers S_FALSE.
    EXPECT_EQ(names.Skip(4), S_FALSE);
    EXPECT_EQ(names.Position(), 3u);
}

// One Next gives no more than one reply carries; with elements left it answers
// S_OK, and the next call goes on.
TEST(OpcEnumeratorTest, NextGivesAtMostOneReplyAtATime) {
    struct TCase {
        std::size_t Names, Bytes;         // the list
        std::vector<std::uint32_t> Given; // what each Next (asking for all) gives
    };
    const std::size_t mib = std::size_t{1} << 20;
    // First case: the element limit leaves 5 for a second call. Second: of 1 MiB names, one call
    // gives one fewer than kMaxReplyBytes holds in whole MiB, and the rest come next.
    const TCase cases[] = {
        {kMaxReplyElements + 5, 1, {std::uint32_t(kMaxReplyElements), 5}},
        {20, mib, {std::uint32_t(kMaxReplyBytes / mib) - 1, 20 - (kMaxReplyBytes / mib - 1)}},
        {2, kMaxReplyBytes * 2, {1, 1}}, // one element too large alone still goes
    };
    for (const TCase& c : cases) {
        TOPCStringsEnumerator names(std::make_shared<TOpcNameList>(
            std::vector<std::string>(c.Names, std::string(c.Bytes, 'n'))));
        for (std::size_t call = 0; call < c.Given.size(); ++call) {
            std::uint32_t fetched = 0;
            const HRESULT hr = names.Next(INT32_MAX, fetched, [](std::string_view) {});
            EXPECT_EQ(fetched, c.Given[call]) << c.Names << " names, call " << call;
            // Only the call that empties the list reports out of range; an earlier call stopped by
            // a limit answers S_OK.
            EXPECT_EQ(hr, call + 1 < c.Given.size() ? S_OK : RPC_X_ENUM_VALUE_OUT_OF_RANGE);
        }
    }
}

TEST_F(OpcServerTest, TheTwoPropertiesOfAnItem) {
    std::vector<TOpcProperty> available;
    EXPECT_EQ(fServer.QueryAvailableProperties("DATA.General,Version", available), S_OK);
    ASSERT_EQ(available.size(), 2u);
    EXPECT_EQ(available[0].Description, "Value");
    EXPECT_EQ(available[0].DataType, VT_VARIANT);
    EXPECT_EQ(available[1].Description, "Name");
    EXPECT_EQ(available[1].DataType, VT_BSTR);
    EXPECT_EQ(fServer.QueryAvailableProperties("DATA.No,Such", available), OPC_E_INVALIDITEMID);

    std::vector<TVariant> values;
    std::vector<HRESULT> errors;
    // Property ids 0 and 1 are the value and the name; 7 is no property, and only its entry fails.
    EXPECT_EQ(fServer.GetItemProperties("data.general,version", {0, 1, 7}, values, errors),
              S_FALSE);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].TextValue(), "3");
    EXPECT_EQ(values[1].TextValue(), "data.general,version"); // as the client passed it
    EXPECT_EQ(errors, (std::vector<HRESULT>{S_OK, S_OK, OPC_E_INVALID_PID}));
    EXPECT_EQ(fServer.GetItemProperties("DATA.No,Such", {0}, values, errors), OPC_E_INVALIDITEMID);

    std::vector<std::string> ids;
    // Both entries carry the item's id, yet only the value property answers S_OK.
    EXPECT_EQ(fServer.LookupItemIDs("DATA.General,GMT", {0, 1}, ids, errors), S_OK);
    EXPECT_EQ(ids, (std::vector<std::string>{"DATA.General,GMT", "DATA.General,GMT"}));
    EXPECT_EQ(errors, (std::vector<HRESULT>{S_OK, OPC_E_UNKNOWNITEMID}));
}

TEST_F(OpcServerTest, ReadAndWriteByIdentifier) {
    std::vector<TOpcItemRead> reads;
    EXPECT_EQ(fServer.Read({}, reads), E_INVALIDARG);
    EXPECT_EQ(fServer.Read({"DATA.General,Version", "DATA.No,Such"}, reads), S_FALSE);
    ASSERT_EQ(reads.size(), 2u);
    // Values are read as VT_BSTR text and stamped with a nonzero time.
    EXPECT_EQ(reads[0].Value.Type(), VT_BSTR);
    EXPECT_EQ(reads[0].Value.TextValue(), "3");
    EXPECT_EQ(reads[0].Quality, OPC_QUALITY_GOOD);
    EXPECT_GT(reads[0].TimeStamp, 0u);
    EXPECT_EQ(reads[0].Error, S_OK);
    EXPECT_EQ(reads[1].Error, OPC_E_UNKNOWNITEMID);

    std::vector<HRESULT> errors;
    // The integer 5 is stored as text, and the unknown item is not created by the write.
    EXPECT_EQ(fServer.WriteVQT({"DATA.General,GMT", "DATA.General,Version", "DATA.No,Such"},
                               {TVariant::I4(5), TVariant(), TVariant::Text("y")}, errors),
              S_FALSE);
    EXPECT_EQ(errors, (std::vector<HRESULT>{S_OK, S_OK, OPC_E_UNKNOWNITEMID}));
    EXPECT_EQ(Value("General,GMT"), "5");
    EXPECT_EQ(Value("General,Version"), "3"); // VT_EMPTY writes nothing
    EXPECT_FALSE(fStore.ItemExists("No,Such"));
    // The value list must match the ids in count, and an empty id list is refused too.
    EXPECT_EQ(fServer.WriteVQT({"DATA.General,GMT"}, {}, errors), E_INVALIDARG);
    EXPECT_EQ(fServer.WriteVQT({}, {}, errors), E_INVALIDARG);
}

TEST_F(OpcServerTest, BrowseInOneCall) {
    bool more = false;
    std::string point;
    std::vector<TOpcBrowseElement> elements;
    // A maximum of 1 stops after the first item in sorted order and sets more.
    EXPECT_EQ(fServer.Browse("DATA", point, 1, false, false, {}, more, elements), S_OK);
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_TRUE(more);
    EXPECT_EQ(point, "General,GMT"); // where the next call goes on
    EXPECT_EQ(elements[0].Name, "B,Item");
    EXPECT_EQ(elements[0].ItemId, "DATA.B,Item");
    EXPECT_EQ(elements[0].Flags, OPC_BROWSE_ISITEM);
    EXPECT_TRUE(elements[0].Properties.Properties.empty());

    point.clear();
    // A maximum of 0 sets no client limit; with both flags set and no property ids, each element
    // carries both properties with their values.
    EXPECT_EQ(fServer.Browse("data", point, 0, true, true, {}, more, elements), S_OK);
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_FALSE(more);
    EXPECT_EQ(point, "");
    // The item id is built from the store name as the client spelled it, here lowercase.
    EXPECT_EQ(elements[2].ItemId, "data.General,Version");
    const auto& properties = elements[2].Properties.Properties;
    ASSERT_EQ(properties.size(), 2u);
    EXPECT_EQ(properties[0].Value.TextValue(), "3");
    EXPECT_EQ(properties[1].Value.TextValue(), "data.General,Version");

    // The root lists the stores; a store's name has no value.
    EXPECT_EQ(fServer.Browse("", point, 0, false, true, {1, 0, 5}, more, elements), S_OK);
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(elements[0].Flags, OPC_BROWSE_HASCHILDREN);
    const auto& root = elements[0].Properties.Properties;
    ASSERT_EQ(root.size(), 3u);
    EXPECT_EQ(root[0].Value.TextValue(), "DATA");
    EXPECT_EQ(root[1].Error, OPC_E_UNKNOWNITEMID);
    EXPECT_EQ(root[2].Error, OPC_E_INVALIDITEMID);

    // A name that is no store fails and leaves the element list empty.
    EXPECT_EQ(fServer.Browse("General", point, 0, false, false, {}, more, elements),
              OPC_E_UNKNOWNITEMID);
    EXPECT_TRUE(elements.empty());
}

// A store larger than one reply is browsed in several, each going on from the
// continuation point of the one before, however many the client asked for.
TEST_F(OpcServerTest, ALargeBrowseGoesOnFromItsContinuationPoint) {
    // One and a half replies' worth of items, numbered from 1000000 so the names all have seven
    // digits and sort as text in creation order.
    const std::size_t count = kMaxReplyElements + kMaxReplyElements / 2;
    for (std::size_t i = 0; i < count; ++i)
        fStore.SetValue("T," + std::to_string(1000000 + i), "v");
    // 0 sets no limit and the other asks for more than exist; both still take two replies, the
    // server capping each.
    for (const std::uint32_t asked : {0u, std::uint32_t(count) * 2}) {
        std::string point;
        std::vector<std::string> seen;
        std::size_t replies = 0;
        do {
            bool more = false;
            std::vector<TOpcBrowseElement> elements;
            ASSERT_EQ(fServer.Browse("DATA", point, asked, false, false, {}, more, elements), S_OK);
            EXPECT_LE(elements.size(), kMaxReplyElements);
            // The continuation point is set exactly when more is.
            EXPECT_EQ(more, !point.empty());
            for (const TOpcBrowseElement& element : elements)
                seen.push_back(element.Name);
            ++replies;
        } while (!point.empty());
        EXPECT_EQ(replies, 2u);
        ASSERT_EQ(seen.size(), count + 3); // and the three items of the fixture
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end(), TLessNoCase()));
        // No name appears twice across the replies.
        EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
    }
}

// Values larger in all than one reply carries are not read at all.
TEST_F(OpcServerTest, ReadsThatWouldNotFitInAReplyAreRefused) {
    // A 1 MiB value: the reads below fit while the count is one less than kMaxReplyBytes in whole
    // MiB, and two more do not.
    fStore.SetValue("General,Big", std::string(std::size_t{1} << 20, 'x'));
    std::vector<std::string> ids((kMaxReplyBytes >> 20) - 1, "DATA.General,Big");
    std::vector<TOpcItemRead> reads;
    EXPECT_EQ(fServer.Read(ids, reads), S_OK);
    ids.resize(ids.size() + 2, "DATA.General,Big");
    // An overflowing read is refused whole and returns no entries.
    EXPECT_EQ(fServer.Read(ids, reads), E_OUTOFMEMORY);
    EXPECT_TRUE(reads.empty());
    std::vector<TVariant> values;
    std::vector<HRESULT> errors;
    // Property values count against the same limit.
    EXPECT_EQ(fServer.GetItemProperties("DATA.General,Big",
                                        std::vector<std::uint32_t>(ids.size(), kPropertyValue),
                                        values, errors),
              E_OUTOFMEMORY);
}

TEST_F(OpcServerTest, GetPropertiesGoesOnPastAnUnknownItem) {
    std::vector<TOpcItemProperties> properties;
    // An unknown id fails only its own entry; the items after it are still answered.
    EXPECT_EQ(fServer.GetProperties({"DATA.No,Such", "DATA.B,Item"}, true, {}, properties),
              S_FALSE);
    ASSERT_EQ(properties.size(), 2u);
    EXPECT_EQ(properties[0].Error, OPC_E_INVALIDITEMID);
    ASSERT_EQ(properties[1].Properties.size(), 2u);
    EXPECT_EQ(properties[1].Properties[0].Value.TextValue(), "x");
}

TEST_F(OpcServerTest, StatusLocaleAndErrorTexts) {
    const TOpcServerStatus status = fServer.GetStatus();
    EXPECT_EQ(status.ServerState, OPC_STATUS_RUNNING);
    EXPECT_EQ(status.BandWidth, 100u);
    EXPECT_EQ((std::vector<int>{status.MajorVersion, status.MinorVersion, status.BuildNumber}),
              (std::vector<int>{1, 2, 5}));
    EXPECT_EQ(status.VendorInfo, "NIMBARA");
    EXPECT_LE(status.StartTime, status.CurrentTime);
    EXPECT_LT(status.LastUpdateTime, status.StartTime); // date 0 until the first pass

    // 1024 is accepted, 1033 is refused, and the locale keeps its last accepted value.
    EXPECT_EQ(fServer.SetLocaleID(1024), S_OK);
    EXPECT_EQ(fServer.GetLocaleID(), 1024u);
    EXPECT_EQ(fServer.SetLocaleID(1033), E_INVALIDARG);
    EXPECT_EQ(fServer.GetLocaleID(), 1024u);

    EXPECT_EQ(TDA3::GetErrorString(OPC_E_DUPLICATENAME), "Duplicate name not allowed.");
    EXPECT_EQ(TDA3::GetErrorString(OPC_S_INUSE), "The operation cannot be completed because "
                                                 "the object still has references that exist.");
    // A system code, the general ones included: the system's text without its
    // trailing period.
    for (const HRESULT code : {HRESULT{2}, E_INVALIDARG, E_OUTOFMEMORY, E_FAIL, E_UNEXPECTED}) {
        SCOPED_TRACE(code);
        const std::string text = TDA3::GetErrorString(code);
        ASSERT_FALSE(text.empty());
        EXPECT_NE(text.back(), '.');
    }
    EXPECT_EQ(TDA3::GetErrorString(E_INVALIDARG), "The parameter is incorrect");
    // A code the server does not know gives an empty text.
    EXPECT_EQ(TDA3::GetErrorString(0x7FFF1234), "");
}

// Local times reach clients in UTC, with the zone's summer time.
TEST(OpcTimeTest, LocalTimesBecomeUtcFileTimes) {
    // TZ is saved here and restored below, so the zone set for this test does not reach other
    // tests.
    const char* saved = std::getenv("TZ");
    const std::string before = saved ? saved : "";
    ::setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
    ::tzset();
    constexpr TFileTime kTicks = 10000000;
    constexpr TFileTime kUnixEpoch = 116444736000000000ull;
    // 1 January 2020 00:00 (UTC 05:00), 1 July 2020 12:00:00.5 (UTC 16:00:00.5).
    EXPECT_EQ(FileTimeFromLocal(HostDateTimeFromCivil(2020, 1, 1, 0, 0, 0)),
              kUnixEpoch + (1577836800ull + 5 * 3600) * kTicks);
    EXPECT_EQ(FileTimeFromLocal(HostDateTimeFromCivil(2020, 7, 1, 12, 0, 0.5)),
              kUnixEpoch + (1593604800ull + 4 * 3600) * kTicks + kTicks / 2);
    if (saved)
        ::setenv("TZ", before.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

} // namespace
} // namespace nb
