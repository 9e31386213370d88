/*
 * Sorts setup topic names into kinds by their prefix. For the five kinds Station, Sensor, Decode,
 * PollGroup and LogInfo, it keeps a set of case-insensitive hashes of the topics the database
 * holds. Hold, Release and Holds all go through SetOf, which classifies the topic, picks that
 * kind's set and computes the hash. Topics of any other kind touch no set. Clear empties one set
 * or all of them; emptying all of them also resets the read-complete flag.
 */
#include "store/DatabaseHoldings.h"

#include "platform/core/TextCase.h"

namespace nb {
namespace {

using K = TDatabaseTopicKind;

// Topics whose upper-cased name contains any of these words have always been
// kept out of the file while a database holds the setup's objects.
bool HasDatabaseWord(std::string_view topic) {
    // FindNoCase matches anywhere in the name, so "MYSTATIONS" or "GOESX" count as database words
    // too.
    static constexpr std::string_view kWords[] = {"STATION", "SENSOR", "LOGINFO", "TAGINFO",
                                                  "POLLGROUP", "GOES", "UNITS", "SATID",
                                                  "MBDEVID", "SMSID"};
    for (std::string_view word : kWords)
        if (FindNoCase(topic, word) != std::string_view::npos)
            return true;
    return false;
}

struct TKindName {
    std::string_view Name;
    K Kind;
    // How many identifiers follow the kind, separated by ':'.
    int Parts;
};

// A one-part kind takes everything after its colon, further colons included. A two-part kind
// splits the rest at its first colon.
constexpr TKindName kKinds[] = {
    {"STATION", K::Station, 1},    {"SENSOR", K::Sensor, 2},      {"GOESTIMED", K::Decode, 2},
    {"GOESRANDOM", K::Decode, 2},  {"INTLTIMED", K::Decode, 2},   {"INTLRANDOM", K::Decode, 2},
    {"POLLGROUP", K::PollGroup, 1}, {"LOGINFO", K::LogInfo, 1},   {"TAGINFO", K::TagInfo, 1},
};

std::uint64_t HashTopic(std::string_view topic) {
    // A multiply-xor hash over the upper-cased bytes, so names that differ only in ASCII case hash
    // alike and share one entry.
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : topic)
        hash = (hash ^ UpperAscii(static_cast<unsigned char>(c))) * 1099511628211ull;
    return hash;
}

} // namespace

TDatabaseTopic ClassifyDatabaseTopic(std::string_view topic) {
    TDatabaseTopic result;
    const std::size_t colon = topic.find(':');
    if (colon != std::string_view::npos) {
        const std::string_view kind = topic.substr(0, colon);
        const std::string_view rest = topic.substr(colon + 1);
        for (const TKindName& k : kKinds) {
            if (!EqualNoCase(kind, k.Name))
                continue;
            if (k.Parts == 1) {
                result.Kind = k.Kind;
                (k.Kind == K::PollGroup ? result.Name : result.Station) = rest;
                return result;
            }
            const std::size_t second = rest.find(':');
            // "SENSOR:ST1:TEMP" gives Station "ST1" and Name "TEMP". "SENSOR:ST1" has no second
            // colon, so it breaks out and ends as Other through the word check.
            if (second != std::string_view::npos) {
                result.Kind = k.Kind;
                result.Station = rest.substr(0, second);
                result.Name = rest.substr(second + 1);
                return result;
            }
            break;
        }
    } else {
        // Without a colon, only an exact (case-insensitive) index name is Index. "UNITSX" falls
        // through and becomes Other by its word.
        for (std::string_view index : {"UNITS", "SATID", "MBDEVID", "SMSID"})
            if (EqualNoCase(topic, index)) {
                result.Kind = K::Index;
                return result;
            }
    }
    if (HasDatabaseWord(topic))
        result.Kind = K::Other;
    return result;
}

const std::unordered_set<std::uint64_t>* TDatabaseHoldings::SetOf(std::string_view topic,
                                                                 std::uint64_t& hash) const {
    const TDatabaseTopicKind kind = ClassifyDatabaseTopic(topic).Kind;
    // The enum's order Station, Sensor, Decode, PollGroup, LogInfo maps these kinds to
    // fHeld[0..4]. None, TagInfo, Index and Other have no set.
    if (kind < K::Station || kind > K::LogInfo)
        return nullptr;
    hash = HashTopic(topic);
    return &fHeld[static_cast<std::size_t>(kind) - static_cast<std::size_t>(K::Station)];
}

std::unordered_set<std::uint64_t>* TDatabaseHoldings::SetOf(std::string_view topic,
                                                           std::uint64_t& hash) {
    // Delegates to the const overload; the cast only gives back the non-const access this object
    // already has.
    return const_cast<std::unordered_set<std::uint64_t>*>(
        static_cast<const TDatabaseHoldings*>(this)->SetOf(topic, hash));
}

void TDatabaseHoldings::Hold(std::string_view topic) {
    std::uint64_t hash = 0;
    if (auto* set = SetOf(topic, hash))
        set->insert(hash);
}

void TDatabaseHoldings::Release(std::string_view topic) {
    std::uint64_t hash = 0;
    if (auto* set = SetOf(topic, hash))
        set->erase(hash);
}

bool TDatabaseHoldings::Holds(std::string_view topic) const {
    std::uint64_t hash = 0;
    const auto* set = SetOf(topic, hash);
    return set && set->contains(hash);
}

void TDatabaseHoldings::Clear(TDatabaseTopicKind kind) {
    if (kind >= K::Station && kind <= K::LogInfo)
        fHeld[static_cast<std::size_t>(kind) - static_cast<std::size_t>(K::Station)].clear();
}

void TDatabaseHoldings::Clear() {
    for (auto& set : fHeld)
        set.clear();
    // Only this full Clear resets the read-complete flag. Clearing one kind, as poll groups get
    // when they are read again, leaves it as it was.
    fReadComplete = false;
}

} // namespace nb
