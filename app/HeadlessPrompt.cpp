/*
 * Answers every question without showing anything: Ask writes the caption, the text and the name
 * of the default answer to the status sink, then returns that default.
 */
#include "app/HeadlessPrompt.h"

#include <string>

namespace nb {

const char* PromptAnswerName(TPromptAnswer answer) {
    switch (answer) {
    case TPromptAnswer::Ok:
        return "OK";
    case TPromptAnswer::Cancel:
        return "Cancel";
    case TPromptAnswer::Yes:
        return "Yes";
    case TPromptAnswer::No:
        return "No";
    case TPromptAnswer::Abort:
        return "Abort";
    case TPromptAnswer::Retry:
        return "Retry";
    case TPromptAnswer::Ignore:
        return "Ignore";
    }
    // Reached only for a value outside the listed answers, which is named "OK".
    return "OK";
}

TPromptAnswer THeadlessPrompt::Ask(const TPromptRequest& request) {
    fStatus.AddStatusMessage(request.Caption + ": " + request.Text + " [" +
                             PromptAnswerName(request.Default) + "]");
    return request.Default;
}

} // namespace nb
