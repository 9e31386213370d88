// The data-access update pass, in process: 100,000 active items of the generated
// 2,000-station setup in 10 groups at 200 ms, passes run back to back on a
// clock that advances 200 ms a pass, with no item changing and with 1 % of the
// items changed in the store before each pass. The baselines, in the same run, are
// the store's own share: the same 100,000 items looked up by name in a plain loop
// (a search each), and read by handle (where the handle found them last).
// The callbacks go to a sink that counts them (the D-Bus side is the adaptor's).
//
// Usage: opc_update_bench SETUP.ini [--passes N]

#include "channels/opc/OpcServer.h"
#include "store/SetupDocument.h"
#include "tests/support/RecordingProgress.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kGroups = 10;
constexpr int kItemsPerGroup = 10'000;
constexpr double kPassDays = 0.2 / 86400.0;

class TCountingSink : public nb::IOPCDataCallback {
public:
    void OnDataChange(std::uint32_t, std::uint32_t, nb::HRESULT, nb::HRESULT,
                      const std::vector<nb::TOpcItemState>& items) override {
        ++Callbacks;
        Items += items.size();
    }
    void OnReadComplete(std::uint32_t, std::uint32_t, nb::HRESULT, nb::HRESULT,
                        const std::vector<nb::TOpcItemState>&) override {}
    void OnWriteComplete(std::uint32_t, std::uint32_t, nb::HRESULT,
                         const std::vector<std::uint32_t>&,
                         const std::vector<nb::HRESULT>&) override {}
    std::size_t Callbacks = 0;
    std::size_t Items = 0;
};

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: opc_update_bench SETUP.ini [--passes N]\n");
        return 2;
    }
    int passes = 50;
    for (int i = 2; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--passes") == 0)
            passes = std::atoi(argv[i + 1]);

    nb::TStoreRegistry registry;
    nb::test::TRecordingProgress host;
    host.WithDde = false;
    nb::TStoreServices services = host.Services();
    services.Registry = &registry;
    nb::TSetupDocument document(host, services);
    document.LoadSetupFile(argv[1]);

    // Every 19th identifier, so that the items spread over the whole store.
    std::vector<std::string> ids;
    std::size_t seen = 0;
    registry.VisitIdentifiers([&](std::string_view id) {
        if (seen++ % 19 == 0 && ids.size() < kGroups * kItemsPerGroup)
            ids.emplace_back(id);
    });
    if (ids.size() < kGroups * kItemsPerGroup) {
        std::fprintf(stderr, "the setup has too few items (%zu)\n", ids.size());
        return 1;
    }

    nb::TDA3 server(registry);
    auto sink = std::make_shared<TCountingSink>();
    std::vector<std::unique_ptr<nb::TOPCGroup>> groups;
    std::vector<int> handles;
    for (int g = 0; g < kGroups; ++g) {
        nb::TOpcGroupState state;
        state.Name = "group" + std::to_string(g);
        state.Active = true;
        state.UpdateRate = 200;
        std::unique_ptr<nb::TOPCGroup> group;
        std::uint32_t serverGroup = 0, revised = 0;
        server.AddGroup(state, nullptr, group, serverGroup, revised);
        std::vector<nb::TOpcItemDef> defs;
        for (int i = 0; i < kItemsPerGroup; ++i)
            defs.push_back({ids[g * kItemsPerGroup + i], true, static_cast<std::uint32_t>(i), 0});
        std::vector<nb::TOpcItemResult> results;
        std::vector<nb::HRESULT> errors;
        if (group->AddItems(defs, results, errors) != nb::S_OK) {
            std::fprintf(stderr, "AddItems failed\n");
            return 1;
        }
        group->SetSink(sink);
        groups.push_back(std::move(group));
    }
    for (const std::string& id : ids)
        handles.push_back(registry.GetItemHandle(id));

    nb::THostDateTime clock = nb::HostDateTimeNow();
    server.UpdatePass(clock); // the first cycle reports every item
    const std::size_t firstItems = sink->Items;

    // The baselines: the same items looked up by name, and read by handle.
    std::vector<std::string> names;
    for (const std::string& id : ids)
        names.push_back(id.substr(id.find('.') + 1));
    std::vector<double> byName, byHandle;
    std::string value;
    for (int p = 0; p < passes; ++p) {
        auto began = std::chrono::steady_clock::now();
        for (const std::string& name : names) {
            nb::THostDateTime stamp = 0;
            document.Store()->PeekValue(name, value, stamp);
        }
        byName.push_back(Seconds(began));
        began = std::chrono::steady_clock::now();
        for (const int handle : handles) {
            nb::THostDateTime stamp = 0;
            registry.ReadByHandle(handle, value, stamp);
        }
        byHandle.push_back(Seconds(began));
    }

    auto run = [&](double changing, std::size_t& callbacks, std::size_t& items) {
        std::vector<double> times;
        sink->Callbacks = sink->Items = 0;
        const std::size_t step = changing > 0 ? static_cast<std::size_t>(1.0 / changing) : 0;
        for (int p = 0; p < passes; ++p) {
            if (step) // change 1 % of the items, spread over the groups (not timed)
                for (std::size_t i = p % step; i < ids.size(); i += step)
                    registry.WriteByHandle(handles[i], std::to_string(p) + "." + ids[i]);
            clock += kPassDays;
            const auto began = std::chrono::steady_clock::now();
            server.UpdatePass(clock);
            times.push_back(Seconds(began));
        }
        callbacks = sink->Callbacks;
        items = sink->Items;
        return Median(times);
    };
    std::size_t quietCallbacks = 0, quietItems = 0, busyCallbacks = 0, busyItems = 0;
    const double quiet = run(0, quietCallbacks, quietItems);
    const double busy = run(0.01, busyCallbacks, busyItems);
    const double name = Median(byName), handle = Median(byHandle);
    const double n = static_cast<double>(ids.size());

    std::printf("update pass: %zu active items in %d groups at 200 ms, medians of %d passes\n",
                ids.size(), kGroups, passes);
    std::printf("  first pass reported                  %zu items\n", firstItems);
    std::printf("  baseline: look-up by name         %9.2f ms/pass  %6.3f us/item\n", name * 1e3,
                name * 1e6 / n);
    std::printf("  baseline: read by handle          %9.2f ms/pass  %6.3f us/item\n", handle * 1e3,
                handle * 1e6 / n);
    std::printf("  no item changing                  %9.2f ms/pass  %6.3f us/item  callbacks %zu\n",
                quiet * 1e3, quiet * 1e6 / n, quietCallbacks);
    std::printf("  1 %% changing per cycle            %9.2f ms/pass  %6.3f us/item  callbacks %zu "
                "(%zu items, %.0f callbacks/s at 200 ms)\n",
                busy * 1e3, busy * 1e6 / n, busyCallbacks, busyItems,
                static_cast<double>(busyCallbacks) / (passes * 0.2));
    return 0;
}
