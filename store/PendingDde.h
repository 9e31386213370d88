#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace nb {

// A DDE advise that a thread other than the main thread could not send itself.
struct TDDEItem {
    std::string Service;
    std::string Topic;
    std::string Item;
    std::string Value;
};

// The process-wide queue of pending advises, with its own lock. The main thread
// takes the entries when the store posts its wake-up.
class TDDEEntry {
public:
    TDDEEntry() { fItems.reserve(20); }
    void Append(TDDEItem item);
    // Removes and returns every queued entry, oldest first.
    std::vector<TDDEItem> TakeAll();
    std::size_t Count() const;

private:
    mutable std::mutex fLock;
    std::vector<TDDEItem> fItems;
};

TDDEEntry& PendingDdeQueue();

} // namespace nb
