#include "store/NamePool.h"

namespace nb {

TNamePool::TId TNamePool::Acquire(std::string_view text) {
    // Names come in runs of one topic: its text is tried first.
    if (fLast != kNone && fNames[fLast].Users != 0 && Text(fLast) == text) {
        ++fNames[fLast].Users;
        return fLast;
    }
    if (const auto found = fIndex.find(text); found != fIndex.end()) {
        ++fNames[found->second].Users;
        return fLast = found->second;
    }
    TId id;
    if (!fFree.empty()) {
        id = fFree.back();
        fFree.pop_back();
    } else {
        id = static_cast<TId>(fNames.size());
        fNames.emplace_back();
    }
    TName& name = fNames[id];
    name.Ref = fText.Add(text);
    const std::string_view stored = fText.Get(name.Ref);
    name.Data = stored.data();
    name.Length = static_cast<std::uint32_t>(stored.size());
    name.Users = 1;
    fIndex.emplace(stored, id);
    return fLast = id;
}

void TNamePool::Release(TId id) {
    TName& name = fNames[id];
    if (--name.Users != 0)
        return;
    fIndex.erase(Text(id));
    fText.Release(name.Ref);
    name = TName{};
    fFree.push_back(id);
}

void TNamePool::Clear() {
    fLast = kNone;
    fNames.assign(1, TName{});
    fFree.clear();
    fIndex.clear();
    fText.Clear();
}

void TNamePool::Tidy() {
    if (!fText.Wasteful())
        return;
    TTextArena kept;
    fIndex.clear();
    for (TId id = 1; id < fNames.size(); ++id) {
        TName& name = fNames[id];
        if (name.Users == 0)
            continue;
        name.Ref = kept.Add(Text(id));
        name.Data = kept.Get(name.Ref).data();
        fIndex.emplace(kept.Get(name.Ref), id);
    }
    fText = std::move(kept);
}

} // namespace nb
