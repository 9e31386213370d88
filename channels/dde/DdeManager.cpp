/*
 * Holds the DDE protocol state for the program: conversations keyed by an increasing id, advise
 * links kept inside each conversation, and server items keyed by a case-folded service, topic and
 * item. Each transaction checks Busy, finds the caller's own conversation, and then calls
 * IDdeTransactions inside a TTransaction, which sets fInside so that re-entered calls are answered
 * Busy. A client quota admits conversations and links before the program hears of them, and tokens
 * stored with each conversation hold the counts while it lives. SetServerItem stores data and
 * pushes it to every matching link through IDdeDelivery. Initialize must come before any Connect
 * succeeds, and ShutDownServices ends everything.
 */
#include "channels/dde/DdeManager.h"

#include "platform/core/TextCase.h"

#include <algorithm>
#include <utility>

namespace nb {

// Every delimiter stays NUL, so ParseExecute finds no command in this configuration and each
// Execute answers NotProcessed.
TDdeManagerConfig TDdeManagerConfig::SetupServer() {
    TDdeManagerConfig config;
    config.Services = {std::string(kDdeService)};
    // Shares are carried as data only; nothing here reads them.
    config.Shares = {
        {"SETUPSER|*", "setupser", "Any", "", "", 15, 0, true},
        {"SETUPSER|DATA", "SETUPSER", "DATA", "", "", 15, 0, true},
        {"NBSETUP|*", "NBSETUP", "*", "", "", 15, 0, true},
        {"NBSETUP|DATA", "NBSETUP", "DATA", "", "", 15, 0, true},
    };
    config.ExecuteCommands = {"ADD", "DEL", "DELALL", "UPDATE"};
    return config;
}

TDdeManager::TDdeManager(TDdeManagerConfig config, IDdeTransactions& transactions,
                         IDdeDelivery& delivery, std::string own)
    : fConfig(std::move(config)), fTransactions(transactions), fDelivery(delivery),
      fOwn(std::move(own)),
      fQuota([this](const std::string& line) { fTransactions.OnError(line); }) {}

void TDdeManager::Initialize() {
    fRegistered = true;
}

void TDdeManager::ShutDownServices() {
    // End erases the conversation, so begin() moves on at each pass, and every conversation sends
    // its OnDisconnect.
    while (!fConversations.empty())
        End(fConversations.begin()->first);
    fRegistered = false;
}

const std::vector<std::string>& TDdeManager::SystemItems() {
    static const std::vector<std::string> items = {"Topics", "SysItems", "Formats", "Status"};
    return items;
}

std::optional<std::string> TDdeManager::SystemItem(std::string_view item) const {
    // Lists are separated by tabs, as DDE clients expect of the system topic.
    if (EqualNoCase(item, "Topics"))
        return "DATA\tSYSTEM";
    // The names are joined with tabs and no trailing separator, giving
    // "Topics\tSysItems\tFormats\tStatus".
    if (EqualNoCase(item, "SysItems")) {
        std::string list;
        for (const std::string& name : SystemItems())
            list.append(list.empty() ? "" : "\t").append(name);
        return list;
    }
    if (EqualNoCase(item, "Formats"))
        return std::string(kDdeTextFormat);
    // Status reads Busy only while a transaction is under way, which is when fInside is set.
    if (EqualNoCase(item, "Status"))
        return fInside ? "Busy" : "Ready";
    return std::nullopt;
}

std::string TDdeManager::Key(std::string_view service, std::string_view topic,
                             std::string_view item) {
    // Names match ignoring case, as DDE string handles do.
    std::string key = ToUpperAscii(service);
    // NUL separators keep the parts apart, so ("AB","C") and ("A","BC") give different keys. For
    // example, ("NBSetup","data","x") gives "NBSETUP\0DATA\0X".
    key.append(1, '\0').append(ToUpperAscii(topic)).append(1, '\0').append(ToUpperAscii(item));
    return key;
}

TDdeManager::TConversation* TDdeManager::Find(std::string_view client, TDdeConversationId id) {
    const auto found = fConversations.find(id);
    // A conversation owned by another client is treated as unknown, so no client can reach
    // another's id.
    return found != fConversations.end() && found->second.Client == client ? &found->second
                                                                           : nullptr;
}

TDdeResult TDdeManager::Enter(std::string_view client, TDdeConversationId id,
                              TConversation*& conversation) {
    // Busy is answered before the lookup, so an unknown id gets Busy during a transaction.
    if (Busy())
        return TDdeResult::Busy;
    conversation = Find(client, id);
    return conversation ? TDdeResult::Ok : TDdeResult::NoConversation;
}

TDdeResult TDdeManager::Connect(std::string_view client, std::string_view service,
                                std::string_view topic, TDdeConversationId& id) {
    // The checks run in order: Busy, then registered service, then self-connection, then one
    // conversation per topic, then quota, then the program's OnConnect. Only after all pass is an
    // id spent.
    if (Busy())
        return TDdeResult::Busy;
    // A service that is not registered is refused before the program hears of it.
    if (!fRegistered || !IsOwnService(service))
        return TDdeResult::Refused;
    if (fConfig.FailSelfConnections && !fOwn.empty() && client == fOwn)
        return TDdeResult::Refused;
    if (fConfig.OneConversationPerTopic)
        for (const auto& [other, conversation] : fConversations)
            if (EqualNoCase(conversation.Topic, topic) &&
                EqualNoCase(conversation.Service, service))
                return TDdeResult::Refused;
    // The quota is only checked here and taken after OnConnect agrees, so a refusal costs nothing.
    if (!fQuota.Admit(std::string(client), THolding::Conversations, 1, &fLastRefusal))
        return TDdeResult::TooMany;
    {
        // The block ends the transaction before the conversation is stored.
        const TTransaction transaction(fInside);
        if (!fTransactions.OnConnect(service, topic))
            return TDdeResult::Refused;
    }
    // Ids start at 1 and are never reused.
    id = fNextId++;
    // The link token starts at zero and follows the link count. Erasing the conversation gives
    // both counts back.
    fConversations.emplace(
        id, TConversation{std::string(client),
                          std::string(service),
                          std::string(topic),
                          {},
                          fQuota.Take(std::string(client), THolding::Conversations),
                          fQuota.Take(std::string(client), THolding::AdviseLinks, 0)});
    return TDdeResult::Ok;
}

TDdeResult TDdeManager::Request(std::string_view client, TDdeConversationId id,
                                std::string_view item, std::string_view format,
                                std::optional<std::string>& data) {
    // Every early return leaves data empty.
    data.reset();
    TConversation* conversation = nullptr;
    if (const TDdeResult entered = Enter(client, id, conversation); entered != TDdeResult::Ok)
        return entered;
    // The names are copied because the handler may change the conversations.
    const std::string service = conversation->Service, topic = conversation->Topic;
    // The manager answers the SYSTEM topic itself only in CF_TEXT and only for its four items.
    // Anything else goes to the program like any other request.
    if (EqualNoCase(topic, kDdeSystemTopic) && format == kDdeTextFormat)
        if ((data = SystemItem(item)))
            return TDdeResult::Ok;
    bool valid;
    {
        const TTransaction transaction(fInside);
        valid = fTransactions.OnRequest(service, topic, item, format);
    }
    // The item's data is text: another format gets an empty answer.
    if (valid && (format == kDdeTextFormat || !fConfig.NullResponseOnFormatConflict))
        data = ServerItem(service, topic, item);
    return TDdeResult::Ok;
}

TDdeResult TDdeManager::Poke(std::string_view client, TDdeConversationId id, std::string_view item,
                             std::string_view format, std::string_view data) {
    (void)format; // the data is taken as text whatever its format
    TConversation* conversation = nullptr;
    if (const TDdeResult entered = Enter(client, id, conversation); entered != TDdeResult::Ok)
        return entered;
    // The empty check comes before trimming, so a lone "\0" is not refused but reaches the program
    // as empty text.
    if (fConfig.RefuseNullPokes && data.empty())
        return TDdeResult::Refused;
    // Text data carries its terminating NUL; the text ends there.
    if (const std::size_t nul = data.find('\0'); nul != std::string_view::npos)
        data = data.substr(0, nul);
    const std::string service = conversation->Service, topic = conversation->Topic;
    const TTransaction transaction(fInside);
    return fTransactions.OnPoke(service, topic, item, data) ? TDdeResult::Ok : TDdeResult::Refused;
}

TDdeResult TDdeManager::AdviseStart(std::string_view client, TDdeConversationId id,
                                    std::string_view item, std::string_view format,
                                    std::string_view sink) {
    TConversation* conversation = nullptr;
    if (const TDdeResult entered = Enter(client, id, conversation); entered != TDdeResult::Ok)
        return entered;
    const std::string service = conversation->Service, topic = conversation->Topic;
    // Checked before the program counts the advise on the item.
    if (!fQuota.Admit(std::string(client), THolding::AdviseLinks, 1, &fLastRefusal))
        return TDdeResult::TooMany;
    {
        const TTransaction transaction(fInside);
        if (!fTransactions.OnAdviseStart(service, topic, item, format))
            return TDdeResult::Refused;
    }
    // The handler may have changed the conversations (a re-entered main loop): find
    // it again.
    if ((conversation = Find(client, id))) {
        conversation->Links.push_back(TDdeLink{id, std::string(client), std::string(sink), topic,
                                               std::string(item), std::string(format)});
        conversation->CountedLinks.Resize(conversation->Links.size());
    }
    return TDdeResult::Ok;
}

TDdeResult TDdeManager::AdviseStop(std::string_view client, TDdeConversationId id,
                                   std::string_view item) {
    TConversation* conversation = nullptr;
    if (const TDdeResult entered = Enter(client, id, conversation); entered != TDdeResult::Ok)
        return entered;
    const std::string service = conversation->Service, topic = conversation->Topic;
    auto& links = conversation->Links;
    // Only the first link on the item is removed, matched case-insensitively. The program hears
    // OnAdviseStop even when no link matched, and the result is always Ok past Enter.
    if (const auto link =
            std::find_if(links.begin(), links.end(),
                         [&](const TDdeLink& l) { return EqualNoCase(l.Item, item); });
        link != links.end()) {
        links.erase(link);
        conversation->CountedLinks.Resize(links.size());
    }
    const TTransaction transaction(fInside);
    fTransactions.OnAdviseStop(service, topic, item);
    return TDdeResult::Ok;
}

std::vector<std::pair<std::string, std::vector<std::string>>>
TDdeManager::ParseExecute(std::string_view command) const {
    // An execute string is a C string: it ends at its first NUL.
    command = command.substr(0, command.find('\0'));
    std::vector<std::pair<std::string, std::vector<std::string>>> found;
    std::size_t pos = 0;
    // With delimiters '[' ']' '(' ')' ',', "[ADD(a,b)][X]" gives the body "ADD(a,b)", the word
    // "ADD" and the parameters "a" and "b". X is skipped as unknown. An unclosed '[' stops the
    // scan.
    while ((pos = command.find(fConfig.CommandStart, pos)) != std::string_view::npos) {
        const std::size_t end = command.find(fConfig.CommandEnd, pos + 1);
        if (end == std::string_view::npos)
            break;
        const std::string_view body = command.substr(pos + 1, end - pos - 1);
        pos = end + 1;
        const std::size_t open = body.find(fConfig.ParameterStart);
        // Without a parameter start, the whole body is the word and the parameter list stays
        // empty. "ADD()" gives one empty parameter.
        const std::string word(body.substr(0, open));
        const auto known =
            std::find_if(fConfig.ExecuteCommands.begin(), fConfig.ExecuteCommands.end(),
                         [&](const std::string& name) { return EqualNoCase(name, word); });
        if (known == fConfig.ExecuteCommands.end())
            continue;
        std::vector<std::string> parameters;
        if (open != std::string_view::npos) {
            std::string_view rest = body.substr(open + 1);
            rest = rest.substr(0, rest.find(fConfig.ParameterEnd));
            for (std::size_t from = 0;;) {
                const std::size_t separator = rest.find(fConfig.ParameterSeparator, from);
                parameters.emplace_back(rest.substr(from, separator - from));
                if (separator == std::string_view::npos)
                    break;
                from = separator + 1;
            }
        }
        // The configured spelling of the word is kept, not the client's.
        found.emplace_back(*known, std::move(parameters));
    }
    return found;
}

TDdeResult TDdeManager::Execute(std::string_view client, TDdeConversationId id,
                                std::string_view command) {
    TConversation* conversation = nullptr;
    if (const TDdeResult entered = Enter(client, id, conversation); entered != TDdeResult::Ok)
        return entered;
    const auto commands = ParseExecute(command);
    if (commands.empty())
        return TDdeResult::NotProcessed;
    const TTransaction transaction(fInside);
    bool processed = true;
    for (const auto& [word, parameters] : commands)
        processed = fTransactions.OnExecute(word, parameters) && processed;
    return processed ? TDdeResult::Ok : TDdeResult::NotProcessed;
}

void TDdeManager::End(TDdeConversationId id) {
    const auto found = fConversations.find(id);
    if (found == fConversations.end())
        return;
    // The names are copied before the erase destroys them. OnDisconnect runs outside a
    // TTransaction, so it is not marked Busy.
    const std::string service = found->second.Service, topic = found->second.Topic;
    // Links end with the conversation; the items' advise counts stay as they are.
    fConversations.erase(found);
    fTransactions.OnDisconnect(service, topic);
}

TDdeResult TDdeManager::Disconnect(std::string_view client, TDdeConversationId id) {
    // Disconnect has no Busy check, so it can end a conversation at any time.
    if (!Find(client, id))
        return TDdeResult::NoConversation;
    End(id);
    return TDdeResult::Ok;
}

void TDdeManager::ClientGone(std::string_view client) {
    // The ids are gathered first because End erases from the map being walked.
    std::vector<TDdeConversationId> ended;
    for (const auto& [id, conversation] : fConversations)
        if (conversation.Client == client)
            ended.push_back(id);
    for (const TDdeConversationId id : ended)
        End(id);
}

void TDdeManager::SetServerItem(std::string_view service, std::string_view topic,
                                std::string_view value, std::string_view item) {
    fServerItems[Key(service, topic, item)] = std::string(value);
    std::vector<const TDdeLink*> links;
    // Links match service, topic and item ignoring case. Their pointers stay valid because Deliver
    // may not call back into the manager.
    for (const auto& [id, conversation] : fConversations)
        if (EqualNoCase(conversation.Service, service) && EqualNoCase(conversation.Topic, topic))
            for (const TDdeLink& link : conversation.Links)
                if (EqualNoCase(link.Item, item))
                    links.push_back(&link);
    if (!links.empty())
        fDelivery.Deliver(links, value);
}

void TDdeManager::RemoveServerItem(std::string_view service, std::string_view topic,
                                   std::string_view item) {
    // Removing an item sends nothing to its links.
    fServerItems.erase(Key(service, topic, item));
}

std::optional<std::string> TDdeManager::ServerItem(std::string_view service, std::string_view topic,
                                                   std::string_view item) const {
    const auto found = fServerItems.find(Key(service, topic, item));
    return found == fServerItems.end() ? std::nullopt : std::optional<std::string>(found->second);
}

std::string TDdeManager::ServiceName(std::size_t index) const {
    // Returns an empty name both before Initialize and past the last service.
    return fRegistered && index < fConfig.Services.size() ? fConfig.Services[index] : std::string();
}

bool TDdeManager::IsOwnService(std::string_view name) const {
    return std::any_of(fConfig.Services.begin(), fConfig.Services.end(),
                       [&](const std::string& service) { return EqualNoCase(service, name); });
}

std::size_t TDdeManager::LinkCount() const {
    std::size_t count = 0;
    for (const auto& [id, conversation] : fConversations)
        count += conversation.Links.size();
    return count;
}

} // namespace nb
