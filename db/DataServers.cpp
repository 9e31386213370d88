/*
 * Picks the data-server back end for a data-store group from its DataSource ordinal.
 */
#include "db/DataServers.h"

#include "db/InSqlServer.h"

namespace nb {

std::unique_ptr<TGenServer> MakeDataServer(TDataStoreGroupSetup& group,
                                           const TDbEnvironment& environment, std::string& error) {
    error.clear();
    switch (group.DataSource) {
    case kSourceOracle:
    case kSourceAccess:
    case kSourceSqlServer:
    case kSourcePostgres:
        break;
    case kSourceHdb:
        return std::make_unique<THDBSvr>(group, environment);
    case kSourceInSql:
        return std::make_unique<TInSQLSvr>(group, environment);
    // An ordinal outside the enumeration is rewritten to ACCESS in the caller's group and gets the
    // SQL back end.
    default:
        group.DataSource = kSourceAccess;
        break;
    }
    return std::make_unique<TDbServer>(group, environment);
}

} // namespace nb
