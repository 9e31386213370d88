// nbsetupdump: loads a setup file the way the server does and prints what the load
// produced, for golden-file tests and for looking at a setup by hand.
//
//   nbsetupdump FILE [NAME...]
//
// Prints the status lines, the setup version and save interval found, every store item in sorted
// order ("*" marks the items that the next save writes), the file image, and then, for each NAME,
// what GetSetupValue returns for it. Bytes are printed as they are.

#include "store/SetupDocument.h"
#include "store/StoreServices.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace {

// The loader's status lines on standard output; prompts (the store asks one only
// when memory runs out) get their default answer.
class TDumpProgress : public nb::ISetupProgress, public nb::IPrompt {
public:
    void AddStatusMessage(std::string_view text) override { Print("status: ", text); }
    void LoadProgress() override {}
    nb::TPromptAnswer Ask(const nb::TPromptRequest& request) override {
        Print("prompt: ", request.Text);
        return request.Default;
    }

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
    TDumpProgress progress;
    nb::TStoreServices services;
    services.Prompt = &progress;
    nb::TSetupDocument document(progress, services);
    document.SetSite(nb::TSetupSite{"./", std::string()});
    const bool loaded = document.LoadSetupFile(argv[1]);
    TDumpProgress::Print("version: ", document.SetupVersion());
    TDumpProgress::Print("save interval: ", std::to_string(document.SaveIntervalMs()));
    TDumpProgress::Print("result: ", loaded ? "true" : "false");

    nb::TNBSetupDatabase& store = *document.Store();
    TDumpProgress::Print("items: ", std::to_string(store.Count()));
    store.ForEach([](const nb::TDataItem& item) {
        TDumpProgress::Print(item.Modified() ? "* " : "  ",
                             item.Name() + "=" + std::string(item.Value()));
    });
    TDumpProgress::Print("image: ", std::to_string(document.Image().SectionCount()));
    for (const nb::TIniSection* section : document.Image().Sections()) {
        TDumpProgress::Print("[", std::string(section->Name) + "]");
        document.Image().ForEachLine(*section, [](const nb::TIniEntry& line, nb::TIniLineRef) {
            std::string text;
            line.AppendTo(text);
            TDumpProgress::Print(line.HasKey ? "  " : "  (no key) ", text);
        });
    }
    for (int i = 2; i < argc; ++i) {
        document.Store()->SetAutoAdd(false, "");
        std::string value;
        bool fromTemplate = false;
        const bool found = document.GetSetupValue(argv[i], "<default>", value, &fromTemplate);
        TDumpProgress::Print("get: ", std::string(argv[i]) + " -> " + (found ? "true" : "false") +
                                          (fromTemplate ? " (template) " : " ") + value);
    }
    return 0;
}
