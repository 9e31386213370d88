#pragma once

#include "platform/core/Variant.h"

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>

// What one client may send to NB Setup and hold there, the same on every channel.
// The program sets the limits once at start (from the registry's Settings key);
// the channels consult them as calls come in, and count what each client holds
// with a TClientQuota.

namespace nb {

// What a client holds, kind by kind.
enum class THolding : std::size_t {
    AutomationObjects, // objects made with CreateInstance at /NBSetupCom
    EventSinks,        // sinks connected to them with Advise
    OpcServers,        // server objects made at /OPC/DA3
    Groups,            // OPC groups (AddGroup, CloneGroup)
    Items,             // items in all of its OPC groups
    Enumerators,       // OPC enumerators not yet released
    FlatEnumerators,   // of those, over the whole address space (OPC_FLAT)
    Conversations,     // DDE conversations
    AdviseLinks,       // DDE advise links in all of its conversations
};
inline constexpr std::size_t kHoldingKinds = 9;

// A kind's registry value (under Settings), its default bound and what it counts.
struct THoldingInfo {
    const char* Setting;
    std::size_t Default;
    const char* Noun;
};
const THoldingInfo& HoldingInfo(THolding kind);

struct TClientLimits {
    // The longest text (a value, a name, a DDE poke's data) a call may carry, in
    // bytes: registry value MaxValueKB, in kibibytes (default 1024).
    std::size_t MaxValueBytes = std::size_t{1} << 20;
    // How many of each kind one client may hold (HoldingInfo gives the defaults).
    std::array<std::size_t, kHoldingKinds> MaxHeld = DefaultMaxHeld();

    std::size_t Max(THolding kind) const { return MaxHeld[static_cast<std::size_t>(kind)]; }
    static std::array<std::size_t, kHoldingKinds> DefaultMaxHeld();
};

// What one reply may carry. The bytes stay at half the smallest message a bus
// takes (32 MiB, the system bus's default), so that estimates never reach it; a
// bus that is sent more drops the sender. A reply that would hold more is cut
// where its interface can go on from there (a continuation point, another Next),
// and refused otherwise.
inline constexpr std::size_t kMaxReplyElements = 10000;
inline constexpr std::size_t kMaxReplyBytes = std::size_t{16} << 20;

// The bytes of a reply, added up as it is built.
class TReplyBudget {
public:
    // Counts bytes more (and a few for the element around them); false once the
    // reply holds more than kMaxReplyBytes.
    bool Add(std::size_t bytes) {
        fBytes += bytes + 16;
        return fBytes <= kMaxReplyBytes;
    }
    bool Over() const { return fBytes > kMaxReplyBytes; }

private:
    std::size_t fBytes = 0;
};

const TClientLimits& ClientLimits();
void SetClientLimits(const TClientLimits& limits);

// The length of the longest text in value (an array's elements included).
std::size_t LongestText(const TVariant& value);

// Why a text of bytes bytes is refused ("... holds N bytes; NB Setup takes at
// most M ..."), or empty when it is taken. what names the text ("Argument 2 of
// SetSingleItem").
std::string ValueSizeProblem(std::size_t bytes, const std::string& what);

// Counts what each client (by its bus name) holds, kind by kind, against the
// limits. A count is held by a token: the object that holds the token is counted
// until it goes, however it goes (released, its client gone, the channel closed).
// Used on the main thread only.
class TClientQuota {
public:
    using TReport = std::function<void(const std::string& line)>;
    // report, when given, writes the first refusal of each client and kind (again
    // once the client held less since).
    explicit TClientQuota(TReport report = {});
    TClientQuota(const TClientQuota&) = delete;
    TClientQuota& operator=(const TClientQuota&) = delete;

    class TToken {
    public:
        TToken() = default;
        TToken(TToken&& other) noexcept { *this = std::move(other); }
        TToken& operator=(TToken&& other) noexcept;
        ~TToken() { Resize(0); }
        // Counts count instead of what it counted.
        void Resize(std::size_t count);
        std::size_t Count() const { return fCount; }

    private:
        friend class TClientQuota;
        TClientQuota* fQuota = nullptr;
        std::string fClient;
        THolding fKind = THolding::AutomationObjects;
        std::size_t fCount = 0;
    };

    // Whether client may hold more more of kind; when not, why says so ("Client
    // :1.5 holds 64 OPC enumerators, the most one client may ...").
    bool Admit(const std::string& client, THolding kind, std::size_t more = 1,
               std::string* why = nullptr);
    // A token counting count of kind for client (admitted or not).
    TToken Take(const std::string& client, THolding kind, std::size_t count = 1);
    std::size_t Held(const std::string& client, THolding kind) const;

private:
    struct TCounts {
        std::array<std::size_t, kHoldingKinds> Held{};
        std::array<bool, kHoldingKinds> Reported{};
    };
    void Adjust(const std::string& client, THolding kind, std::size_t from, std::size_t to);

    TReport fReport;
    std::unordered_map<std::string, TCounts> fClients;
};

} // namespace nb
