/*
 * Checks the shared type library: that slots 1 to 75 are each filled once, that DISPID lookup
 * depends on call flags, and that malformed XML fails with an error text.
 */
#include "channels/com/ComTypeLibrary.h"

#include <gtest/gtest.h>

namespace nb {
namespace {

TEST(ComTypeLibraryTest, SlotTableAndDispIds) {
    const TComTypeLibrary& library = TComTypeLibrary::Instance();
    // Indexed directly by slot number, so index 0 stays unused.
    std::vector<const TComMethod*> bySlot(76, nullptr);
    for (const TComMethod& m : library.Methods())
        if (m.Slot > 0) {
            ASSERT_LE(m.Slot, 75) << m.Name.toStdString();
            EXPECT_EQ(bySlot[m.Slot], nullptr) << "slot " << m.Slot << " twice";
            bySlot[m.Slot] = &m;
        }
    // Every slot must be filled, so the table has no gaps.
    for (int slot = 1; slot <= 75; ++slot)
        ASSERT_NE(bySlot[slot], nullptr) << "slot " << slot << " missing";

    // Table slot n is vtable index n + 6 (after the seven IUnknown and IDispatch
    // entries): index 40 is RenameTopicItem with DISPID 25, and indexes 46 to 49
    // carry DISPIDs 23, 24, 26 and 32.
    EXPECT_EQ(bySlot[40 - 6]->Name, "RenameTopicItem");
    EXPECT_EQ(bySlot[40 - 6]->DispId, 25);
    const int expected[] = {23, 24, 26, 32};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bySlot[46 - 6 + i]->DispId, expected[i]);
    // Signatures hold one type code per argument: SetGeneralSetup takes one input, and slot 7
    // takes two inputs and returns one output.
    EXPECT_EQ(bySlot[2]->Name, "SetGeneralSetup");
    EXPECT_EQ(bySlot[2]->InSignature(), "v");
    EXPECT_EQ(bySlot[7]->InSignature(), "ss");
    EXPECT_EQ(bySlot[7]->OutSignature(), "v");
    EXPECT_EQ(bySlot[56]->OutSignature(), "ss"); // CurrentUser
    EXPECT_EQ(bySlot[1]->HelpString, "Items defined under [GENERAL] topic of INI file.");
}

TEST(ComTypeLibraryTest, LateBindingFindsTheSameMembers) {
    const TComTypeLibrary& library = TComTypeLibrary::Instance();
    struct Case {
        int DispId, Flags;
        const char* Name; // null: no member
    };
    // The same DISPID can name different members depending on flags: 11 with 2 or 1 finds
    // GetSingleItem and with 4 finds SetSingleItem, while 25 with 4 finds nothing.
    const Case cases[] = {
        {11, 2, "GetSingleItem"},   {11, 4, "SetSingleItem"}, {11, 1, "GetSingleItem"},
        {25, 1, "RenameTopicItem"}, {18, 1, "SetItemLink"},   {202, 2, "GetDataStoreGroupSetup"},
        {25, 4, nullptr},           {9999, 1, nullptr},       {9, 2, nullptr},
    };
    for (const Case& c : cases) {
        const TComMethod* m = library.FindByDispId(c.DispId, c.Flags);
        if (c.Name)
            EXPECT_EQ(m ? m->Name.toStdString() : "<none>", c.Name) << c.DispId << "/" << c.Flags;
        else
            EXPECT_EQ(m, nullptr) << c.DispId << "/" << c.Flags;
    }
}

TEST(ComTypeLibraryTest, MalformedXmlIsReported) {
    TComTypeLibrary library;
    QString error;
    // An unclosed element must fail the parse and fill the error text.
    EXPECT_FALSE(TComTypeLibrary::Parse("<node><interface name=\"x\">", library, error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
} // namespace nb
