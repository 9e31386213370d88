#include "store/ImageItems.h"

#include "platform/core/TextCase.h"

#include <gtest/gtest.h>

namespace nb {
namespace {

// A large section's keys in reverse order, one of them repeated (its last value
// counts) and a line without '=' (the empty key, whose value is the last "=..."
// line's).
std::string LargeSection(const std::string& name, int keys) {
    std::string text = "[" + name + "]\r\n";
    for (int k = keys; k-- > 0;)
        text += "Key" + std::to_string(10000 + k) + "=" + name + std::to_string(k) + "\r\n";
    text += "Key10007=again\r\nno equals sign\r\n=empty key's value\r\n";
    return text;
}

std::string TextOf(const TItemText& item) {
    return std::string(item.Topic) + "," + std::string(item.Key) + "=" + std::string(item.Value);
}

// The listed entries read the same after the store has passed them (their list
// is dropped then, and a failure reported later reads the section again), in name
// order when that is cheap and in file order when section names collide.
TEST(ImageItemsTest, EntriesReadTheSameOnceTheStoreHasPassedThem) {
    struct TCase {
        const char* Name;
        std::string Text;
        bool InOrder;
        const char* EmptyKey; // the entry of a line without '='
    };
    const TCase cases[] = {
        {"sections by name", LargeSection("B", 1100) + LargeSection("A", 1100), true,
         "B,=empty key's value"},
        {"colliding names keep file order",
         LargeSection("Z", 1100) + "[A,B]\r\nC=1\r\n[A]\r\nB,C=2\r\n" + LargeSection("Y", 1100),
         false, "Z,=empty key's value"},
    };
    for (const TCase& c : cases) {
        TMemIniFile image;
        image.SetText(c.Text);
        TImageItems items(image);
        for (const TIniSection* section : image.Sections())
            items.AddSection(section, section->Name);
        int progressCalls = 0;
        items.List([&] { ++progressCalls; }, 1000);
        ASSERT_GT(items.Count(), 2 * TChunkedItems::kChunk) << c.Name;
        EXPECT_GE(progressCalls, static_cast<int>(items.Count() / 1000)) << c.Name;

        std::vector<std::string> before;
        bool inOrder = true;
        for (std::size_t i = 0; i < items.Count(); ++i) {
            before.push_back(TextOf(items.At(i)));
            if (i > 0)
                inOrder = inOrder && CompareNoCase(items.NameOf(i - 1), items.NameOf(i)) < 0;
        }
        EXPECT_EQ(inOrder, c.InOrder) << c.Name;
        EXPECT_NE(std::find(before.begin(), before.end(), c.EmptyKey), before.end()) << c.Name;
        const std::string repeated = c.EmptyKey[0] + std::string(",Key10007=again");
        EXPECT_NE(std::find(before.begin(), before.end(), repeated), before.end()) << c.Name;

        // Every seventh (each one read again lists its section again).
        items.Passed(items.Count());
        for (std::size_t i = 0; i < items.Count(); i += 7)
            ASSERT_EQ(TextOf(items.At(i)), before[i]) << c.Name << " entry " << i;
    }
}

} // namespace
} // namespace nb
