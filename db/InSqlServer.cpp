/*
 * Assembles the historian's dialect and hands it to THDBSvr's protected constructor. Stations and
 * decode entries use the shared procedure tables. Sensors get a narrower table, and poll groups
 * gain a writing procedure. Deletion uses the SQL dialect's own statements, and argument names
 * take the "@IN_" prefix. PrepareDatabase is inherited, so the same PostgreSQL checks run over
 * kHistorianProcedures. ListSensors passes enabledOnly through again.
 */
#include "db/InSqlServer.h"

namespace nb {
namespace {

// The historian's sensor procedure takes the columns up to MIKE11_LABEL_2 but
// NO_ALARM_INTERVAL, which it neither reads nor writes.
const TTable<TSensorSetup>& HistorianSensorTable() {
    // NO_ALARM_INTERVAL changes from kColumnNotRead in the shared table to kColumnSchemaOnly. The
    // Modbus register columns and the four reject columns become kColumnNotWritten.
    static const TTable<TSensorSetup> table =
        VariantTable(ProcedureSensorTable(), "NB_SITESENSORS",
                     {{"NO_ALARM_INTERVAL", {}, kColumnSchemaOnly},
                      {"MBBASE_REGISTER", {}, kColumnNotWritten},
                      {"MBREGISTER_TYPE", {}, kColumnNotWritten},
                      {"MBTAG_TYPE", {}, kColumnNotWritten},
                      {"MBMSW", {}, kColumnNotWritten},
                      {"USE_REJECT_LOW", {}, kColumnNotWritten},
                      {"USE_REJECT_HIGH", {}, kColumnNotWritten},
                      {"REJECT_LOW_LIMIT", {}, kColumnNotWritten},
                      {"REJECT_HIGH_LIMIT", {}, kColumnNotWritten}});
    return table;
}

// The historian writes poll groups by a procedure too.
const TTable<TPollGroupSetup>& HistorianPollGroupTable() {
    // WrittenBy on the shared poll-group table keeps its unquoted INTERVAL and adds the writing
    // procedure.
    static const TTable<TPollGroupSetup> table =
        WrittenBy(ProcedurePollGroupTable(), "NB_INSERT_OR_UPDATE_POLLGROUPS");
    return table;
}

const TDbDialect& HistorianDialect() {
    static const TDbDialect dialect{
        ProcedureStationTable(),
        HistorianSensorTable(),
        ProcedureDecodeTable(),
        HistorianPollGroupTable(),
        "TEMPLATE_FLAG",
        SqlDialect().DeleteStation,
        true,
        kHistorianProcedures,
        "@IN_",
    };
    return dialect;
}

} // namespace

TInSQLSvr::TInSQLSvr(TDataStoreGroupSetup group, TDbEnvironment environment)
    : THDBSvr(std::move(group), std::move(environment), HistorianDialect()) {}

// Calls TDbServer directly, past THDBSvr's override, so enabledOnly takes effect again.
bool TInSQLSvr::ListSensors(std::string_view station, bool enabledOnly, std::string& error,
                            TNameList& list) {
    return TDbServer::ListSensors(station, enabledOnly, error, list);
}

} // namespace nb
