#pragma once

#include "store/StoreServices.h"

#include <mutex>
#include <vector>

namespace nb {

// The advises that threads other than the main thread queued, with its own lock:
// a DDE server keeps one and empties it on the main thread when woken.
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

} // namespace nb
