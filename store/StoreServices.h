#pragma once

#include <string>
#include <string_view>

// Narrow interfaces through which the store reaches the rest of the program:
// the DDE server (advises), the automation channel (item-changed events) and the
// user (questions). The store never includes channel or GUI code.

namespace nb {

// A DDE advise that a thread other than the main thread could not send itself.
struct TDDEItem {
    std::string Service;
    std::string Topic;
    std::string Item;
    std::string Value;
};

// What the store needs of the DDE server.
class IDdeServer {
public:
    virtual ~IDdeServer() = default;
    virtual std::string ServiceName() const = 0;
    // Sends value to the clients advising item on topic of service. Main thread only.
    virtual void AdviseItem(std::string_view service, std::string_view topic, std::string_view item,
                            std::string_view value) = 0;
    // Keeps an advise for the main thread to send, and wakes it. Called from other
    // threads; must only queue and post, never block.
    virtual void QueueAdvise(TDDEItem item) = 0;
};

// What the store needs of the automation channel: it raises the item-changed
// event to the clients linked to an item.
class IItemChangeSink {
public:
    virtual ~IItemChangeSink() = default;
    // Raises the item-changed event; false when the call failed.
    virtual bool SetItemChange(std::string_view appId, std::string_view itemName,
                               std::string_view value) = 0;
};

// The setup server's own application identifier.
inline constexpr std::string_view kServerAppID = "{2849C8ED-3A55-4F9D-AFDE-BBFD64221914}";

enum class TPromptButtons { Ok, OkCancel, YesNo, AbortRetryIgnore };
enum class TPromptIcon { Information, Warning, Error, Question };
enum class TPromptAnswer { Ok, Cancel, Yes, No, Abort, Retry, Ignore };

struct TPromptRequest {
    std::string Caption;
    std::string Text;
    TPromptButtons Buttons = TPromptButtons::Ok;
    TPromptIcon Icon = TPromptIcon::Information;
    // What a run without a user answers.
    TPromptAnswer Default = TPromptAnswer::Ok;
    // When above 0, the question closes by itself after this long, answering
    // TimeoutAnswer.
    int TimeoutMs = 0;
    TPromptAnswer TimeoutAnswer = TPromptAnswer::Cancel;
    // A window that stays above the others and has no close box.
    bool StaysOnTop = false;
};

// Every question the program asks goes through one prompt: a message box with a
// display, the default answer (and a status line) without one.
class IPrompt {
public:
    virtual ~IPrompt() = default;
    virtual TPromptAnswer Ask(const TPromptRequest& request) = 0;
};

} // namespace nb
