/*
 * Queues items under a mutex; TakeAll swaps the vector out, so the lock is held only for the swap
 * and not while items are handled.
 */
#include "store/PendingDde.h"

namespace nb {

void TDDEEntry::Append(TDDEItem item) {
    std::lock_guard lock(fLock);
    fItems.push_back(std::move(item));
}

std::vector<TDDEItem> TDDEEntry::TakeAll() {
    std::lock_guard lock(fLock);
    std::vector<TDDEItem> taken;
    taken.swap(fItems);
    return taken;
}

std::size_t TDDEEntry::Count() const {
    std::lock_guard lock(fLock);
    return fItems.size();
}

} // namespace nb
