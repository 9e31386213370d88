/*
 * Checks TMemIniFile, an in-memory INI image built from text by SetText and read back through
 * Sections and ForEachLine. A section keeps its text as read until a key look-up or a write makes
 * its list of lines, and output must be the same either way. Look-ups ignore case and take the
 * last matching key across all sections of that name, and writes change that last line or append
 * to the last such section. Written texts sit in a reclaimed store of their own, and the image
 * keeps working after the text given to SetText is overwritten.
 */
#include "store/MemIniFile.h"

#include <gtest/gtest.h>

namespace nb {
namespace {

// The image as text: one "[name]" line per section, then its lines.
std::string Dump(const TMemIniFile& image) {
    // Writes each section header and then each line through AppendTo, tagging lines without '='
    // with " (no key)" so they can be told apart from keyed lines; every expected text in this
    // file is in this form.
    std::string out;
    for (const TIniSection* section : image.Sections()) {
        out.append("[").append(section->Name).append("]\n");
        image.ForEachLine(*section, [&](const TIniEntry& line, TIniLineRef) {
            line.AppendTo(out);
            out += line.HasKey ? "\n" : " (no key)\n";
        });
    }
    return out;
}

TEST(MemIniFileTest, TextFormatRules) {
    struct TCase {
        const char* Name;
        std::string Text;
        std::string Expected;
    } cases[] = {
        {"line ends CR, LF and CR LF", "[A]\rx=1\ny=2\r\nz=3", "[A]\nx=1\ny=2\nz=3\n"},
        {"trims around key, value and line", "[A]\n \t key  =  v a l \t\n", "[A]\nkey=v a l\n"},
        {"second '=' stays in the value", "[A]\nk = a=b\n", "[A]\nk=a=b\n"},
        {"comments and blank lines vanish", "[A]\n; note\n\n   \nk=1\n", "[A]\nk=1\n"},
        {"lines before the first section are skipped", "k=1\nfree\n[A]\nj=2\n", "[A]\nj=2\n"},
        {"section names are trimmed", "[  Sec  ]\nk=1\n", "[Sec]\nk=1\n"},
        {"unclosed bracket is a key-less line", "[A]\n[B\n", "[A]\n[B (no key)\n"},
        {"section header with no name", "[]\nk=1\n", "[]\nk=1\n"},
        {"a NUL ends the text", std::string("[A]\nk=1\0\nj=2\n", 14), "[A]\nk=1\n"},
        {"control characters are trimmed", "[A]\n\x01\x1fk=1\x7f\n", "[A]\nk=1\x7f\n"},
        {"high bytes are kept", "[A]\nk=caf\xe9 \xc3\xa9\xa0\n", "[A]\nk=caf\xe9 \xc3\xa9\xa0\n"},
        {"empty key", "[A]\n=v\n", "[A]\n=v\n"},
        {"repeats are all kept", "[A]\nk=1\nK=2\n[a]\nk=3\n", "[A]\nk=1\nK=2\n[a]\nk=3\n"},
    };
    // Each case is dumped twice, as read and again after ValueExists has made every section's
    // lines, and both dumps must match.
    for (const TCase& c : cases) {
        TMemIniFile image;
        image.SetText(c.Text);
        EXPECT_EQ(Dump(image), c.Expected) << c.Name;
        // The same once each section's lines are made (a key look-up makes them).
        for (const TIniSection* section : image.Sections())
            image.ValueExists(section->Name, "any");
        EXPECT_EQ(Dump(image), c.Expected) << c.Name << " (made)";
    }
}

TEST(MemIniFileTest, LastOccurrenceWins) {
    TMemIniFile image;
    // "A" and "a" count as one section name, so reading k finds the last of k=1, K=2, k=3 and k=4
    // and returns 4. WriteString then replaces that last line with K=5, and DeleteKey removes the
    // last k line. EraseSection here removes [a] and keeps [A], after which K reads 2.
    image.SetText("[A]\nk=1\nK=2\n[x]\n[a]\nk=3\nk=4\n");
    EXPECT_EQ(image.ReadString("A", "k", "d"), "4");
    EXPECT_EQ(image.ReadString("a", "missing", "d"), "d");
    image.WriteString("A", "K", "5");
    EXPECT_EQ(Dump(image), "[A]\nk=1\nK=2\n[x]\n[a]\nk=3\nK=5\n");
    image.DeleteKey("A", "k");
    EXPECT_EQ(Dump(image), "[A]\nk=1\nK=2\n[x]\n[a]\nk=3\n");
    image.EraseSection("A");
    EXPECT_EQ(Dump(image), "[A]\nk=1\nK=2\n[x]\n");
    EXPECT_EQ(image.ReadString("a", "K", "d"), "2");
    // A write to an absent section adds it at the end of the section list.
    image.WriteString("New", "k", "v");
    EXPECT_EQ(image.ReadSections(), (std::vector<std::string>{"A", "x", "New"}));
}

// A section as read keeps no list of lines while the writes of a save leave it
// as it is; any other write makes the list and acts as WriteString or DeleteKey.
TEST(MemIniFileTest, WriteSectionLeavesUnchangedSectionsAsRead) {
    // As read, "k = 1" is trimmed to k=1 and "free" is a line without a key.
    const std::string text = "[A]\nk = 1\nK=2\nfree\nj=x\n[B]\nb=1\n";
    const std::string asRead = "[A]\nk=1\nK=2\nfree (no key)\nj=x\n[B]\nb=1\n";
    struct TCase {
        // Writes are the entries of one save, a true third field removing the key. StaysAsRead
        // says whether section A is left without a made line list.
        const char* Name;
        std::vector<TIniWrite> Writes;
        bool StaysAsRead;
        std::string Expected;
    } cases[] = {
        {"same values", {{"K", "2"}, {"j", "x"}}, true, asRead},
        {"absent key removed", {{"gone", "", true}}, true, asRead},
        {"key spelled otherwise",
         {{"k", "2"}},
         false,
         "[A]\nk=1\nk=2\nfree (no key)\nj=x\n[B]\nb=1\n"},
        {"value changed",
         {{"K", "2"}, {"j", "y"}},
         false,
         "[A]\nk=1\nK=2\nfree (no key)\nj=y\n[B]\nb=1\n"},
        {"present key removed",
         {{"j", "", true}},
         false,
         "[A]\nk=1\nK=2\nfree (no key)\n[B]\nb=1\n"},
        {"new key", {{"n", "1"}}, false, "[A]\nk=1\nK=2\nfree (no key)\nj=x\nn=1\n[B]\nb=1\n"},
        {"line break in a value",
         {{"j", "x\r\n[C]"}},
         false,
         "[A]\nk=1\nK=2\nfree (no key)\nj=x  [C]\n[B]\nb=1\n"},
    };
    // Each case starts from a fresh image. In the line-break case CR and LF each become a space
    // ("x  [C]"), so a written value cannot start a new section line.
    for (const TCase& c : cases) {
        TMemIniFile image;
        image.SetText(text);
        // Writing k=2 where the last match is spelled K=2 counts as a change: the line is
        // rewritten as k=2 and A is made.
        image.WriteSection("A", c.Writes);
        EXPECT_EQ(Dump(image), c.Expected) << c.Name;
        EXPECT_EQ(!image.FindSection("A")->Made(), c.StaysAsRead) << c.Name;
        // Section B is never written, so it must stay unmade in every case.
        EXPECT_FALSE(image.FindSection("B")->Made()) << c.Name;
    }
    TMemIniFile image;
    image.SetText(text);
    const TIniWrite write{"c", "1"};
    // A write to an absent section appends it; one TIniWrite is passed as a one-element span.
    image.WriteSection("C", std::span(&write, 1));
    EXPECT_EQ(Dump(image), asRead + "[C]\nc=1\n");
}

TEST(MemIniFileTest, ManyErasedSectionsStayConsistent) {
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += "[S" + std::to_string(i) + "]\n";
    text += "[Keep]\nk=1\n";
    TMemIniFile image;
    image.SetText(text);
    // Erasing 1000 empty sections one by one must leave SectionCount and Dump in agreement, down
    // to zero once Keep is erased.
    for (int i = 0; i < 1000; ++i)
        image.EraseSection("S" + std::to_string(i));
    EXPECT_EQ(image.SectionCount(), 1u);
    EXPECT_EQ(Dump(image), "[Keep]\nk=1\n");
    image.EraseSection("Keep");
    EXPECT_EQ(image.SectionCount(), 0u);
}

// Lines point into the text the image was set from, or into the texts written
// since. A value written again and again leaves the store of written texts
// bounded, and the other written lines keep their values through its reclaims;
// the text the image was set from may go away.
TEST(MemIniFileTest, WrittenTextsAreReclaimed) {
    TMemIniFile image;
    {
        std::string text = "[A]\nkept=from the file\n  spaced  =  out  \n";
        image.SetText(text);
        // The reads of "kept" and "spaced" below still return their values after this overwrite.
        text.assign(text.size(), 'x');
    }
    for (int i = 0; i < 1000; ++i)
        image.WriteString("W", "k" + std::to_string(i), "value " + std::to_string(i));
    const std::string value(40, 'v');
    // Ten 41-byte texts cycle through 200000 writes, about 8.2 MB in all, so keeping
    // WrittenTextBytes under 4 << 20 shows that replaced texts are reclaimed.
    for (int i = 0; i < 200000; ++i)
        image.WriteString("A", "changing", value + std::to_string(i % 10));
    EXPECT_LT(image.WrittenTextBytes(), std::size_t(4) << 20);
    // The last write is i = 199999, and 199999 % 10 is 9.
    EXPECT_EQ(image.ReadString("A", "changing", ""), value + "9");
    EXPECT_EQ(image.ReadString("A", "kept", ""), "from the file");
    EXPECT_EQ(image.ReadString("A", "spaced", ""), "out");
    for (int i = 0; i < 1000; i += 111)
        EXPECT_EQ(image.ReadString("W", "k" + std::to_string(i), ""), "value " + std::to_string(i));
    // GetText writes CR LF line ends and the trimmed "spaced=out".
    EXPECT_NE(image.GetText().find("[A]\r\nkept=from the file\r\nspaced=out\r\n"),
              std::string::npos);
}

TEST(MemIniFileTest, UnreadableFileReportsTheReason) {
    TMemIniFile image;
    std::string error;
    // A path that cannot be opened makes LoadFromFile return false and put a reason in error.
    EXPECT_FALSE(image.LoadFromFile("/nonexistent/dir/NIMBARA.INI", error));
    EXPECT_FALSE(error.empty());
}

} // namespace
} // namespace nb
