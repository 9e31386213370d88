#pragma once

#include "db/DbColumns.h"
#include "platform/qt/Registry.h"

#include <string>
#include <string_view>
#include <vector>

// Database aliases: named connections. The alias "NBAccess" is built in: the
// SQLite file NBAccess.sqlite in the suite's home directory. Others are registry
// keys under Aliases, one per alias, with the values
//   Driver    SQLITE or POSTGRES
//   Database  the SQLite file, or the PostgreSQL database name
//   Host      PostgreSQL: a host name, or the directory of the server's socket
//   Port      PostgreSQL: the port (the server's default when missing)
//   Options   connection options, ';'-separated (QSQLITE_OPEN_READONLY, connect_timeout=5)
// A registry key of the built-in alias's name takes its place.

namespace nb {

inline constexpr std::string_view kAliasesKey = "Software\\Orvane Corporation\\Nimbara\\Aliases";
inline constexpr std::string_view kBuiltInAlias = "NBAccess";

struct TAlias {
    TSqlEngine Engine = TSqlEngine::SQLite;
    std::string Database;
    std::string Host;
    int Port = 0;
    std::string Options;
};

// What the SQL back ends need of the program: where the built-in database lives
// and where the aliases are kept.
struct TDbEnvironment {
    std::string HomeDirectory; // ends with '/'
    TRegistry Registry;
};

// Resolves an alias (its name ignoring case); false with the reason when there is
// no such alias or its entry is incomplete.
bool FindAlias(std::string_view alias, const TDbEnvironment& environment, TAlias& result,
               std::string& error);

// The alias names a user may choose from: the built-in one first, then the
// registry's in their order (a registry alias of the built-in name only once).
std::vector<std::string> AliasNames(const TDbEnvironment& environment);

} // namespace nb
