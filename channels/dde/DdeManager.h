#pragma once

#include "channels/ClientLimits.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The DDE manager: conversations, server items, advise links, busy answers and the
// execute parser, with a configuration of fixed settings. It takes the protocol
// work off the program, which sees only the transactions (IDdeTransactions), and
// hands advise data to whatever carries it to the clients (IDdeDelivery). Plain
// C++; the D-Bus adaptor drives it from the main thread.

namespace nb {

// Formats go by their clipboard names; text is the only one with data here.
inline constexpr std::string_view kDdeTextFormat = "CF_TEXT";
inline constexpr std::string_view kDdeSystemTopic = "SYSTEM";
// The setup server's one DDE service.
inline constexpr std::string_view kDdeService = "NBSetup";

// A network DDE share as the configuration lists it (carried as data: shares are
// neither created nor checked).
struct TDdeShare {
    std::string Name;
    std::string Application;
    std::string Topic;
    std::string Password1, Password2;
    std::uint32_t Permissions1 = 15; // request, advise, poke and execute
    std::uint32_t Permissions2 = 0;
    bool AllItems = true;
};

struct TDdeManagerConfig {
    std::vector<std::string> Services;
    bool ClientScope = true;
    bool ServerScope = true;
    bool FailSelfConnections = true;
    bool OneConversationPerTopic = false;
    bool RefuseNullPokes = true;
    // A request in a format other than the item data's gets an empty answer.
    bool NullResponseOnFormatConflict = true;
    int DefaultTimeoutMs = 10000;
    bool BusyHandling = true;
    bool NetworkDde = true;
    bool ShareProcessing = false;
    std::vector<TDdeShare> Shares;
    // Execute: the command words and the delimiter characters that split an
    // execute string into commands and parameters.
    std::vector<std::string> ExecuteCommands;
    char CommandStart = '\0', CommandEnd = '\0';
    char ParameterStart = '\0', ParameterEnd = '\0', ParameterSeparator = '\0';

    // The setup server's configuration: service "NBSetup", its four shares, the
    // commands ADD, DEL, DELALL and UPDATE with every delimiter NUL.
    static TDdeManagerConfig SetupServer();
};

// The program's side of each transaction; all are called on the main thread, one
// at a time.
class IDdeTransactions {
public:
    virtual ~IDdeTransactions() = default;
    virtual bool OnConnect(std::string_view service, std::string_view topic) = 0;
    // False marks the item invalid: the request is answered with no data. Otherwise
    // the answer is the server item's data (the handler may have set it).
    virtual bool OnRequest(std::string_view service, std::string_view topic, std::string_view item,
                           std::string_view format) = 0;
    virtual bool OnAdviseStart(std::string_view service, std::string_view topic,
                               std::string_view item, std::string_view format) = 0;
    virtual void OnAdviseStop(std::string_view service, std::string_view topic,
                              std::string_view item) = 0;
    virtual bool OnPoke(std::string_view service, std::string_view topic, std::string_view item,
                        std::string_view data) = 0;
    // Reached only for a command the parser found: never, with NUL delimiters.
    virtual bool OnExecute(std::string_view command,
                           const std::vector<std::string>& parameters) = 0;
    virtual void OnDisconnect(std::string_view service, std::string_view topic) = 0;
    virtual void OnError(std::string_view message) = 0;
};

using TDdeConversationId = std::uint64_t;

// An advise link: the client's sink that receives the item's data.
struct TDdeLink {
    TDdeConversationId Conversation = 0;
    std::string Client; // who opened the conversation
    std::string Sink;   // where the client receives data
    std::string Topic;
    std::string Item;
    std::string Format;
};

// Carries advise data to the clients. Must not wait for them, nor call the manager.
class IDdeDelivery {
public:
    virtual ~IDdeDelivery() = default;
    // links: every link on the item whose data changed, at least one.
    virtual void Deliver(std::span<const TDdeLink* const> links, std::string_view data) = 0;
};

enum class TDdeResult {
    Ok,
    Busy,           // already inside a transaction
    Refused,        // the manager's or the program's decision
    NoConversation, // unknown or ended conversation, or not the client's
    NotProcessed,   // an execute with no command the parser knows
    TooMany,        // the client holds the most conversations or links it may
};

class TDdeManager {
public:
    // own: the name under which the manager's own side connects (refused to itself).
    TDdeManager(TDdeManagerConfig config, IDdeTransactions& transactions, IDdeDelivery& delivery,
                std::string own = {});

    const TDdeManagerConfig& Config() const { return fConfig; }

    // Registers the services; ends the conversations and unregisters them.
    void Initialize();
    void ShutDownServices();
    bool Registered() const { return fRegistered; }

    // The conversation's number, or Refused / Busy.
    TDdeResult Connect(std::string_view client, std::string_view service, std::string_view topic,
                       TDdeConversationId& id);
    TDdeResult Request(std::string_view client, TDdeConversationId id, std::string_view item,
                       std::string_view format, std::optional<std::string>& data);
    TDdeResult Poke(std::string_view client, TDdeConversationId id, std::string_view item,
                    std::string_view format, std::string_view data);
    TDdeResult AdviseStart(std::string_view client, TDdeConversationId id, std::string_view item,
                           std::string_view format, std::string_view sink);
    TDdeResult AdviseStop(std::string_view client, TDdeConversationId id, std::string_view item);
    TDdeResult Execute(std::string_view client, TDdeConversationId id, std::string_view command);
    TDdeResult Disconnect(std::string_view client, TDdeConversationId id);
    // Ends every conversation of a client that left.
    void ClientGone(std::string_view client);

    // Sets the item's data and sends it to every link on (topic, item).
    void SetServerItem(std::string_view service, std::string_view topic, std::string_view value,
                       std::string_view item);
    void RemoveServerItem(std::string_view service, std::string_view topic, std::string_view item);
    std::optional<std::string> ServerItem(std::string_view service, std::string_view topic,
                                          std::string_view item) const;

    // The name of the index-th registered service (empty past the last).
    std::string ServiceName(std::size_t index) const;
    bool IsOwnService(std::string_view name) const;

    std::size_t ConversationCount() const { return fConversations.size(); }
    // Why the last TooMany was answered.
    const std::string& LastRefusal() const { return fLastRefusal; }
    std::size_t LinkCount() const;

    // An error met on the manager's behalf, such as advise data a client did not
    // take: it goes to the program's error handler.
    void ReportError(std::string_view message) { fTransactions.OnError(message); }

    // The standard items of the SYSTEM topic that the manager answers itself.
    static const std::vector<std::string>& SystemItems();

private:
    struct TConversation {
        std::string Client;
        std::string Service;
        std::string Topic;
        std::vector<TDdeLink> Links;
        TClientQuota::TToken Counted{};      // the conversation, for its client
        TClientQuota::TToken CountedLinks{}; // its links
    };
    // The conversation of client, or null.
    TConversation* Find(std::string_view client, TDdeConversationId id);
    // The start of a transaction on a conversation: Busy, NoConversation, or Ok
    // with the conversation.
    TDdeResult Enter(std::string_view client, TDdeConversationId id, TConversation*& conversation);
    std::optional<std::string> SystemItem(std::string_view item) const;
    static std::string Key(std::string_view service, std::string_view topic, std::string_view item);
    // Splits an execute string with the configured delimiters: the commands found.
    std::vector<std::pair<std::string, std::vector<std::string>>>
    ParseExecute(std::string_view command) const;
    void End(TDdeConversationId id);

    // Marks the manager inside a transaction while it lives.
    class TTransaction {
    public:
        explicit TTransaction(bool& inside) : fInside(inside) { fInside = true; }
        ~TTransaction() { fInside = false; }

    private:
        bool& fInside;
    };
    bool Busy() const { return fConfig.BusyHandling && fInside; }

    TDdeManagerConfig fConfig;
    IDdeTransactions& fTransactions;
    IDdeDelivery& fDelivery;
    std::string fOwn;
    bool fRegistered = false;
    bool fInside = false;
    TDdeConversationId fNextId = 1;
    // What each client holds; before the conversations, which give their counts back.
    TClientQuota fQuota;
    std::string fLastRefusal;
    std::map<TDdeConversationId, TConversation> fConversations;
    std::map<std::string, std::string> fServerItems; // by Key
};

} // namespace nb
