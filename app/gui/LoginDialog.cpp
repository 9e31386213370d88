/*
 * Builds the login dialog with a user field, a masked password field and OK/Cancel buttons.
 * AskLogin clears both fields on every call, runs the dialog modally, and writes the typed text
 * into the caller's strings only on OK. On cancel it empties those strings, so the caller never
 * keeps credentials from an earlier call.
 */
#include "app/gui/LoginDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace nb {

TLoginDialog::TLoginDialog(QWidget* parent)
    : QDialog(parent), fUser(new QLineEdit(this)), fPassword(new QLineEdit(this)) {
    setWindowTitle("Database Login");
    setObjectName("MyLogin");
    auto* userLabel = new QLabel("&User name:", this);
    auto* passwordLabel = new QLabel("&Password:", this);
    // The buddies let Alt+U and Alt+P from the &-mnemonics jump to the fields.
    userLabel->setBuddy(fUser);
    passwordLabel->setBuddy(fPassword);
    fUser->setObjectName("UserEdit");
    fUser->setToolTip("Type in the user name");
    fPassword->setObjectName("PasswordEdit");
    fPassword->setToolTip("Type in the password for login");
    fPassword->setEchoMode(QLineEdit::Password);
    auto* note = new QLabel("*** User Names and Passwords are case sensitive", this);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    // OK is the default button, so Enter in either line edit accepts the dialog.
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QGridLayout(this);
    layout->addWidget(userLabel, 0, 0);
    layout->addWidget(fUser, 0, 1);
    layout->addWidget(passwordLabel, 1, 0);
    layout->addWidget(fPassword, 1, 1);
    layout->addWidget(note, 2, 0, 1, 2);
    layout->addWidget(buttons, 3, 0, 1, 2);
}

bool TLoginDialog::AskLogin(std::string& userName, std::string& password) {
    fUser->clear();
    fPassword->clear();
    fUser->setFocus();
    // Both out-parameters are cleared on cancel, not left with what they held before.
    if (exec() != QDialog::Accepted) {
        userName.clear();
        password.clear();
        return false;
    }
    userName = fUser->text().toStdString();
    password = fPassword->text().toStdString();
    return true;
}

} // namespace nb
