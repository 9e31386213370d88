// save_loop FILE: loads FILE and saves it again and again, counting the saves in
// "General,SaveCount" and "Tail,SaveCount" (the first and the last section), until
// it is killed. The crash-safety test kills it at random moments.

#include "store/SetupDocument.h"
#include "store/TextHelpers.h"
#include "tests/support/RecordingProgress.h"

#include <string>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    nb::test::TRecordingProgress host;
    // No parameter database: every section stays in the file.
    nb::TSetupDocument document(host, host.Services());
    const std::string file = argv[1];
    document.LoadSetupFile(file);
    for (;;) {
        std::string count;
        document.GetSetupValue("General,SaveCount", "0", count);
        const std::string next = std::to_string(nb::IntFromText(count, 0) + 1);
        document.SetSetupValue("General,SaveCount", next);
        document.SetSetupValue("Tail,SaveCount", next);
        if (!document.SaveSetup(file))
            return 1;
    }
}
