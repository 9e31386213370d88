/*
 * Holds the per-client limits in one process-wide TClientLimits, which the registry-driven
 * start-up replaces whole and the channels read. It also provides the text checks used against
 * those limits. TClientQuota counts what each client holds, kind by kind. Admit compares that
 * count plus a request against the bound and reports the first refusal. Counts change only through
 * tokens: Take creates one, Resize and the destructor move the count through Adjust, and a client
 * whose counts all fall to zero is dropped.
 */
#include "channels/ClientLimits.h"

#include <algorithm>

namespace nb {
namespace {

// Indexed by THolding's value, so the rows must stay in the enum's order and number exactly
// kHoldingKinds. Each row gives the registry value, the default bound and the noun used in refusal
// texts.
constexpr std::array<THoldingInfo, kHoldingKinds> kHoldings{{
    {"MaxClientObjects", 64, "automation objects"},
    {"MaxClientSinks", 64, "event sinks"},
    {"MaxClientOpcServers", 64, "OPC server objects"},
    {"MaxClientGroups", 256, "OPC groups"},
    {"MaxClientItems", 100000, "OPC items"},
    {"MaxClientEnumerators", 64, "OPC enumerators"},
    {"MaxClientFlatEnumerators", 4, "OPC enumerators of the whole address space"},
    {"MaxClientConversations", 64, "DDE conversations"},
    {"MaxClientAdviseLinks", 10000, "DDE advise links"},
}};

// One process-wide set, holding the defaults until SetClientLimits replaces it whole.
TClientLimits& Limits() {
    static TClientLimits limits;
    return limits;
}

std::size_t Index(THolding kind) {
    return static_cast<std::size_t>(kind);
}

} // namespace

const THoldingInfo& HoldingInfo(THolding kind) {
    return kHoldings[Index(kind)];
}

// Filled from the table's defaults, so every TClientLimits starts with them.
std::array<std::size_t, kHoldingKinds> TClientLimits::DefaultMaxHeld() {
    std::array<std::size_t, kHoldingKinds> bounds{};
    for (std::size_t i = 0; i < kHoldingKinds; ++i)
        bounds[i] = kHoldings[i].Default;
    return bounds;
}

const TClientLimits& ClientLimits() {
    return Limits();
}

void SetClientLimits(const TClientLimits& limits) {
    Limits() = limits;
}

std::size_t LongestText(const TVariant& value) {
    // Arrays are searched element by element, recursing into nested arrays, and any non-text value
    // counts 0. Example: an array of "ab", 5 and an array holding "xyz" gives 3.
    if (value.IsArray()) {
        std::size_t longest = 0;
        for (const TVariant& element : value.Elements())
            longest = std::max(longest, LongestText(element));
        return longest;
    }
    return value.Type() == VT_BSTR ? value.TextValue().size() : 0;
}

std::string ValueSizeProblem(std::size_t bytes, const std::string& what) {
    const std::size_t most = ClientLimits().MaxValueBytes;
    // A text of exactly the maximum is accepted, and an empty result means accepted.
    if (bytes <= most)
        return {};
    return what + " holds " + std::to_string(bytes) + " bytes of text; NB Setup takes at most " +
           std::to_string(most) +
           " bytes in one value (registry value MaxValueKB under Settings). Nothing was changed.";
}

// ---- TClientQuota ----------------------------------------------------------------

TClientQuota::TClientQuota(TReport report) : fReport(std::move(report)) {}

TClientQuota::TToken& TClientQuota::TToken::operator=(TToken&& other) noexcept {
    // Releases what this token counted before taking over the other's count. The other loses its
    // quota pointer, so its destructor adjusts nothing.
    if (this != &other) {
        Resize(0);
        fQuota = other.fQuota;
        fClient = std::move(other.fClient);
        fKind = other.fKind;
        fCount = other.fCount;
        other.fQuota = nullptr;
        other.fCount = 0;
    }
    return *this;
}

void TClientQuota::TToken::Resize(std::size_t count) {
    // A token without a quota only records the count, and an unchanged count skips Adjust.
    if (fQuota && count != fCount)
        fQuota->Adjust(fClient, fKind, fCount, count);
    fCount = count;
}

bool TClientQuota::Admit(const std::string& client, THolding kind, std::size_t more,
                         std::string* why) {
    const std::size_t held = Held(client, kind);
    const std::size_t most = ClientLimits().Max(kind);
    // Example: with a bound of 64 and 63 held, one more is admitted and two are refused.
    if (held + more <= most)
        return true;
    const THoldingInfo& info = HoldingInfo(kind);
    const std::string text = "Client " + client + " holds " + std::to_string(held) + " " +
                             info.Noun + "; one client may hold at most " + std::to_string(most) +
                             " (registry value " + info.Setting +
                             " under Settings): release some before making more";
    if (why)
        *why = text;
    TCounts& counts = fClients[client];
    // The report goes out once per client and kind. Adjust clears the flag when that client's
    // count drops.
    if (fReport && !counts.Reported[Index(kind)])
        fReport(text);
    counts.Reported[Index(kind)] = true;
    return false;
}

TClientQuota::TToken TClientQuota::Take(const std::string& client, THolding kind,
                                        std::size_t count) {
    TToken token;
    token.fQuota = this;
    token.fClient = client;
    token.fKind = kind;
    // Take does not consult Admit. Starting from 0, Resize adds count to the client's total, and a
    // count of 0 records nothing.
    token.Resize(count);
    return token;
}

std::size_t TClientQuota::Held(const std::string& client, THolding kind) const {
    const auto found = fClients.find(client);
    // Looks up without inserting, so asking about an unknown client creates no entry.
    return found == fClients.end() ? 0 : found->second.Held[Index(kind)];
}

void TClientQuota::Adjust(const std::string& client, THolding kind, std::size_t from,
                          std::size_t to) {
    TCounts& counts = fClients[client];
    std::size_t& held = counts.Held[Index(kind)];
    // min keeps the count from wrapping below zero when from exceeds what is held. Example: with 5
    // held, going from 2 to 0 leaves 3.
    held = held - std::min(held, from) + to;
    if (to < from) // a client that gave something back is told again next time
        counts.Reported[Index(kind)] = false;
    // A client left holding nothing loses its entry, its report flags included.
    if (std::all_of(counts.Held.begin(), counts.Held.end(), [](std::size_t n) { return n == 0; }))
        fClients.erase(client);
}

} // namespace nb
