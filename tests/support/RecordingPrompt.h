#pragma once

#include "store/StoreServices.h"

#include <optional>
#include <vector>

namespace nb::test {

// A prompt that records every question and answers from a queue, else with the
// fixed answer when one is set, else with the question's default.
class TRecordingPrompt : public IPrompt {
public:
    TRecordingPrompt() = default;
    explicit TRecordingPrompt(TPromptAnswer always) : Always(always) {}

    TPromptAnswer Ask(const TPromptRequest& request) override {
        Prompts.push_back(request);
        if (!QueuedAnswers.empty()) {
            const TPromptAnswer answer = QueuedAnswers.front();
            QueuedAnswers.erase(QueuedAnswers.begin());
            return answer;
        }
        return Always.value_or(request.Default);
    }

    std::vector<TPromptAnswer> QueuedAnswers;
    std::optional<TPromptAnswer> Always;
    std::vector<TPromptRequest> Prompts;
};

} // namespace nb::test
