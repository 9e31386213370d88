#pragma once

#include <cstddef>
#include <functional>
#include <string>

// What the channels ask before they run a client's call: while the program does
// a long piece of work that lets the event loop run (a load, an import, a
// refresh, a shutdown), a call must not run in the middle of it, where it would
// read a half-filled store or be overwritten by the work's result.

namespace nb {

// How a call is treated while a long operation runs.
enum class TCallKind {
    // Waits, and runs once the operation is done, in the order calls arrived.
    Ordinary,
    // Would start a long operation itself (load, save, refresh): refused at once,
    // as a failure, since running it later would surprise its caller.
    LongOperation,
};

// A call as the gate weighs it: whose it is, and how many bytes waiting keeps.
struct TCallWeight {
    std::string Client;
    std::size_t Bytes = 0;
};

class ICallGate {
public:
    virtual ~ICallGate() = default;
    // Whether the gate takes calls now (else every offer is answered false): the
    // caller need not weigh a call the gate lets through anyway.
    virtual bool Holding() const = 0;
    // Offers a call to the gate before it runs. False: the caller runs it now.
    // True: the gate has taken it, and later calls either run (once what it waits
    // for is done; the offer that run makes again is answered false) or refuse
    // with the reason the call cannot run, exactly once. What waits is bounded per
    // client and in all (by weight): past that a call is refused at once.
    virtual bool Hold(TCallKind kind, const TCallWeight& weight, std::function<void()> run,
                      std::function<void(const std::string& why)> refuse) = 0;
};

} // namespace nb
