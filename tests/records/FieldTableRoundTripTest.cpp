// One test for every record kind, driven by the field tables: every field that is
// written and read is given a seeded value other than its default, the record is
// written, read back and compared field by field; and the record goes through the
// array form and back, element by element.

#include "records/DecodeRecords.h"
#include "records/GroupRecords.h"
#include "records/PortRecords.h"
#include "records/RecordArrays.h"
#include "records/SensorRecords.h"
#include "records/StationRecords.h"
#include "records/SystemRecords.h"
#include "tests/support/LoadedSetupTest.h"

#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <set>

namespace nb {
namespace {

// A value for the field other than the default's, from the seed; false when the
// field has none to give (an enumeration of one name).
template <class R>
bool SetSeededValue(R& record, const R& defaults, const TFieldDef<R>& field, std::mt19937& seed) {
    const int n = static_cast<int>(seed() % 50) + 1;
    for (int attempt = 0; attempt < 30; ++attempt) {
        std::string text;
        switch (field.Kind) {
        case TFieldKind::String:
            text = "V" + std::to_string(n + attempt) + std::string(field.Name);
            break;
        case TFieldKind::Bool:
            text = FieldText(defaults, field) == "YES" ? "NO" : "YES";
            break;
        case TFieldKind::UInt8:
        case TFieldKind::UInt16:
        case TFieldKind::Int32:
        case TFieldKind::IntReadAsReal:
            text = std::to_string(n + attempt + 2);
            break;
        case TFieldKind::Real:
            text = std::to_string(n + attempt) + ".5";
            break;
        case TFieldKind::Time:
            text = TimeText(3600 + 61 * (n + attempt));
            break;
        case TFieldKind::DateTime:
            text = DateTimeText(1000000000 + 86461 * (n + attempt));
            break;
        case TFieldKind::Milliseconds:
            text = RealText(static_cast<float>(n + attempt) / 10.0f + 0.2f, 1); // whole 100 ms
            break;
        case TFieldKind::Enum:
            text = EnumText(field.Enum, 1 + (n + attempt) % 4);
            break;
        }
        R candidate = record;
        if (!text.empty() && SetFieldFromText(candidate, field, text) &&
            !FieldEquals(candidate, defaults, field)) {
            record = candidate;
            return true;
        }
    }
    return false;
}

// A variant as "type:text" for a failure message.
std::string Shown(const TVariant& value) {
    TVariant text;
    const bool converted = Succeeded(value.ChangeType(VT_BSTR, text));
    return std::to_string(value.Type()) + ":" + (converted ? text.TextValue() : "?");
}

// One record kind: its table, how to make the record's object exist in a setup,
// and its defaults, read and write for the key "K1" (and station "ST1").
template <class R> struct TKind {
    const char* Name;
    std::span<const TFieldDef<R>> Fields;
    const char* Setup; // the setup file that lists the object
    std::function<void(R&)> Defaults;
    std::function<bool(TSetupAccess&, R&)> Read;
    std::function<void(TSetupAccess&, const R&)> Write;
    // Fields whose read follows a rule of its own; tested by the record's own tests.
    std::set<std::string_view> OwnRules = {};
    // False for the records that do not take their stamp (the last element) from a
    // client's array.
    bool ArrayTakesStamp = true;
};

// A read that always gives a record (the system-wide records).
template <class R>
std::function<bool(TSetupAccess&, R&)> AlwaysFound(void (*read)(TSetupAccess&, R&)) {
    return [read](TSetupAccess& access, R& record) {
        read(access, record);
        return true;
    };
}

class FieldTableRoundTripTest : public test::TLoadedSetupTest {
protected:
    template <class R> void Check(const TKind<R>& kind) {
        SCOPED_TRACE(kind.Name);
        std::mt19937 seed(20261212);
        for (int round = 0; round < 3; ++round) {
            Load(kind.Setup);
            R defaults;
            kind.Defaults(defaults);
            R record = defaults;
            std::vector<const TFieldDef<R>*> checked;
            for (const TFieldDef<R>& field : kind.Fields) {
                const bool readBack = field.Stored() &&
                                      !(field.Flags & (kWriteOnly | kReadOnly | kStamp)) &&
                                      !kind.OwnRules.contains(field.Name);
                if (readBack && SetSeededValue(record, defaults, field, seed))
                    checked.push_back(&field);
            }
            ASSERT_FALSE(checked.empty());
            kind.Write(fDocument, record);
            R back;
            kind.Defaults(back);
            ASSERT_TRUE(kind.Read(fDocument, back));
            for (const TFieldDef<R>* field : checked)
                EXPECT_TRUE(FieldEquals(back, record, *field))
                    << field->Name << ": wrote " << FieldText(record, *field) << ", read "
                    << FieldText(back, *field);

            // Every element of the array form comes back as it went.
            const TVariant array = RecordToArray(record);
            R fromArray{};
            ASSERT_EQ(ArrayToRecord(array, fromArray), S_OK);
            const TVariant again = RecordToArray(fromArray);
            ASSERT_EQ(again.Elements().size(), array.Elements().size());
            const std::size_t taken = array.Elements().size() - (kind.ArrayTakesStamp ? 0 : 1);
            for (std::size_t i = 0; i < taken; ++i)
                EXPECT_TRUE(again.Elements()[i].Equals(array.Elements()[i], false))
                    << "array element " << i << ": " << Shown(array.Elements()[i])
                    << " came back as " << Shown(again.Elements()[i]);
        }
    }
};

TEST_F(FieldTableRoundTripTest, SystemRecords) {
    const char* setup = "[General]\nVersion=3\n";
    Check<TGeneralSetup>({"General", GeneralSetupFields(), setup,
                          [this](TGeneralSetup& r) { DefaultGeneralSetup(fDocument.Site(), r); },
                          AlwaysFound(ReadGeneralSetup), WriteGeneralSetup});
    Check<TRTUServerSetup>(
        {"RTUServer",
         RTUServerSetupFields(),
         setup,
         [this](TRTUServerSetup& r) { DefaultRTUServerSetup(fDocument.Site(), r); },
         AlwaysFound(ReadRTUServerSetup),
         WriteRTUServerSetup,
         {},
         false});
    Check<TDataServerSetup>({"DataServer", DataServerSetupFields(), setup, DefaultDataServerSetup,
                             AlwaysFound(ReadDataServerSetup), WriteDataServerSetup});
    Check<TDecoderSetup>({"Decoder",
                          DecoderSetupFields(),
                          setup,
                          [this](TDecoderSetup& r) { DefaultDecoderSetup(fDocument.Site(), r); },
                          AlwaysFound(ReadDecoderSetup),
                          WriteDecoderSetup,
                          {},
                          false});
    Check<TDDSSetup>({"DDS", DDSSetupFields(), setup, DefaultDDSSetup, AlwaysFound(ReadDDSSetup),
                      WriteDDSSetup});
    Check<TDAPSSetup>({"DAPS", DAPSSetupFields(), setup, DefaultDAPSSetup,
                       AlwaysFound(ReadDAPSSetup), WriteDAPSSetup});
    Check<TXLinkSetup>({"XLink", XLinkSetupFields(), setup,
                        [this](TXLinkSetup& r) { DefaultXLinkSetup(fDocument.Site(), r); },
                        AlwaysFound(ReadXLinkSetup), WriteXLinkSetup});
}

TEST_F(FieldTableRoundTripTest, KeyedRecords) {
    Check<TComSetup>({"Port", ComSetupFields(), "[RtuServer]\nComPort=K1\n[K1]\nType=Direct\n",
                      [](TComSetup& r) { DefaultComSetup("K1", r); },
                      [](TSetupAccess& a, TComSetup& r) { return ReadComSetup(a, "K1", r); },
                      [](TSetupAccess& a, const TComSetup& r) { WriteComSetup(a, "K1", r); }});
    Check<TMuxSetup>({"Receiver", MuxSetupFields(), "[General]\nVersion=3\n",
                      [](TMuxSetup& r) { DefaultMuxSetup("K1", r); },
                      [](TSetupAccess& a, TMuxSetup& r) {
                          ReadMuxSetup(a, "K1", r);
                          return true;
                      },
                      [](TSetupAccess& a, const TMuxSetup& r) { WriteMuxSetup(a, r); }});
    Check<TPollGroupSetup>(
        {"Poll group", PollGroupSetupFields(), "[RtuServer]\nPollGroups=7\n",
         [this](TPollGroupSetup& r) { DefaultPollGroupSetup(fDocument.Site(), "7", r); },
         [](TSetupAccess& a, TPollGroupSetup& r) { return ReadPollGroupSetup(a, "7", r); },
         [](TSetupAccess& a, const TPollGroupSetup& r) { WritePollGroupSetup(a, "7", r); }});
    Check<TDataStoreGroupSetup>(
        {"Data store group", DataStoreGroupSetupFields(), "[DataServer]\nStoreGroups=7\n",
         [this](TDataStoreGroupSetup& r) { DefaultDataStoreGroupSetup(fDocument.Site(), "7", r); },
         [](TSetupAccess& a, TDataStoreGroupSetup& r) {
             return ReadDataStoreGroupSetup(a, "7", r);
         },
         [](TSetupAccess& a, const TDataStoreGroupSetup& r) {
             WriteDataStoreGroupSetup(a, "7", r);
         }});
    Check<TStationSetup>(
        {"Station",
         StationSetupFields(),
         "[General]\nStations=ST1\n[STATION:ST1]\nEnable=YES\n",
         [](TStationSetup& r) { DefaultStationSetup("ST1", r); },
         [](TSetupAccess& a, TStationSetup& r) { return ReadStationSetup(a, "ST1", r); },
         [](TSetupAccess& a, const TStationSetup& r) { WriteStationSetup(a, "ST1", r); },
         // A template name makes the station read through that template, and the
         // sensor list lists sensors: both have tests of their own.
         {"TemplateName", "Sensors"}});
    Check<TSensorSetup>(
        {"Sensor",
         SensorSetupFields(),
         "[General]\nStations=ST1\n[STATION:ST1]\nSensors=K1\n[SENSOR:ST1:K1]\nEnable=YES\n",
         [](TSensorSetup& r) { DefaultSensorSetup("ST1", "K1", r); },
         [](TSetupAccess& a, TSensorSetup& r) { return ReadSensorSetup(a, "ST1", "K1", r); },
         [](TSetupAccess& a, const TSensorSetup& r) { WriteSensorSetup(a, "ST1", "K1", r); },
         {"TemplateName"}});
    Check<TSensorDecodeSetup>(
        {"Sensor decode",
         SensorDecodeSetupFields(),
         "[GOESTIMED:ST1:K1]\nEnable=YES\n",
         [](TSensorDecodeSetup& r) { DefaultSensorDecodeSetup("GOESTIMED", "ST1", "K1", r); },
         [](TSetupAccess& a, TSensorDecodeSetup& r) {
             return ReadSensorDecodeSetup(a, "GOESTIMED", "ST1", "K1", r);
         },
         [](TSetupAccess& a, const TSensorDecodeSetup& r) {
             WriteSensorDecodeSetup(a, "GOESTIMED", "ST1", "K1", r);
         },
         {"TemplateName"}});
}

} // namespace
} // namespace nb
