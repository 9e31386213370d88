/*
 * Resolves database aliases from registry subkeys, matched without regard to case, into an engine,
 * database, host, port and options, and falls back to the built-in SQLite file when no registry
 * alias matches. It also lists the alias names a user may choose from.
 */
#include "db/Aliases.h"

#include "platform/core/TextCase.h"

#include <QString>

namespace nb {

bool FindAlias(std::string_view alias, const TDbEnvironment& environment, TAlias& result,
               std::string& error) {
    result = TAlias();
    error.clear();
    // The first subkey that matches decides. A registry alias that matches but is incomplete
    // returns false; the search does not go on to the built-in alias.
    for (const std::string& name : environment.Registry.SubKeys(kAliasesKey)) {
        if (!EqualNoCase(name, alias))
            continue;
        const std::string key = std::string(kAliasesKey) + "\\" + name;
        std::string driver, port;
        environment.Registry.ReadString(key, "Driver", driver);
        if (EqualNoCase(driver, "POSTGRES") || EqualNoCase(driver, "POSTGRESQL") ||
            EqualNoCase(driver, "QPSQL"))
            result.Engine = TSqlEngine::PostgreSQL;
        else if (driver.empty() || EqualNoCase(driver, "SQLITE") || EqualNoCase(driver, "QSQLITE"))
            result.Engine = TSqlEngine::SQLite;
        else {
            error = "alias " + std::string(alias) + " names the unknown driver \"" + driver + "\"";
            return false;
        }
        environment.Registry.ReadString(key, "Database", result.Database);
        environment.Registry.ReadString(key, "Host", result.Host);
        environment.Registry.ReadString(key, "Options", result.Options);
        // A Port value of "5432" gives 5432. "70000", "0" or "abc" fail with the reason. An empty
        // value leaves the port at 0.
        if (environment.Registry.ReadString(key, "Port", port) && !port.empty()) {
            bool ok = false;
            result.Port = QString::fromStdString(port).toInt(&ok);
            if (!ok || result.Port <= 0 || result.Port > 65535) {
                error = "alias " + std::string(alias) + " has the port \"" + port +
                        "\", which is no port number";
                return false;
            }
        }
        if (result.Database.empty()) {
            error = "alias " + std::string(alias) + " names no database";
            return false;
        }
        return true;
    }
    // Reached only when no registry key has this name, so a registry key of the built-in name
    // replaces the built-in alias.
    if (EqualNoCase(alias, kBuiltInAlias)) {
        result.Engine = TSqlEngine::SQLite;
        result.Database = environment.HomeDirectory + "NBAccess.sqlite";
        return true;
    }
    error = "there is no database alias \"" + std::string(alias) + "\"";
    return false;
}

std::vector<std::string> AliasNames(const TDbEnvironment& environment) {
    std::vector<std::string> names{std::string(kBuiltInAlias)};
    // The built-in name is always first. A registry key of that name, in any case, is skipped so
    // that the name appears only once.
    for (std::string& name : environment.Registry.SubKeys(kAliasesKey))
        if (!EqualNoCase(name, kBuiltInAlias))
            names.push_back(std::move(name));
    return names;
}

} // namespace nb
