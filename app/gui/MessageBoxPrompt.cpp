/*
 * Implements IPrompt as a modal QMessageBox. It maps the request's icon and button set to Qt
 * equivalents and records which created button stands for which answer. It then runs the box,
 * under a single-shot timer when TimeoutMs is positive. The result is TimeoutAnswer if the timer
 * fired, otherwise the clicked button's answer, or request.Default when the closing button maps to
 * none.
 */
#include "app/gui/MessageBoxPrompt.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <map>

namespace nb {
namespace {

// Any value not listed falls through to NoIcon.
QMessageBox::Icon IconOf(TPromptIcon icon) {
    switch (icon) {
    case TPromptIcon::Information:
        return QMessageBox::Information;
    case TPromptIcon::Warning:
        return QMessageBox::Warning;
    case TPromptIcon::Error:
        return QMessageBox::Critical;
    case TPromptIcon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

struct TButton {
    const char* Text;
    TPromptAnswer Answer;
    QMessageBox::ButtonRole Role;
};

std::vector<TButton> ButtonsOf(TPromptButtons buttons) {
    switch (buttons) {
    case TPromptButtons::Ok:
        return {{"&OK", TPromptAnswer::Ok, QMessageBox::AcceptRole}};
    case TPromptButtons::OkCancel:
        return {{"&OK", TPromptAnswer::Ok, QMessageBox::AcceptRole},
                {"&Cancel", TPromptAnswer::Cancel, QMessageBox::RejectRole}};
    case TPromptButtons::YesNo:
        return {{"&Yes", TPromptAnswer::Yes, QMessageBox::YesRole},
                {"&No", TPromptAnswer::No, QMessageBox::NoRole}};
    case TPromptButtons::AbortRetryIgnore:
        return {{"&Abort", TPromptAnswer::Abort, QMessageBox::RejectRole},
                {"&Retry", TPromptAnswer::Retry, QMessageBox::AcceptRole},
                {"&Ignore", TPromptAnswer::Ignore, QMessageBox::DestructiveRole}};
    }
    return {};
}

} // namespace

TPromptAnswer TMessageBoxPrompt::Ask(const TPromptRequest& request) {
    // Without a fixed parent, the box goes over the widget that has the focus; if that is null,
    // the box is top-level.
    QWidget* parent = fParent ? fParent : QApplication::focusWidget();
    QMessageBox box(IconOf(request.Icon), QString::fromStdString(request.Caption),
                    QString::fromStdString(request.Text), QMessageBox::NoButton, parent);
    box.setObjectName("PromptBox");
    std::map<QAbstractButton*, TPromptAnswer> answers;
    for (const TButton& button : ButtonsOf(request.Buttons)) {
        QPushButton* added = box.addButton(QString::fromUtf8(button.Text), button.Role);
        answers[added] = button.Answer;
        // The default button is the one whose answer equals request.Default; if no button matches,
        // none is set.
        if (button.Answer == request.Default)
            box.setDefaultButton(added);
    }
    if (request.StaysOnTop)
        box.setWindowFlags((box.windowFlags() | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                            Qt::WindowTitleHint) &
                           ~Qt::WindowCloseButtonHint);
    bool timedOut = false;
    QTimer timeout;
    if (request.TimeoutMs > 0) {
        timeout.setSingleShot(true);
        // The lambda captures timedOut and box by reference. Both outlive exec, and the timer is
        // destroyed when Ask returns, so it cannot fire afterwards.
        QObject::connect(&timeout, &QTimer::timeout, &box, [&] {
            timedOut = true;
            box.done(QDialog::Rejected);
        });
        timeout.start(request.TimeoutMs);
    }
    box.exec();
    if (timedOut)
        return request.TimeoutAnswer;
    // clickedButton is null when the box was closed without a button (for example Escape with no
    // escape button). The lookup then misses and request.Default is returned.
    const auto answer = answers.find(box.clickedButton());
    return answer == answers.end() ? request.Default : answer->second;
}

} // namespace nb
