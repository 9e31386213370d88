#pragma once

#include "store/StoreServices.h"

#include <QWidget>

namespace nb {

// The prompt of a run with a display: a message box over the window that has the
// focus (or the given parent), closing by itself with the default answer when the
// request has a time-out.
class TMessageBoxPrompt : public IPrompt {
public:
    explicit TMessageBoxPrompt(QWidget* parent = nullptr) : fParent(parent) {}
    TPromptAnswer Ask(const TPromptRequest& request) override;

private:
    QWidget* fParent;
};

} // namespace nb
