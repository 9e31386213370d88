/*
 * Checks station records: defaults, reads, and which fields a write stores. It also covers the
 * UNITS and SATID topics that map an identifier to its station, and how values are inherited from
 * a template station. A second fixture loads a station S with sensors of its own and a template T.
 * It checks that AssignTemplate copies only the sensors S lacks, together with their GOESTIMED and
 * INTLRANDOM chains linked by More, and that UnAssignTemplate removes only those copies. InFile
 * looks at both the store's modified mark and the loaded image.
 */
#include "records/StationRecords.h"

#include "records/DecodeRecords.h"
#include "records/SensorRecords.h"
#include "tests/support/LoadedSetupTest.h"

#include <gtest/gtest.h>

namespace nb {
namespace {

class StationRecordsTest : public test::TLoadedSetupTest {
protected:
    TStationSetup Read(std::string_view station) {
        TStationSetup record;
        DefaultStationSetup(station, record);
        EXPECT_TRUE(ReadStationSetup(fDocument, station, record));
        return record;
    }
    // Whether the item would be written to the setup file by a save.
    bool InFile(std::string_view name) {
        // An item counts as being in the file when it has a value and is either marked modified or
        // was in the loaded file.
        return Value(name) != "<missing>" && (Modified(name) || KeyInImage(name));
    }
    bool KeyInImage(std::string_view name) {
        // The name must contain a comma: the part before it is the topic and the part after it is
        // the key.
        const std::size_t comma = name.find(',');
        return fDocument.Image().ValueExists(name.substr(0, comma), name.substr(comma + 1));
    }
};

TEST_F(StationRecordsTest, DefaultsAndNotFound) {
    Load("[General]\nStations=ST1\n");
    TStationSetup record;
    DefaultStationSetup("ST1", record);
    EXPECT_EQ(record.Station, "ST1");
    EXPECT_EQ(record.SiteType, 3);
    EXPECT_TRUE(record.Enable);
    EXPECT_TRUE(record.QuickProto);
    EXPECT_EQ(record.LogFile, "[default]");
    EXPECT_EQ(record.MBBaseRegister, 1);
    EXPECT_EQ(record.MSGParity, 1);
    EXPECT_EQ(record.InstallDate, 0);
    // LastPoll defaults to a positive value, unlike InstallDate, which defaults to 0.
    EXPECT_GT(record.LastPoll, 0);

    TStationSetup missing;
    missing.LongName = "keep";
    // ST2 is not listed, so the read fails, leaves the record alone and creates no stamp.
    EXPECT_FALSE(ReadStationSetup(fDocument, "ST2", missing));
    EXPECT_EQ(missing.LongName, "keep");
    EXPECT_EQ(Value("STATION:ST2,Modified"), "<missing>");
}

TEST_F(StationRecordsTest, ReadRules) {
    Load("[General]\nStations=ST1,ST2\n"
         "[STATION:ST1]\nSiteType=quorlite\nOrbID=orb\nMSGParity=3\nRDIBaseTime=bad\n"
         "InstallDate=00/00/0000 00:00:00\nLatitude=45.5\nStatus=Offline\nModified=bad\n"
         "[STATION:ST2]\nStation=Long Name\nSiteType=RX40\n");
    // The lowercase name still finds ST1, and the Station field keeps the name as it was passed.
    const TStationSetup st1 = Read("st1");
    // The unknown site type text quorlite reads as SiteType 3.
    EXPECT_EQ(st1.SiteType, 3);
    // The old site type name is renamed in the store.
    EXPECT_EQ(Value("STATION:ST1,SiteType"), "RX30");
    // Written but never read.
    EXPECT_EQ(st1.OrbID, "");
    // MSGParity is not read either, so it keeps its default of 1 despite the item.
    EXPECT_EQ(st1.MSGParity, 1);
    // Times that do not scan read as 0.
    EXPECT_EQ(st1.RDIBaseTime, 0);
    EXPECT_EQ(st1.InstallDate, 0);
    EXPECT_FLOAT_EQ(st1.Latitude, 45.5f);
    // Status Offline reads as 2.
    EXPECT_EQ(st1.Status, 2);
    EXPECT_EQ(st1.Station, "st1");

    // Reading a station without a stamp creates it.
    const TStationSetup st2 = Read("ST2");
    EXPECT_EQ(st2.Station, "Long Name");
    // RX40 reads as SiteType 6.
    EXPECT_EQ(st2.SiteType, 6);
    EXPECT_NE(Value("STATION:ST2,Modified"), "<missing>");
    EXPECT_TRUE(Modified("STATION:ST2,Modified"));
}

TEST_F(StationRecordsTest, AlwaysWrittenWriteOnlyAndZeroTexts) {
    Load("[General]\nStations=ST1\n");
    TStationSetup record = Read("ST1");
    // Writing an unchanged record still stores Enable and SiteType and marks them modified.
    // LongName, which is empty and unchanged, stays out of the file.
    WriteStationSetup(fDocument, "ST1", record);
    EXPECT_EQ(Value("STATION:ST1,Enable"), "YES");
    EXPECT_TRUE(Modified("STATION:ST1,Enable"));
    EXPECT_EQ(Value("STATION:ST1,SiteType"), "RX30");
    EXPECT_TRUE(Modified("STATION:ST1,SiteType"));
    EXPECT_FALSE(InFile("STATION:ST1,LongName"));

    record.Enable = false;
    record.OrbID = "orb";
    record.MSGParity = 2;
    record.RDIInterval = 3600;
    record.HoursAhead = 1.5f;
    // RDIInterval 3600 is written as 01:00:00 and HoursAhead with one decimal. OrbID and MSGParity
    // are written but read back as their defaults.
    WriteStationSetup(fDocument, "ST1", record);
    ExpectItems({{"STATION:ST1,Enable", "NO"},
                 {"STATION:ST1,OrbID", "orb"},
                 {"STATION:ST1,MSGParity", "2"},
                 {"STATION:ST1,RDIInterval", "01:00:00"},
                 {"STATION:ST1,HoursAhead", "1.5"}});
    const TStationSetup back = Read("ST1");
    EXPECT_FALSE(back.Enable);
    EXPECT_EQ(back.OrbID, "");
    EXPECT_EQ(back.MSGParity, 1);
    EXPECT_EQ(back.RDIInterval, 3600);

    // A time and a date-time of 0 that differ from the stored value are written
    // with their zero texts.
    record.RDIInterval = 0;
    record.LastPoll = 0;
    WriteStationSetup(fDocument, "ST1", record);
    EXPECT_EQ(Value("STATION:ST1,RDIInterval"), "00:00:00");
    EXPECT_EQ(Value("STATION:ST1,LastPoll"), "00/00/0000 00:00:00");
    // The zero date-time text reads back as 0.
    EXPECT_EQ(Read("ST1").LastPoll, 0);
}

TEST_F(StationRecordsTest, TemplateValuesStayInherited) {
    Load("[General]\nStations=S,TPL\n"
         "[STATION:TPL]\nLongName=Template River\nElevation=12.5\nUnitID=900\n"
         "[UNITS]\n900=TPL\n"
         "[STATION:S]\nTemplate=STATION:TPL\nComment=own\n");
    // S takes LongName, Elevation and UnitID from STATION:TPL, the station named by its Template
    // item.
    TStationSetup record = Read("S");
    EXPECT_EQ(record.LongName, "Template River");
    EXPECT_FLOAT_EQ(record.Elevation, 12.5f);
    EXPECT_EQ(record.UnitID, "900");
    WriteStationSetup(fDocument, "S", record);
    // Unchanged inherited values stay out of the station's topic...
    EXPECT_FALSE(InFile("STATION:S,LongName"));
    EXPECT_FALSE(InFile("STATION:S,Elevation"));
    EXPECT_FALSE(InFile("STATION:S,UnitID"));
    // ...and the template's index entry is not the station's to remove.
    EXPECT_EQ(Value("UNITS,900"), "TPL");
    // A value the station holds itself stays stored.
    EXPECT_TRUE(InFile("STATION:S,Comment"));
    // S holds no LongName item, so a later change to the template shows through on the next read.
    fDocument.Store()->SetValue("STATION:TPL,LongName", "Renamed River");
    EXPECT_EQ(Read("S").LongName, "Renamed River");

    // Changing an inherited value stores it in the station.
    record.Elevation = 3.0f;
    WriteStationSetup(fDocument, "S", record);
    // Elevation is written with two decimals once it differs from the inherited value.
    EXPECT_EQ(Value("STATION:S,Elevation"), "3.00");
    EXPECT_TRUE(Modified("STATION:S,Elevation"));
}

TEST_F(StationRecordsTest, IdentifierIndexes) {
    Load("[General]\nStations=ST1,ST2\n[STATION:ST1]\nUnitID=101\n[UNITS]\n101=ST1\n");
    TStationSetup record = Read("ST1");
    record.UnitID = "102";
    record.SatID = "CE0012";
    // Changing UnitID removes the old UNITS entry from both store and image and adds one for the
    // new value. SatID adds a SATID entry.
    WriteStationSetup(fDocument, "ST1", record);
    EXPECT_EQ(Value("UNITS,101"), "<missing>");
    EXPECT_FALSE(KeyInImage("UNITS,101"));
    ExpectItems({{"UNITS,102", "ST1"}, {"STATION:ST1,UnitID", "102"}, {"SATID,CE0012", "ST1"}});

    // An identifier cleared: its index item goes, and no item is made for "".
    record.SatID.clear();
    WriteStationSetup(fDocument, "ST1", record);
    EXPECT_EQ(Value("SATID,CE0012"), "<missing>");
    EXPECT_EQ(Value("SATID,"), "<missing>");

    // Another station that had the same identifier does not lose its entry when
    // this one moves away from it.
    fDocument.Store()->SetValue("UNITS,102", "ST2");
    record.UnitID = "103";
    WriteStationSetup(fDocument, "ST1", record);
    EXPECT_EQ(Value("UNITS,102"), "ST2");
    EXPECT_EQ(Value("UNITS,103"), "ST1");
}

class StationTemplatesTest : public StationRecordsTest {
protected:
    // T lists A and B. S already has B, with its own Units, and OWN, whose Template points at
    // another station. A heads a GOESTIMED chain from A to A2, and an INTLRANDOM chain whose More
    // names a topic that does not exist.
    void LoadTemplateSetup() {
        Load("[General]\nStations=S,T\n"
             "[STATION:T]\nSensors=A,B\n"
             "[SENSOR:T:A]\nEnable=YES\nUnits=ft\n"
             "[SENSOR:T:B]\nEnable=YES\n"
             "[GOESTIMED:T:A]\nEnable=YES\nMore=GOESTIMED:T:A2\nSize=4\n"
             "[GOESTIMED:T:A2]\nEnable=YES\nPos=20\n"
             "[INTLRANDOM:T:A]\nEnable=YES\nMore=INTLRANDOM:T:GONE\n"
             "[STATION:S]\nSensors=B,OWN\n"
             "[SENSOR:S:B]\nEnable=YES\nUnits=m\n"
             "[SENSOR:S:OWN]\nEnable=YES\nTemplate=SENSOR:X:OWN\n");
    }
};

TEST_F(StationTemplatesTest, AssignCopiesOnlyMissingSensorsWithTheirChains) {
    LoadTemplateSetup();
    // A, which S lacks, is appended to S's list and copied with a Template link back to T's topic.
    // B, which S already has, is not copied.
    AssignTemplate(fDocument, "S", "T");
    ExpectItems({{"STATION:S,Template", "STATION:T"},
                 {"STATION:S,Sensors", "B,OWN,A"},
                 {"SENSOR:S:A,Template", "SENSOR:T:A"},
                 {"SENSOR:S:A,Enable", "YES"}});
    // S's own sensor B is left as it was.
    EXPECT_EQ(Value("SENSOR:S:B,Units"), "m");
    EXPECT_EQ(Value("SENSOR:S:B,Template"), "<missing>");

    // The chain A -> A2 is copied, its link pointing at S's own A2.
    ExpectItems({{"GOESTIMED:S:A,More", "GOESTIMED:S:A2"},
                 {"GOESTIMED:S:A,Template", "GOESTIMED:T:A"},
                 {"GOESTIMED:S:A2,Enable", "YES"},
                 {"GOESTIMED:S:A2,Template", "GOESTIMED:T:A2"}});
    // A chain whose next entry does not exist is copied up to it.
    EXPECT_EQ(Value("INTLRANDOM:S:A,Enable"), "YES");
    EXPECT_EQ(Value("INTLRANDOM:S:GONE,Enable"), "<missing>");

    TSensorSetup sensor;
    DefaultSensorSetup("S", "A", sensor);
    ASSERT_TRUE(ReadSensorSetup(fDocument, "S", "A", sensor));
    EXPECT_EQ(sensor.Units, "ft");
    // The copy reads as a template sensor, with T's Units.
    EXPECT_TRUE(sensor.TemplateStatus);
}

TEST_F(StationTemplatesTest, UnAssignRemovesOnlyTemplateCopies) {
    LoadTemplateSetup();
    AssignTemplate(fDocument, "S", "T");
    // Unassigning drops the copied sensor from the list and removes its topics and each copied
    // chain entry. Template is left empty rather than removed. B has no Template and OWN's points
    // at another station, so both stay.
    UnAssignTemplate(fDocument, "S", "T");
    ExpectItems({{"STATION:S,Sensors", "B,OWN"},
                 {"STATION:S,Template", ""},
                 {"SENSOR:S:A,Enable", "<missing>"},
                 {"SENSOR:S:A,Template", "<missing>"},
                 {"GOESTIMED:S:A,Enable", "<missing>"},
                 {"GOESTIMED:S:A2,Pos", "<missing>"},
                 {"GOESTIMED:S:A2,Enable", "<missing>"},
                 {"INTLRANDOM:S:A,Enable", "<missing>"},
                 {"SENSOR:S:B,Units", "m"},
                 {"SENSOR:S:OWN,Enable", "YES"}});
    // The template's own topics are untouched.
    EXPECT_EQ(Value("GOESTIMED:T:A2,Pos"), "20");
    EXPECT_EQ(Value("SENSOR:T:A,Units"), "ft");
}

// The copies hold the template's values themselves, whether or not the station
// had a sensor list of its own: a later change of the template reaches none of them.
TEST_F(StationTemplatesTest, TemplateCopiesKeepTheirValues) {
    Load("[General]\nStations=OWNLIST,NOLIST,T\n"
         "[STATION:T]\nSensors=A\n"
         "[SENSOR:T:A]\nEnable=YES\nUnits=ft\nEquation=x*2\n"
         "[GOESTIMED:T:A]\nEnable=YES\nMore=GOESTIMED:T:A2\nPos=10\n"
         "[GOESTIMED:T:A2]\nEnable=YES\nMore=GOESTIMED:T:A3\nPos=20\n"
         "[GOESTIMED:T:A3]\nEnable=YES\nPos=30\n"
         "[STATION:OWNLIST]\nSensors=MINE\n[SENSOR:OWNLIST:MINE]\nEnable=YES\n"
         "[STATION:NOLIST]\nLongName=x\n");
    // OWNLIST has a list of its own, and A is appended to it. NOLIST has none, so its list becomes
    // just A.
    AssignTemplate(fDocument, "OWNLIST", "T");
    AssignTemplate(fDocument, "NOLIST", "T");

    // After assigning, each template value the copies might inherit is changed.
    fDocument.Store()->SetValue("SENSOR:T:A,Units", "cm");
    fDocument.Store()->SetValue("SENSOR:T:A,Equation", "x");
    for (const char* entry : {"GOESTIMED:T:A,Pos", "GOESTIMED:T:A2,Pos", "GOESTIMED:T:A3,Pos"})
        fDocument.Store()->SetValue(entry, "99");

    for (const char* station : {"OWNLIST", "NOLIST"}) {
        SCOPED_TRACE(station);
        const std::string s(station);
        EXPECT_EQ(Value("SENSOR:" + s + ":A,Units"), "ft"); // stored in the copy itself
        TSensorSetup sensor;
        DefaultSensorSetup(station, "A", sensor);
        ASSERT_TRUE(ReadSensorSetup(fDocument, station, "A", sensor));
        EXPECT_EQ(sensor.Units, "ft");
        EXPECT_EQ(sensor.Equation, "x*2");
        EXPECT_EQ(sensor.TemplateName, "SENSOR:T:A");
        const std::pair<const char*, int> chain[] = {{"A", 10}, {"A2", 20}, {"A3", 30}};
        for (const auto& [name, pos] : chain) {
            SCOPED_TRACE(name);
            TSensorDecodeSetup decode;
            DefaultSensorDecodeSetup("GOESTIMED", station, name, decode);
            ASSERT_TRUE(ReadSensorDecodeSetup(fDocument, "GOESTIMED", station, name, decode));
            EXPECT_EQ(decode.Pos, pos);
            // Each chain entry holds its own Pos item, so the template's new 99 never shows.
            EXPECT_EQ(Value("GOESTIMED:" + s + ":" + name + ",Pos"), std::to_string(pos));
        }
        // The copied chain's More links point to topics within the same station.
        EXPECT_EQ(Value("GOESTIMED:" + s + ":A2,More"), "GOESTIMED:" + s + ":A3");
    }
    EXPECT_EQ(Value("STATION:OWNLIST,Sensors"), "MINE,A");
    EXPECT_EQ(Value("STATION:NOLIST,Sensors"), "A");
}

TEST_F(StationTemplatesTest, AssigningATemplateWithoutSensorsKeepsTheList) {
    Load("[General]\nStations=S,T\n[STATION:T]\nLongName=x\n[STATION:S]\nSensors=Q\n");
    // With no sensors in T, only the Template item changes, and S's list is untouched.
    AssignTemplate(fDocument, "S", "T");
    EXPECT_EQ(Value("STATION:S,Template"), "STATION:T");
    EXPECT_EQ(Value("STATION:S,Sensors"), "Q");
}

} // namespace
} // namespace nb
