// Deleting a station and renaming a port in the generated 2,000 x 20 setup, next
// to one plain walk over every item of the same store (the floor for any edit
// that must look at every item), measured in the same run.
//
// Run bench/run_record_bench.sh (it builds this too), or set NBSETUP_BENCH_DIR to a
// folder holding setup-2000.ini.

#include "store/SetupDocument.h"
#include "store/TopicEditing.h"
#include "tests/support/RecordingProgress.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <string>

namespace nb {
namespace {

class TAcceptingHost : public IEditHost {
public:
    bool DatabaseDeleteStation(std::string_view) override { return true; }
    bool DatabaseDeleteSensor(std::string_view, std::string_view) override { return true; }
    bool DatabaseDeletePollGroup(std::string_view) override { return true; }
    void RemoveDdeItem(std::string_view) override {}
};

struct TLoaded {
    test::TRecordingProgress Host;
    TSetupDocument Document{Host, Host.Services()};
    TAcceptingHost Edit;
};

TLoaded& Setup() {
    static std::unique_ptr<TLoaded> loaded;
    if (!loaded) {
        loaded = std::make_unique<TLoaded>();
        const char* dir = std::getenv("NBSETUP_BENCH_DIR");
        if (!loaded->Document.LoadSetupFile(std::string(dir ? dir : ".") + "/setup-2000.ini"))
            std::abort();
    }
    return *loaded;
}

void BM_WalkEveryItem(benchmark::State& state) {
    TLoaded& s = Setup();
    for (auto _ : state) {
        std::size_t bytes = 0;
        s.Document.Store()->ForEach([&](TDataItem& item) { bytes += item.Value().size(); });
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["items"] = static_cast<double>(s.Document.Store()->Count());
}

// Each iteration deletes another station (S0001, S0002, ...).
void BM_DeleteStation(benchmark::State& state) {
    TLoaded& s = Setup();
    int next = 1;
    for (auto _ : state) {
        char name[16];
        std::snprintf(name, sizeof name, "S%04d", next++);
        benchmark::DoNotOptimize(DeleteStation(s.Document, s.Edit, name));
    }
}

// Renames a port back and forth; the port is named in many stations' lists.
void BM_RenameTopic(benchmark::State& state) {
    TLoaded& s = Setup();
    bool there = false;
    for (auto _ : state) {
        RenameTopic(s.Document, s.Edit, there ? "COMX" : "COM3", there ? "COM3" : "COMX");
        there = !there;
    }
}

BENCHMARK(BM_WalkEveryItem)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_DeleteStation)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_RenameTopic)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
} // namespace nb

BENCHMARK_MAIN();
