#include "db/InSqlServer.h"

#include "store/Formatter.h"

namespace nb {
namespace {

// The historian's sensor procedure takes the columns up to MIKE11_LABEL_2 but
// NO_ALARM_INTERVAL, which it neither reads nor writes.
const TTable<TSensorSetup>& HistorianSensorTable() {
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

const TDbDialect& HistorianDialect() {
    static const TDbDialect dialect{
        ProcedureStationTable(),
        HistorianSensorTable(),
        ProcedureDecodeTable(),
        ProcedurePollGroupTable(),
        "TEMPLATE_FLAG",
        SqlDialect().DeleteStation,
        true,
    };
    return dialect;
}

} // namespace

TInSQLSvr::TInSQLSvr(TDataStoreGroupSetup group, TDbEnvironment environment)
    : THDBSvr(std::move(group), std::move(environment), HistorianDialect(),
              {kHistorianProcedures, "@IN_"}),
      fPollGroupCall(PreparedCall("NB_INSERT_OR_UPDATE_POLLGROUPS", Dialect().PollGroups)) {}

bool TInSQLSvr::ListSensors(std::string_view station, bool enabledOnly, std::string& error,
                            TNameList& list) {
    return TDbServer::ListSensors(station, enabledOnly, error, list);
}

bool TInSQLSvr::WritePollGroup(const TPollGroupSetup& pollGroup, std::string& message,
                               std::string& error) {
    std::lock_guard lock(Lock());
    message.clear();
    error.clear();
    QSqlError failure;
    if (!Write(fPollGroupCall, RecordParams(Dialect().PollGroups, pollGroup), failure)) {
        error = FormatText("Error 935: Unable to update Poll Group Setup parameters for "
                           "pollgroup - %p",
                           pollGroup.Name) +
                "\r\n" + SqlErrorText(failure);
        return false;
    }
    message = FormatText("Inserted Poll Group setup for %p", pollGroup.Name);
    return true;
}

} // namespace nb
