#pragma once

#include "db/Aliases.h"
#include "db/GenServer.h"

#include <memory>
#include <string>

namespace nb {

// The database kinds of a data-store group (its DataSource ordinal).
enum TDataSourceKind : std::uint8_t {
    kSourceNone = 0,
    kSourceDeskDb = 1,
    kSourceOracle = 2,
    kSourceLogger = 3,
    kSourceAccess = 4,
    kSourceExcel = 5,
    kSourceXml = 6,
    kSourceSqlServer = 7,
    kSourceHdb = 8,
    kSourceInSql = 9,
    kSourcePostgres = 10,
};

// Makes the data server for the group's kind, not yet initialised or connected:
// the SQL back end for ORACLE, ACCESS, SQLSERVER and POSTGRES, and for the kinds
// that name no database (None, DESKDB, LOGGER, EXCEL, XML), whose kind in group
// becomes ACCESS; the HDB back end for HDB, the historian's for INSQL. Null, with
// the reason in error, for a kind the build cannot serve (none at present).
std::unique_ptr<TGenServer> MakeDataServer(TDataStoreGroupSetup& group,
                                           const TDbEnvironment& environment, std::string& error);

} // namespace nb
