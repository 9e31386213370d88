#pragma once

#include "app/NBSetupServer.h"
#include "app/gui/LoginDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <memory>

namespace nb {

// The main window: a view over the server with its menus, tool bar, status panel,
// status memo and status bar. Commands run on the server; closing runs its
// shutdown path.
class TNBSetupForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TNBSetupForm(TNBSetupServer& server, QWidget* parent = nullptr);
    ~TNBSetupForm() override;

    QPlainTextEdit* StatusMemo() const { return fStatusMemo; }
    QCheckBox* HighDetailCheckBox() const { return fHighDetail; }
    QLabel* UserPanel() const { return fUserPanel; }
    QLabel* HintPanel() const { return fHintPanel; }
    QLabel* DataSourceLabel() const { return fDataSource; }
    QProgressBar* ProgressBar() const { return fProgress; }
    QAction* Command(const QString& name) const;

    // Redraws the memo and the user panel from the server.
    void Refresh();
    // Another start asked for this window: restore it and raise it.
    void BringToFront();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* AddCommand(const QString& name, const QString& caption,
                        const std::function<void()>& run, const QString& hint = {});
    void BuildMenus();
    void OpenHelp();

    TNBSetupServer& fServer;
    std::unique_ptr<TLoginDialog> fLoginDialog;
    QPlainTextEdit* fStatusMemo;
    QCheckBox* fHighDetail;
    QLabel* fDataSource;
    QLabel* fUserPanel;
    QLabel* fHintPanel;
    QProgressBar* fProgress;
    bool fRefreshQueued = false;
};

} // namespace nb
