#pragma once

#include "store/NBDataBase.h"
#include "store/SetupProgress.h"
#include "tests/support/RecordingPrompt.h"

#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace nb::test {

// What a document reports and what its stores ask, recorded: status lines, load
// progress calls, prompts, DDE advises. Prompts get their default answer unless
// an answer is queued.
class TRecordingProgress : public ISetupProgress, public TRecordingPrompt, public IDdeServer {
public:
    // IStatusSink
    void AddStatusMessage(std::string_view text) override { StatusLines.emplace_back(text); }
    void LoadProgress() override {
        ++EventPumps;
        if (ThrowOnEventPump) // a load that fails on the way, as memory running out does
            throw std::bad_alloc();
    }
    // IDdeServer
    std::string ServiceName() const override { return "NBSetup"; }
    void AdviseItem(std::string_view service, std::string_view topic, std::string_view item,
                    std::string_view value) override {
        Advises.push_back(std::string(service) + "|" + std::string(topic) + "!" +
                          std::string(item) + "=" + std::string(value));
    }
    void QueueAdvise(TDDEItem item) override { Queued.push_back(std::move(item)); }

    // The services a document under test builds its stores with.
    TStoreServices Services() {
        TStoreServices services;
        services.DdeServer = WithDde ? this : nullptr;
        services.Prompt = this;
        services.RequestClose = [this] { ++CloseRequests; };
        return services;
    }

    bool HasStatusLine(std::string_view line) const {
        for (const std::string& s : StatusLines)
            if (s == line)
                return true;
        return false;
    }

    bool WithDde = true;
    bool ThrowOnEventPump = false;

    std::vector<std::string> StatusLines;
    std::vector<std::string> Advises;
    std::vector<TDDEItem> Queued;
    int EventPumps = 0;
    int CloseRequests = 0;
};

} // namespace nb::test
