/*
 * Checks conversion between setup records and variant arrays. RecordToArray lays a record's fields
 * out as a zero-based array of typed variants, and ArrayToRecord fills a record from such an array
 * and returns an HRESULT. The tests pin each record kind's element count, the variant type given
 * to text, integer, boolean and real fields, and the order at chosen indexes. They also check the
 * error codes for arrays that are too short, wrongly based, or hold values that do not convert. A
 * generic round trip shows each kind converts out and back to an equal array.
 */
#include "records/RecordArrays.h"

#include "store/SetupAccess.h"

#include <cmath>
#include <gtest/gtest.h>

namespace nb {
namespace {

// A site with an empty name, passed to the defaults that take a site.
const TSetupSite kSite{"/srv/nimbara/", ""};

TEST(RecordArraysTest, GeneralShapeAndElementTypes) {
    TGeneralSetup general;
    DefaultGeneralSetup(kSite, general);
    general.GMT = -5;
    general.GMTToLocal = true;
    // Booleans become VT_BOOL holding VARIANT_TRUE, and a 16-bit field is widened to VT_I4.
    const TVariant array = RecordToArray(general);
    ASSERT_TRUE(array.IsArray());
    EXPECT_EQ(array.LowerBound(), 0);
    ASSERT_EQ(array.Elements().size(), 37u);
    EXPECT_EQ(array.Elements()[12].Type(), VT_I4);
    EXPECT_EQ(array.Elements()[12].SignedValue(), -5);
    EXPECT_EQ(array.Elements()[23].Type(), VT_BOOL);
    EXPECT_EQ(array.Elements()[23].SignedValue(), VARIANT_TRUE);
    EXPECT_EQ(array.Elements()[0].Type(), VT_BSTR);
    EXPECT_EQ(array.Elements()[8].Type(), VT_I4);  // 16-bit MaxDDEData
    EXPECT_EQ(array.Elements()[36].Type(), VT_I4); // Modified
}

TEST(RecordArraysTest, LengthBoundsAndConversions) {
    TGeneralSetup general;
    DefaultGeneralSetup(kSite, general);
    std::vector<TVariant> elements = RecordToArray(general).Elements();
    // ArrayToRecord converts element values: a number is taken for a boolean, and numeric text for
    // an integer. An array longer than the record's count is still accepted.
    elements[13] = TVariant::I4(1);        // a boolean element holding the number 1
    elements[12] = TVariant::Text("7");    // a numeric text for an integer
    elements.resize(40, TVariant::I4(99)); // longer arrays are accepted
    TGeneralSetup target{};
    ASSERT_EQ(ArrayToRecord(TVariant::Array(elements), target), S_OK);
    EXPECT_TRUE(target.DecodeAll);
    EXPECT_EQ(target.GMT, 7);
    // MaxDDEData comes from element 8, which still holds the default record's value.
    EXPECT_EQ(target.MaxDDEData, 60000);

    // Each failing call below must leave the target exactly as it was, as SystemName shows.
    TGeneralSetup untouched{};
    untouched.SystemName = "keep";
    elements.resize(36);
    // 36 elements, one short, gives DISP_E_BADINDEX, and so does an array based at 1.
    EXPECT_EQ(ArrayToRecord(TVariant::Array(elements), untouched), DISP_E_BADINDEX);
    EXPECT_EQ(untouched.SystemName, "keep");
    elements.resize(37, TVariant::I4(0));
    EXPECT_EQ(ArrayToRecord(TVariant::Array(elements, 1), untouched), DISP_E_BADINDEX);
    elements[12] = TVariant::Text("abc");
    // Text that does not convert to an integer gives DISP_E_TYPEMISMATCH, and so does a value that
    // is not an array.
    EXPECT_EQ(ArrayToRecord(TVariant::Array(elements), untouched), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(untouched.SystemName, "keep");
    EXPECT_EQ(ArrayToRecord(TVariant::I4(3), untouched), DISP_E_TYPEMISMATCH);
}

TEST(RecordArraysTest, RealsEnumerationsAndShortStampedArrays) {
    TMuxSetup mux;
    DefaultMuxSetup("A", mux);
    mux.TimeOffset = 1.5f;
    mux.DDRGSType = 2;
    const TVariant array = RecordToArray(mux);
    ASSERT_EQ(array.Elements().size(), 22u);
    // TimeOffset, held as a single, is sent as a VT_R8 at index 11.
    EXPECT_EQ(array.Elements()[11].Type(), VT_R8);
    EXPECT_DOUBLE_EQ(array.Elements()[11].RealValue(), 1.5);
    EXPECT_EQ(array.Elements()[4].Type(), VT_I4);
    EXPECT_EQ(array.Elements()[4].SignedValue(), 9600);
    EXPECT_EQ(array.Elements()[3].SignedValue(), 2);
    // A real that a single cannot hold, or NaN (which no setup file text reads back
    // as), is refused rather than narrowed or stored.
    for (const auto& [real, expected] :
         std::vector<std::pair<double, HRESULT>>{{1e300, DISP_E_OVERFLOW},
                                                 {-1e39, DISP_E_OVERFLOW},
                                                 {std::nan(""), DISP_E_TYPEMISMATCH},
                                                 {3.4e38, S_OK}}) {
        // Each case starts from a copy of the same array and record, so only element 11 differs.
        // 3.4e38 is just under the largest single and is taken.
        std::vector<TVariant> elements = array.Elements();
        elements[11] = TVariant::R8(real);
        TMuxSetup target = mux;
        EXPECT_EQ(ArrayToRecord(TVariant::Array(elements), target), expected) << real;
    }

    // Decoder and RTU server arrays may leave out the stamp, which is not taken.
    TDecoderSetup decoder;
    DefaultDecoderSetup(kSite, decoder);
    std::vector<TVariant> elements = RecordToArray(decoder).Elements();
    EXPECT_EQ(elements[7].Type(), VT_BOOL); // LogQuality after the quality path and name
    // Dropping the last element removes the stamp. The call succeeds and the target keeps its own
    // stamp of 42.
    elements.pop_back();
    TDecoderSetup target{};
    target.Modified = 42;
    ASSERT_EQ(ArrayToRecord(TVariant::Array(elements), target), S_OK);
    EXPECT_EQ(target.Modified, 42);
    TRTUServerSetup rtu{};
    std::vector<TVariant> rtuElements = RecordToArray(rtu).Elements();
    rtuElements.pop_back();
    EXPECT_EQ(ArrayToRecord(TVariant::Array(rtuElements), rtu), S_OK);
    TDataServerSetup data{};
    std::vector<TVariant> dataElements = RecordToArray(data).Elements();
    dataElements.pop_back();
    // A data server array gets no such allowance: one element short is refused.
    EXPECT_EQ(ArrayToRecord(TVariant::Array(dataElements), data), DISP_E_BADINDEX);
}

TEST(RecordArraysTest, StationAndSensorElementOrders) {
    TStationSetup station;
    DefaultStationSetup("ST1", station);
    station.IMEIID = "300234010000000";
    station.SMSID = "sms";
    station.LogFile = "st1.log";
    station.Modified = 1234;
    // The identifiers, log file and stamp fill the last four places of the station array.
    const std::vector<TVariant> elements = RecordToArray(station).Elements();
    ASSERT_EQ(elements.size(), 76u);
    EXPECT_EQ(elements[0].TextValue(), "ST1");
    EXPECT_EQ(elements[16].SignedValue(), 3); // SiteType RX30
    EXPECT_EQ(elements[28].Type(), VT_BSTR);  // TemplateName
    EXPECT_EQ(elements[44].Type(), VT_R8);    // Latitude
    EXPECT_EQ(elements[72].TextValue(), "300234010000000");
    EXPECT_EQ(elements[73].TextValue(), "sms");
    EXPECT_EQ(elements[74].TextValue(), "st1.log");
    EXPECT_EQ(elements[75].SignedValue(), 1234);

    TSensorSetup sensor;
    DefaultSensorSetup("ST1", "WL", sensor);
    sensor.TemplateStatus = true;
    const std::vector<TVariant> sensorElements = RecordToArray(sensor).Elements();
    ASSERT_EQ(sensorElements.size(), 75u);
    EXPECT_EQ(sensorElements[1].TextValue(), "WL");
    EXPECT_EQ(sensorElements[66].Type(), VT_BOOL);
    EXPECT_EQ(sensorElements[66].SignedValue(), VARIANT_TRUE);
    EXPECT_EQ(sensorElements[74].Type(), VT_R8); // RejectLowLimit
}

// Converts the record, checks the element count, fills a value-initialised record from the array,
// and requires that record's conversion to equal the first array. Any field ArrayToRecord does not
// take must therefore already equal its value-initialised value, which the zeroed stamps below
// arrange.
template <class R> void ExpectRoundTrip(const R& record, std::size_t count) {
    SCOPED_TRACE(count);
    const TVariant array = RecordToArray(record);
    ASSERT_EQ(array.Elements().size(), count);
    R back{};
    ASSERT_EQ(ArrayToRecord(array, back), S_OK);
    EXPECT_TRUE(RecordToArray(back).Equals(array));
}

TEST(RecordArraysTest, EveryKindRoundTrips) {
    TGeneralSetup general;
    DefaultGeneralSetup(kSite, general);
    ExpectRoundTrip(general, 37);
    TRTUServerSetup rtu;
    DefaultRTUServerSetup(kSite, rtu);
    rtu.Modified = 0; // not taken from the array
    ExpectRoundTrip(rtu, 20);
    TDataServerSetup data;
    DefaultDataServerSetup(data);
    ExpectRoundTrip(data, 6);
    TDecoderSetup decoder;
    DefaultDecoderSetup(kSite, decoder);
    decoder.Modified = 0; // not taken from the array
    ExpectRoundTrip(decoder, 10);
    TDDSSetup dds;
    DefaultDDSSetup(dds);
    ExpectRoundTrip(dds, 25);
    TDAPSSetup daps;
    DefaultDAPSSetup(daps);
    ExpectRoundTrip(daps, 17);
    TXLinkSetup xlink;
    DefaultXLinkSetup(kSite, xlink);
    ExpectRoundTrip(xlink, 7);
    TComSetup com;
    DefaultComSetup("COM1", com);
    ExpectRoundTrip(com, 41);
    TMuxSetup mux;
    DefaultMuxSetup("A", mux);
    // A negative fractional offset checks that a single survives the R8 element and comes back
    // exactly.
    mux.TimeOffset = -2.25f;
    ExpectRoundTrip(mux, 22);
    TPollGroupSetup poll;
    DefaultPollGroupSetup(kSite, "3", poll);
    ExpectRoundTrip(poll, 20);
    TDataStoreGroupSetup store;
    DefaultDataStoreGroupSetup(kSite, "1", store);
    ExpectRoundTrip(store, 19);

    TSensorDecodeSetup decode;
    DefaultSensorDecodeSetup("GOESTIMED", "S1", "A", decode);
    decode.DeltaTime = -1800;
    ExpectRoundTrip(decode, 29);
    EXPECT_EQ(RecordToArray(decode).Elements()[0].TextValue(), "GOESTIMED");

    TStationSetup station;
    DefaultStationSetup("ST1", station);
    // 45.12345 is not exact in a single, but a single converts to a double and back unchanged, so
    // the arrays still compare equal.
    station.Latitude = 45.12345f;
    ExpectRoundTrip(station, 76);
    TSensorSetup sensor;
    DefaultSensorSetup("ST1", "WL", sensor);
    sensor.HighAlarm = 2;
    ExpectRoundTrip(sensor, 75);

    // The poll group's order puts TimeSyncPort before the log file.
    EXPECT_EQ(RecordToArray(poll).Elements()[14].TextValue(), "None");
}

} // namespace
} // namespace nb
