#pragma once

#include "store/SetupProgress.h"
#include "store/StoreServices.h"

namespace nb {

// The prompt of a run without a display: every question is answered with its
// default answer, and the question with that answer goes to the status log.
class THeadlessPrompt : public IPrompt {
public:
    explicit THeadlessPrompt(IStatusSink& status) : fStatus(status) {}
    TPromptAnswer Ask(const TPromptRequest& request) override;

private:
    IStatusSink& fStatus;
};

// The caption of an answer button ("Ignore", "OK", ...).
const char* PromptAnswerName(TPromptAnswer answer);

} // namespace nb
