#pragma once

#include <string_view>

namespace nb {

// Where status lines go: the status log of the owner.
class IStatusSink {
public:
    virtual ~IStatusSink() = default;
    virtual void AddStatusMessage(std::string_view text) = 0;
};

// What a setup document reports while it reads and saves: its status lines, and
// now and then during a long load a call that lets the owner serve the window and
// the clients meanwhile. The document asks nothing else of its owner.
class ISetupProgress : public IStatusSink {
public:
    virtual void LoadProgress() = 0;
};

} // namespace nb
