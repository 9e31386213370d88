/*
 * Checks that the system setup records (general, data server, RTU server, decoder, DDS and DAPS
 * dialer) read from and write to a loaded setup document. Each test loads INI text through the
 * fixture's Load, fills a record with its Default function, then calls Read or Write and checks
 * record fields or store items by "Section,Key" name through Value and Modified. A write that
 * matches a default stores it unmodified and takes the key out of the file image, while other
 * values are stored and marked modified. The General and RTUServer cases show a section lacking a
 * Modified stamp getting one.
 */
#include "records/SystemRecords.h"

#include "store/SetupDocument.h"
#include "tests/support/LoadedSetupTest.h"

#include <gtest/gtest.h>
#include <map>

namespace nb {
namespace {

class SystemRecordsTest : public test::TLoadedSetupTest {
protected:
    // Copies each store item's name and value into an ordered map, converting the value to
    // std::string so the map holds its own copy; two snapshots diffed show exactly what a write
    // changed.
    std::map<std::string, std::string> Snapshot() {
        std::map<std::string, std::string> items;
        fDocument.Store()->ForEach(
            [&](const TDataItem& item) { items[item.Name()] = std::string(item.Value()); });
        return items;
    }
};

TEST_F(SystemRecordsTest, GeneralReadRules) {
    Load("[General]\nMaxDDEData=5000\nXLinkServer=YES\nDecoder=NO\nNoValueIndicator=-999.9\n"
         "GMT=abc\nLogPath=/x/\n");
    TGeneralSetup general;
    // Defaults depend on the document's site: the log path and DDE time checked next come from
    // here, before any read.
    DefaultGeneralSetup(fDocument.Site(), general);
    EXPECT_EQ(general.LogPath, "/srv/nimbara/LOG/");
    EXPECT_EQ(general.MaxDDETime, 180000);
    // The loaded text has no SpareFlag1 key, yet the read sets this back to false.
    general.SpareFlag1 = true;
    ReadGeneralSetup(fDocument, general);
    EXPECT_EQ(general.MaxDDEData, 60000); // written, never read
    EXPECT_TRUE(general.Decoder);         // implied by the XLink server
    // The text holds -999.9 and the field reads as -999.
    EXPECT_EQ(general.NoValueIndicator, -999);
    EXPECT_EQ(general.GMT, 0); // not an integer: the default
    EXPECT_EQ(general.LogPath, "/x/");
    EXPECT_FALSE(general.SpareFlag1);
    // A section without a stamp gets one.
    EXPECT_NE(Value("General,Modified"), "<missing>");
    // 19 characters is the length of a date and time written like the DDS test's "01/01/2004
    // 00:00:00".
    EXPECT_EQ(Value("General,Modified").size(), 19u);
}

TEST_F(SystemRecordsTest, GeneralWriteResetsDefaultsAndStoresTheRest) {
    Load("[General]\nLogPath=/old/\nMaxDDEData=1\n");
    TGeneralSetup general;
    DefaultGeneralSetup(fDocument.Site(), general);
    general.MaxDDEData = 5000;
    // The comparison with the default ignores case, so this value counts as the default: it stays
    // in the store unmodified and is removed from the file image, which ValueExists on Image
    // checks rather than the store.
    general.LogPath = "/SRV/NIMBARA/log/"; // the default in another letter case
    WriteGeneralSetup(fDocument, general);
    EXPECT_EQ(Value("General,MaxDDEData"), "5000");
    EXPECT_TRUE(Modified("General,MaxDDEData"));
    EXPECT_EQ(Value("General,LogPath"), "/SRV/NIMBARA/log/");
    EXPECT_FALSE(Modified("General,LogPath"));
    EXPECT_FALSE(fDocument.Image().ValueExists("General", "LogPath")); // leaves the file
    // Items that do not exist are not created by a reset.
    EXPECT_EQ(Value("General,SystemName"), "<missing>");
    EXPECT_NE(Value("General,Modified"), "<missing>");
}

TEST_F(SystemRecordsTest, DataServerDefaultDataSourceResets) {
    // ORACLE reads as 2; writing 4 stores ACCESS, unmodified in the store and absent from the
    // image, the same reset a default value gets.
    Load("[DataServer]\nDefaultDataSource=ORACLE\n");
    TDataServerSetup data;
    DefaultDataServerSetup(data);
    ReadDataServerSetup(fDocument, data);
    EXPECT_EQ(data.DefaultDataSource, 2);
    data.DefaultDataSource = 4;
    WriteDataServerSetup(fDocument, data);
    EXPECT_EQ(Value("DataServer,DefaultDataSource"), "ACCESS");
    EXPECT_FALSE(fDocument.Image().ValueExists("DataServer", "DefaultDataSource"));
}

TEST_F(SystemRecordsTest, RTUServerStampSpellings) {
    // The text has no RtuServer section, so the write creates the stamp; the loop finds it by a
    // case-blind match and then checks its exact spelling "RtuServer".
    Load("[Other]\nx=1\n");
    TRTUServerSetup rtu;
    DefaultRTUServerSetup(fDocument.Site(), rtu);
    WriteRTUServerSetup(fDocument, rtu);
    bool found = false;
    fDocument.Store()->ForEach([&](const TDataItem& item) {
        if (EqualNoCase(item.Name(), "RTUServer,Modified")) {
            EXPECT_EQ(item.Name(), "RtuServer,Modified"); // created by the write
            found = true;
        }
    });
    EXPECT_TRUE(found);
    EXPECT_EQ(rtu.MasterID, "NIMBARA");
    EXPECT_EQ(rtu.QualityPath, "/srv/nimbara/LOG/");
}

TEST_F(SystemRecordsTest, DecoderTimes) {
    // After these bad texts BaseTime reads 0 and AutoInterval 300, not the 3600 that
    // DefaultDecoderSetup set, so a bad interval text does not keep the caller's value.
    Load("[Decoder]\nBaseTime=bad\nAutoInterval=bad\n");
    TDecoderSetup decoder;
    DefaultDecoderSetup(fDocument.Site(), decoder);
    EXPECT_EQ(decoder.AutoInterval, 3600);
    EXPECT_EQ(decoder.AutoPath, "/srv/nimbara/*.RAW");
    ReadDecoderSetup(fDocument, decoder);
    EXPECT_EQ(decoder.BaseTime, 0);
    EXPECT_EQ(decoder.AutoInterval, 300);
    decoder.BaseTime = 900;
    WriteDecoderSetup(fDocument, decoder);
    // Times are written as hh:mm:ss: 900 s gives 00:15:00 and 300 s gives 00:05:00.
    EXPECT_EQ(Value("Decoder,BaseTime"), "00:15:00");
    EXPECT_EQ(Value("Decoder,AutoInterval"), "00:05:00");
}

TEST_F(SystemRecordsTest, DDSChangedFieldsAndStrictIntegers) {
    // Port1=abc keeps the value passed in, while Retries=x gives 2 and BaseTime=bad gives 0.
    Load("[DDS]\nPort1=abc\nRetries=x\nBaseTime=bad\nModified=01/01/2004 00:00:00\n");
    TDDSSetup dds;
    DefaultDDSSetup(dds);
    ReadDDSSetup(fDocument, dds);
    EXPECT_EQ(dds.Port1, 16003); // not an integer: left as the caller passed it
    EXPECT_EQ(dds.Retries, 2);
    EXPECT_EQ(dds.BaseTime, 0);

    // The diff covers changed and added names; only Port2 and the section's Modified stamp differ,
    // so unchanged fields are not rewritten.
    const auto before = Snapshot();
    dds.Port2 = 17000;
    WriteDDSSetup(fDocument, dds);
    const auto after = Snapshot();
    std::vector<std::string> changed;
    for (const auto& [name, value] : after)
        if (!before.count(name) || before.at(name) != value)
            changed.push_back(name);
    EXPECT_EQ(changed, (std::vector<std::string>{"DDS,Modified", "DDS,Port2"}));
    EXPECT_EQ(Value("DDS,Port2"), "17000");
}

// Unlike the General reset, DAPS times are written even when equal to the default: BaseTime 0 is
// stored as 00:00:00 and marked modified. LastDownload is written as 00:00:00 for 0 but as a date
// and time for 86400 seconds.
TEST_F(SystemRecordsTest, DAPSTimesAreAlwaysWritten) {
    Load("[DAPSDialer]\nRun=x\n");
    TDAPSSetup daps;
    DefaultDAPSSetup(daps);
    WriteDAPSSetup(fDocument, daps);
    EXPECT_EQ(Value("DAPSDialer,BaseTime"), "00:00:00");
    EXPECT_TRUE(Modified("DAPSDialer,BaseTime"));
    EXPECT_EQ(Value("DAPSDialer,LastDownload"), "00:00:00"); // equal to the default
    daps.Interval = 600;
    daps.LastDownload = 86400;
    WriteDAPSSetup(fDocument, daps);
    EXPECT_EQ(Value("DAPSDialer,Interval"), "00:10:00");
    EXPECT_EQ(Value("DAPSDialer,LastDownload"), "01/01/1985 00:00:00");
}

TEST_F(SystemRecordsTest, ReadsSwitchAutoAddBackOn) {
    // The store grows only by the section stamp during the read; afterwards GetValue of an absent
    // name succeeds, which shows auto-add is on again once the read returns.
    Load("[General]\nVersion=3\n");
    TGeneralSetup general;
    DefaultGeneralSetup(fDocument.Site(), general);
    const std::size_t before = fDocument.Store()->Count();
    ReadGeneralSetup(fDocument, general);
    // Only the stamp was created; every other read left the store alone.
    EXPECT_EQ(fDocument.Store()->Count(), before + 1);
    std::string value;
    EXPECT_TRUE(fDocument.Store()->GetValue("Created,ByAutoAdd", value));
}

} // namespace
} // namespace nb
