/*
 * Builds HDB's variants of the parameter tables and its dialect, together with the tables that
 * both stored-procedure back ends share. Each table and the dialect is a function-local static,
 * built once on first use from the SQL back end's tables through VariantTable and WrittenBy.
 * THDBSvr hands HdbDialect to TDbServer. When the database is prepared, it refuses anything but
 * PostgreSQL, checks that every required procedure exists, and requires each procedure it calls to
 * be a function. It then prepares each call. ListSensors always asks the base class for enabled
 * sensors only.
 */
#include "db/HdbServer.h"

#include <algorithm>

namespace nb {
namespace {

using K = TColumnKind;

// The station columns that ProcedureStationTable marks kColumnSchemaOnly; it passes them as a
// span, so this array's length alone sets how many columns change.
const TColumnChange kSchemaOnly[] = {
    {"LOG_FILE_NAME", {}, kColumnSchemaOnly},
    {"MBDEVICE_ID", {}, kColumnSchemaOnly},
    {"MBCONSEC_REGISTER", {}, kColumnSchemaOnly},
    {"MBBASE_REGISTER", {}, kColumnSchemaOnly},
    {"MBREGISTER_TYPE", {}, kColumnSchemaOnly},
    {"MBREGISTER_COUNT", {}, kColumnSchemaOnly},
    {"MSGPARITY", {}, kColumnSchemaOnly},
    {"IMEI_ID", {}, kColumnSchemaOnly},
    {"SMS_ID", {}, kColumnSchemaOnly},
};

// HDB keeps the coordinates as text.
const TTable<TStationSetup>& HdbStationTable() {
    // Built on ProcedureStationTable, so it keeps that table's procedure writer and schema-only
    // columns, and only LATITUDE and LONGITUDE change kind.
    static const TTable<TStationSetup> table =
        VariantTable(ProcedureStationTable(), "NB_SITES",
                     {{"LATITUDE", K::RealAsText}, {"LONGITUDE", K::RealAsText}});
    return table;
}

// HDB's site procedure takes the sensor columns up to REJECT_LOW_LIMIT, without
// USE_REJECT_HIGH.
const TTable<TSensorSetup>& HdbSensorTable() {
    // Stacks two more kColumnNotWritten changes on ProcedureSensorTable, which keeps that table's
    // time-of-day columns and its SITE_DATATYPE_ID key.
    static const TTable<TSensorSetup> table = VariantTable(
        ProcedureSensorTable(), "NB_SITESENSORS",
        {{"USE_REJECT_HIGH", {}, kColumnNotWritten}, {"REJECT_HIGH_LIMIT", {}, kColumnNotWritten}});
    return table;
}

const TDbDialect& HdbDialect() {
    // Aggregate initialisation by position: the order of these values must follow the member order
    // of TDbDialect. The three deletions bind :STATIONID and empty HDB's extension tables.
    // kHdbProcedures becomes the list that PrepareDatabase walks as RequiredProcedures.
    static const TDbDialect dialect{
        HdbStationTable(),
        HdbSensorTable(),
        ProcedureDecodeTable(),
        ProcedurePollGroupTable(),
        "TEMPLATE_FLAG",
        {"DELETE FROM nb_sitesensorsdecode WHERE station = :STATIONID",
         "DELETE FROM nb_ext_sitesensors WHERE ste_station_id = :STATIONID",
         "DELETE FROM nb_ext_sites WHERE station_id = :STATIONID"},
        true,
        kHdbProcedures,
        "IN_",
    };
    return dialect;
}

} // namespace

const TTable<TStationSetup>& ProcedureStationTable() {
    // VariantTable first applies the schema-only changes; WrittenBy then names the procedure that
    // writes station rows.
    static const TTable<TStationSetup> table = WrittenBy(
        VariantTable(StationTable(), "NB_SITES", std::span<const TColumnChange>(kSchemaOnly)),
        "NB_INSERT_OR_UPDATE_SITE");
    return table;
}

const TTable<TSensorSetup>& ProcedureSensorTable() {
    // Besides the column kinds, this adds SITE_DATATYPE_ID, read into UniqueKey as text and never
    // written back through the procedure.
    static const TTable<TSensorSetup> table =
        WrittenBy(VariantTable(SensorTable(), "NB_SITESENSORS",
                               {{"AVG_INTERVAL", {}, kColumnNotRead},
                                {"NO_ALARM_INTERVAL", {}, kColumnNotRead},
                                {"ROUNDOFF_TIME", K::TimeOfDay},
                                {"DATA_STORE_INTERVAL", K::TimeOfDay}},
                               {{"SITE_DATATYPE_ID", "UniqueKey", K::Text, kColumnNotWritten}}),
                  "NB_INSERT_OR_UPDATE_SENSOR");
    return table;
}

const TTable<TSensorDecodeSetup>& ProcedureDecodeTable() {
    static const TTable<TSensorDecodeSetup> table =
        VariantTable(SensorDecodeTable(), "NB_SITESENSORSDECODE",
                     {{"OFFSET_TIME", K::TimeOfDay}, {"ROUNDOFF_TIME", K::TimeOfDay}});
    return table;
}

const TTable<TPollGroupSetup>& ProcedurePollGroupTable() {
    static const TTable<TPollGroupSetup> table =
        VariantTable(PollGroupTable(), "NB_POLLGROUPS", {{"INTERVAL", {}, kColumnPlainName}});
    return table;
}

// Delegates to the protected constructor; TInSQLSvr uses that same constructor to pass its own
// dialect.
THDBSvr::THDBSvr(TDataStoreGroupSetup group, TDbEnvironment environment)
    : THDBSvr(std::move(group), std::move(environment), HdbDialect()) {}

THDBSvr::THDBSvr(TDataStoreGroupSetup group, TDbEnvironment environment, const TDbDialect& dialect)
    : TDbServer(std::move(group), std::move(environment), dialect) {}

// Stops at the first refusal. Each refusal is reported through failure as a ConnectionError; a
// failing catalog query keeps the error that ReadNames set.
bool THDBSvr::PrepareDatabase(QSqlError& failure) {
    auto refuse = [&](const std::string& reason) {
        failure = QSqlError(QString(), QString::fromStdString(reason), QSqlError::ConnectionError);
        return false;
    };
    if (Engine() != TSqlEngine::PostgreSQL)
        return refuse("the alias " + Alias() +
                      " is no PostgreSQL database, which the stored procedures of this back end "
                      "need");
    // Fetched once and used twice: to tell which required procedures are called, and to prepare
    // each call after every procedure has been found.
    const auto calls = ProcedureCalls();
    for (std::string_view procedure : Dialect().RequiredProcedures) {
        // 'f' for a function, 'p' for a procedure (CREATE PROCEDURE).
        TNameList kinds;
        // Matched ignoring case and limited to functions visible on the search path; overloads can
        // give several rows, so kinds may hold more than one entry.
        if (!ReadNames("SELECT prokind FROM pg_catalog.pg_proc WHERE lower(proname) = "
                       "lower(:NAME) AND pg_catalog.pg_function_is_visible(oid)",
                       {{"NAME", SqlText(procedure)}}, kinds, failure))
            return false;
        if (kinds.empty())
            return refuse("the stored procedure " + std::string(procedure) +
                          " does not exist in the database");
        // A PostgreSQL procedure is run by CALL, which cannot be prepared; the
        // procedures NB Setup writes through must be functions.
        const bool called = std::any_of(calls.begin(), calls.end(),
                                        [&](const auto& call) { return call.first == procedure; });
        // A required procedure that no call uses only has to exist. A called one needs at least
        // one overload of kind 'f'.
        if (called && std::find(kinds.begin(), kinds.end(), "f") == kinds.end())
            return refuse("the stored procedure " + std::string(procedure) +
                          " is made with CREATE PROCEDURE; NB Setup calls it as a function "
                          "returning void (CREATE FUNCTION ... RETURNS void)");
    }
    // A procedure that does not take the arguments of its call fails here, when
    // the call is prepared, rather than at the first write.
    for (const auto& [procedure, call] : calls)
        if (!Prepare(call, failure))
            return refuse("the stored procedure " + std::string(procedure) +
                          " does not take the arguments NB Setup passes: " + SqlErrorText(failure));
    return true;
}

// enabledOnly is dropped and true is passed in its place.
bool THDBSvr::ListSensors(std::string_view station, bool, std::string& error, TNameList& list) {
    return TDbServer::ListSensors(station, true, error, list);
}

} // namespace nb
