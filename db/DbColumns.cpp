/*
 * Describes the four setup tables column by column and converts each field between the setup
 * records' number-or-text form and the QVariant values that are bound to SQL and read back from
 * it. Each column pairs an SQL column name with a record field and a kind. MakeTable resolves the
 * fields once, in column order, into lazily built table objects. CreateStatement turns a table
 * into its CREATE TABLE text, ParameterValue maps a field to a bound value by kind, and
 * ColumnValue maps a fetched value back and reports whether it filled the text or the number.
 * Date-times travel as UTC-carried calendar fields, and times of day as seconds since midnight.
 */
#include "db/DbColumns.h"

#include "platform/core/CodePage.h"
#include "platform/core/TextCase.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>
#include <cmath>

namespace nb {
namespace {

using K = TColumnKind;

template <class R> using C = TColumn<R>;

// Each entry is the SQL column, the record field, the kind and the flags. STATION_ID is the only
// key, matching the :STATION_ID placeholder of StationTable's where clause. Columns flagged
// kColumnNotWritten are excluded from ordinary writes.
const C<TStationSetup> kStationColumns[] = {
    {"STATION_ID", "Station", K::Name, kColumnKey},
    {"ENABLED", "Enable", K::YesNo},
    {"UNIT_ID", "UnitID", K::Text},
    {"SITE_COMMENT", "Comment", K::Text},
    {"INSTALLATION_DATE", "InstallDate", K::DateTime},
    {"AGENCY", "Agency", K::Text},
    {"COUNTRY", "Country", K::Text},
    {"STATE", "State", K::Text},
    {"CITY", "City", K::Text},
    {"DISTRICT", "District", K::Text},
    {"COUNTY", "County", K::Text},
    {"BASIN", "Basin", K::Text},
    {"LATITUDE", "Latitude", K::Real},
    {"LONGITUDE", "Longitude", K::Real},
    {"ELEVATION", "Elevation", K::Real},
    {"COEFFICIENT1", "Coefficient1", K::Real},
    {"COEFFICIENT2", "Coefficient2", K::Real},
    {"COEFFICIENT3", "Coefficient3", K::Real},
    {"WEIGHTING_FACTOR", "WeightFactor", K::Real},
    {"SATELLITE_ID", "SatID", K::Text},
    {"PRIMARY_CHANNEL", "PrimaryChannel", K::RealReadWhole},
    {"RANDOM_CHANNEL", "RandomChannel", K::RealReadWhole},
    {"REPORTING_TIME", "ReportingTime", K::TimeOfDay},
    {"REPORTING_INTERVAL", "ReportingInterval", K::Hours},
    {"TZONE_CODE", "TimeZone", K::Text},
    {"GMT_OFFSET", "GMTOffset", K::RealReadWhole},
    {"SHEF_ID", "SHEFID", K::Text},
    {"ALTERNATE_CHAR_ID_1", "AltCharID1", K::Text},
    {"ALTERNATE_CHAR_ID_2", "AltCharID2", K::Text},
    {"GPSTRING1", "GPString1", K::Text},
    {"GPSTRING2", "GPString2", K::Text},
    {"GPNUMBER1", "GPNumber1", K::Real},
    {"GPNUMBER2", "GPNumber2", K::Real},
    {"SETUP_FILE_NAME", "SetupFile", K::Text},
    {"SITE_TYPE", "SiteType", K::Integer},
    {"STATUS", "Status", K::Integer},
    {"IPADDRESS", "IPAddress", K::Text},
    {"RADIO_PATH_LIST", "RadioPath", K::Text},
    {"PHONE_NUMBER_LIST", "PhoneNumber", K::Text},
    {"MODEM_INIT_STRING", "ModemInitString", K::Text},
    {"MODEM_HANGUP_STRING", "ModemHangupString", K::Text},
    {"USER_NAME", "UserName", K::Text},
    {"PASSWORD", "Password", K::Text},
    {"COMPORT_LIST", "ComPort", K::Text},
    {"ACKDELAY_LIST", "AckDelay", K::Text},
    {"RESPONSE_TIMEOUT_LIST", "ResponseTimeout", K::Text},
    {"POLL_TYPE", "PollType", K::Integer},
    {"LAST_POLL", "LastPoll", K::DateTime},
    {"LOGIN_REQD", "LoginReqd", K::YesNo},
    {"QUICK_PROTOCOL", "QuickProto", K::YesNo},
    {"AUTO_PROTOCOL", "AutoProto", K::YesNo},
    {"CONCENTRATOR", "Concentrate", K::YesNo},
    {"HOURS_AHEAD", "HoursAhead", K::Real},
    {"RDI_BASE_TIME", "RDIBaseTime", K::TimeOfDay},
    {"RDI_INTERVAL", "RDIInterval", K::TimeOfDay},
    {"RDI_STAYON", "RDIDwell", K::TimeOfDay},
    {"TEMPLATE_NAME", "TemplateName", K::StationTemplate},
    {"SITE_LONG_NAME", "LongName", K::Text},
    {"SITE_CODE", "SiteCode", K::Integer},
    {"USGS_ID", "USGSID", K::Text},
    {"RESERVOIR", "Reservoir", K::Text},
    {"RIVER_MILE", "RiverMile", K::Real},
    {"PICTURE_FILE_NAME", "PicFileName", K::Text},
    {"MBDEVICE_ID", "MBDeviceID", K::Text},
    {"MBCONSEC_REGISTER", "MBConsecutiveRegisters", K::YesNo},
    {"MBBASE_REGISTER", "MBBaseRegister", K::Integer},
    {"MBREGISTER_TYPE", "MBRegisterType", K::Integer},
    {"MBREGISTER_COUNT", "MBRegisterCount", K::Integer},
    {"MSGPARITY", "MSGParity", K::Integer},
    {"IMEI_ID", "IMEIID", K::Text},
    {"SMS_ID", "SMSID", K::Text},
    {"LOG_FILE_NAME", "LogFile", K::Text},
    {"LAST_UPDATE", "LastUpdate", K::DateTime, kColumnNotWritten},
    // 0 marks a template station; only SetTemplateFlag writes it.
    {"TEMPLATE_FLAG", "", K::Integer, kColumnNotWritten},
};

// The fifth entry of STE_STATION_ID, "STATIONID", is the placeholder name that SensorTable's where
// clause uses. The key columns STE_STATION_ID and SENSORNAME together form the primary key.
// ww_tagkey is flagged as schema only and has no record field.
const C<TSensorSetup> kSensorColumns[] = {
    {"STE_STATION_ID", "Station", K::Name, kColumnKey, "STATIONID"},
    {"SENSORNAME", "Sensor", K::Name, kColumnKey},
    {"ENABLED", "Enable", K::YesNo},
    {"DATA_TABLE", "DataTable", K::TextKeepEmpty},
    {"DESCRIPTION", "Description", K::Text},
    {"MANUFACTURER", "Manufacturer", K::Text},
    {"MODEL_NUMBER", "ModelNumber", K::Text},
    {"SHEF_PE_CODE", "SHEFPECode", K::Text},
    {"PARAMETER_CODE", "ParamCode", K::Text},
    {"ALT_PARAMETER_CODE_1", "AltParamCode1", K::Text},
    {"ALT_PARAMETER_CODE_2", "AltParamCode2", K::Text},
    {"EQUATION", "Equation", K::Text},
    {"RATING_TABLE", "RatingTable", K::Text},
    {"OFFSET", "Offset", K::Real},
    {"SHIFT", "Shift", K::Real},
    {"HIGH_HIGH_LIMIT", "HighHighLimit", K::Real},
    {"HIGH_LIMIT", "HighLimit", K::Real},
    {"LOW_LIMIT", "LowLimit", K::Real},
    {"LOW_LOW_LIMIT", "LowLowLimit", K::Real},
    {"ROC_LIMIT", "ROCLimit", K::Real},
    {"STD_DEV_LIMIT", "StdDevLimit", K::Real},
    {"AVG_LIMIT", "AvgLimit", K::Real},
    {"HIGH_HIGH_ALARM", "HighHighAlarm", K::Integer},
    {"HIGH_ALARM", "HighAlarm", K::Integer},
    {"LOW_ALARM", "LowAlarm", K::Integer},
    {"LOW_LOW_ALARM", "LowLowAlarm", K::Integer},
    {"ROC_ALARM", "ROCAlarm", K::Integer},
    {"NO_CHANGE_ALARM", "NoChangeAlarm", K::Integer},
    {"TEXT_ALARM", "TextAlarm", K::Integer},
    {"STD_DEV_ALARM", "StdDevAlarm", K::Integer},
    {"AVG_ALARM", "AvgAlarm", K::Integer},
    {"ROC_INTERVAL", "ROCInterval", K::Integer},
    {"NO_CHANGE_INTERVAL", "NoChangeInterval", K::Integer},
    {"STD_DEV_INTERVAL", "StdDevInterval", K::Integer},
    {"AVG_INTERVAL", "AvgInterval", K::Integer},
    {"NO_ALARM_INTERVAL", "EnhancedAlarmInterval", K::Integer},
    {"DEADBAND", "Deadband", K::Real},
    {"TEXT_LIMIT", "TextLimit", K::Text},
    {"GPNUMBER1", "GPNumber1", K::Real},
    {"GPNUMBER2", "GPNumber2", K::Real},
    {"GPSTRING1", "GPString1", K::Text},
    {"GPSTRING2", "GPString2", K::Text},
    {"COEFFICIENT1", "Coefficient1", K::Real},
    {"COEFFICIENT2", "Coefficient2", K::Real},
    {"COEFFICIENT3", "Coefficient3", K::Real},
    {"COEFFICIENT4", "Coefficient4", K::Real},
    {"COEFFICIENT5", "Coefficient5", K::Real},
    {"ALERT_ID", "AlertID", K::Integer},
    {"ALERT_TYPE", "AlertType", K::AlertTypeName},
    {"TAGNAME", "TagName", K::Text},
    {"RAWLIST", "Raw", K::Text, 0, "RAW", "RAW"},
    {"RIGHT_DIGIT", "RightDigits", K::Integer, 0, "RIGHT_DIGITS"},
    {"LEFT_DIGIT", "LeftDigits", K::Integer, 0, "LEFT_DIGITS"},
    {"IS_TEXT", "IsText", K::YesNo},
    {"ROUNDOFF_TIME", "RoundOffTime", K::Integer},
    {"DATA_STORE_INTERVAL", "DataStoreInterval", K::Integer},
    {"UNITS", "Units", K::Text},
    {"TEMPLATE_NAME", "TemplateName", K::SensorTemplate},
    {"STATUS", "Status", K::Integer},
    {"REFERENCE_1", "Reference1", K::Real},
    {"REFERENCE_2", "Reference2", K::Real},
    {"DATA_EXCH_NUM", "DataExchNum", K::Text},
    {"MIKE11_LABEL_1", "MIKE11Label1", K::Text},
    {"MIKE11_LABEL_2", "MIKE11Label2", K::Text},
    {"MBBASE_REGISTER", "MBBaseRegister", K::Integer},
    {"MBREGISTER_TYPE", "MBRegisterType", K::Integer},
    {"MBTAG_TYPE", "MBTagType", K::Integer},
    {"MBMSW", "MBMSW", K::Integer},
    {"USE_REJECT_LOW", "UseRejectLow", K::YesNo},
    {"USE_REJECT_HIGH", "UseRejectHigh", K::YesNo},
    {"REJECT_LOW_LIMIT", "RejectLowLimit", K::Real},
    {"REJECT_HIGH_LIMIT", "RejectHighLimit", K::Real},
    {"ww_tagkey", "", K::Integer, kColumnSchemaOnly},
};

// The four key columns TOPIC, STATION, SENSOR and SEQNUM form the composite primary key and match
// the four placeholders of SensorDecodeTable's where clause. Most entries carry an alternate
// spelling without the underscore as a fifth entry.
const C<TSensorDecodeSetup> kDecodeColumns[] = {
    {"TOPIC", "Topic", K::Name, kColumnKey},
    {"STATION", "Station", K::Name, kColumnKey},
    {"SENSOR", "Sensor", K::Name, kColumnKey},
    {"SEQNUM", "SeqNum", K::Integer, kColumnKey},
    {"ENABLED", "Enable", K::YesNo, 0, "ENABLE"},
    {"FORMAT", "Format", K::Text},
    {"RELATIVE_TIME", "RelativeTime", K::YesNo, 0, "RELATIVETIME"},
    {"RELATIVE_POS", "RelativePos", K::YesNo, 0, "RELATIVEPOS"},
    {"ADD_BASE", "AddBase", K::YesNo, 0, "ADDBASE"},
    {"BYTE_SIZE", "Size", K::Integer, 0, "BYTESIZE"},
    {"BIT_SIZE", "BitSize", K::Integer, 0, "BITSIZE"},
    {"BOUND1", "Bound1", K::Integer},
    {"BOUND2", "Bound2", K::Integer},
    {"BLOCK_ID", "BlockID", K::Text, 0, "BLOCKID"},
    {"BYTE_POS", "Pos", K::Integer, 0, "BYTEPOS"},
    {"BIT_POS", "BitPos", K::Integer, 0, "BITPOS"},
    {"NEXT", "Next", K::Integer},
    {"BIT_NEXT", "BitNext", K::Integer, 0, "BITNEXT"},
    {"AMOUNT", "Amount", K::Integer},
    {"DELTA_TIME", "DeltaTime", K::Integer, 0, "DELTATIME"},
    {"OFFSET_TIME", "OffsetTime", K::Integer, 0, "OFFSETTIME"},
    {"ROUNDOFF_TIME", "RoundOffTime", K::Integer, 0, "ROUNDOFFTIME"},
    {"SKIP_BLANK", "SkipBlank", K::Integer, 0, "SKIPBLANK"},
    {"SKIP_COMMA", "SkipComma", K::Integer, 0, "SKIPCOMMA"},
    {"SKIP_LF", "SkipLF", K::Integer, 0, "SKIPLF"},
    {"SKIP_PLUS", "SkipPlus", K::Integer, 0, "SKIPPLUS"},
    {"IGNORE_CASE", "IgnoreCase", K::YesNo, 0, "IGNORECASE"},
    {"TEMPLATE_NAME", "TemplateName", K::DecodeTemplate, 0, "TEMPLATE"},
};

// GROUP_NUM is of kind GroupNumber, so ParameterValue writes it upper-cased as text. INTERVAL is
// one of the two column names that SqlIdentifier quotes.
const C<TPollGroupSetup> kPollGroupColumns[] = {
    {"GROUP_NUM", "Name", K::GroupNumber, kColumnKey},
    {"ENABLED", "Enable", K::YesNo},
    {"STATION_LIST", "Stations", K::Text},
    {"BASE_TIME", "BaseTime", K::Integer},
    {"INTERVAL", "Interval", K::Integer},
    {"POLL_TYPE", "PollType", K::Integer},
    {"CONTROL", "Control", K::Text},
    {"CONTROL_ONLY", "ControlOnly", K::YesNo},
    {"OVERRIDE_ORDER", "OverrideOrder", K::YesNo},
    {"RESET_RTABLE", "ResetRatingTable", K::YesNo},
    {"TIME_SYNC", "TimeSync", K::Integer},
    {"TIME_SYNC_PORT", "TimeSyncPort", K::Text},
    {"TIME_LIMIT", "TimeLimit", K::TimeOfDay},
    {"DESCRIPTION", "Description", K::Text},
    {"CLIENTS", "Clients", K::Text},
    {"LOG_FILE", "LogFile", K::Text},
    {"LOG_FILE_PATH", "LogPath", K::Text},
    {"OWNER", "Owner", K::Text},
};

// A date-time of the records is local time, written and read as its calendar
// fields; UTC is only the carrier, so no zone shifts it on the way.
const QTimeZone kCarrierZone = QTimeZone::utc();

// Hours are stored as a real number of hours, because ParameterValue divides the seconds by 3600.
// Every kind that takes text, such as names, templates and alert type names, falls to the default:
// VARCHAR(255) on PostgreSQL and TEXT on SQLite.
std::string SqlTypeOf(TSqlEngine engine, TColumnKind kind) {
    const bool postgres = engine == TSqlEngine::PostgreSQL;
    switch (kind) {
    case K::YesNo:
        return "CHAR(1)";
    case K::Integer:
        return "INTEGER";
    case K::Real:
    case K::RealReadWhole:
    case K::Hours:
        return postgres ? "DOUBLE PRECISION" : "REAL";
    case K::DateTime:
        return "TIMESTAMP";
    case K::TimeOfDay:
        return "TIME";
    default:
        return postgres ? "VARCHAR(255)" : "TEXT";
    }
}

// A table with the field of each of its columns found.
template <class R>
TTable<R> MakeTable(std::string_view name, std::span<const TColumn<R>> columns,
                    std::span<const TFieldDef<R>> fields, std::string_view where) {
    // ColumnFields is filled in the same order as Columns, so the field of column i is
    // ColumnFields[i].
    TTable<R> table{name, {columns.begin(), columns.end()}, fields, where, {}};
    for (const TColumn<R>& column : columns)
        table.ColumnFields.push_back(dbdetail::FindField(table, column.Field));
    return table;
}

} // namespace

// The function-local static is built on the first call; C++ makes that initialisation happen once
// even when calls come from several threads. Later calls return the same object.
const TTable<TStationSetup>& StationTable() {
    static const TTable<TStationSetup> table = MakeTable<TStationSetup>(
        "NB_SITES", kStationColumns, StationSetupFields(), "STATION_ID = :STATION_ID");
    return table;
}

const TTable<TSensorSetup>& SensorTable() {
    static const TTable<TSensorSetup> table =
        MakeTable<TSensorSetup>("NB_SITESENSORS", kSensorColumns, SensorSetupFields(),
                                "STE_STATION_ID = :STATIONID AND SENSORNAME = :SENSORNAME");
    return table;
}

const TTable<TSensorDecodeSetup>& SensorDecodeTable() {
    static const TTable<TSensorDecodeSetup> table = MakeTable<TSensorDecodeSetup>(
        "NB_SITESENSORSDECODE", kDecodeColumns, SensorDecodeSetupFields(),
        "TOPIC = :TOPIC AND STATION = :STATION AND SENSOR = :SENSOR AND SEQNUM = :SEQNUM");
    return table;
}

const TTable<TPollGroupSetup>& PollGroupTable() {
    static const TTable<TPollGroupSetup> table = MakeTable<TPollGroupSetup>(
        "NB_POLLGROUPS", kPollGroupColumns, PollGroupSetupFields(), "GROUP_NUM = :GROUP_NUM");
    return table;
}

// Only INTERVAL and OFFSET are quoted, and the comparison ignores case. For example, "Interval"
// becomes "\"interval\"" on PostgreSQL and "`Interval`" on SQLite. Every other name is returned
// unchanged.
std::string SqlIdentifier(TSqlEngine engine, std::string_view name) {
    // The column names of the tables that a dialect reserves.
    if (!EqualNoCase(name, "INTERVAL") && !EqualNoCase(name, "OFFSET"))
        return std::string(name);
    // An unquoted name folds to lower case in PostgreSQL, so the quoted one is
    // written in lower case; SQLite takes either case.
    std::string lower(name);
    for (char& c : lower)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return engine == TSqlEngine::PostgreSQL ? "\"" + lower + "\"" : "`" + std::string(name) + "`";
}

// Key columns get NOT NULL and are collected, in table order, into the PRIMARY KEY clause. Every
// column ends with ", ", which is why the clause can follow the last one directly. For keys A and
// B and a third column C the result is "CREATE TABLE IF NOT EXISTS T (A type NOT NULL, B type NOT
// NULL, C type, PRIMARY KEY (A, B))".
template <class R> std::string CreateStatement(TSqlEngine engine, const TTable<R>& table) {
    std::string text = "CREATE TABLE IF NOT EXISTS " + std::string(table.Name) + " (";
    std::string key;
    for (const TColumn<R>& column : table.Columns) {
        text += ColumnIdentifier(engine, column) + " " + SqlTypeOf(engine, column.Kind);
        if (column.Flags & kColumnKey) {
            text += " NOT NULL";
            key += (key.empty() ? "" : ", ") + ColumnIdentifier(engine, column);
        }
        text += ", ";
    }
    return text + "PRIMARY KEY (" + key + "))";
}

// The explicit instantiations let the template's body stay in this file and still serve the four
// setup tables.
template std::string CreateStatement(TSqlEngine, const TTable<TStationSetup>&);
template std::string CreateStatement(TSqlEngine, const TTable<TSensorSetup>&);
template std::string CreateStatement(TSqlEngine, const TTable<TSensorDecodeSetup>&);
template std::string CreateStatement(TSqlEngine, const TTable<TPollGroupSetup>&);

// Store bytes are converted to UTF-8. When nullWhenEmpty is set, empty text becomes a null value
// that still carries the QString type, so it binds as a typed null rather than an untyped one.
// TextKeepEmpty passes false, so its empty text is stored as an empty string.
QVariant SqlText(std::string_view bytes, bool nullWhenEmpty) {
    if (bytes.empty() && nullWhenEmpty)
        return QVariant(QMetaType(QMetaType::QString));
    return QString::fromStdString(StoreBytesToUtf8(bytes));
}

// This is the inverse of SqlText: a null value reads back as empty text, and anything else is
// converted back to store bytes.
std::string TextFromSql(const QVariant& value) {
    if (value.isNull())
        return {};
    return Utf8ToStoreBytes(value.toString().toStdString());
}

QVariant SqlYesNo(bool value) {
    return QString::fromLatin1(value ? "Y" : "N");
}

// Only exactly "Y" reads as yes. "y", "N", an empty value and null all read as no.
bool YesFromSql(const QVariant& value) {
    return !value.isNull() && value.toString() == QLatin1String("Y");
}

// The calendar fields of the epoch seconds are carried in a UTC QDateTime, so no zone conversion
// shifts the hours on the way into the database.
QVariant SqlDateTime(TEpochSeconds value) {
    int year, month, day, hours, minutes, seconds;
    DecodeEpochSeconds(value, year, month, day, hours, minutes, seconds);
    return QDateTime(QDate(year, month, day), QTime(hours, minutes, seconds), kCarrierZone);
}

// When the driver hands back text instead of a date-time, the value is parsed as ISO 8601. A null
// or unparsable value gives 0. Only the calendar fields are read back, so the value's zone plays
// no part.
TEpochSeconds EpochSecondsFromSql(const QVariant& value) {
    if (value.isNull())
        return 0;
    QDateTime time = value.toDateTime();
    if (!time.isValid())
        time = QDateTime::fromString(value.toString(), Qt::ISODate);
    if (!time.isValid())
        return 0;
    const QDate date = time.date();
    const QTime clock = time.time();
    return EncodeEpochSeconds(date.year(), date.month(), date.day(), clock.hour(), clock.minute(),
                              clock.second());
}

// A negative count becomes midnight. The hours are taken modulo 24, so a split that yields 25
// hours writes hour 1.
QVariant SqlTimeOfDay(std::int32_t seconds) {
    if (seconds < 0)
        return QTime(0, 0);
    int hours, minutes, rest;
    SplitInterval(seconds, hours, minutes, rest);
    // A time of day has no days: what is beyond them reads back as the day's rest
    // anyway.
    return QTime(hours % 24, minutes, rest);
}

// The result is seconds since midnight: 13:05:30 gives 13*3600 + 5*60 + 30 = 47130. A null or
// unparsable value gives 0.
std::int32_t SecondsFromSqlTime(const QVariant& value) {
    if (value.isNull())
        return 0;
    QTime time = value.toTime();
    if (!time.isValid())
        time = QTime::fromString(value.toString(), Qt::ISODate);
    if (!time.isValid())
        return 0;
    return ((time.hour() % 24) * 3600 + time.minute() * 60 + time.second()) % 86400;
}

// The part between the first and the second ':' is taken, or the whole name when there is no ':'.
// "STATION:RIVER:X" and "STATION:RIVER" both give "RIVER". ColumnValue puts the "STATION:" prefix
// back for station templates on read.
std::string TemplatePart(std::string_view templateName) {
    const std::size_t first = templateName.find(':');
    if (first == std::string_view::npos)
        return std::string(templateName);
    const std::size_t second = templateName.find(':', first + 1);
    return std::string(templateName.substr(
        first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1));
}

namespace dbdetail {

// These are the kinds whose bound value comes from the text argument of ParameterValue rather than
// from the number. RealAsText is written as text, but ColumnValue reads it back into the number.
bool TakesText(TColumnKind kind) {
    switch (kind) {
    case K::Name:
    case K::GroupNumber:
    case K::Text:
    case K::TextKeepEmpty:
    case K::StationTemplate:
    case K::SensorTemplate:
    case K::DecodeTemplate:
    case K::AlertTypeName:
    case K::RealAsText:
        return true;
    default:
        return false;
    }
}

// The message names the first byte that could not be stored, as two hex digits with a one-based
// position; byte 0xE9 at index 4 reads "0xE9 at 5". The index at must lie inside text.
std::string UnstorableText(std::string_view field, std::string_view text, std::size_t at) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto byte = static_cast<unsigned char>(text[at]);
    return "the field " + std::string(field) + " holds bytes that are not " +
           std::string(CodePageName()) + " text (0x" + kHex[byte >> 4] + kHex[byte & 15] + " at " +
           std::to_string(at + 1) +
           "), which the database would store as other characters: it is not written and "
           "stays in the setup file. Name the code page of the setup's text in the registry "
           "(CodePage under Settings, for example 1252 for a file from Windows) or correct "
           "the text";
}

// Turns a field into a bound value according to its kind. Integer values are truncated toward zero
// by the cast, and Hours converts seconds to hours, so 5400 becomes 1.5. Names, group numbers,
// alert type names and templates are upper-cased in ASCII before binding. Templates are stripped
// to their middle part first by TemplatePart.
QVariant ParameterValue(TColumnKind kind, double number, const std::string& text) {
    switch (kind) {
    case K::Name:
    case K::GroupNumber:
        return SqlText(ToUpperAscii(text));
    case K::Text:
    case K::RealAsText:
        return SqlText(text);
    case K::TextKeepEmpty:
        return SqlText(text, false);
    case K::YesNo:
        return SqlYesNo(number != 0);
    case K::Integer:
        return QVariant(static_cast<qlonglong>(number));
    case K::Real:
    case K::RealReadWhole:
        return QVariant(number);
    case K::DateTime:
        return SqlDateTime(static_cast<TEpochSeconds>(number));
    case K::TimeOfDay:
        return SqlTimeOfDay(static_cast<std::int32_t>(number));
    case K::Hours:
        return QVariant(number / 3600.0);
    case K::StationTemplate:
    case K::SensorTemplate:
        return SqlText(ToUpperAscii(TemplatePart(text)));
    case K::DecodeTemplate:
        // An empty decode template is stored as an empty string, not null. A non-empty one is
        // reduced to its middle part and upper-cased.
        return SqlText(text.empty() ? std::string() : ToUpperAscii(TemplatePart(text)), false);
    case K::AlertTypeName:
        return SqlText(ToUpperAscii(text));
    }
    return {};
}

// Returns true when the result was put in text and false when it was put in number; the other
// output is not touched. A null value gives 0 for every numeric kind. Hours converts back to whole
// seconds, so 1.5 becomes 5400. RealReadWhole truncates toward zero: 7.9 gives 7 and -7.9 gives
// -7.
bool ColumnValue(TColumnKind kind, const QVariant& value, double& number, std::string& text) {
    switch (kind) {
    case K::YesNo:
        number = YesFromSql(value) ? 1 : 0;
        return false;
    case K::Integer:
        number = value.isNull() ? 0 : static_cast<double>(value.toLongLong());
        return false;
    case K::Real:
        number = value.isNull() ? 0 : value.toDouble();
        return false;
    case K::RealReadWhole:
        number = value.isNull() ? 0 : std::trunc(value.toDouble());
        return false;
    case K::DateTime:
        number = EpochSecondsFromSql(value);
        return false;
    case K::TimeOfDay:
        number = SecondsFromSqlTime(value);
        return false;
    case K::Hours:
        number = value.isNull() ? 0 : std::trunc(value.toDouble() * 3600.0);
        return false;
    // The text is trimmed before parsing, so " 3.5 " gives 3.5. Text that does not parse as a
    // number, such as "abc", gives 0.
    case K::RealAsText: {
        bool ok = false;
        number = value.toString().trimmed().toDouble(&ok);
        if (!ok)
            number = 0;
        return false;
    }
    // A stored "RIVER" reads back as "STATION:RIVER". An empty or blank value stays empty and gets
    // no prefix.
    case K::StationTemplate: {
        text = TrimBlanks(TextFromSql(value));
        if (!text.empty())
            text = "STATION:" + text;
        return true;
    }
    case K::SensorTemplate:
        text = TrimBlanks(TextFromSql(value));
        return true;
    // Covers Name, GroupNumber, Text, TextKeepEmpty, DecodeTemplate and AlertTypeName. Their text
    // is read back as stored, neither trimmed nor changed in case.
    default:
        text = TextFromSql(value);
        return true;
    }
}

} // namespace dbdetail
} // namespace nb
