/*
 * Exercises the COM-facing setup object against a small loaded setup. It uses an owner double that
 * records status lines and plays a parameter database that is absent, accepting, or refusing. Each
 * test drives members by name through the fixture's Call helper, which checks the returned
 * HRESULT. It then inspects the store, the recorded lines and the owner's database writes. Before
 * a call, a test sets the owner's DatabaseUp and WriteAnswer fields to choose the path: no
 * database, refusal by false, refusal by exception, or acceptance.
 */
#include "channels/com/ComTypeLibrary.h"
#include "channels/com/NBSetupCom.h"
#include "platform/core/DateTimeSeparators.h"
#include "records/RecordArrays.h"
#include "tests/support/LoadedSetupTest.h"

#include <gtest/gtest.h>

namespace nb {
namespace {

// An owner over a loaded setup that records its status lines.
class TRecordingOwner : public IComOwner {
public:
    // Keeps only a reference, so the access must outlive this owner; the fixture's base class, and
    // with it the document, is built before the fixture's members.
    explicit TRecordingOwner(TSetupAccess& access) : fAccess(access) {}
    TSetupAccess& Access() override { return fAccess; }
    // Request lines are kept only while AllMessages is set, so a test can clear it to prove a
    // member logged nothing; error lines are kept whatever its value.
    void RequestLine(std::string_view line) override {
        if (AllMessages)
            Lines.emplace_back(line);
    }
    void ErrorLine(std::string_view line) override { Lines.emplace_back(line); }
    bool LoadSetup(const std::string&, bool) override { return true; }
    bool SaveSetup() override { return true; }
    std::string LastSaveError() override { return {}; }
    // Answers from the User and AccessText fields, which ApplyClientLogin overwrites, so a login
    // can be read back the same way.
    void CurrentUser(std::string& user, std::string& access) override {
        user = User;
        access = AccessText;
    }
    void ApplyClientLogin(const std::string& user, const std::string& access,
                          bool stopLoginTimer) override {
        User = user;
        AccessText = access;
        LoginTimerStopped = stopLoginTimer;
    }

    const TGeneralSetup& SystemGeneral() override { return General; }
    IEditHost& EditHost() override { return fEdit; }
    bool DatabaseConnected() override { return DatabaseUp; }
    // Every database write goes through Written with a tag of kind and name, so an accepted write
    // of station NEW is recorded as "station NEW".
    bool DatabaseWriteStation(const TStationSetup& r) override {
        return Written("station " + r.Station);
    }
    bool DatabaseWriteSensor(const TSensorSetup& r) override {
        return Written("sensor " + r.Sensor);
    }
    bool DatabaseWritePollGroup(const TPollGroupSetup& r) override {
        return Written("pollgroup " + r.Name);
    }
    // Always the same failure text, which ListSummaries expects AppStartUp to hand back unchanged.
    std::string StartSuiteApplications() override { return "Error 951: Unable to start NB Rtu"; }
    // Refresh requests appear among Lines as marker texts, in call order with the status lines.
    void RefreshFromDatabase(bool pollGroupsOnly) override {
        Lines.push_back(pollGroupsOnly ? "<refresh poll groups>" : "<refresh all>");
    }

    TGeneralSetup General{};
    std::string User = "ADMIN", AccessText = "Full";
    bool LoginTimerStopped = false;
    bool DatabaseUp = false;
    // A connected database that refuses writes: by answering false, or by throwing.
    enum { Accept, RefuseFalse, RefuseThrow } WriteAnswer = Accept;
    // Tags of accepted writes only, in call order; a refused or thrown write adds nothing here.
    std::vector<std::string> DatabaseWrites;

    bool AllMessages = true;
    std::vector<std::string> Lines;

private:
    // The parameter database as the program has it until one is connected, or a
    // connected one that accepts everything.
    class TEditHost : public IEditHost {
    public:
        // Holds a back reference so every delete reads the owner's DatabaseUp at the time of the
        // call.
        explicit TEditHost(TRecordingOwner& owner) : fOwner(owner) {}
        bool DatabaseDeleteStation(std::string_view) override { return Check(); }
        bool DatabaseDeleteSensor(std::string_view, std::string_view) override { return Check(); }
        bool DatabaseDeletePollGroup(std::string_view) override { return Check(); }
        void RemoveDdeItem(std::string_view) override {}

    private:
        // Without a database every delete throws TNoDataServer, which DeleteStation turns into
        // E_UNEXPECTED; with one, every delete succeeds, whatever WriteAnswer says.
        bool Check() {
            if (!fOwner.DatabaseUp)
                throw TNoDataServer();
            return true;
        }
        TRecordingOwner& fOwner;
    };
    // The order of checks matters: a missing database throws TNoDataServer before WriteAnswer is
    // read, so the RefuseFalse and RefuseThrow answers only show while DatabaseUp is true.
    bool Written(std::string what) {
        if (!DatabaseUp)
            throw TNoDataServer();
        if (WriteAnswer == RefuseThrow)
            throw std::runtime_error("key violation");
        if (WriteAnswer == RefuseFalse)
            return false;
        DatabaseWrites.push_back(std::move(what));
        return true;
    }

    TSetupAccess& fAccess;
    // Declared after fAccess and built from *this, so its back reference points to an owner whose
    // fields are already set up.
    TEditHost fEdit{*this};
};

class ComObjectTest : public test::TLoadedSetupTest {
protected:
    // ST1 names TPL as its template: it has its own Comment "own" but takes LongName "River" from
    // TPL, and the tests below rely on both.
    void SetUp() override {
        Load("[General]\nVersion=3\nStations=ST1,TPL\n[STATION:TPL]\nLongName=River\n"
             "[STATION:ST1]\nTemplate=STATION:TPL\nComment=own\n");
    }
    // Records a failure naming the member and its error text when the HRESULT differs from
    // expected, but still returns the call so its Out and Error can be checked.
    TComCall Call(const char* member, std::vector<TVariant> in, HRESULT expected = S_OK) {
        TComCall call;
        call.In = std::move(in);
        EXPECT_EQ(fObject.Call(member, call), expected) << member << ": " << call.Error;
        return call;
    }
    static TVariant T(const char* text) { return TVariant::Text(text); }

    // Built over the base fixture's document; fObject is declared next, so it is built over an
    // owner that already exists.
    TRecordingOwner fOwner{fDocument};
    TNBSetupCom fObject{fOwner, nullptr, 1, ":1.5"};
};

TEST_F(ComObjectTest, SingleItemsAndRequestLines) {
    EXPECT_EQ(Call("GetSingleItem", {T("STATION:ST1,LongName")}).Out[0].TextValue(), "River");
    // A leading minus is not part of a valid item name: the call still succeeds but answers the
    // text ERROR.
    EXPECT_EQ(Call("GetSingleItem", {T("-STATION:ST1,LongName")}).Out[0].TextValue(), "ERROR");
    // A missing item also answers ERROR without creating the item, and its request line ends with
    // an empty value after the dash.
    EXPECT_EQ(Call("GetSingleItem", {T("STATION:ST1,Missing")}).Out[0].TextValue(), "ERROR");
    EXPECT_EQ(Value("STATION:ST1,Missing"), "<missing>");
    EXPECT_EQ(fOwner.Lines.back(), "COM Data Request for STATION:ST1,Missing - ");

    // FromTemplate answers -1 when the value comes from the template, and 0 for an item the
    // station holds itself or one that exists nowhere.
    EXPECT_EQ(Call("FromTemplate", {T("STATION:ST1,LongName")}).Out[0].SignedValue(), -1);
    EXPECT_EQ(Call("FromTemplate", {T("STATION:ST1,Comment")}).Out[0].SignedValue(), 0);
    EXPECT_EQ(Call("FromTemplate", {T("STATION:ST1,Nowhere")}).Out[0].SignedValue(), 0);

    // Adding an item that already holds its own value keeps that value but marks it modified.
    Call("AddNewItem", {T("STATION:ST1,Comment")});
    EXPECT_EQ(Value("STATION:ST1,Comment"), "own");
    EXPECT_TRUE(Modified("STATION:ST1,Comment"));

    fOwner.Lines.clear();
    // With AllMessages off, a successful set leaves Lines empty, since it produces only request
    // lines and no error line.
    fOwner.AllMessages = false;
    Call("SetSingleItem", {T("General,Note"), T("x")});
    EXPECT_EQ(Value("General,Note"), "x");
    EXPECT_TRUE(fOwner.Lines.empty());
}

TEST_F(ComObjectTest, HeartBeatUsesTheHostSeparators) {
    // With '.' as the date separator, the 19-character text carries '.' at positions 4 and 7, and
    // ':' at position 13 inside the time.
    SetDateTimeSeparators('.', ':');
    const std::string text = Call("IsAlive", {}).Out[0].TextValue();
    // Restored before any assertion, so a failing check cannot leave the separators changed for
    // later tests.
    SetDateTimeSeparators('/', ':');
    ASSERT_EQ(text.size(), 19u);
    EXPECT_EQ(text[4], '.');
    EXPECT_EQ(text[7], '.');
    EXPECT_EQ(text[13], ':');
    EXPECT_EQ(fOwner.Lines.back(), "COM Data request for application heartbeat - ");
}

TEST_F(ComObjectTest, RecordsNullAndFailedPuts) {
    const TVariant station = Call("GetStationSetup", {T("ST1")}).Out[0];
    ASSERT_TRUE(station.IsArray());
    // Element 30 of the station record carries "River", the LongName inherited from TPL.
    EXPECT_EQ(station.Elements()[30].TextValue(), "River");
    EXPECT_EQ(fOwner.Lines.back(), "COM Data request for Station Setup for ST1");
    // An unknown station is not an error: the output is VT_NULL.
    EXPECT_EQ(Call("GetStationSetup", {T("NOPE")}).Out[0].Type(), VT_NULL);
    // The general record of a store without it is the defaults.
    EXPECT_TRUE(Call("GetDAPSSetup", {}).Out[0].IsArray());

    // Cutting the array to 30 elements also drops the edit at element 35; the short record is
    // rejected with DISP_E_BADINDEX and changes nothing.
    std::vector<TVariant> elements = station.Elements();
    elements[35] = T("changed");
    elements.resize(30);
    fOwner.Lines.clear();
    TComCall failed =
        Call("SetStationSetup", {T("ST1"), TVariant::Array(elements)}, DISP_E_BADINDEX);
    EXPECT_FALSE(failed.Error.empty());
    EXPECT_EQ(Value("STATION:ST1,Comment"), "own");
    EXPECT_TRUE(fOwner.Lines.empty()); // no line for a failed member
}

TEST_F(ComObjectTest, AddingObjects) {
    Call("AddComPort", {T("MODEM"), T("COM7")});
    // An unknown type name is accepted and stored as type 0, the default, which is not written to
    // the store.
    Call("AddComPort", {T("CARRIER PIGEON"), T("COM8")});
    EXPECT_EQ(Call("GetComSetup", {T("COM7")}).Out[0].Type(), VT_NULL); // not in a port list
    EXPECT_EQ(Value("COM7,Type"), "Modem");
    EXPECT_EQ(Value("COM8,Type"), "<missing>"); // type 0 is the default: not stored

    fOwner.DatabaseUp = true;
    // The poll group and station adds reach the database but the data store group add does not, so
    // exactly two writes are expected.
    Call("AddPollGroup", {T("8")});
    Call("AddDataStoreGroup", {T("3")});
    Call("AddStation", {T("NEW")});
    EXPECT_EQ(fOwner.DatabaseWrites, (std::vector<std::string>{"pollgroup 8", "station NEW"}));
    // A station added through COM starts enabled.
    EXPECT_EQ(Value("STATION:NEW,Enable"), "YES");
    EXPECT_EQ(fOwner.Lines.back(), "COM Request Station - NEW ");

    // An object that is already there keeps its settings: the add is refused.
    const std::string comment = Value("STATION:ST1,Comment");
    // Each duplicate fails with E_FAIL; "st1" clashes with ST1, so station names match without
    // regard to case.
    for (const auto& [member, args] : std::vector<std::pair<const char*, std::vector<TVariant>>>{
             {"AddStation", {T("st1")}},
             {"AddComPort", {T("DIRECT"), T("COM7")}},
             {"AddPollGroup", {T("8")}},
             {"AddDataStoreGroup", {T("3")}}}) {
        SCOPED_TRACE(member);
        const TComCall refused = Call(member, args, E_FAIL);
        EXPECT_NE(refused.Error.find("already exists"), std::string::npos);
    }
    EXPECT_EQ(Value("STATION:ST1,Comment"), comment);
    EXPECT_EQ(Value("COM7,Type"), "Modem");
    // None of the refused adds reached the database, so the two earlier writes are still all there
    // is.
    EXPECT_EQ(fOwner.DatabaseWrites.size(), 2u);
}

// An add of an object that the parameter database keeps succeeds in the store
// and the database, or changes nothing; a retry after a failure is not refused.
TEST_F(ComObjectTest, AddsAreAllOrNothing) {
    const struct {
        const char* Member;
        std::vector<TVariant> Args;
        const char* Topic;
    } adds[] = {{"AddStation", {T("NEW")}, "STATION:NEW"},
                {"AddSensor", {T("ST1"), T("WL")}, "SENSOR:ST1:WL"},
                {"AddPollGroup", {T("7")}, "PollGroup:7"}};
    for (const auto& add : adds) {
        SCOPED_TRACE(add.Member);
        // Counted anew for each member, because the successful add at the end of the previous pass
        // grew the store.
        const std::size_t count = fDocument.Store()->Count();
        fOwner.DatabaseUp = false;
        fOwner.WriteAnswer = TRecordingOwner::Accept;
        // Without a database the add fails with E_UNEXPECTED before the store is touched.
        const TComCall noDatabase = Call(add.Member, add.Args, E_UNEXPECTED);
        EXPECT_NE(noDatabase.Error.find("No parameter database is connected"), std::string::npos);
        EXPECT_NE(noDatabase.Error.find("nothing was changed"), std::string::npos);
        EXPECT_EQ(fDocument.Store()->Count(), count);

        fOwner.DatabaseUp = true;
        // Both refusal styles must roll the store back: Enable stays missing and the item count is
        // unchanged.
        for (auto answer : {TRecordingOwner::RefuseFalse, TRecordingOwner::RefuseThrow}) {
            fOwner.WriteAnswer = answer;
            const TComCall refused = Call(add.Member, add.Args, E_FAIL);
            EXPECT_NE(refused.Error.find("The parameter database refused"), std::string::npos)
                << refused.Error;
            EXPECT_EQ(Value(std::string(add.Topic) + ",Enable"), "<missing>");
            EXPECT_EQ(fDocument.Store()->Count(), count);
        }
        // WriteAnswer is still RefuseThrow here, so the exception text "key violation" must be
        // carried into the error.
        EXPECT_NE(Call(add.Member, add.Args, E_FAIL).Error.find("key violation"),
                  std::string::npos);

        fOwner.WriteAnswer = TRecordingOwner::Accept;
        // The retry after the refusals is accepted; only a second add after that success is
        // refused as a duplicate.
        Call(add.Member, add.Args);
        EXPECT_NE(Value(std::string(add.Topic) + ",Enable"), "<missing>");
        const TComCall again = Call(add.Member, add.Args, E_FAIL);
        EXPECT_NE(again.Error.find("already exists; nothing was changed."), std::string::npos);
    }
    // Only the one accepted add of each member reached the database; AddSensor is recorded by its
    // sensor name WL.
    EXPECT_EQ(fOwner.DatabaseWrites,
              (std::vector<std::string>{"station NEW", "sensor WL", "pollgroup 7"}));
}

// An empty or blank name is refused before anything is written: no nameless
// section, no item under an empty key, no rename that matches every empty element.
TEST_F(ComObjectTest, EmptyNamesAreRefused) {
    // The database is up, so each refusal below can only come from the name check.
    fOwner.DatabaseUp = true;
    // A list with an empty middle element, which must read back unchanged after every case.
    fDocument.Store()->SetValue("General,Lists", "A,,B");
    // Well-formed records: only the name is wrong.
    const TVariant station = Call("GetStationSetup", {T("ST1")}).Out[0];
    const TVariant port = RecordToArray(TComSetup{});
    const TVariant sensor = RecordToArray(TSensorSetup{});
    const TVariant decode = RecordToArray(TSensorDecodeSetup{});
    const TVariant pollGroup = RecordToArray(TPollGroupSetup{});
    const TVariant storeGroup = RecordToArray(TDataStoreGroupSetup{});
    const std::size_t count = fDocument.Store()->Count();
    const struct {
        const char* Member;
        std::vector<TVariant> Args;
    } cases[] = {
        {"AddStation", {T("")}},
        {"AddStation", {T("  ")}},
        {"AddSensor", {T("ST1"), T("")}},
        {"AddSensor", {T(""), T("WL")}},
        {"AddComPort", {T("DIRECT"), T("")}},
        {"AddPollGroup", {T("")}},
        {"AddDataStoreGroup", {T("")}},
        {"SetStationSetup", {T(""), station}},
        {"SetComSetup", {T(""), port}},
        {"SetSensorSetup", {T("ST1"), T(""), sensor}},
        {"SetSensorDecodeSetup", {T("GOESTIMED"), T(""), T("WL"), decode}},
        {"SetPollGroupSetup", {T(""), pollGroup}},
        {"SetDataStoreGroupSetup", {T(""), storeGroup}},
        {"RenameComPort", {T(""), T("COM9")}},
        {"RenameComPort", {T("COM1"), T("")}},
    };
    // Every case fails with E_INVALIDARG and the same phrase, including the name of two spaces,
    // which counts as empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Member);
        const TComCall refused = Call(c.Member, c.Args, E_INVALIDARG);
        EXPECT_NE(refused.Error.find("name is empty; nothing was changed."), std::string::npos)
            << refused.Error;
    }
    EXPECT_EQ(fDocument.Store()->Count(), count);
    EXPECT_EQ(Value("General,Lists"), "A,,B");
    // No refusal leaves an error item behind in the General section.
    EXPECT_EQ(Value("General,Error"), "<missing>");
    EXPECT_TRUE(fOwner.DatabaseWrites.empty());
}

// Names from clients that the setup file could not carry are refused with
// E_INVALIDARG naming them, and nothing changes.
TEST_F(ComObjectTest, NamesTheFileCannotCarryAreRefused) {
    fOwner.DatabaseUp = true;
    // COM1 is made the RtuServer port with type Direct, so the rename case acts on a real port
    // whose type must survive.
    fDocument.Store()->SetValue("RtuServer,ComPort", "COM1");
    fDocument.Store()->SetValue("COM1,Type", "Direct");
    TVariant station = Call("GetStationSetup", {T("ST1")}).Out[0];
    std::vector<TVariant> elements = station.Elements();
    elements[1] = T("1=2"); // the unit identifier, the key of its index item
    const std::size_t count = fDocument.Store()->Count();
    const struct {
        const char* Member;
        std::vector<TVariant> Args;
        const char* Named;
    } cases[] = {
        {"SetSingleItem", {T("General,Version=9"), T("x")}, "\"General,Version=9\""},
        {"AddTopicItem", {T("General"), T(";x"), T("1")}, "\"General,;x\""},
        {"AddNewItem", {T("General,[Evil")}, "\"General,[Evil\""},
        {"SetItemLink", {T("APP"), T("Evil],k")}, "\"Evil],k\""},
        {"AddStation", {T("A]B")}, "\"STATION:A]B,"},
        {"SetStationSetup", {T("ST1"), TVariant::Array(elements)}, "\"UNITS,1=2\""},
        {"RenameComPort", {T("COM1"), T("COM]2")}, "\"COM]2\""},
    };
    // Each error must quote the offending name, for AddTopicItem the topic and item joined as
    // "General,;x", and say that nothing changed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Member);
        const TComCall refused = Call(c.Member, c.Args, E_INVALIDARG);
        EXPECT_NE(refused.Error.find(c.Named), std::string::npos) << refused.Error;
        EXPECT_NE(refused.Error.find("nothing was changed"), std::string::npos) << refused.Error;
    }
    EXPECT_EQ(fDocument.Store()->Count(), count);
    // The rejected station record wrote none of its fields, so UnitID is still absent from ST1.
    EXPECT_EQ(Value("STATION:ST1,UnitID"), "<missing>");
    EXPECT_EQ(Value("COM1,Type"), "Direct");
    EXPECT_TRUE(fOwner.DatabaseWrites.empty());
}

TEST_F(ComObjectTest, DeletesNeedTheParameterDatabase) {
    const std::size_t count = fDocument.Store()->Count();
    // Without a database the delete fails with E_UNEXPECTED and the store keeps every item.
    Call("DeleteStation", {T("ST1")}, E_UNEXPECTED);
    EXPECT_EQ(fDocument.Store()->Count(), count);
    fOwner.DatabaseUp = true;
    // With a database, ST1 leaves both the station list and the store, while TPL stays.
    Call("DeleteStation", {T("ST1")});
    EXPECT_EQ(Value("General,Stations"), "TPL");
    EXPECT_EQ(Value("STATION:ST1,Comment"), "<missing>");
}

TEST_F(ComObjectTest, ListSummaries) {
    // Listing station Q answers RX30 for the stored site type QUORLITE and also writes RX30 back
    // into the store.
    fDocument.Store()->SetValue("STATION:Q,SiteType", "QUORLITE");
    fDocument.Store()->SetValue("Mux:A,Run", "NBMux");
    fDocument.Store()->SetValue("Mux:B,DDRGSType", "DSR DRGS");
    fDocument.Store()->SetValue("Mux:B,IPPort", "6000");
    fDocument.Store()->SetValue("DataStoreGroup:1,DataSource", "LOGGER");
    fDocument.Store()->SetValue("DataStoreGroup:1,LogPath", "/var/log/nb/");
    fDocument.Store()->SetValue("DataStoreGroup:1,Enable", "yes");
    // Flattens the first output array to text, showing VT_BOOL elements as <true> or <false> so
    // whole rows compare as strings.
    auto list = [&](const char* member, const char* name) {
        std::vector<std::string> texts;
        const TComCall call = Call(member, {T(name)});
        for (const TVariant& e : call.Out.at(0).Elements())
            texts.push_back(e.Type() == VT_BOOL ? (e.SignedValue() ? "<true>" : "<false>")
                                                : e.TextValue());
        return texts;
    };
    const auto q = list("StationListDetails", "STATION:Q");
    EXPECT_EQ(q[1], "RX30");
    EXPECT_EQ(Value("STATION:Q,SiteType"), "RX30");
    // An unknown station still gets a row: its name, site type NONE, false in element 4, and a
    // 19-character current date-time in element 3.
    const auto empty = list("StationListDetails", "STATION:NOTHING");
    EXPECT_EQ(empty[0], "STATION:NOTHING");
    EXPECT_EQ(empty[1], "NONE");
    EXPECT_EQ(empty[4], "<false>");
    EXPECT_EQ(empty[3].size(), 19u); // now, as a date-time text

    // Element 2 is taken from a second call rather than pinned, so only the other four elements of
    // Mux A are fixed.
    EXPECT_EQ(list("MuxPortListDetails", "A"),
              (std::vector<std::string>{"", "100-BPS DDRGS", list("MuxPortListDetails", "A")[2], "",
                                        ""}));
    const auto b = list("MuxPortListDetails", "B");
    EXPECT_EQ(b[0], "6000");
    EXPECT_EQ(b[3], "");
    const auto store = list("DataStoreGroupListDetails", "DataStoreGroup:1");
    EXPECT_EQ(store[2], "/var/log/nb/");
    EXPECT_EQ(store[4], "<true>");
    EXPECT_EQ(Call("AppStartUp", {T("ANY")}).Out[0].TextValue(),
              "Error 951: Unable to start NB Rtu");
}

TEST_F(ComObjectTest, EveryMemberOfTheTypeLibraryIsServed) {
    TComCall call;
    // An unknown member answers E_NOTIMPL and explains itself in Error.
    EXPECT_EQ(fObject.Call("NoSuchMember", call), E_NOTIMPL);
    EXPECT_FALSE(call.Error.empty());
    // Without an event channel, a notification member fails rather than pretend.
    call.In = {T("APP")};
    EXPECT_EQ(fObject.Call("ResetAllParams", call), E_UNEXPECTED);

    const TComTypeLibrary& library = TComTypeLibrary::Instance();
    int slotCount = 0;
    // Members with a positive slot are the interface table: each must be served, there must be 75,
    // and each served member must map back to a slotted method.
    for (const TComMethod& m : library.Methods())
        if (m.Slot > 0) {
            ++slotCount;
            EXPECT_TRUE(TNBSetupCom::Serves(m.Name)) << m.Name.toStdString();
        }
    EXPECT_EQ(slotCount, 75);
    for (const QString& name : TNBSetupCom::ServedMembers()) {
        const TComMethod* method = library.Find(TComTypeLibrary::kInterface, name);
        ASSERT_NE(method, nullptr) << name.toStdString();
        EXPECT_GT(method->Slot, 0) << name.toStdString();
    }
}

} // namespace
} // namespace nb
