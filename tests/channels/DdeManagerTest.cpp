/*
 * Tests the DDE conversation manager with two doubles. One logs each transaction callback as a
 * text line and answers from its flags; the other records the data delivered to advise links. The
 * fixture wires the logging double back to the manager, so a request callback can set the very
 * server item it was asked for. Tests cover connect rules, nested transactions, requests and the
 * System topic, pokes, advise links and execute parsing.
 */
#include "channels/dde/DdeManager.h"

#include <functional>
#include <gtest/gtest.h>

namespace nb {
namespace {

// Records each transaction as a line and answers as told.
class TRecordingTransactions : public IDdeTransactions {
public:
    // Inside runs while the manager is still inside the connect callback, which lets a test
    // attempt a nested transaction.
    bool OnConnect(std::string_view service, std::string_view topic) override {
        Log("connect " + std::string(service) + "|" + std::string(topic));
        if (Inside)
            Inside();
        return AllowConnect;
    }
    bool OnRequest(std::string_view service, std::string_view topic, std::string_view item,
                   std::string_view format) override {
        Log("request " + std::string(topic) + " " + std::string(item) + " " + std::string(format));
        // Data is supplied by setting the server item during the callback; the manager then
        // answers from that stored item.
        if (Answer && Manager)
            Manager->SetServerItem(service, topic, *Answer, item);
        return RequestValid;
    }
    bool OnAdviseStart(std::string_view, std::string_view, std::string_view item,
                       std::string_view) override {
        Log("advise " + std::string(item));
        return AllowAdvise;
    }
    void OnAdviseStop(std::string_view, std::string_view, std::string_view item) override {
        Log("stop " + std::string(item));
    }
    bool OnPoke(std::string_view, std::string_view, std::string_view item,
                std::string_view data) override {
        Log("poke " + std::string(item) + "=" + std::string(data));
        return AllowPoke;
    }
    bool OnExecute(std::string_view command, const std::vector<std::string>& parameters) override {
        std::string line = "execute " + std::string(command);
        for (const std::string& parameter : parameters)
            line += " " + parameter;
        Log(line);
        return true;
    }
    void OnDisconnect(std::string_view service, std::string_view) override {
        Log("disconnect " + std::string(service));
    }
    void OnError(std::string_view message) override { Log("error " + std::string(message)); }

    void Log(std::string line) { Lines.push_back(std::move(line)); }

    std::vector<std::string> Lines;
    bool AllowConnect = true, RequestValid = true, AllowAdvise = true, AllowPoke = true;
    std::optional<std::string> Answer;
    // Null leaves requests unanswered, as no server item gets set.
    TDdeManager* Manager = nullptr;
    std::function<void()> Inside;
};

class TRecordingDelivery : public IDdeDelivery {
public:
    // One line per link, as client:sink item=data, in the order the manager passes the links.
    void Deliver(std::span<const TDdeLink* const> links, std::string_view data) override {
        for (const TDdeLink* link : links)
            Sent.push_back(link->Client + ":" + link->Sink + " " + link->Item + "=" +
                           std::string(data));
    }
    std::vector<std::string> Sent;
};

class DdeManagerTest : public ::testing::Test {
protected:
    DdeManagerTest() {
        // Wired before Initialize and before any transaction, so request callbacks can already
        // reach the manager.
        fTransactions.Manager = &fManager;
        fManager.Initialize();
    }
    // Returns 0 as the id when the connect is not Ok, after recording the failure.
    TDdeConversationId Connect(const std::string& client, const std::string& topic = "DATA") {
        TDdeConversationId id = 0;
        EXPECT_EQ(fManager.Connect(client, "NBSetup", topic, id), TDdeResult::Ok);
        return id;
    }

    TRecordingTransactions fTransactions;
    TRecordingDelivery fDelivery;
    // ":1.own" is the manager's own client name, which ConnectDecisions shows is refused.
    TDdeManager fManager{TDdeManagerConfig::SetupServer(), fTransactions, fDelivery, ":1.own"};
};

TEST_F(DdeManagerTest, ConnectDecisions) {
    TDdeConversationId id = 0;
    // Another service never reaches the program; the service name ignores case.
    EXPECT_EQ(fManager.Connect(":1.5", "Other", "DATA", id), TDdeResult::Refused);
    EXPECT_TRUE(fTransactions.Lines.empty());
    EXPECT_EQ(fManager.Connect(":1.5", "nbsetup", "data", id), TDdeResult::Ok);
    EXPECT_EQ(fManager.Connect(":1.own", "NBSetup", "DATA", id), TDdeResult::Refused); // itself
    fTransactions.AllowConnect = false;
    // A refusal by the callback still logs the connect line, unlike a wrong service name.
    EXPECT_EQ(fManager.Connect(":1.5", "NBSetup", "OTHER", id), TDdeResult::Refused);
    EXPECT_EQ(fTransactions.Lines,
              (std::vector<std::string>{"connect nbsetup|data", "connect NBSetup|OTHER"}));
    // Any number of conversations per topic; none once the services are shut down.
    fTransactions.AllowConnect = true;
    Connect(":1.6");
    Connect(":1.6");
    EXPECT_EQ(fManager.ConversationCount(), 3u);
    // Shutting down drops every conversation and clears the service name at index 0.
    fManager.ShutDownServices();
    EXPECT_EQ(fManager.ConversationCount(), 0u);
    EXPECT_EQ(fManager.Connect(":1.5", "NBSetup", "DATA", id), TDdeResult::Refused);
    EXPECT_EQ(fManager.ServiceName(0), "");
}

TEST_F(DdeManagerTest, AnotherTransactionWhileInsideOneIsBusy) {
    TDdeConversationId inner = 0;
    TDdeResult result = TDdeResult::Ok;
    // The nested connect made from inside OnConnect answers Busy instead of entering the callback
    // again.
    fTransactions.Inside = [&] { result = fManager.Connect(":1.7", "NBSetup", "DATA", inner); };
    Connect(":1.5");
    EXPECT_EQ(result, TDdeResult::Busy);
}

TEST_F(DdeManagerTest, RequestsAnswerTheServerItemInTextOnly) {
    const TDdeConversationId id = Connect(":1.5");
    std::optional<std::string> data;
    fTransactions.Answer = "3";
    EXPECT_EQ(fManager.Request(":1.5", id, "General,Version", "CF_TEXT", data), TDdeResult::Ok);
    EXPECT_EQ(data, "3");
    // Another format: answered empty, though the program took the request.
    EXPECT_EQ(fManager.Request(":1.5", id, "General,Version", "CF_UNICODETEXT", data),
              TDdeResult::Ok);
    EXPECT_FALSE(data);
    // An invalid item gets no data, even with data set for it earlier.
    fTransactions.RequestValid = false;
    EXPECT_EQ(fManager.Request(":1.5", id, "General,Version", "CF_TEXT", data), TDdeResult::Ok);
    EXPECT_FALSE(data);
    // Not the client's conversation.
    EXPECT_EQ(fManager.Request(":1.9", id, "General,Version", "CF_TEXT", data),
              TDdeResult::NoConversation);
}

TEST_F(DdeManagerTest, SystemTopicAnswersItsStandardItems) {
    const TDdeConversationId id = Connect(":1.5", "System");
    const struct {
        const char* Item;
        const char* Data;
    } cases[] = {{"Topics", "DATA\tSYSTEM"},
                 {"SYSITEMS", "Topics\tSysItems\tFormats\tStatus"},
                 {"Formats", "CF_TEXT"},
                 {"Status", "Ready"}};
    fTransactions.Lines.clear();
    for (const auto& c : cases) {
        std::optional<std::string> data;
        EXPECT_EQ(fManager.Request(":1.5", id, c.Item, "CF_TEXT", data), TDdeResult::Ok);
        EXPECT_EQ(data, c.Data) << c.Item;
    }
    EXPECT_TRUE(fTransactions.Lines.empty()); // the manager's own answers
    std::optional<std::string> data;
    // Items outside the standard four go to the program as ordinary requests on the System topic.
    fManager.Request(":1.5", id, "Help", "CF_TEXT", data);
    EXPECT_EQ(fTransactions.Lines, (std::vector<std::string>{"request System Help CF_TEXT"}));
}

TEST_F(DdeManagerTest, PokesTakeTextAndRefuseNullData) {
    const TDdeConversationId id = Connect(":1.5");
    // Empty data is refused before the program sees it, so no poke line is logged; text ends at
    // the first NUL, so "5\0" pokes 5 and "\0" pokes empty text.
    EXPECT_EQ(fManager.Poke(":1.5", id, "General,GMT", "CF_TEXT", ""), TDdeResult::Refused);
    EXPECT_EQ(fManager.Poke(":1.5", id, "General,GMT", "CF_TEXT", std::string_view("5\0", 2)),
              TDdeResult::Ok);
    EXPECT_EQ(fManager.Poke(":1.5", id, "General,GMT", "CF_TEXT", std::string_view("\0", 1)),
              TDdeResult::Ok); // an empty text
    fTransactions.AllowPoke = false;
    // A refused poke is still logged, since the refusal comes from the callback.
    EXPECT_EQ(fManager.Poke(":1.5", id, "General,GMT", "CF_TEXT", "6"), TDdeResult::Refused);
    EXPECT_EQ(fTransactions.Lines,
              (std::vector<std::string>{"connect NBSetup|DATA", "poke General,GMT=5",
                                        "poke General,GMT=", "poke General,GMT=6"}));
}

TEST_F(DdeManagerTest, AdviseLinksReceiveEveryChangeUntilStoppedOrGone) {
    const TDdeConversationId a = Connect(":1.5"), b = Connect(":1.6"), c = Connect(":1.7");
    // Item names on links match without regard to case, yet each link keeps the spelling its
    // client gave.
    EXPECT_EQ(fManager.AdviseStart(":1.5", a, "General,GMT", "CF_TEXT", "/sink"), TDdeResult::Ok);
    EXPECT_EQ(fManager.AdviseStart(":1.6", b, "GENERAL,gmt", "CF_TEXT", "/s"), TDdeResult::Ok);
    EXPECT_EQ(fManager.AdviseStart(":1.7", c, "General,Other", "CF_TEXT", "/s"), TDdeResult::Ok);
    fTransactions.AllowAdvise = false;
    // The refused advise adds no link, leaving three.
    EXPECT_EQ(fManager.AdviseStart(":1.7", c, "General,GMT", "CF_TEXT", "/s"), TDdeResult::Refused);
    EXPECT_EQ(fManager.LinkCount(), 3u);

    // Service, topic and item all match without regard to case; each delivery shows the receiving
    // link's own spelling of the item.
    fManager.SetServerItem("NBSetup", "data", "5", "general,GMT");
    EXPECT_EQ(fDelivery.Sent,
              (std::vector<std::string>{":1.5:/sink General,GMT=5", ":1.6:/s GENERAL,gmt=5"}));
    EXPECT_EQ(fManager.ServerItem("NBSETUP", "DATA", "GENERAL,GMT"), "5");

    // Stopping ends one link; a client that leaves ends its conversations with
    // their links, without stopping them.
    fDelivery.Sent.clear();
    EXPECT_EQ(fManager.AdviseStop(":1.5", a, "general,gmt"), TDdeResult::Ok);
    fTransactions.Lines.clear();
    // Leaving disconnects :1.7 and drops its General,Other link without a stop line, so later
    // changes to that item reach nobody.
    fManager.ClientGone(":1.7");
    EXPECT_EQ(fTransactions.Lines, (std::vector<std::string>{"disconnect NBSetup"}));
    fManager.SetServerItem("NBSetup", "DATA", "6", "General,GMT");
    fManager.SetServerItem("NBSetup", "DATA", "x", "General,Other");
    EXPECT_EQ(fDelivery.Sent, (std::vector<std::string>{":1.6:/s GENERAL,gmt=6"}));
    // After removal, ServerItem answers an empty optional.
    fManager.RemoveServerItem("NBSetup", "DATA", "General,GMT");
    EXPECT_FALSE(fManager.ServerItem("NBSetup", "DATA", "General,GMT"));
}

// With every delimiter NUL no command is ever found, whatever the text; a
// configuration with real delimiters shows the parser at work.
TEST_F(DdeManagerTest, ExecutesAreNotProcessedWithNulDelimiters) {
    const TDdeConversationId id = Connect(":1.5");
    // Includes texts made only of NUL-separated words; none of them is taken as a command.
    for (const std::string_view command :
         {std::string_view("[ADD(A,B,1)]"), std::string_view("ADD"), std::string_view(""),
          std::string_view("\0ADD\0", 5), std::string_view("\0ADD\0A\0\0", 8)})
        EXPECT_EQ(fManager.Execute(":1.5", id, command), TDdeResult::NotProcessed) << command;

    TDdeManagerConfig config = TDdeManagerConfig::SetupServer();
    config.CommandStart = '[';
    config.CommandEnd = ']';
    config.ParameterStart = '(';
    config.ParameterEnd = ')';
    config.ParameterSeparator = ',';
    TDdeManager bracketed(config, fTransactions, fDelivery);
    bracketed.Initialize();
    TDdeConversationId other = 0;
    ASSERT_EQ(bracketed.Connect(":1.5", "NBSetup", "DATA", other), TDdeResult::Ok);
    fTransactions.Lines.clear();
    // Command names are upper-cased and parameters split at commas; nope never reaches the
    // program, while the commands around it still run and the result is Ok.
    EXPECT_EQ(bracketed.Execute(":1.5", other, "[add(A,B,1)][nope][UPDATE]"), TDdeResult::Ok);
    EXPECT_EQ(fTransactions.Lines,
              (std::vector<std::string>{"execute ADD A B 1", "execute UPDATE"}));
}

} // namespace
} // namespace nb
