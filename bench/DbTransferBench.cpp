// Imports the stations, sensors, decode entries and poll groups of a setup file
// into the parameter database, then refreshes the setup from it, and once more
// after a restart (the setup saved without the records the database holds and
// loaded again); prints the time and rows per second of each.
//
//   db_transfer_bench SETUP_FILE sqlite|postgres
//
// The PostgreSQL case runs under scripts/with-postgres.sh (bench/run_db_bench.sh
// does both).

#include "bench/BenchDatabase.h"
#include "db/DbColumns.h"
#include "db/ParameterTransfer.h"
#include "store/SetupDocument.h"
#include "tests/support/RecordingProgress.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace nb;
using TClock = std::chrono::steady_clock;

class TQuietTransfer : public ITransferProgress {
public:
    void AddStatusMessage(std::string_view text) override {
        if (text.rfind("Error", 0) == 0)
            ++Errors;
    }
    void Progress(std::size_t, std::size_t) override {}
    std::size_t Errors = 0;
};

template <class R> std::size_t ReadAllRows(const TTable<R>& table) {
    QSqlQuery query(QSqlDatabase::database(QSqlDatabase::connectionNames().constFirst()));
    query.setForwardOnly(true);
    query.exec(
        QStringLiteral("SELECT * FROM %1")
            .arg(QString::fromUtf8(table.Name.data(), static_cast<qsizetype>(table.Name.size()))));
    const std::vector<int> positions = ColumnPositions(table, query);
    std::size_t count = 0;
    while (query.next()) {
        R record;
        RecordFromRow(table, query, positions, record);
        ++count;
    }
    return count;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 3) {
        std::fputs("usage: db_transfer_bench SETUP_FILE sqlite|postgres\n", stderr);
        return 2;
    }
    const bool postgres = std::string(argv[2]) == "postgres";
    test::TTempDir home;
    TDbEnvironment environment{home.Path(), TRegistry(home.Path() + "registry.conf")};
    std::unique_ptr<TDbServer> connected = bench::ConnectBenchDatabase(postgres, environment);
    TDbServer& server = *connected;

    TQuietTransfer progress;
    test::TRecordingProgress loading;
    TSetupDocument setup(loading, loading.Services());
    // A copy: the saves below rewrite the loaded file.
    const std::string copy = home.Path() + "setup.ini";
    if (!QFile::copy(QString::fromLocal8Bit(argv[1]), QString::fromStdString(copy)) ||
        !setup.LoadSetupFile(copy))
        return 1;
    auto start = TClock::now();
    TParameterTransfer(setup, server, progress).Import();
    const double import = std::chrono::duration<double>(TClock::now() - start).count();
    std::size_t rows = 0;
    for (const char* table :
         {"NB_SITES", "NB_SITESENSORS", "NB_SITESENSORSDECODE", "NB_POLLGROUPS", "NB_RECORDIDS"}) {
        QSqlQuery count(QSqlDatabase::database(QSqlDatabase::connectionNames().constFirst()));
        count.exec(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table)));
        if (count.next())
            rows += static_cast<std::size_t>(count.value(0).toLongLong());
    }

    std::printf("%s: %zu rows | import %.2f s (%.0f rows/s)\n", argv[2], rows, import,
                rows / import);
    std::fflush(stdout);

    // The baseline of the refreshes, in the same run: the sensor and decode rows
    // alone, each table read into records by one statement, nothing stored.
    start = TClock::now();
    std::size_t read = ReadAllRows(SensorTable()) + ReadAllRows(SensorDecodeTable());
    const double baseline = std::chrono::duration<double>(TClock::now() - start).count();
    std::printf("%s: baseline (%zu sensor and decode rows read, nothing stored) %.2f s\n", argv[2],
                read, baseline);
    std::fflush(stdout);

    // The refresh of a loaded setup (ResetDBParams): every record read back over
    // the items it has.
    start = TClock::now();
    TParameterTransfer(setup, server, progress).Refresh();
    const double refresh = std::chrono::duration<double>(TClock::now() - start).count();

    std::printf("%s: refresh %.2f s (%.0f rows/s, %.1f x baseline) | error lines %zu\n", argv[2],
                refresh, rows / refresh, refresh / baseline, progress.Errors);
    std::fflush(stdout);

    // The refresh at load: the setup saved while the database holds its records
    // (so without them) and loaded again, then read from the database.
    setup.HoldEveryDatabaseObject();
    if (!setup.SaveSetup(copy))
        return 1;
    TSetupDocument restarted(loading, loading.Services());
    if (!restarted.LoadSetupFile(copy))
        return 1;
    const std::size_t itemsBefore = restarted.Store()->Count();
    start = TClock::now();
    TParameterTransfer(restarted, server, progress).Refresh();
    const double atLoad = std::chrono::duration<double>(TClock::now() - start).count();
    std::printf("%s: refresh at load %.2f s (%.0f rows/s, %.1f x baseline, items %zu -> %zu) | "
                "error lines %zu\n",
                argv[2], atLoad, rows / atLoad, atLoad / baseline, itemsBefore,
                restarted.Store()->Count(), progress.Errors);
    server.Disconnect();
    return 0;
}
