// nbsetupdump: loads a setup file the way the server does and prints what the load
// produced, for golden-file tests and for looking at a setup by hand.
//
//   nbsetupdump FILE [NAME...]
//
// Prints the status lines, every store item in sorted order ("*" marks the items
// that the next save writes), the file image, and then, for each NAME, what
// GetSetupValue returns for it. Bytes are printed as they are.

#include "store/SetupDocument.h"
#include "store/StoreServices.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace {

// A host without window, database or clients: prompts get their default answer.
class TDumpHost : public nb::ISetupHost, public nb::IPrompt {
public:
    void AddStatusMessage(std::string_view text) override { Print("status: ", text); }
    nb::TPromptAnswer Ask(const nb::TPromptRequest& request) override {
        Print("prompt: ", request.Text);
        return request.Default;
    }
    nb::IPrompt& Prompt() override { return *this; }
    nb::TStoreServices StoreServices() override { return {nullptr, this, nullptr}; }
    std::string HomeDirectory() const override { return "./"; }
    void SetCaption(std::string_view caption) override { Print("caption: ", caption); }
    void ShowMainWindowNormally() override {}
    bool ConnectParameterDatabase() override { return true; }
    bool ParameterDatabaseConnected() const override { return false; }
    void StartSaveTimer(int intervalMs) override {
        Print("save interval: ", std::to_string(intervalMs));
    }
    void ProcessPendingEvents() override {}
    void ClearStatusLog() override {}
    void SetBusyCursor(bool) override {}
    void RaiseAppShutdown(std::string_view) override {}
    void WaitMilliseconds(int) override {}
    bool SaveSetup() override { return false; }
    void ReinitialiseClients() override {}

    static void Print(std::string_view label, std::string_view text) {
        std::fwrite(label.data(), 1, label.size(), stdout);
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: nbsetupdump FILE [NAME...]\n", stderr);
        return 2;
    }
    TDumpHost host;
    nb::TSetupDocument document(host);
    const bool loaded = document.LoadSetupFile(argv[1]);
    TDumpHost::Print("result: ", loaded ? "true" : "false");

    nb::TNBSetupDatabase& store = *document.Store();
    TDumpHost::Print("items: ", std::to_string(store.Count()));
    store.ForEach([](const nb::TDataItem& item) {
        TDumpHost::Print(item.Modified ? "* " : "  ", item.Name + "=" + item.Value);
    });
    TDumpHost::Print("image: ", std::to_string(document.Image().SectionCount()));
    for (const nb::TIniSection* section : document.Image().Sections()) {
        TDumpHost::Print("[", section->Name + "]");
        for (const nb::TIniLine& line : section->Lines)
            TDumpHost::Print(line.HasKey() ? "  " : "  (no key) ", line.Text);
    }
    for (int i = 2; i < argc; ++i) {
        document.Store()->SetAutoAdd(false, "");
        std::string value;
        bool fromTemplate = false;
        const bool found = document.GetSetupValue(argv[i], "<default>", value, &fromTemplate);
        TDumpHost::Print("get: ", std::string(argv[i]) + " -> " + (found ? "true" : "false") +
                                      (fromTemplate ? " (template) " : " ") + value);
    }
    return 0;
}
