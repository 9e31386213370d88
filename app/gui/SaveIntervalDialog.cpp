/*
 * Dialog for editing the periodic save interval in minutes, starting from the current value. OK
 * goes to the overridden accept, which passes the text to the apply callback and closes only when
 * it returns true. Otherwise the edit turns red and the dialog stays open for another try.
 */
#include "app/gui/SaveIntervalDialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace nb {

TSaveIntervalDialog::TSaveIntervalDialog(int minutes, std::function<bool(std::string_view)> apply,
                                         QWidget* parent)
    : QDialog(parent), fEdit(new QLineEdit(QString::number(minutes), this)),
      fApply(std::move(apply)) {
    setWindowTitle("Edit Save Interval...");
    setObjectName("SaveIntervalDialog");
    fEdit->setObjectName("IntervalEdit");
    auto* label = new QLabel("Save Interval:", this);
    label->setBuddy(fEdit);
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(fEdit);
    row->addWidget(new QLabel("min", this));
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton("OK", QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &TSaveIntervalDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
    // The dialog is centred over the parent's geometry using its size at construction time.
    if (parent) // centred on the main window
        move(parent->geometry().center() - rect().center());
}

void TSaveIntervalDialog::accept() {
    // A missing callback counts as a rejected value, as does apply returning false.
    if (!fApply || !fApply(fEdit->text().toStdString())) {
        fMarked = true;
        fEdit->setStyleSheet("background-color: red;");
        return;
    }
    // A value that was accepted clears any earlier red marking before the dialog closes.
    fMarked = false;
    fEdit->setStyleSheet(QString());
    QDialog::accept();
}

} // namespace nb
