/*
 * Parameterized fixture that runs each test once on SQLite and once on PostgreSQL, chosen by
 * GetParam. SetUp roots the environment in a temporary directory with its own registry file. On
 * PostgreSQL it also writes a PGTEST alias from the NBSETUP_PG_* variables and drops the tables,
 * then connects a TDbServer into fServer, keeping any failure text in fConnectError. Raw opens a
 * second Qt connection named "raw" on the same database, so tests can check rows as stored.
 * TearDown disconnects the server before removing that connection.
 */
#pragma once

#include "db/DbServer.h"
#include "store/Scramble.h"
#include "tests/support/TempDir.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <cstdlib>
#include <gtest/gtest.h>

namespace nb::test {

// An unset variable reads as an empty string, so callers test for emptiness rather than null.
inline std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

inline TStationSetup DefaultStation(const std::string& name) {
    TStationSetup station;
    DefaultStationSetup(name, station);
    return station;
}

inline TSensorSetup DefaultSensor(const std::string& station, const std::string& name) {
    TSensorSetup sensor;
    DefaultSensorSetup(station, name, sensor);
    return sensor;
}

// One engine under test: SQLite through the built-in alias in a temporary home
// directory, or the throwaway PostgreSQL server of scripts/with-postgres.sh
// through a registry alias.
class TDbEngineTest : public ::testing::TestWithParam<TSqlEngine> {
protected:
    void SetUp() override {
        fEnvironment.HomeDirectory = fDir.Path();
        fEnvironment.Registry = TRegistry(fDir.Path() + "registry.conf");
        if (Postgres()) {
            if (Env("NBSETUP_PG_HOST").empty())
                GTEST_SKIP() << "no PostgreSQL server: run under scripts/with-postgres.sh";
            const std::string key = std::string(kAliasesKey) + "\\PGTEST";
            TRegistry& registry = fEnvironment.Registry;
            registry.WriteString(key, "Driver", "POSTGRES");
            registry.WriteString(key, "Database", Env("NBSETUP_PG_DATABASE"));
            registry.WriteString(key, "Host", Env("NBSETUP_PG_HOST"));
            registry.WriteString(key, "Port", Env("NBSETUP_PG_PORT"));
            // Dropping the tables before the first connect lets the server create them fresh, so
            // row counts start at zero even after an earlier run. This is also where the "raw"
            // connection is first opened.
            DropTables();
        }
        // A failed connect is recorded, not asserted, so each test decides what it expects.
        fServer = Connected();
    }
    void TearDown() override {
        if (fServer)
            fServer->Disconnect();
        fServer.reset();
        // Removing "raw" lets the next test add it again with its own engine's driver, since Raw
        // only adds the connection when it is missing.
        QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    }

    bool Postgres() const { return GetParam() == TSqlEngine::PostgreSQL; }

    TDataStoreGroupSetup Group(std::string alias = {}) const {
        TDataStoreGroupSetup group;
        DefaultDataStoreGroupSetup(TSetupSite{fDir.Path(), ""}, "0", group);
        group.DataSource = Postgres() ? 10 : 4;
        // An empty alias picks the engine's alias: PGTEST as written in SetUp, or NBAccess, whose
        // file Raw opens as NBAccess.sqlite in the temporary directory.
        group.ODBCSource = alias.empty() ? (Postgres() ? "PGTEST" : "NBAccess") : alias;
        group.ODBCUser = Postgres() ? Env("NBSETUP_PG_USER") : "";
        group.ODBCPass = PasswordTextForm("");
        return group;
    }

    // Each call clears fConnectError, so it holds only the latest connect's failure. The server is
    // returned even when unconnected, so tests can probe a server that is down.
    std::unique_ptr<TDbServer> Connected(std::string alias = {}) {
        auto server = std::make_unique<TDbServer>(Group(alias), fEnvironment);
        server->Init();
        std::string error;
        fConnectError.clear();
        if (!server->Connect("nbsetup_tests", error))
            fConnectError = error;
        return server;
    }

    // A connection of the test's own, to look at the rows as stored.
    QSqlDatabase Raw() {
        QSqlDatabase db = QSqlDatabase::contains(QStringLiteral("raw"))
                              ? QSqlDatabase::database(QStringLiteral("raw"))
                              : QSqlDatabase::addDatabase(Postgres() ? "QPSQL" : "QSQLITE",
                                                          QStringLiteral("raw"));
        if (!db.isOpen()) {
            if (Postgres()) {
                db.setHostName(QString::fromStdString(Env("NBSETUP_PG_HOST")));
                // An unset port becomes 0 through atoi.
                db.setPort(std::atoi(Env("NBSETUP_PG_PORT").c_str()));
                db.setDatabaseName(QString::fromStdString(Env("NBSETUP_PG_DATABASE")));
                db.setUserName(QString::fromStdString(Env("NBSETUP_PG_USER")));
            } else {
                db.setDatabaseName(QString::fromStdString(fDir.Path() + "NBAccess.sqlite"));
            }
            EXPECT_TRUE(db.open());
        }
        return db;
    }
    QVariant RawValue(const QString& sql) {
        QSqlQuery query(Raw());
        EXPECT_TRUE(query.exec(sql)) << sql.toStdString();
        // With no result row the value is a null QVariant.
        return query.next() ? query.value(0) : QVariant();
    }
    void RawExec(const QString& sql) {
        QSqlQuery query(Raw());
        EXPECT_TRUE(query.exec(sql)) << sql.toStdString();
    }
    void DropTables() {
        for (const char* table : {"NB_SITES", "NB_SITESENSORS", "NB_SITESENSORSDECODE",
                                  "NB_POLLGROUPS", "NB_RECORDIDS"})
            RawExec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(table)));
    }
    int Rows(const char* table) {
        return RawValue(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table)))
            .toInt();
    }

    // A full disk as SQLite meets it: the server's own connection may grow its
    // database by extraPages more pages (so that a write needing more fails with
    // "database or disk is full"), or, with a negative count, without bound again.
    void LimitDatabaseGrowth(int extraPages) {
        QSqlDatabase server;
        // The last open connection whose name contains "Session" is taken as the server's. With
        // none, the assertion ends the helper.
        for (const QString& name : QSqlDatabase::connectionNames())
            if (name.contains(QLatin1String("Session")))
                server = QSqlDatabase::database(name);
        ASSERT_TRUE(server.isOpen());
        QSqlQuery query(server);
        ASSERT_TRUE(query.exec(QStringLiteral("PRAGMA page_count")) && query.next());
        // With page_count 12 and extraPages 0, the limit becomes 12, so the next write that needs
        // a new page fails.
        const int pages = extraPages < 0 ? 1073741823 : query.value(0).toInt() + extraPages;
        ASSERT_TRUE(query.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages)));
    }

    TStationSetup Station(const std::string& name) { return DefaultStation(name); }
    TSensorSetup Sensor(const std::string& station, const std::string& name) {
        return DefaultSensor(station, name);
    }

    TTempDir fDir;
    TDbEnvironment fEnvironment;
    std::unique_ptr<TDbServer> fServer;
    std::string fConnectError;
    // Scratch outputs that the tests pass to the server's write and read calls.
    std::string fMessage, fError;
};

inline std::string EngineName(const ::testing::TestParamInfo<TSqlEngine>& info) {
    return info.param == TSqlEngine::SQLite ? "SQLite" : "PostgreSQL";
}

} // namespace nb::test
