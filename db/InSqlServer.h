#pragma once

#include "db/HdbServer.h"

namespace nb {

// The back end of the InSQL historian: like HDB it writes stations and sensors
// through stored procedures, and poll groups too (the historian's tables in
// InSqlServer.cpp); its argument names carry the
// historian's '@' ("@IN_STATION_ID", the argument IN_STATION_ID here). Unlike HDB
// it lists disabled sensors when asked, keeps the coordinates as numbers and
// deletes from the tables it reads.
class TInSQLSvr : public THDBSvr {
public:
    TInSQLSvr(TDataStoreGroupSetup group, TDbEnvironment environment);

    bool ListSensors(std::string_view station, bool enabledOnly, std::string& error,
                     TNameList& list) override;
};

// The stored procedures of the historian, in the order they are checked.
inline constexpr std::string_view kHistorianProcedures[] = {
    "NB_INSERT_OR_UPDATE_DATA_ONLY", "NB_UPDATE_LAST_UPDATE",          "NB_UPDATE_LAST_POLL",
    "NB_INSERT_OR_UPDATE_GOESQC",    "NB_INS_OR_UPD_TXTDATA_ONLY",     "NB_INSERT_OR_UPDATE_SITE",
    "NB_INSERT_OR_UPDATE_SENSOR",    "NB_INSERT_OR_UPDATE_POLLGROUPS",
};

} // namespace nb
