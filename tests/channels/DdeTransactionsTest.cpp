/*
 * Exercises the DDE server against a real setup document whose store publishes its changes to that
 * server, so values set through the document reach advising clients through the recording
 * delivery. TTestOwner collects every line the server logs and counts main-thread wakes, and
 * TRecordingDelivery collects each advise sent. Each test connects first, drives the manager with
 * Request, Poke, AdviseStart or AdviseStop, and then compares those captures. Lines are cleared
 * after setup and around connects so each check sees only the lines its own calls produced.
 */
#include "channels/dde/DdeTransactions.h"

#include "platform/core/TextCase.h"
#include "store/SetupDocument.h"
#include "tests/support/RecordingProgress.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <thread>

namespace nb {
namespace {

// Stands in for the application: it hands the server the setup document as its access layer and
// prefixes each line with its kind, so one ordered list can show requests and errors side by side.
class TTestOwner : public IDdeOwner {
public:
    // Dereferences Setup without a check, so the fixture must point it at the document before the
    // server asks for access.
    TSetupAccess& Access() override { return *Setup; }
    void RequestLine(std::string_view line) override {
        Lines.push_back("request: " + std::string(line));
    }
    void ErrorLine(std::string_view line) override {
        Lines.push_back("error: " + std::string(line));
    }
    // The wake is only counted; tests send queued advises themselves with DeliverPending.
    void WakeMainThread() override { ++Wakes; }

    TSetupAccess* Setup = nullptr;
    std::vector<std::string> Lines;
    int Wakes = 0;
};

class TRecordingDelivery : public IDdeDelivery {
public:
    // Adds one entry per link, as client, item and data, in the order the links are given; tests
    // compare that order.
    void Deliver(std::span<const TDdeLink* const> links, std::string_view data) override {
        for (const TDdeLink* link : links)
            Sent.push_back(link->Client + " " + link->Item + "=" + std::string(data));
    }
    std::vector<std::string> Sent;
};

// The DDE side over a loaded setup whose store publishes its changes to it.
class DdeTransactionsTest : public ::testing::Test {
protected:
    DdeTransactionsTest() {
        TStoreServices services = fProgress.Services();
        // Routing the store's changes to this server is what later lets SetSetupValue reach the
        // advise links.
        services.DdeServer = &fServer;
        fDocument = std::make_unique<TSetupDocument>(fProgress, services);
        fOwner.Setup = fDocument.get();
        fServer.Manager().Initialize();
        // A minimal file whose Version=3 and GMT=0 are the values the tests read and overwrite.
        fDocument->LoadSetupFile(fDir.Write("NIMBARA.INI", "[General]\r\nVersion=3\r\nGMT=0\r\n"));
        // Drops whatever the load logged, so tests compare only their own lines.
        fOwner.Lines.clear();
    }
    // Defaults to the DATA topic, the one that carries values; if the connect is not Ok, EXPECT
    // reports it and the id stays 0.
    TDdeConversationId Connect(const std::string& client, const std::string& topic = "DATA") {
        TDdeConversationId id = 0;
        EXPECT_EQ(fServer.Manager().Connect(client, "NBSetup", topic, id), TDdeResult::Ok);
        return id;
    }
    // Scans the store by name without regard to letter case and returns a default item when
    // nothing matches.
    TDataItem Item(std::string_view name) {
        TNBSetupDatabase& store = *fDocument->Store();
        for (std::size_t i = 0; i < store.Count(); ++i)
            if (EqualNoCase(store.ItemAt(i).Name(), name))
                return store.ItemAt(i);
        return {};
    }
    // Reads through the document with an empty default, so a missing value and an empty one look
    // the same.
    std::string Value(std::string_view name) {
        std::string value;
        fDocument->GetSetupValue(name, "", value);
        return value;
    }

    test::TTempDir fDir;
    test::TRecordingProgress fProgress;
    TTestOwner fOwner;
    TRecordingDelivery fDelivery;
    // Declared after the owner and delivery it refers to and before the document that is given its
    // address, so members are built in that order and destroyed in reverse, the document first.
    TDdeServer fServer{fOwner, fDelivery, ":1.own"};
    std::unique_ptr<TSetupDocument> fDocument;
};

TEST_F(DdeTransactionsTest, ConnectsToDataAndSystemOnly) {
    TDdeConversationId id = 0;
    TDdeManager& manager = fServer.Manager();
    // Topics match without regard to letter case; an accepted connect logs a request line and a
    // refused one an error line.
    EXPECT_EQ(manager.Connect(":1.5", "NBSetup", "data", id), TDdeResult::Ok);
    EXPECT_EQ(manager.Connect(":1.5", "NBSetup", "System", id), TDdeResult::Ok);
    EXPECT_EQ(manager.Connect(":1.5", "NBSetup", "Other", id), TDdeResult::Refused);
    EXPECT_EQ(fOwner.Lines,
              (std::vector<std::string>{"request: DDE Connect request received with NBSetup|data",
                                        "request: DDE Connect request received with NBSetup|System",
                                        "error: DDE Connect request refused with NBSetup|Other"}));
    EXPECT_EQ(fServer.ServiceName(), "NBSetup");
}

TEST_F(DdeTransactionsTest, RequestsReadThroughTheAccessLayerInTextOnDataOnly) {
    const TDdeConversationId data = Connect(":1.5"), system = Connect(":1.5", "SYSTEM");
    fOwner.Lines.clear();
    std::optional<std::string> answer;
    TDdeManager& manager = fServer.Manager();
    // The read goes through the access layer, so the answer is the value loaded from the file.
    manager.Request(":1.5", data, "General,Version", "CF_TEXT", answer);
    EXPECT_EQ(answer, "3");
    // Nothing to read: an empty line, and no data.
    manager.Request(":1.5", data, "Nowhere,Nothing", "CF_TEXT", answer);
    EXPECT_FALSE(answer);
    // Only CF_TEXT is answered; the same item in another format gets no data.
    manager.Request(":1.5", data, "General,Version", "CF_OEMTEXT", answer);
    EXPECT_FALSE(answer);
    // The System topic connects but carries no data; this refusal logs the same error text as the
    // wrong format, with the item directly after the word Request.
    manager.Request(":1.5", system, "General,Version", "CF_TEXT", answer);
    EXPECT_FALSE(answer);
    EXPECT_EQ(fOwner.Lines, (std::vector<std::string>{
                                "request: DDE Request received for General,Version - 3",
                                "request: DDE Request received for Nowhere,Nothing - ",
                                "error: Error 181: Invalid topic for DDE RequestGeneral,Version",
                                "error: Error 181: Invalid topic for DDE RequestGeneral,Version"}));
}

// A poke goes through SetSetupValue: stored, marked for saving, and sent to every
// client advising the item, the poker included; two links count two, and one
// stopped leaves the data flowing.
TEST_F(DdeTransactionsTest, PokesReachEveryAdvisingClient) {
    const TDdeConversationId a = Connect(":1.5"), b = Connect(":1.6");
    TDdeManager& manager = fServer.Manager();
    EXPECT_EQ(manager.AdviseStart(":1.5", a, "General,GMT", "CF_TEXT", "/sink"), TDdeResult::Ok);
    EXPECT_EQ(manager.AdviseStart(":1.6", b, "General,GMT", "CF_TEXT", "/sink"), TDdeResult::Ok);
    EXPECT_EQ(Item("General,GMT").AdviseCount(), 2);
    fOwner.Lines.clear();

    // The poker advises as well, so the delivery reaches both links in the order their advises
    // were started.
    EXPECT_EQ(manager.Poke(":1.5", a, "General,GMT", "CF_TEXT", "5"), TDdeResult::Ok);
    EXPECT_EQ(Value("General,GMT"), "5");
    EXPECT_TRUE(Item("General,GMT").Modified());
    EXPECT_EQ(fDelivery.Sent,
              (std::vector<std::string>{":1.5 General,GMT=5", ":1.6 General,GMT=5"}));

    EXPECT_EQ(manager.AdviseStop(":1.6", b, "General,GMT"), TDdeResult::Ok);
    EXPECT_EQ(Item("General,GMT").AdviseCount(), 1);
    fDelivery.Sent.clear();
    // A write that never passes through DDE still reaches the remaining link, because the store
    // publishes the change to the server.
    fDocument->SetSetupValue("General,GMT", "6");
    EXPECT_EQ(fDelivery.Sent, (std::vector<std::string>{":1.5 General,GMT=6"}));
    // Another topic's poke is refused without a line.
    const TDdeConversationId system = Connect(":1.5", "SYSTEM");
    fOwner.Lines.clear();
    EXPECT_EQ(manager.Poke(":1.5", system, "General,GMT", "CF_TEXT", "7"), TDdeResult::Refused);
    EXPECT_EQ(fOwner.Lines, (std::vector<std::string>{}));
    EXPECT_EQ(Value("General,GMT"), "6");
}

TEST_F(DdeTransactionsTest, AnAdviseOnAMissingItemCreatesItAndSendsItsFirstWrite) {
    const TDdeConversationId id = Connect(":1.5");
    TDdeManager& manager = fServer.Manager();
    // Advising on a name the store lacks creates the item instead of refusing.
    EXPECT_EQ(manager.AdviseStart(":1.5", id, "New,Item", "CF_TEXT", "/sink"), TDdeResult::Ok);
    EXPECT_TRUE(fDocument->Store()->ItemExists("New,Item"));
    // The second advise differs only in format and is refused; its error is the line checked last
    // below.
    EXPECT_EQ(manager.AdviseStart(":1.5", id, "New,Item", "CF_OEMTEXT", "/sink"),
              TDdeResult::Refused);
    fDocument->SetSetupValue("New,Item", "first");
    EXPECT_EQ(fDelivery.Sent, (std::vector<std::string>{":1.5 New,Item=first"}));
    EXPECT_EQ(fOwner.Lines.back(), "error: DDE Advise request refused for New,Item");
}

// A name the setup file could not give back as itself is refused by a poke and by
// an advise (which would create it), and nothing is made of it.
TEST_F(DdeTransactionsTest, NamesTheFileCannotKeepAreRefused) {
    const TDdeConversationId id = Connect(":1.5");
    TDdeManager& manager = fServer.Manager();
    // Each name carries a key-value separator, a section bracket, a semicolon or a leading blank
    // before either part.
    for (const char* name : {"A,k=y", "Evil],k", "A,;k", "A,[k", " A,k", "A, k"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(manager.Poke(":1.5", id, name, "CF_TEXT", "1"), TDdeResult::Refused);
        EXPECT_EQ(manager.AdviseStart(":1.5", id, name, "CF_TEXT", "/sink"), TDdeResult::Refused);
        EXPECT_FALSE(fDocument->Store()->ItemExists(name));
        // Only the advise's line is checked, since the advise is the later of the two calls.
        EXPECT_TRUE(fOwner.Lines.back().starts_with("error: DDE Advise request refused for "))
            << fOwner.Lines.back();
    }
}

TEST_F(DdeTransactionsTest, AdvisesQueuedByOtherThreadsGoOutOnTheMainThread) {
    const TDdeConversationId id = Connect(":1.5");
    fServer.Manager().AdviseStart(":1.5", id, "General,GMT", "CF_TEXT", "/sink");
    // Joining the thread before checking makes its effects visible here: the queued advise counts
    // one wake and is not delivered on the other thread.
    std::thread([&] { fServer.QueueAdvise({"NBSetup", "DATA", "General,GMT", "8"}); }).join();
    EXPECT_EQ(fOwner.Wakes, 1);
    EXPECT_TRUE(fDelivery.Sent.empty());
    // Called on the test's thread, DeliverPending sends the queued data to the links advising that
    // item.
    fServer.DeliverPending();
    EXPECT_EQ(fDelivery.Sent, (std::vector<std::string>{":1.5 General,GMT=8"}));
}

TEST_F(DdeTransactionsTest, ManagerErrorsAndDisconnectsAreLogged) {
    const TDdeConversationId id = Connect(":1.5");
    fOwner.Lines.clear();
    // OnError logs an error line that wraps the given text; the disconnect logs a request line
    // that names only the service.
    fServer.OnError("low resources");
    fServer.Manager().Disconnect(":1.5", id);
    EXPECT_EQ(fOwner.Lines, (std::vector<std::string>{"error: Error 180: DDE Error - low resources",
                                                      "request: DDE disconnect from NBSetup"}));
}

} // namespace
} // namespace nb
