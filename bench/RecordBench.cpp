// Reading and writing station and sensor records in a loaded setup, directly and
// through a chain of three template stations, against the same number of plain
// store look-ups measured in the same run.
//
// The files come from the shared setup generator; run bench/run_record_bench.sh,
// or set NBSETUP_BENCH_DIR to a folder holding setup-200.ini and setup-2000.ini.

#include "records/SensorRecords.h"
#include "records/StationRecords.h"
#include "store/SetupDocument.h"
#include "tests/support/RecordingProgress.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace nb {
namespace {

struct TLoaded {
    test::TRecordingProgress Host;
    TSetupDocument Document{Host, Host.Services()};
};

// One loaded setup per size, with the chain C1 -> C2 -> C3 -> TPL1 added: C1, C2
// and C3 hold nothing but their template, so every value of C1 and of its sensor
// HG01 is found three or four steps away.
TSetupDocument& Setup(long stations) {
    static std::map<long, std::unique_ptr<TLoaded>> loaded;
    auto& slot = loaded[stations];
    if (!slot) {
        slot = std::make_unique<TLoaded>();
        slot->Document.SetSite(TSetupSite{"/srv/nimbara/", ""});
        const char* dir = std::getenv("NBSETUP_BENCH_DIR");
        const std::string path =
            std::string(dir ? dir : ".") + "/setup-" + std::to_string(stations) + ".ini";
        if (!slot->Document.LoadSetupFile(path))
            std::abort();
        TSetupDocument& d = slot->Document;
        std::string list;
        d.GetSetupValue("General,Stations", "", list);
        d.SetSetupValue("General,Stations", list + ",C1,C2,C3");
        d.SetSetupValue("STATION:C1,Template", "STATION:C2");
        d.SetSetupValue("STATION:C2,Template", "STATION:C3");
        d.SetSetupValue("STATION:C3,Template", "STATION:TPL1");
    }
    return slot->Document;
}

// A station in the middle of the file and the chained one.
std::string Station(const benchmark::State& state) {
    return state.range(1) ? "C1"
                          : "S" + std::string(4 - std::to_string(state.range(0) / 2).size(), '0') +
                                std::to_string(state.range(0) / 2);
}

void BM_StoreLookups(benchmark::State& state) {
    TSetupDocument& d = Setup(state.range(0));
    const std::string topic = StationTopic(Station(state)) + ",";
    const char* items[] = {"UnitID", "SatID", "Sensors", "SiteType", "LongName", "Latitude"};
    std::string value;
    THostDateTime stamp;
    for (auto _ : state)
        for (int i = 0; i < 76; ++i)
            benchmark::DoNotOptimize(d.Store()->PeekValue(topic + items[i % 6], value, stamp));
}

void BM_ReadStation(benchmark::State& state) {
    TSetupDocument& d = Setup(state.range(0));
    const std::string station = Station(state);
    TStationSetup record;
    for (auto _ : state) {
        DefaultStationSetup(station, record);
        if (!ReadStationSetup(d, station, record))
            state.SkipWithError("station not found");
    }
}

void BM_WriteStation(benchmark::State& state) {
    TSetupDocument& d = Setup(state.range(0));
    const std::string station = Station(state);
    TStationSetup record;
    DefaultStationSetup(station, record);
    ReadStationSetup(d, station, record);
    for (auto _ : state) {
        record.Comment = record.Comment == "a" ? "b" : "a"; // one field changes each time
        WriteStationSetup(d, station, record);
    }
}

void BM_ReadSensor(benchmark::State& state) {
    TSetupDocument& d = Setup(state.range(0));
    const std::string station = Station(state);
    TSensorSetup record;
    for (auto _ : state) {
        DefaultSensorSetup(station, "HG01", record);
        if (!ReadSensorSetup(d, station, "HG01", record))
            state.SkipWithError("sensor not found");
    }
}

void BM_WriteSensor(benchmark::State& state) {
    TSetupDocument& d = Setup(state.range(0));
    const std::string station = Station(state);
    TSensorSetup record;
    DefaultSensorSetup(station, "HG01", record);
    ReadSensorSetup(d, station, "HG01", record);
    for (auto _ : state) {
        record.Description = record.Description == "a" ? "b" : "a";
        WriteSensorSetup(d, station, "HG01", record);
    }
}

// {stations, through the template chain}
void Sizes(benchmark::internal::Benchmark* b) {
    for (long stations : {200L, 2000L})
        for (long chained : {0L, 1L})
            b->Args({stations, chained});
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_StoreLookups)->Apply(Sizes);
BENCHMARK(BM_ReadStation)->Apply(Sizes);
BENCHMARK(BM_WriteStation)->Apply(Sizes);
BENCHMARK(BM_ReadSensor)->Apply(Sizes);
BENCHMARK(BM_WriteSensor)->Apply(Sizes);

} // namespace
} // namespace nb

BENCHMARK_MAIN();
