#pragma once

namespace nb {

// Sets a flag for the life of a scope: marks work that must not start again from
// inside itself (a client served while a load or a shutdown runs).
class TScopedFlag {
public:
    explicit TScopedFlag(bool& flag) : fFlag(flag) { fFlag = true; }
    ~TScopedFlag() { fFlag = false; }
    TScopedFlag(const TScopedFlag&) = delete;
    TScopedFlag& operator=(const TScopedFlag&) = delete;

private:
    bool& fFlag;
};

} // namespace nb
