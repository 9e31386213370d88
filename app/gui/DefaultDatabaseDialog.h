#pragma once

#include "app/DatabaseCommands.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <functional>

namespace nb {

// "Default Database": the database kind, the alias (from the aliases there are),
// user name and password, and whether the default database also becomes the
// primary data store. OK without an alias says so and stays open.
class TDefaultDatabaseDialog : public QDialog, public IDefaultDatabaseDialog {
    Q_OBJECT
public:
    explicit TDefaultDatabaseDialog(QWidget* parent = nullptr);

    bool Choose(const std::vector<std::string>& aliases, TDefaultDatabaseChoice& choice) override;

    // Fills the lists and the fields from choice (what Choose does before it shows
    // the dialog), and takes them back.
    void Prepare(const std::vector<std::string>& aliases, const TDefaultDatabaseChoice& choice);
    TDefaultDatabaseChoice Chosen() const;

    QComboBox* TypeList() const { return fType; }
    QComboBox* AliasList() const { return fAlias; }
    QLineEdit* UserEdit() const { return fUser; }
    QLineEdit* PasswordEdit() const { return fPassword; }
    QCheckBox* PrimaryStoreBox() const { return fPrimaryStore; }
    QPushButton* OkButton() const { return fOk; }
    // How a message is shown (a message box; tests record it).
    void SetMessageShower(std::function<void(const QString&)> show) { fShow = std::move(show); }

private:
    void OkClicked();

    QComboBox* fType;
    QComboBox* fAlias;
    QLineEdit* fUser;
    QLineEdit* fPassword;
    QCheckBox* fPrimaryStore;
    QPushButton* fOk;
    std::function<void(const QString&)> fShow;
};

} // namespace nb
