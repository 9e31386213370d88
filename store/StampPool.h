#pragma once

#include <cstdint>
#include <vector>

namespace nb {

// The stamps items carry, each kept once while items use it. Most items share
// one (every item of a load or of a bulk assignment gets the same), so an item
// holds a four-byte number instead of an eight-byte time. A stamp goes when its
// last user releases it; numbers are used again.
class TStampPool {
public:
    using TId = std::uint32_t;
    static constexpr TId kZero = 0; // the zero stamp, which needs no keeping

    // The number of stamp, one more user of it.
    TId Acquire(double stamp);
    // One user less.
    void Release(TId id);
    double Stamp(TId id) const { return fStamps[id]; }
    // Stamps in use, the zero one aside.
    std::size_t Count() const { return fStamps.size() - 1 - fFree.size(); }
    void Clear();

private:
    std::vector<double> fStamps{0.0}; // by number
    std::vector<std::uint32_t> fUsers{0};
    std::vector<TId> fFree;
    TId fLast = kZero; // the last one acquired: stamps come in runs
};

} // namespace nb
