/*
 * Checks how sensor records are defaulted, read from a loaded setup and written back. This
 * includes reads through a station's template and the TAGINFO and ALERTID index topics kept beside
 * each sensor. The Read helper fills defaults first and then requires the read to find the sensor.
 */
#include "records/SensorRecords.h"

#include "tests/support/LoadedSetupTest.h"

#include <gtest/gtest.h>

namespace nb {
namespace {

class SensorRecordsTest : public test::TLoadedSetupTest {
protected:
    TSensorSetup Read(std::string_view station, std::string_view sensor) {
        TSensorSetup record;
        DefaultSensorSetup(station, sensor, record);
        EXPECT_TRUE(ReadSensorSetup(fDocument, station, sensor, record));
        return record;
    }
};

TEST_F(SensorRecordsTest, Defaults) {
    TSensorSetup record;
    record.Enable = true;
    DefaultSensorSetup("ST1", "WL", record);
    EXPECT_EQ(record.Station, "ST1");
    EXPECT_EQ(record.Sensor, "WL");
    // The tag name defaults to the sensor name.
    EXPECT_EQ(record.TagName, "WL");
    EXPECT_EQ(record.DataTable, "NB_DATA1");
    EXPECT_EQ(record.RightDigits, 2);
    EXPECT_EQ(record.LeftDigits, 1);
    EXPECT_EQ(record.AlertType, 1);
    EXPECT_EQ(record.MBTagType, 5);
    EXPECT_EQ(record.MBRegisterType, 4);
    EXPECT_EQ(record.MBMSW, 1);
    EXPECT_TRUE(record.Enable); // the defaults leave Enable alone
    EXPECT_FALSE(TSensorSetup{}.Enable);
}

TEST_F(SensorRecordsTest, ReadRules) {
    Load("[General]\nStations=ST1,ST2,TPL\n"
         "[STATION:TPL]\nSensors=WL,RAIN\n"
         "[STATION:ST2]\nTemplate=STATION:TPL\n"
         "[SENSOR:TPL:RAIN]\nEnable=YES\nUnits=mm\n"
         "[STATION:ST1]\nSensors=WL\n"
         "[SENSOR:ST1:WL]\nEnable=YES\nHighAlarm=Below\nLowAlarm=sideways\nRoundOffTime=bad\n"
         "DataStoreInterval=bad\nEnhancedAlarmInterval=60\nOffset=1.5\n");
    // HighAlarm Below reads as 2. RoundOffTime=bad keeps 900, while DataStoreInterval=bad gives 0.
    // EnhancedAlarmInterval reads as 0 even though it has an item.
    const TSensorSetup wl = Read("ST1", "WL");
    EXPECT_TRUE(wl.Enable);
    EXPECT_EQ(wl.HighAlarm, 2);
    EXPECT_EQ(wl.LowAlarm, 0); // matches nothing: read as "None"
    EXPECT_EQ(wl.RoundOffTime, 900);
    EXPECT_EQ(wl.DataStoreInterval, 0);
    EXPECT_EQ(wl.EnhancedAlarmInterval, 0);
    EXPECT_FLOAT_EQ(wl.Offset, 1.5f);
    // Its own Enable and no template: not a template sensor.
    EXPECT_FALSE(wl.TemplateStatus);

    // Listed through the station's template, and read through it.
    const TSensorSetup rain = Read("ST2", "RAIN");
    // ST2 lists no sensors but names STATION:TPL as its template. RAIN is therefore found in the
    // template's list, and the SENSOR:TPL:RAIN items supply its values.
    EXPECT_EQ(rain.Units, "mm");
    EXPECT_TRUE(rain.Enable);
    EXPECT_TRUE(rain.TemplateStatus);

    TSensorSetup missing;
    missing.Units = "keep";
    // A failed read, for an unlisted sensor or an unknown station, leaves the record as it was.
    EXPECT_FALSE(ReadSensorSetup(fDocument, "ST1", "BATT", missing));
    EXPECT_EQ(missing.Units, "keep");
    EXPECT_FALSE(ReadSensorSetup(fDocument, "NOSTATION", "WL", missing));
}

TEST_F(SensorRecordsTest, WriteRules) {
    Load("[General]\nStations=ST1\n[STATION:ST1]\nSensors=WL\n");
    TSensorSetup record;
    DefaultSensorSetup("ST1", "WL", record);
    record.Offset = 1.5f;
    record.HighAlarm = 2;
    record.EnhancedAlarmInterval = 60;
    record.ROCInterval = 300;
    record.RoundOffTime = 900;
    record.TemplateStatus = true;
    // Enable is written even when false, and Offset with five decimals. HighAlarm 2 is written as
    // Below and RoundOffTime as hh:mm:ss. TemplateStatus, Station and Modified get no items.
    WriteSensorSetup(fDocument, "ST1", "WL", record);
    ExpectItems({{"SENSOR:ST1:WL,Enable", "NO"},
                 {"SENSOR:ST1:WL,Offset", "1.50000"},
                 {"SENSOR:ST1:WL,HighAlarm", "Below"},
                 {"SENSOR:ST1:WL,EnhancedAlarmInterval", "60"},
                 {"SENSOR:ST1:WL,ROCInterval", "300"},
                 {"SENSOR:ST1:WL,RoundOffTime", "00:15:00"},
                 {"SENSOR:ST1:WL,TemplateStatus", "<missing>"},
                 {"SENSOR:ST1:WL,Station", "<missing>"},
                 {"SENSOR:ST1:WL,Modified", "<missing>"}});
    const TSensorSetup back = Read("ST1", "WL");
    // EnhancedAlarmInterval is stored but reads back as 0.
    EXPECT_EQ(back.EnhancedAlarmInterval, 0);
    EXPECT_EQ(back.HighAlarm, 2);
    EXPECT_EQ(back.RoundOffTime, 900);

    record.RoundOffTime = 0;
    WriteSensorSetup(fDocument, "ST1", "WL", record);
    // A zero time that differs from the stored value is written as its zero text rather than
    // dropped.
    EXPECT_EQ(Value("SENSOR:ST1:WL,RoundOffTime"), "00:00:00");
}

TEST_F(SensorRecordsTest, TagNameAndAlertIndexes) {
    Load("[General]\nStations=ST1\n[STATION:ST1]\nSensors=WL\n"
         "[SENSOR:ST1:WL]\nEnable=YES\nTagName=A\n[TAGINFO:ST1]\nA=WL\n");
    TSensorSetup record = Read("ST1", "WL");
    record.TagName = "B";
    record.AlertID = 7;
    // TAGINFO:station maps a tag name to its sensor, so renaming the tag moves the entry from A to
    // B. A nonzero alert number adds an ALERTID entry holding station.sensor.
    WriteSensorSetup(fDocument, "ST1", "WL", record);
    ExpectItems({{"TAGINFO:ST1,A", "<missing>"},
                 {"TAGINFO:ST1,B", "WL"},
                 {"SENSOR:ST1:WL,TagName", "B"},
                 {"ALERTID,7", "ST1.WL"}});

    // Back to the default tag name and no alert: both written once (they differ
    // from the stored values), then, equal to stored and default, reset with
    // their index items removed.
    record.TagName = "WL";
    record.AlertID = 0;
    WriteSensorSetup(fDocument, "ST1", "WL", record);
    ExpectItems(
        {{"TAGINFO:ST1,B", "<missing>"}, {"ALERTID,7", "<missing>"}, {"TAGINFO:ST1,WL", "WL"}});
    WriteSensorSetup(fDocument, "ST1", "WL", record);
    EXPECT_EQ(Value("TAGINFO:ST1,WL"), "<missing>");
    // After the second write the tag item is no longer marked as modified.
    EXPECT_FALSE(Modified("SENSOR:ST1:WL,TagName"));
}

} // namespace
} // namespace nb
