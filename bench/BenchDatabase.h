#pragma once

#include "db/DbServer.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

// The database of a benchmark: the built-in SQLite alias in environment's home
// directory, or the PostgreSQL server of scripts/with-postgres.sh through an alias
// written into environment's registry. Ends the program when it cannot connect.

namespace nb::bench {

inline std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

inline std::unique_ptr<TDbServer> ConnectBenchDatabase(bool postgres, TDbEnvironment& environment) {
    TDataStoreGroupSetup group;
    group.ODBCSource = "NBAccess";
    if (postgres) {
        const std::string key = std::string(kAliasesKey) + "\\BENCH";
        environment.Registry.WriteString(key, "Driver", "POSTGRES");
        environment.Registry.WriteString(key, "Database", Env("NBSETUP_PG_DATABASE"));
        environment.Registry.WriteString(key, "Host", Env("NBSETUP_PG_HOST"));
        environment.Registry.WriteString(key, "Port", Env("NBSETUP_PG_PORT"));
        group.ODBCSource = "BENCH";
        group.ODBCUser = Env("NBSETUP_PG_USER");
    }
    auto server = std::make_unique<TDbServer>(group, environment);
    server->Init();
    std::string error;
    if (!server->Connect("nbsetup_bench", error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    return server;
}

} // namespace nb::bench
