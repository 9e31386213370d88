/*
 * Loads small setup texts into the fixture's document and checks how port (COM), receiver (Mux),
 * poll group and data store group records are defaulted, read and written. Each case runs in the
 * same order: a Default call fills the record, a Read call lays the document's items over it and
 * reports whether the record is listed, and a Write call stores fields back. ExpectItems and Value
 * then check the stored texts, with "<missing>" for an absent item. The delay cases trace how
 * delay texts are scaled between seconds and milliseconds in both directions.
 */
#include "records/GroupRecords.h"
#include "records/PortRecords.h"
#include "records/SystemRecords.h"
#include "store/SetupDocument.h"
#include "tests/support/LoadedSetupTest.h"

#include <gtest/gtest.h>

namespace nb {
namespace {

class PortAndGroupRecordsTest : public test::TLoadedSetupTest {};

TEST_F(PortAndGroupRecordsTest, PortsExistWhenListedAndTyped) {
    // COM1 and COM2 are listed by the RTU server and COM9 only by XLink. COM3 has a topic but no
    // listing, and COM4 has neither, so together they cover each way a port is found or refused.
    Load("[RtuServer]\nComPort=COM1,COM2\n[XLink]\nComPort=COM9\n"
         "[COM1]\nType=Direct\nCarrierDelay=2.5\nUnKeyDelay=1500\nComProtocol=modbus\n"
         "MBParity=Even\n[COM2]\nType=Not Used\n[COM9]\nType=SOCKET\n[COM3]\nType=Direct\n");
    // The defaults are filled before the read because fields with no item keep them, as
    // ConnectTimeout shows below.
    TComSetup port;
    DefaultComSetup("COM1", port);
    EXPECT_EQ(port.CarrierDelay, 1000);
    EXPECT_EQ(port.ControlLine, "DEFAULT");
    ASSERT_TRUE(ReadComSetup(fDocument, "COM1", port));
    // Type Direct reads as 1, modbus reads as ComProtocol 2, and Even reads as MBParity 2.
    EXPECT_EQ(port.Type, 1);
    EXPECT_EQ(port.CarrierDelay, 2500); // seconds below 100
    EXPECT_EQ(port.UnKeyDelay, 1500);   // milliseconds from 100 on
    EXPECT_EQ(port.ComProtocol, 2);
    EXPECT_EQ(port.MBParity, 2);
    EXPECT_EQ(port.ConnectTimeout, 30000);

    TComSetup other;
    DefaultComSetup("COM2", other);
    EXPECT_FALSE(ReadComSetup(fDocument, "COM2", other)); // "Not Used"
    DefaultComSetup("COM9", other);
    EXPECT_TRUE(ReadComSetup(fDocument, "COM9", other)); // listed by XLink only
    EXPECT_EQ(other.Type, 6);
    DefaultComSetup("COM3", other);
    EXPECT_FALSE(ReadComSetup(fDocument, "COM3", other)); // not listed
    DefaultComSetup("COM4", other);
    EXPECT_FALSE(ReadComSetup(fDocument, "COM4", other));
}

// A delay of 100 or more is milliseconds however large; anything smaller,
// negative numbers too, is seconds; only a product out of range does not read.
TEST_F(PortAndGroupRecordsTest, DelayTexts) {
    // Worked examples: "99.9" is below 100, so it is seconds and gives 99900. "-2147483" gives
    // -2147483000, which fits in int32, while "-2147484" would give -2147484000, below INT32_MIN,
    // so the field keeps 60000. "9999999999" is milliseconds and ends at INT32_MAX. "0.0015"
    // seconds is 1.5 ms and reads as 1.
    const struct {
        const char* Text;
        std::int32_t Expected; // 60000 is the field's default: the text did not read
    } cases[] = {
        {"99.9", 99900},
        {"100", 100},
        {"3600000", 3600000},
        {"2000000", 2000000},
        {"123456789", 123456789},
        {"2147483647", 2147483647},
        {"9999999999", 2147483647},
        {"-5", -5000},
        {"-500", -500000},
        {"-2147483", -2147483000},
        {"-2147484", 60000},
        {"0.0015", 1},
        {"soon", 60000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        Load(std::string("[RtuServer]\nComPort=COM1\n[COM1]\nType=Direct\nDialTimeout=") + c.Text +
             "\n");
        TComSetup port;
        DefaultComSetup("COM1", port);
        // The record is still found when DialTimeout does not read; only that one field keeps its
        // default.
        ASSERT_TRUE(ReadComSetup(fDocument, "COM1", port));
        EXPECT_EQ(port.DialTimeout, c.Expected);
    }
}

TEST_F(PortAndGroupRecordsTest, PortWrite) {
    Load("[RtuServer]\nComPort=COM1\n");
    TComSetup port;
    DefaultComSetup("COM1", port);
    port.Type = 1;
    // 2500 ms is under 100 seconds, so it is written in seconds as "2.5" and reads back as 2500.
    port.CarrierDelay = 2500;
    port.ComProtocol = 2;
    // A fixed Modified value gives a known text, which holds only if the write converts the
    // record's field.
    port.Modified = 86400;
    WriteComSetup(fDocument, "COM1", port);
    ExpectItems({
        {"COM1,Type", "Direct"},
        {"COM1,CarrierDelay", "2.5"},
        {"COM1,ComProtocol", "MODBUS"},
        {"COM1,Modified", "01/01/1985 00:00:00"}, // the record's own stamp
        {"COM1,Baud", "<missing>"}                // default: not created
    });
    TComSetup back;
    DefaultComSetup("COM1", back);
    ASSERT_TRUE(ReadComSetup(fDocument, "COM1", back));
    EXPECT_EQ(back.CarrierDelay, 2500);
    EXPECT_EQ(back.ComProtocol, 2);
}

// A delay goes through a write, a save, a reload and a read unchanged (to the
// tenth of a second while it is written in seconds): a delay whose seconds text
// would read as milliseconds (100 or more) is written as its milliseconds.
TEST_F(PortAndGroupRecordsTest, DelaysRoundTripThroughTheFile) {
    // Worked examples: 99950 ms is 99.95 s, whose one-decimal text would read back as 100 ms, so
    // it is written in milliseconds. 99949 is written as 99.9 and reads as 99900. INT32_MIN is
    // -2147483.648 s, which is written to the tenth and reads as -2147483600.
    const struct {
        std::int32_t Delay;
        const char* Text; // as written in the file
        std::int32_t Back;
    } cases[] = {
        {99900, "99.9", 99900},
        {99949, "99.9", 99900},
        {99950, "99950", 99950}, // its seconds text would be "100.0"
        {100000, "100000", 100000},
        {2500000, "2500000", 2500000},
        {1250, "1.2", 1200},
        {-40, "0.0", 0},
        {-2500, "-2.5", -2500},
        {-2500000, "-2500.0", -2500000},
        {INT32_MAX, "2147483647", INT32_MAX},
        {INT32_MIN, "-2147483.6", -2147483600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Delay);
        Load("[RtuServer]\nComPort=COM1\n[COM1]\nType=Direct\n");
        TComSetup port;
        DefaultComSetup("COM1", port);
        ASSERT_TRUE(ReadComSetup(fDocument, "COM1", port));
        port.CarrierDelay = c.Delay;
        port.ReplyDelay = c.Delay;
        WriteComSetup(fDocument, "COM1", port);
        // Saving and reloading the same file makes the check pass through the file text, not only
        // the in-memory store.
        ASSERT_TRUE(fDocument.SaveSetup(fDocument.FileName()));
        ASSERT_TRUE(fDocument.LoadSetupFile(fDocument.FileName()));
        ExpectItems({{"COM1,CarrierDelay", c.Text}, {"COM1,ReplyDelay", c.Text}});
        TComSetup back;
        DefaultComSetup("COM1", back);
        ASSERT_TRUE(ReadComSetup(fDocument, "COM1", back));
        EXPECT_EQ(back.CarrierDelay, c.Back);
        EXPECT_EQ(back.ReplyDelay, c.Back);
    }
}

TEST_F(PortAndGroupRecordsTest, Receivers) {
    // Mux:A names a port and Mux:B names none. The bare [Mux] topic is read through an empty
    // receiver name.
    Load("[Mux:A]\nComPort=COM5\n[Mux:B]\nComPort=none\n[Mux]\nRun=x\n");
    TMuxSetup mux;
    DefaultMuxSetup("A", mux);
    ReadMuxSetup(fDocument, "A", mux);
    // With a port, the read gives DDRGSType 1 and also stores its text in the document. With
    // ComPort=none it stays 0 and nothing is stored.
    EXPECT_EQ(mux.DDRGSType, 1);
    EXPECT_EQ(Value("Mux:A,DDRGSType"), "100-BPS DDRGS");
    DefaultMuxSetup("B", mux);
    ReadMuxSetup(fDocument, "B", mux);
    EXPECT_EQ(mux.DDRGSType, 0);
    EXPECT_EQ(Value("Mux:B,DDRGSType"), "<missing>");
    DefaultMuxSetup("", mux);
    ReadMuxSetup(fDocument, "", mux);
    EXPECT_EQ(mux.Run, "x");

    DefaultMuxSetup("C", mux);
    mux.Bound2 = 120;
    mux.TimeOffset = 2.5f;
    // WriteMuxSetup takes the receiver name from the record. Only fields changed from the defaults
    // are created, and a Modified item is added.
    WriteMuxSetup(fDocument, mux);
    ExpectItems(
        {{"Mux:C,Bound2", "120"}, {"Mux:C,TimeOffset", "2.5"}, {"Mux:C,Bound1", "<missing>"}});
    EXPECT_NE(Value("Mux:C,Modified"), "<missing>");
}

TEST_F(PortAndGroupRecordsTest, PollGroups) {
    Load("[RtuServer]\nPollGroups=1,2,3\n[PollGroup:3]\nTimeSync=Only\nInterval=bad\n");
    fDocument.SetSite(TSetupSite{"/srv/nimbara/", "North"}); // a new group's owner
    TPollGroupSetup group;
    // The defaults take the owner from the site and set Interval to 900 and Enable on before any
    // read.
    DefaultPollGroupSetup(fDocument.Site(), "3", group);
    EXPECT_EQ(group.Owner, "North");
    EXPECT_EQ(group.Interval, 900);
    EXPECT_TRUE(group.Enable);
    // Group 3 is listed, so the read succeeds. TimeSync Only reads as 3, and Number is parsed from
    // the name.
    ASSERT_TRUE(ReadPollGroupSetup(fDocument, "3", group));
    EXPECT_EQ(group.TimeSync, 3);
    EXPECT_EQ(group.Interval, 0); // a scan error gives 0
    EXPECT_EQ(group.Number, 3);
    TPollGroupSetup missing;
    DefaultPollGroupSetup(fDocument.Site(), "4", missing);
    EXPECT_FALSE(ReadPollGroupSetup(fDocument, "4", missing));

    group.Interval = 900;
    group.LogPath = "/var/log/rtu/";
    // Interval is written as an hh:mm:ss text.
    WritePollGroupSetup(fDocument, "3", group);
    EXPECT_EQ(Value("PollGroup:3,TimeSync"), "Only");
    EXPECT_EQ(Value("PollGroup:3,Interval"), "00:15:00");
    EXPECT_FALSE(fDocument.Image().ValueExists("PollGroup:3", "Interval")); // reset
    EXPECT_EQ(Value("PollGroup:3,Enable"), "YES");                          // always written
    TPollGroupSetup back;
    DefaultPollGroupSetup(fDocument.Site(), "3", back);
    ASSERT_TRUE(ReadPollGroupSetup(fDocument, "3", back));
    EXPECT_EQ(back.LogPath, "/var/log/rtu/");

    // A name that does not give a usable group number makes the defaults throw EConvertError.
    EXPECT_THROW(DefaultPollGroupSetup(fDocument.Site(), "x1", group), EConvertError);
    EXPECT_THROW(DefaultPollGroupSetup(fDocument.Site(), "70000", group), EConvertError);
}

TEST_F(PortAndGroupRecordsTest, DataStoreGroups) {
    Load("[DataServer]\nStoreGroups=1\n");
    TDataStoreGroupSetup group;
    // The default LogPath is the site's path followed by LOG/.
    DefaultDataStoreGroupSetup(fDocument.Site(), "1", group);
    EXPECT_EQ(group.TimeTag, "*");
    EXPECT_EQ(group.RealTime, "*");
    EXPECT_EQ(group.LogOutputFile, "yyyymmdd.log");
    EXPECT_EQ(group.LogPath, "/srv/nimbara/LOG/");
    group.DataPath = "/data/";
    group.DataSource = 8;
    // Enable is written as NO even though it is false. LogPath, equal to its default, is not
    // created, and DataSource 8 is written as HDB.
    WriteDataStoreGroupSetup(fDocument, "1", group);
    ExpectItems({{"DataStoreGroup:1,Enable", "NO"},
                 {"DataStoreGroup:1,LogPath", "<missing>"},
                 {"DataStoreGroup:1,DataSource", "HDB"}});
    TDataStoreGroupSetup back;
    DefaultDataStoreGroupSetup(fDocument.Site(), "1", back);
    ASSERT_TRUE(ReadDataStoreGroupSetup(fDocument, "1", back));
    EXPECT_EQ(back.DataPath, "/data/");
    // LogPath comes back from the defaults, not from an item.
    EXPECT_EQ(back.LogPath, "/srv/nimbara/LOG/");
    EXPECT_EQ(back.DataSource, 8);
    EXPECT_THROW(DefaultDataStoreGroupSetup(fDocument.Site(), "", back), EConvertError);
}

} // namespace
} // namespace nb
