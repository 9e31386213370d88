/*
 * Stamps are kept by number with a count of users. Acquire takes a freed number before growing the
 * tables, and Release frees a number when its last user lets it go.
 */
#include "store/StampPool.h"

namespace nb {

TStampPool::TId TStampPool::Acquire(double stamp) {
    if (stamp == 0.0)
        return kZero;
    // A run of equal stamps reuses fLast only while it still has users: once released, fLast may
    // already sit in fFree.
    if (fLast != kZero && fUsers[fLast] != 0 && fStamps[fLast] == stamp) {
        ++fUsers[fLast];
        return fLast;
    }
    TId id;
    if (!fFree.empty()) {
        id = fFree.back();
        fFree.pop_back();
    } else {
        id = static_cast<TId>(fStamps.size());
        fStamps.push_back(0.0);
        fUsers.push_back(0);
    }
    fStamps[id] = stamp;
    fUsers[id] = 1;
    return fLast = id;
}

void TStampPool::Release(TId id) {
    if (id == kZero || --fUsers[id] != 0)
        return;
    fFree.push_back(id);
}

void TStampPool::Clear() {
    fStamps.assign(1, 0.0);
    fUsers.assign(1, 0);
    fFree.clear();
    fLast = kZero;
}

} // namespace nb
