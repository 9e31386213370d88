/*
 * Stands in for the setup host in loader tests, and is at the same time its prompt and its DDE
 * server. Each host call is counted or appended to a public vector for the test to inspect. The
 * public flags decide whether DDE is offered, whether connect and save succeed, and whether
 * pumping events throws.
 */
#pragma once

#include "store/SetupHost.h"
#include "tests/support/RecordingPrompt.h"

#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace nb::test {

// A setup host that records what the loader asks of it: status lines, prompts,
// captions, timer starts. Prompts get their default answer unless an answer is
// queued; the database connects unless told otherwise.
class TRecordingSetupHost : public ISetupHost, public TRecordingPrompt, public IDdeServer {
public:
    // IStatusSink
    void AddStatusMessage(std::string_view text) override { StatusLines.emplace_back(text); }
    // IDdeServer
    std::string ServiceName() const override { return "NBSetup"; }
    void AdviseItem(std::string_view service, std::string_view topic, std::string_view item,
                    std::string_view value) override {
        Advises.push_back(std::string(service) + "|" + std::string(topic) + "!" +
                          std::string(item) + "=" + std::string(value));
    }
    // Only counts posts; nothing is sent.
    void PostPendingAdvises() override { ++PendingPosts; }

    // ISetupHost
    IPrompt& Prompt() override { return *this; }
    // With WithDde false the services carry no DDE server. RequestClose captures this, so the
    // services must not outlive the host.
    TStoreServices StoreServices() override {
        TStoreServices services;
        services.DdeServer = WithDde ? this : nullptr;
        services.Prompt = this;
        services.RequestClose = [this] { ++CloseRequests; };
        return services;
    }
    std::string HomeDirectory() const override { return Home; }
    void SetCaption(std::string_view caption) override { Caption = caption; }
    void ShowMainWindowNormally() override { ++ShowNormalCalls; }
    // Each connect attempt is counted and succeeds just as ConnectSucceeds says.
    bool ConnectParameterDatabase() override {
        ++ConnectCalls;
        return ConnectSucceeds;
    }
    // True only after at least one connect call and while ConnectSucceeds holds. The flag is read
    // at query time, so changing it later changes the answer.
    bool ParameterDatabaseConnected() const override { return ConnectSucceeds && ConnectCalls > 0; }
    void StartSaveTimer(int intervalMs) override { SaveTimerIntervals.push_back(intervalMs); }
    void ProcessPendingEvents() override {
        ++EventPumps;
        if (ThrowOnEventPump) // a load that fails on the way, as memory running out does
            throw std::bad_alloc();
    }
    void ClearStatusLog() override { ++StatusClears; }
    // Each busy and unbusy state is kept in call order, so a test can check that the cursor was
    // restored.
    void SetBusyCursor(bool busy) override { CursorStates.push_back(busy); }
    void RaiseAppShutdown(std::string_view appId) override { Shutdowns.emplace_back(appId); }
    void WaitMilliseconds(int milliseconds) override { Waits.push_back(milliseconds); }
    // Counts every save and answers with SaveSucceeds.
    bool SaveSetup() override {
        ++SaveCalls;
        return SaveSucceeds;
    }
    void ReinitialiseClients() override { ++Reinitialisations; }

    // Lines must match exactly, with no partial or case-blind match.
    bool HasStatusLine(std::string_view line) const {
        for (const std::string& s : StatusLines)
            if (s == line)
                return true;
        return false;
    }

    // Ends with '/', as the loader's paths expect.
    std::string Home = "/home/nimbara/";
    bool WithDde = true;
    bool ConnectSucceeds = true;
    bool SaveSucceeds = true;
    bool ThrowOnEventPump = false;

    std::vector<std::string> StatusLines;
    std::vector<std::string> Advises;
    int PendingPosts = 0;
    std::string Caption;
    int ShowNormalCalls = 0;
    int ConnectCalls = 0;
    std::vector<int> SaveTimerIntervals;
    int EventPumps = 0;
    int StatusClears = 0;
    std::vector<bool> CursorStates;
    std::vector<std::string> Shutdowns;
    std::vector<int> Waits;
    int SaveCalls = 0;
    int Reinitialisations = 0;
    int CloseRequests = 0;
};

} // namespace nb::test
