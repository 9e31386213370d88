#include "db/DataServers.h"

#include "db/DbServer.h"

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
        error = "The HDB database back end is not available in this version of NB Setup";
        return nullptr;
    case kSourceInSql:
        error = "The InSQL historian back end is not available in this version of NB Setup";
        return nullptr;
    default:
        group.DataSource = kSourceAccess;
        break;
    }
    return std::make_unique<TDbServer>(group, environment);
}

} // namespace nb
