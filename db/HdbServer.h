#pragma once

#include "db/DbServer.h"

#include <string_view>

namespace nb {

// The back end of the HDB hydrological database. It reads the SQL back end's
// tables, but writes stations and sensors through stored procedures of the
// database, which insert a missing row or update an existing one, and keeps a
// few columns its own way (see the tables in HdbServer.cpp). The station and
// sensor rows live in HDB's extension tables, which deletion empties. The
// procedures need PostgreSQL: Connect checks that they all exist and prepares
// the calls.
class THDBSvr : public TDbServer {
public:
    THDBSvr(TDataStoreGroupSetup group, TDbEnvironment environment);

    // Only the enabled sensors, whatever enabledOnly says.
    bool ListSensors(std::string_view station, bool enabledOnly, std::string& error,
                     TNameList& list) override;

protected:
    THDBSvr(TDataStoreGroupSetup group, TDbEnvironment environment, const TDbDialect& dialect);

    bool PrepareDatabase(QSqlError& failure) override;
};

// The parameter tables as both back ends of the procedure family keep them:
// stations and sensors written by their procedures; the Modbus, message and
// log-file columns of a station neither read nor written;
// the sensor's round-off and storage intervals and the decode entry's offset and
// round-off as time values; the sensor's AVG_INTERVAL and NO_ALARM_INTERVAL not
// read; the database's site_datatype_id as the sensor's unique key; the poll
// group's INTERVAL unquoted.
const TTable<TStationSetup>& ProcedureStationTable();
const TTable<TSensorSetup>& ProcedureSensorTable();
const TTable<TSensorDecodeSetup>& ProcedureDecodeTable();
const TTable<TPollGroupSetup>& ProcedurePollGroupTable();

// The stored procedures of HDB, in the order they are checked.
inline constexpr std::string_view kHdbProcedures[] = {
    "NB_INSERT_OR_UPDATE_DATA_ONLY", "NB_UPDATE_LAST_UPDATE",      "NB_UPDATE_LAST_POLL",
    "NB_INSERT_OR_UPDATE_GOESQC",    "NB_INS_OR_UPD_TXTDATA_ONLY", "NB_INSERT_OR_UPDATE_SITE",
    "NB_INSERT_OR_UPDATE_SENSOR",
};

} // namespace nb
