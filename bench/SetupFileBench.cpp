// Loading a setup file into the store and saving it back, against a plain
// read-split-sort of the same file measured in the same run.
//
// The files come from the shared setup generator; run bench/run_setup_file_bench.sh,
// or set NBSETUP_BENCH_DIR to a folder holding setup-200.ini, setup-500.ini and
// setup-2000.ini (stations × 20 sensors each).

#include "platform/core/TextCase.h"
#include "store/SetupAccess.h"
#include "store/SetupDocument.h"
#include "tests/support/RecordingProgress.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string SetupPath(long stations) {
    const char* dir = std::getenv("NBSETUP_BENCH_DIR");
    return std::string(dir ? dir : ".") + "/setup-" + std::to_string(stations) + ".ini";
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// The baseline: read the file, split it into lines, split key lines at '=', form
// Section,Key names and sort them ignoring case.
void BM_ReadSplitSort(benchmark::State& state) {
    const std::string path = SetupPath(state.range(0));
    std::size_t count = 0;
    for (auto _ : state) {
        const std::string text = ReadAll(path);
        std::vector<std::pair<std::string, std::string>> items;
        std::string_view section;
        std::size_t pos = 0;
        while (pos < text.size()) {
            std::size_t end = text.find_first_of("\r\n", pos);
            if (end == std::string::npos)
                end = text.size();
            std::string_view line(text.data() + pos, end - pos);
            pos = end + 1;
            if (line.empty() || line.front() == ';')
                continue;
            if (line.front() == '[') {
                section = line.substr(1, line.size() - 2);
                continue;
            }
            const std::size_t eq = line.find('=');
            if (eq == std::string_view::npos)
                continue;
            std::string name;
            name.reserve(section.size() + 1 + eq);
            name.append(section).append(1, ',').append(line.substr(0, eq));
            items.emplace_back(std::move(name), std::string(line.substr(eq + 1)));
        }
        std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
            return nb::CompareNoCase(a.first, b.first) < 0;
        });
        count = items.size();
        benchmark::DoNotOptimize(items.data());
    }
    state.counters["items"] = static_cast<double>(count);
}

void BM_LoadSetupFile(benchmark::State& state) {
    const std::string path = SetupPath(state.range(0));
    std::size_t count = 0;
    for (auto _ : state) {
        nb::test::TRecordingProgress host;
        auto document = std::make_unique<nb::TSetupDocument>(host, host.Services());
        document->LoadSetupFile(path);
        count = document->Store()->Count();
        state.PauseTiming(); // freeing the store is not part of a load
        document.reset();
        state.ResumeTiming();
    }
    state.counters["items"] = static_cast<double>(count);
}

// A fresh copy of the setup file to load and save, so that every round starts
// from the generated file.
std::string WorkCopy(long stations) {
    const std::string work = SetupPath(stations) + ".work";
    std::filesystem::copy_file(SetupPath(stations), work,
                               std::filesystem::copy_options::overwrite_existing);
    return work;
}

// Times save on a document freshly loaded from a copy of the generated file;
// returns the size of the saved file.
template <class Save> std::uintmax_t TimeSaveAfterLoad(benchmark::State& state, Save save) {
    std::uintmax_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        nb::test::TRecordingProgress host;
        auto document = std::make_unique<nb::TSetupDocument>(host, host.Services());
        const std::string file = WorkCopy(state.range(0));
        document->LoadSetupFile(file);
        state.ResumeTiming();
        if (!save(*document, file))
            state.SkipWithError("save failed");
        state.PauseTiming();
        bytes = std::filesystem::file_size(file);
        document.reset();
        state.ResumeTiming();
    }
    return bytes;
}

// Saving right after a load: every item is modified; with a database connected
// the station, sensor and other database sections are dropped.
void BM_SaveAfterLoad(benchmark::State& state) {
    const auto bytes =
        TimeSaveAfterLoad(state, [](nb::TSetupDocument& document, const std::string& file) {
            return document.SaveSetup(file);
        });
    state.counters["bytes"] = static_cast<double>(bytes);
}

// The export's save: every item written back, nothing dropped.
void BM_SaveVersion2AfterLoad(benchmark::State& state) {
    const auto bytes =
        TimeSaveAfterLoad(state, [](nb::TSetupDocument& document, const std::string& file) {
            return document.SaveSetupVersion2(file);
        });
    state.counters["bytes"] = static_cast<double>(bytes);
}

// A wildcard read of one station topic: a range search, not a scan.
void BM_WildcardRead(benchmark::State& state) {
    nb::test::TRecordingProgress host;
    nb::TSetupDocument document(host, host.Services());
    document.LoadSetupFile(SetupPath(state.range(0)));
    std::string value;
    for (auto _ : state) {
        document.GetSetupValue("STATION:S0100,*", "", value);
        benchmark::DoNotOptimize(value.data());
    }
    state.counters["items"] = static_cast<double>(document.Store()->Count());
}

} // namespace

BENCHMARK(BM_ReadSplitSort)->Arg(200)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSetupFile)->Arg(200)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveAfterLoad)->Arg(200)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveVersion2AfterLoad)->Arg(200)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WildcardRead)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
