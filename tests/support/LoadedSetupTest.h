#pragma once

#include "platform/core/DateTimeSeparators.h"
#include "platform/core/TextCase.h"
#include "store/SetupDocument.h"
#include "tests/support/ExpectItems.h"
#include "tests/support/RecordingProgress.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace nb::test {

// A setup loaded from text, with '/' and ':' separators and the home directory
// /srv/nimbara/, for the record tests.
class TLoadedSetupTest : public ::testing::Test {
protected:
    void Load(const std::string& text) {
        SetDateTimeSeparators('/', ':');
        fDocument.SetSite(TSetupSite{"/srv/nimbara/", ""});
        ASSERT_TRUE(fDocument.LoadSetupFile(fDir.Write("NIMBARA.INI", text)));
    }
    // The item's value, or "<missing>".
    std::string Value(std::string_view name) { return ItemValue(*fDocument.Store(), name); }
    // Checks a run of items at once (see tests/support/ExpectItems.h).
    void ExpectItems(std::initializer_list<std::pair<std::string_view, std::string_view>> items) {
        test::ExpectItems(*fDocument.Store(), items);
    }
    bool Modified(std::string_view name) {
        bool modified = false;
        fDocument.Store()->ForEach([&](const TDataItem& item) {
            if (EqualNoCase(item.Name(), name))
                modified = item.Modified();
        });
        return modified;
    }

    TTempDir fDir;
    TRecordingProgress fProgress;
    TSetupDocument fDocument{fProgress, fProgress.Services()};
};

} // namespace nb::test
