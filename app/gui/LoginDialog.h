#pragma once

#include "app/LoginState.h"

#include <QDialog>
#include <QLineEdit>

namespace nb {

// "Database Login": user name and password (shown as '*'); Enter in either field
// is OK, Alt+U and Alt+P move to the fields.
class TLoginDialog : public QDialog, public ILoginDialog {
    Q_OBJECT
public:
    explicit TLoginDialog(QWidget* parent = nullptr);

    // Shows the dialog with an empty user field; false when cancelled.
    bool AskLogin(std::string& userName, std::string& password) override;

    QLineEdit* UserEdit() const { return fUser; }
    QLineEdit* PasswordEdit() const { return fPassword; }

private:
    QLineEdit* fUser;
    QLineEdit* fPassword;
};

} // namespace nb
