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
    explicit TRecordingOwner(TSetupAccess& access) : fAccess(access) {}
    TSetupAccess& Access() override { return fAccess; }
    void RequestLine(std::string_view line) override {
        if (AllMessages)
            Lines.emplace_back(line);
    }
    void ErrorLine(std::string_view line) override { Lines.emplace_back(line); }
    bool LoadSetup(const std::string&, bool) override { return true; }
    bool SaveSetup() override { return true; }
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

    std::string User = "ADMIN", AccessText = "Full";
    bool LoginTimerStopped = false;

    bool AllMessages = true;
    std::vector<std::string> Lines;

private:
    TSetupAccess& fAccess;
};

class ComObjectTest : public test::TLoadedSetupTest {
protected:
    void SetUp() override {
        Load("[General]\nVersion=3\nStations=ST1,TPL\n[STATION:TPL]\nLongName=River\n"
             "[STATION:ST1]\nTemplate=STATION:TPL\nComment=own\n");
    }
    TComCall Call(const char* member, std::vector<TVariant> in, HRESULT expected = S_OK) {
        TComCall call;
        call.In = std::move(in);
        EXPECT_EQ(fObject.Call(member, call), expected) << member << ": " << call.Error;
        return call;
    }
    static TVariant T(const char* text) { return TVariant::Text(text); }

    TRecordingOwner fOwner{fDocument};
    TNBSetupCom fObject{fOwner, nullptr, 1, ":1.5"};
};

TEST_F(ComObjectTest, SingleItemsAndRequestLines) {
    EXPECT_EQ(Call("GetSingleItem", {T("STATION:ST1,LongName")}).Out[0].TextValue(), "River");
    EXPECT_EQ(Call("GetSingleItem", {T("-STATION:ST1,LongName")}).Out[0].TextValue(), "ERROR");
    EXPECT_EQ(Call("GetSingleItem", {T("STATION:ST1,Missing")}).Out[0].TextValue(), "ERROR");
    EXPECT_EQ(Value("STATION:ST1,Missing"), "<missing>");
    EXPECT_EQ(fOwner.Lines.back(), "COM Data Request for STATION:ST1,Missing - ");

    EXPECT_EQ(Call("FromTemplate", {T("STATION:ST1,LongName")}).Out[0].SignedValue(), -1);
    EXPECT_EQ(Call("FromTemplate", {T("STATION:ST1,Comment")}).Out[0].SignedValue(), 0);
    EXPECT_EQ(Call("FromTemplate", {T("STATION:ST1,Nowhere")}).Out[0].SignedValue(), 0);

    Call("AddNewItem", {T("STATION:ST1,Comment")});
    EXPECT_EQ(Value("STATION:ST1,Comment"), "own");
    EXPECT_TRUE(Modified("STATION:ST1,Comment"));

    fOwner.Lines.clear();
    fOwner.AllMessages = false;
    Call("SetSingleItem", {T("General,Note"), T("x")});
    EXPECT_EQ(Value("General,Note"), "x");
    EXPECT_TRUE(fOwner.Lines.empty());
}

TEST_F(ComObjectTest, HeartBeatUsesTheHostSeparators) {
    SetDateTimeSeparators('.', ':');
    const std::string text = Call("IsAlive", {}).Out[0].TextValue();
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
    EXPECT_EQ(station.Elements()[30].TextValue(), "River");
    EXPECT_EQ(fOwner.Lines.back(), "COM Data request for Station Setup for ST1");
    EXPECT_EQ(Call("GetStationSetup", {T("NOPE")}).Out[0].Type(), VT_NULL);
    // The general record of a store without it is the defaults.
    EXPECT_TRUE(Call("GetDAPSSetup", {}).Out[0].IsArray());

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

TEST_F(ComObjectTest, ServedMembersAreThoseOfTheTypeLibrary) {
    // A member not served yet answers E_NOTIMPL with a description.
    TComCall call;
    call.In = {T("ST1")};
    EXPECT_EQ(fObject.Call("DeleteStation", call), E_NOTIMPL);
    // Without an event channel, a notification member fails rather than pretend.
    EXPECT_EQ(fObject.Call("ResetAllParams", call), E_UNEXPECTED);
    EXPECT_FALSE(call.Error.empty());
    // Every served name is a slot method of the library (a misspelt name would
    // never be reached).
    const TComTypeLibrary& library = TComTypeLibrary::Instance();
    for (const QString& name : TNBSetupCom::ServedMembers()) {
        const TComMethod* method = library.Find(TComTypeLibrary::kInterface, name);
        ASSERT_NE(method, nullptr) << name.toStdString();
        EXPECT_GT(method->Slot, 0) << name.toStdString();
    }
}

} // namespace
} // namespace nb
