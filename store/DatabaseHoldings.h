#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

// The setup's database objects (stations, sensors, decode entries, poll groups
// and what belongs to them) and which of them the parameter database is known to
// hold. A version-3 save leaves an object's section out of the setup file only
// when the database holds it: whatever else the store has, the file keeps.

namespace nb {

// What a topic of the setup is, as far as the parameter database is concerned.
enum class TDatabaseTopicKind {
    None,      // not a database topic: always in the file
    Station,   // STATION:station
    Sensor,    // SENSOR:station:sensor
    Decode,    // GOESTIMED|GOESRANDOM|INTLTIMED|INTLRANDOM:station:key
    PollGroup, // PollGroup:number
    LogInfo,   // LOGINFO:station, read and written with its station
    TagInfo,   // TAGINFO:station, the tag index of the station's sensors
    Index,     // UNITS, SATID, MBDEVID, SMSID: identifier indexes over all stations
    Other,     // another topic of the database's words: goes with a complete read
};

struct TDatabaseTopic {
    TDatabaseTopicKind Kind = TDatabaseTopicKind::None;
    std::string_view Station; // Station, Sensor, Decode, LogInfo, TagInfo
    std::string_view Name;    // the sensor, the decode key or the poll group
};

// Classifies a topic (views into topic).
TDatabaseTopic ClassifyDatabaseTopic(std::string_view topic);

// The objects the database is known to hold, by their own topic names (case
// does not matter). Kept as 64-bit hashes of the names: tens of thousands of
// sensors cost a few hundred kilobytes, not a copy of every name.
class TDatabaseHoldings {
public:
    // Marks the object whose own topic this is (a Station, Sensor, Decode,
    // PollGroup or LogInfo topic) as held, or no longer held; other topics are
    // ignored.
    void Hold(std::string_view topic);
    void Release(std::string_view topic);
    bool Holds(std::string_view topic) const;
    // Forgets what is held of one kind (the poll groups are read again on their
    // own) or of every kind.
    void Clear(TDatabaseTopicKind kind);
    void Clear();
    // Whether the last read of the database was complete: only then may topics of
    // the database's words that belong to no object of it leave the file.
    void SetReadComplete(bool complete) { fReadComplete = complete; }
    bool ReadComplete() const { return fReadComplete; }

private:
    std::unordered_set<std::uint64_t>* SetOf(std::string_view topic, std::uint64_t& hash);
    const std::unordered_set<std::uint64_t>* SetOf(std::string_view topic,
                                                   std::uint64_t& hash) const;

    // One set a kind of object (Station through LogInfo).
    std::array<std::unordered_set<std::uint64_t>, 5> fHeld;
    bool fReadComplete = false;
};

} // namespace nb
