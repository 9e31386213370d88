/*
 * Checks the per-client quota and the value-size limits. The fixture lowers the enumerator limit
 * to 2 and restores the process-wide limits in its destructor. Take returns a token that counts an
 * amount against a client id and a kind. Resizing, moving or dropping the token changes that
 * count. Admit asks whether a further amount still fits, and a refusal is reported through the
 * callback once until the client's count falls.
 */
#include "channels/ClientLimits.h"

#include <gtest/gtest.h>

namespace nb {
namespace {

// Limits of this test, put back afterwards.
class ClientQuotaTest : public ::testing::Test {
protected:
    ClientQuotaTest() {
        TClientLimits limits;
        limits.MaxHeld[static_cast<std::size_t>(THolding::Enumerators)] = 2;
        SetClientLimits(limits);
    }
    ~ClientQuotaTest() override { SetClientLimits(fSaved); }

    // Member initialisers run before the constructor body, so this captures the limits as they
    // were before the test lowered them.
    TClientLimits fSaved = ClientLimits();
    std::vector<std::string> fReports;
    TClientQuota fQuota{[this](const std::string& line) { fReports.push_back(line); }};
};

TEST_F(ClientQuotaTest, AClientHoldsUpToItsBoundAndAgainWhatItGaveBack) {
    const THolding kind = THolding::Enumerators;
    auto first = fQuota.Take(":1.1", kind);
    {
        auto second = fQuota.Take(":1.1", kind);
        std::string why;
        // The client holds 2, so asking for 1 more would make 3, which is over the bound of 2.
        EXPECT_FALSE(fQuota.Admit(":1.1", kind, 1, &why));
        EXPECT_NE(why.find("holds 2 OPC enumerators"), std::string::npos) << why;
        EXPECT_NE(why.find("MaxClientEnumerators"), std::string::npos) << why;
        EXPECT_TRUE(fQuota.Admit(":1.2", kind)); // another client's count is its own
        EXPECT_TRUE(fQuota.Admit(":1.1", THolding::Groups));
    }
    // The token that went gave its count back.
    EXPECT_EQ(fQuota.Held(":1.1", kind), 1u);
    EXPECT_TRUE(fQuota.Admit(":1.1", kind));
    // The client holds 1, and asking for 2 would make 3, which is over the bound.
    EXPECT_FALSE(fQuota.Admit(":1.1", kind, 2)); // more than one at once
}

TEST_F(ClientQuotaTest, TokensResizeAndMove) {
    auto items = fQuota.Take(":1.1", THolding::Items, 0);
    items.Resize(5);
    EXPECT_EQ(fQuota.Held(":1.1", THolding::Items), 5u);
    TClientQuota::TToken moved = std::move(items);
    // The moved-to token carries the count of 5, and giving the emptied source a fresh default
    // token releases nothing.
    items = TClientQuota::TToken();
    EXPECT_EQ(fQuota.Held(":1.1", THolding::Items), 5u);
    moved.Resize(2);
    EXPECT_EQ(fQuota.Held(":1.1", THolding::Items), 2u);
    moved = TClientQuota::TToken();
    EXPECT_EQ(fQuota.Held(":1.1", THolding::Items), 0u);
}

TEST_F(ClientQuotaTest, ARefusalIsReportedOnceUntilTheClientGaveBack) {
    const THolding kind = THolding::Enumerators;
    auto held = fQuota.Take(":1.1", kind, 2);
    EXPECT_FALSE(fQuota.Admit(":1.1", kind));
    EXPECT_FALSE(fQuota.Admit(":1.1", kind));
    EXPECT_EQ(fReports.size(), 1u);
    held.Resize(1);
    EXPECT_TRUE(fQuota.Admit(":1.1", kind));
    // The client gave back and then took again, so this second refusal is reported again.
    held.Resize(2);
    EXPECT_FALSE(fQuota.Admit(":1.1", kind));
    EXPECT_EQ(fReports.size(), 2u);
}

TEST(ClientLimitsTest, ValuesUpToTheLimitAreTaken) {
    const std::size_t most = ClientLimits().MaxValueBytes;
    // A value of exactly MaxValueBytes passes with an empty message, and one byte more produces a
    // message that names the MaxValueKB setting.
    EXPECT_EQ(ValueSizeProblem(most, "Argument 1"), "");
    EXPECT_NE(ValueSizeProblem(most + 1, "Argument 1").find("MaxValueKB"), std::string::npos);
    const TVariant nested = TVariant::Array(
        {TVariant::Text("ab"), TVariant::Array({TVariant::Text(std::string(7, 'x'))})});
    // Nested arrays are searched too, so the 7-character inner text beats the 2-character one.
    EXPECT_EQ(LongestText(nested), 7u);
}

} // namespace
} // namespace nb
