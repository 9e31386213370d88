#pragma once

#include "channels/ClientLimits.h"
#include "channels/com/ComOwner.h"
#include "platform/core/TextCase.h"
#include "platform/core/Variant.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// One automation object: what a client made with CreateInstance. It serves the
// members of the automation interface by name and remembers the event sinks that
// its client connected.

namespace nb {

// One call of a member: the in arguments in parameter order (text as BSTR, a
// VARIANT_BOOL as BOOL, a VARIANT as it came), the out arguments in order, and the
// description of a failure.
struct TComCall {
    std::vector<TVariant> In;
    std::vector<TVariant> Out;
    std::string Error;

    const std::string& Text(std::size_t i) const { return In.at(i).TextValue(); }
};

// An event sink a client exported on its own connection.
struct TComSink {
    std::uint32_t Cookie = 0;
    QString Service;
    QString Path;
};

class TComEvents;

class TNBSetupCom {
public:
    // events may be null for an object that raises no events (tests).
    TNBSetupCom(IComOwner& owner, TComEvents* events, std::uint32_t id, QString client)
        : fOwner(owner), fEvents(events), fId(id), fClient(std::move(client)) {}

    std::uint32_t Id() const { return fId; }
    const QString& Client() const { return fClient; }
    IComOwner& Owner() { return fOwner; }

    // Runs the member; a failure anywhere inside gives a failed HRESULT with the
    // description in call.Error (E_UNEXPECTED unless the failure carried its own).
    // E_NOTIMPL for a member this object does not serve.
    HRESULT Call(const QString& member, TComCall& call);
    // Whether the member has an implementation, and the names of those that have.
    static bool Serves(const QString& member);
    // Whether the member loads, saves or reads the parameter database again: work
    // that cannot wait for, nor run inside, another such operation.
    static bool StartsLongOperation(const QString& member);
    static std::vector<QString> ServedMembers();

    std::uint32_t Advise(const QString& service, const QString& path);
    bool Unadvise(std::uint32_t cookie);
    const std::vector<TComSink>& Sinks() const { return fSinks; }

    // What the object counts for its client while it lives: itself, and its
    // sinks (the server keeps them in step).
    TClientQuota::TToken& CountedAsObject() { return fCounted; }
    TClientQuota::TToken& CountedSinks() { return fCountedSinks; }

private:
    IComOwner& fOwner;
    TComEvents* fEvents;
    std::uint32_t fId;
    QString fClient;
    std::vector<TComSink> fSinks;
    std::uint32_t fNextCookie = 1;
    TClientQuota::TToken fCounted;
    TClientQuota::TToken fCountedSinks;
};

// A member's failure with its own HRESULT.
struct TComError {
    HRESULT Code;
    std::string Description;
};

// A name that becomes a topic or a list element must not be empty: the empty name
// would make a nameless section or match every empty element of every list.
inline void RequireName(std::string_view name, std::string_view what) {
    if (TrimBlanks(name).empty())
        throw TComError{E_INVALIDARG,
                        "The " + std::string(what) + " name is empty; nothing was changed."};
}

} // namespace nb
