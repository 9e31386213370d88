/*
 * Builds a modal dialog that collects a database type, an alias picked from a supplied list, a
 * user name, a password and a primary-store flag, and returns them as a TDefaultDatabaseChoice.
 * Choose calls Prepare to load the widgets from the caller's choice, then runs the dialog, then
 * calls Chosen to read the widgets back, but only when the dialog was accepted. OK goes through
 * OkClicked, which will not accept while no alias is selected, and Cancel rejects at once. The
 * warning goes to the installed shower if one is set, and to a message box if not.
 */
#include "app/gui/DefaultDatabaseDialog.h"

#include "platform/core/TextCase.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>

namespace nb {

// All widgets are created with the dialog as parent, so Qt deletes them with it; the accessors in
// the header hand out these same pointers.
TDefaultDatabaseDialog::TDefaultDatabaseDialog(QWidget* parent)
    : QDialog(parent), fType(new QComboBox(this)), fAlias(new QComboBox(this)),
      fUser(new QLineEdit(this)), fPassword(new QLineEdit(this)),
      fPrimaryStore(new QCheckBox("Make default database also Priimary data storage", this)),
      fOk(new QPushButton("OK", this)) {
    setObjectName("MyLoginForm");
    setWindowTitle("Default Database");
    fType->setObjectName("cbxDBType");
    for (const char* type : kDatabaseTypes)
        fType->addItem(type);
    fAlias->setObjectName("cboDBAlias");
    fUser->setObjectName("edtDBUserName");
    fPassword->setObjectName("edtDBPassword");
    fPassword->setEchoMode(QLineEdit::Password);
    fPrimaryStore->setObjectName("chkPrimaryStore");
    fOk->setObjectName("btnOK");
    fOk->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("btnCancel");
    connect(fOk, &QPushButton::clicked, this, &TDefaultDatabaseDialog::OkClicked);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QGridLayout(this);
    int row = 0;
    // Each label's buddy is its field, so the &-mnemonic moves focus there. Rows count from 0, so
    // the four fields take rows 0–3, the check box row 4 and the buttons row 5.
    for (auto [text, field] : {std::pair<const char*, QWidget*>{"&Database Type:", fType},
                               {"&Database Alias:", fAlias},
                               {"&User Name:", fUser},
                               {"&Password:", fPassword}}) {
        auto* label = new QLabel(text, this);
        label->setBuddy(field);
        layout->addWidget(label, row, 0);
        layout->addWidget(field, row++, 1);
    }
    layout->addWidget(fPrimaryStore, row++, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(fOk);
    buttons->addWidget(cancel);
    layout->addLayout(buttons, row, 0, 1, 2);
    // A fixed border: the dialog keeps the size of its contents.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TDefaultDatabaseDialog::Prepare(const std::vector<std::string>& aliases,
                                     const TDefaultDatabaseChoice& choice) {
    fAlias->clear();
    for (const std::string& alias : aliases)
        fAlias->addItem(QString::fromStdString(alias));
    // Index -1 clears the selection first. If no item matches choice.Alias, ignoring case ("sales"
    // matches "SALES"), nothing stays selected and OK then refuses.
    fAlias->setCurrentIndex(-1);
    for (int i = 0; i < fAlias->count(); ++i)
        if (EqualNoCase(fAlias->itemText(i).toStdString(), choice.Alias)) {
            fAlias->setCurrentIndex(i);
            break;
        }
    // The kind is chosen afresh each time.
    fType->setCurrentIndex(-1);
    fUser->setText(QString::fromStdString(choice.UserName));
    fPassword->setText(QString::fromStdString(choice.Password));
    // The box is checked on every Prepare, whatever choice.PrimaryStore held.
    fPrimaryStore->setChecked(true);
}

TDefaultDatabaseChoice TDefaultDatabaseDialog::Chosen() const {
    TDefaultDatabaseChoice choice;
    choice.Alias = fAlias->currentText().toStdString();
    choice.UserName = fUser->text().toStdString();
    choice.Password = fPassword->text().toStdString();
    // An unselected kind gives an empty TypeText rather than any item's text.
    choice.TypeText =
        fType->currentIndex() < 0 ? std::string() : fType->currentText().toStdString();
    choice.PrimaryStore = fPrimaryStore->isChecked();
    return choice;
}

void TDefaultDatabaseDialog::OkClicked() {
    // With no alias selected, the message is shown, focus moves to the alias list and the dialog
    // stays open.
    if (fAlias->currentIndex() < 0) {
        const QString text = "Please select ODBC connection string";
        if (fShow)
            fShow(text);
        else
            QMessageBox::information(this, windowTitle(), text);
        fAlias->setFocus();
        return;
    }
    accept();
}

bool TDefaultDatabaseDialog::Choose(const std::vector<std::string>& aliases,
                                    TDefaultDatabaseChoice& choice) {
    Prepare(aliases, choice);
    // On cancel, choice is left as the caller passed it.
    if (exec() != QDialog::Accepted)
        return false;
    choice = Chosen();
    return true;
}

} // namespace nb
