// Loads arbitrary bytes as a setup file, then reads back through the access layer
// and checks the store's invariants: names strictly sorted, every key of the image
// present in the store.

#include "platform/core/TextCase.h"
#include "store/SetupDocument.h"
#include "tests/support/RecordingProgress.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string SetupPath() {
    static const std::string path = [] {
        char pattern[] = "/tmp/nbsetup-fuzz-XXXXXX";
        const char* dir = mkdtemp(pattern);
        return std::string(dir ? dir : "/tmp") + "/NIMBARA.INI";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = SetupPath();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    nb::test::TRecordingProgress host;
    nb::TSetupDocument document(host, host.Services());
    document.LoadSetupFile(path);
    nb::TNBSetupDatabase& store = *document.Store();
    for (std::size_t i = 1; i < store.Count(); ++i)
        if (nb::CompareNoCase(store.ItemAt(i - 1).Name(), store.ItemAt(i).Name()) >= 0)
            std::abort();
    for (const nb::TIniSection* section : document.Image().Sections()) {
        // Only the last occurrence of a repeated name is loaded (and dropped when
        // it has no lines); earlier occurrences stay as they are.
        if (document.Image().FindSection(section->Name) != section)
            continue;
        if (section->Empty())
            std::abort();
        document.Image().ForEachLine(*section, [&](const nb::TIniEntry& line, nb::TIniLineRef) {
            if (!store.ItemExists(std::string(section->Name) + "," + std::string(line.Key)))
                std::abort();
        });
    }
    std::string value;
    for (const nb::TIniSection* section : document.Image().Sections()) {
        document.GetSetupValue(std::string(section->Name) + ",*", "", value);
        document.Image().ForEachLine(*section, [&](const nb::TIniEntry& line, nb::TIniLineRef) {
            document.GetSetupValue(std::string(section->Name) + "," + std::string(line.Key), "",
                                   value);
        });
        break;
    }
    document.GetSetupValue("SENSOR:A:B,Units", "", value);
    document.GetSetupValue("General,*", "", value);
    return 0;
}
