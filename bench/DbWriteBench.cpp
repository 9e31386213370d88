// Writes the stations and sensors of a setup file through the SQL back end's
// station and sensor writes (each statement committing on its own), and the same
// rows again through one prepared INSERT in a single transaction, in the same
// run; prints rows per second of both and their ratio.
//
//   db_write_bench SETUP_FILE sqlite|postgres
//
// The PostgreSQL case runs under scripts/with-postgres.sh (bench/run_db_bench.sh
// does both).

#include "bench/BenchDatabase.h"
#include "records/SensorRecords.h"
#include "records/StationRecords.h"
#include "store/Scramble.h"
#include "store/SetupDocument.h"
#include "store/TextHelpers.h"
#include "tests/support/RecordingProgress.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace nb;
using TClock = std::chrono::steady_clock;

double Seconds(TClock::time_point since) {
    return std::chrono::duration<double>(TClock::now() - since).count();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 3) {
        std::fputs("usage: db_write_bench SETUP_FILE sqlite|postgres\n", stderr);
        return 2;
    }
    const bool postgres = std::string(argv[2]) == "postgres";

    // The records are read from the setup, which is gone before anything is timed.
    std::vector<TStationSetup> stations;
    std::vector<TSensorSetup> sensors;
    {
        test::TRecordingProgress progress;
        TSetupDocument document(progress, progress.Services());
        if (!document.LoadSetupFile(argv[1]))
            return 1;
        std::string list;
        document.GetSetupValue("General,Stations", "", list);
        for (const std::string& name : ListElements(list)) {
            TStationSetup station;
            DefaultStationSetup(name, station);
            if (!ReadStationSetup(document, name, station))
                continue;
            for (const std::string& sensorName : ListElements(station.Sensors)) {
                TSensorSetup sensor;
                DefaultSensorSetup(name, sensorName, sensor);
                if (ReadSensorSetup(document, name, sensorName, sensor))
                    sensors.push_back(sensor);
            }
            stations.push_back(std::move(station));
        }
    }
    const double rows = static_cast<double>(stations.size() + sensors.size());

    test::TTempDir home;
    TDbEnvironment environment{home.Path(), TRegistry(home.Path() + "registry.conf")};
    auto server = bench::ConnectBenchDatabase(postgres, environment);

    // The data server's writes, one statement and one commit each.
    std::string message, error;
    std::size_t failures = 0;
    auto start = TClock::now();
    for (const TStationSetup& station : stations)
        failures += !server->WriteStation(station, message, error);
    for (const TSensorSetup& sensor : sensors)
        failures += !server->WriteSensor(sensor, message, error);
    const double writes = Seconds(start);

    // The same writes, a transaction per station with its sensors, into tables
    // emptied first.
    server->Disconnect();
    server = bench::ConnectBenchDatabase(postgres, environment);
    auto empty = [&] {
        QSqlQuery raw(QSqlDatabase::database(QSqlDatabase::connectionNames().constFirst()));
        raw.exec(QStringLiteral("DELETE FROM NB_SITESENSORS"));
        raw.exec(QStringLiteral("DELETE FROM NB_SITES"));
    };
    empty();
    start = TClock::now();
    std::size_t next = 0;
    for (const TStationSetup& station : stations) {
        failures += !server->BeginBatch(error);
        failures += !server->WriteStation(station, message, error);
        for (; next < sensors.size() && sensors[next].Station == station.Station; ++next)
            failures += !server->WriteSensor(sensors[next], message, error);
        failures += !server->EndBatch(error);
    }
    const double batched = Seconds(start);

    // The same rows in one transaction through one prepared INSERT per table, into
    // tables emptied first.
    server->Disconnect();
    server = bench::ConnectBenchDatabase(postgres, environment);
    QSqlDatabase database = QSqlDatabase::cloneDatabase(
        QSqlDatabase::database(QSqlDatabase::connectionNames().constFirst(), false),
        QStringLiteral("baseline"));
    database.open();
    QSqlQuery query(database);
    query.exec(QStringLiteral("DELETE FROM NB_SITESENSORS"));
    query.exec(QStringLiteral("DELETE FROM NB_SITES"));
    const TSqlEngine engine = postgres ? TSqlEngine::PostgreSQL : TSqlEngine::SQLite;
    auto insertAll = [&](const auto& table, const auto& records) {
        query.prepare(QString::fromStdString(InsertStatement(engine, table)));
        for (const auto& record : records) {
            for (const auto& [name, value] : RecordParams(table, record))
                query.bindValue(QString::fromStdString(":" + name), value);
            failures += !query.exec();
        }
    };
    start = TClock::now();
    database.transaction();
    insertAll(StationTable(), stations);
    insertAll(SensorTable(), sensors);
    database.commit();
    const double baseline = Seconds(start);

    std::printf("%s: %zu stations, %zu sensors\n", argv[2], stations.size(), sensors.size());
    std::printf("  writes, a commit each           %8.0f rows/s  %6.2f s  %5.2f x the baseline\n",
                rows / writes, writes, writes / baseline);
    std::printf("  writes, a transaction a station %8.0f rows/s  %6.2f s  %5.2f x the baseline\n",
                rows / batched, batched, batched / baseline);
    std::printf("  baseline: one INSERT per row, one transaction %8.0f rows/s  %6.2f s\n",
                rows / baseline, baseline);
    std::printf("  failures %zu\n", failures);
    query = QSqlQuery();
    database.close();
    return failures == 0 ? 0 : 1;
}
