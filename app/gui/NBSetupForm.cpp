/*
 * Builds the main window over a TNBSetupServer: a Status group box, a read-only status memo,
 * status-bar panels, a progress bar, and a menu bar and tool bar generated from one table of
 * commands. The constructor hooks the window into the server (message-box prompt, login dialog,
 * log-change and progress listeners, signal connections). The destructor undoes each hook so the
 * server cannot call into a destroyed window. Every command runs through AddCommand, which tells
 * the login state a command ran and calls Refresh afterwards; Refresh rebuilds the memo and the
 * login panel from the server's state. Closing asks the server to stop, and the window closes only
 * once the server has shut down.
 */
#include "app/gui/NBSetupForm.h"

#include "app/gui/DefaultDatabaseDialog.h"
#include "app/gui/LogFileDialog.h"
#include "app/gui/MessageBoxPrompt.h"
#include "app/gui/SaveIntervalDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <map>
#include <optional>

namespace nb {

TNBSetupForm::TNBSetupForm(TNBSetupServer& server, QWidget* parent)
    : QMainWindow(parent), fServer(server), fLoginDialog(std::make_unique<TLoginDialog>(this)),
      fStatusMemo(new QPlainTextEdit(this)), fHighDetail(new QCheckBox("All Messages", this)),
      fDataSource(new QLabel("NONE ", this)), fUserPanel(new QLabel(this)),
      fHintPanel(new QLabel(this)), fProgress(new QProgressBar(this)) {
    setObjectName("NBSetupForm");
    setWindowTitle(
        QString::fromStdString(fServer.Caption().empty() ? "NB Setup" : fServer.Caption()));
    // The prompt gets this window as parent, so every message box opens over it rather than over
    // the focused widget.
    fServer.SetPrompt(std::make_unique<TMessageBoxPrompt>(this));
    fServer.SetLoginDialog(fLoginDialog.get());

    // The "Status" panel over the memo.
    auto* panel = new QGroupBox("Status", this);
    auto* panelRow = new QHBoxLayout(panel);
    panelRow->addWidget(new QLabel("Data Source: ", panel));
    fDataSource->setObjectName("DataSourceLabel");
    panelRow->addWidget(fDataSource);
    panelRow->addStretch();
    fHighDetail->setObjectName("HighDetailCheckBox");
    fHighDetail->setToolTip("Display all COM/DDE message");
    fHighDetail->setStatusTip("Display all COM/DDE messages received by NB Setup.");
    panelRow->addWidget(fHighDetail);
    connect(fHighDetail, &QCheckBox::toggled, this,
            [this](bool on) { fServer.StatusLog().SetAllMessages(on); });

    fStatusMemo->setObjectName("StatusMemo");
    fStatusMemo->setReadOnly(true);
    fStatusMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    fStatusMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    fStatusMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Mouse events reach the viewport, not the QPlainTextEdit itself, so the double-click filter
    // in eventFilter has to sit there.
    fStatusMemo->viewport()->installEventFilter(this);

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(4, 4, 4, 4);
    column->addWidget(panel);
    column->addWidget(fStatusMemo, 1);
    setCentralWidget(central);

    fUserPanel->setObjectName("UserPanel");
    fUserPanel->setMinimumWidth(120);
    fHintPanel->setObjectName("HintPanel");
    fHintPanel->setMinimumWidth(50);
    statusBar()->addWidget(fUserPanel);
    statusBar()->addWidget(fHintPanel, 1);

    BuildMenus();
    resize(640, 420);

    // While an import or a refresh logs line after line, the memo is redrawn when
    // the window gets its turn, not for every line.
    fServer.StatusLog().SetChangeListener([this] {
        // When idle, each change refreshes at once. While busy, at most one zero-delay refresh is
        // queued, and fRefreshQueued absorbs the rest. So 500 lines logged in one burst of an
        // import cost one redraw per event-loop turn, not 500.
        if (!fServer.Guard().Busy()) {
            Refresh();
        } else if (!fRefreshQueued) {
            fRefreshQueued = true;
            QTimer::singleShot(0, this, [this] {
                fRefreshQueued = false;
                Refresh();
            });
        }
    });
    fProgress->setObjectName("ProgressBar");
    fProgress->setMaximumWidth(200);
    fProgress->hide();
    statusBar()->addPermanentWidget(fProgress);
    // The bar shows only while done < total: 3 of 10 shows it at 3/10, and 10 of 10 hides it. Both
    // counts are cast to int for the bar's range.
    fServer.TransferProgress().SetListener([this](std::size_t done, std::size_t total) {
        fProgress->setVisible(done < total);
        fProgress->setRange(0, static_cast<int>(total));
        fProgress->setValue(static_cast<int>(done));
    });
    connect(&fServer, &TNBSetupServer::DataSourceChanged, fDataSource, &QLabel::setText);
    connect(&fServer, &TNBSetupServer::CaptionChanged, this, &QWidget::setWindowTitle);
    connect(&fServer, &TNBSetupServer::ShowNormalRequested, this, &QWidget::showNormal);
    connect(&fServer, &TNBSetupServer::CloseRequested, this, &QWidget::close);
    // Queued, so close runs after the code that emitted Stopped has returned, and closeEvent then
    // finds HasShutDown true.
    connect(&fServer, &TNBSetupServer::Stopped, this, &QWidget::close, Qt::QueuedConnection);
    // While a long operation runs the window paints and shows its progress, but
    // offers no command: each would have to wait for it anyway.
    connect(&fServer.Guard(), &TOperationGuard::BusyChanged, this, [this](bool busy) {
        menuBar()->setEnabled(!busy);
        // Only actions with an object name are switched; unnamed actions keep their state.
        for (QAction* action : findChildren<QAction*>())
            if (!action->objectName().isEmpty())
                action->setEnabled(!busy);
        // Refresh runs after the loop re-enabled everything, to restore the login command's own
        // enabled state.
        if (!busy)
            Refresh();
    });
    Refresh();
}

// Each hook set in the constructor is reverted. A headless prompt replaces the message-box one, so
// later prompts still get an answer without this window.
TNBSetupForm::~TNBSetupForm() {
    fServer.StatusLog().SetChangeListener(nullptr);
    fServer.TransferProgress().SetListener(nullptr);
    fServer.SetLoginDialog(nullptr);
    fServer.SetPrompt(std::make_unique<THeadlessPrompt>(fServer));
}

QAction* TNBSetupForm::AddCommand(const QString& name, const QString& caption,
                                  const std::function<void()>& run, const QString& hint) {
    auto* action = new QAction(caption, this);
    action->setObjectName(name);
    action->setStatusTip(hint);
    // run is copied into the lambda, so the command keeps working after BuildMenus' local entries
    // table is gone.
    connect(action, &QAction::triggered, this, [this, run] {
        // Every command keeps a login alive, or stops the timer without one.
        fServer.Login().CommandRun();
        run();
        Refresh();
    });
    return action;
}

QAction* TNBSetupForm::Command(const QString& name) const {
    return findChild<QAction*>(name);
}

void TNBSetupForm::BuildMenus() {
    // A short name for the lambdas in the table below.
    TNBSetupServer& server = fServer;
    // Every command once: its menu, name, caption, what it runs, its hint, and
    // where else it shows (shortcut, tool-bar icon). A separator row has no name.
    struct TEntry {
        const char* Menu;
        const char* Name;
        const char* Caption;
        std::function<void()> Run;
        const char* Hint;
        QKeySequence::StandardKey Shortcut = QKeySequence::UnknownKey;
        std::optional<QStyle::StandardPixmap> Icon = {};
    };
    // Order in this table sets the order of menus and items. A row with a null Name becomes a
    // separator. LogStatus1 has no Run and is rewired after the loop.
    const TEntry entries[] = {
        {"&File", "FileOpen1", "&Open",
         [this] {
             // Opening another file needs the logged-in user's privilege; without it, nothing
             // happens.
             if (!fServer.Login().CheckPrivilege())
                 return;
             const QString name =
                 QFileDialog::getOpenFileName(this, "Select an Nimbara INI file",
                                              QString::fromStdString(fServer.HomeDirectory()),
                                              "INI Files (*.ini *.INI);;All Files (*)");
             // An empty name means the file dialog was cancelled.
             if (!name.isEmpty())
                 fServer.Session().Switch(name.toStdString(), false);
         },
         "Open another setup file", QKeySequence::Open, QStyle::SP_DialogOpenButton},
        {"&File", "FileSaveSetup1", "&Save Setup", [&server] { server.Commands().SaveSetup(); },
         "Save the setup file", QKeySequence::Save, QStyle::SP_DialogSaveButton},
        {"&File", "FileLoginUser1", "&Login", [&server] { server.Login().LoginCommand(); },
         "Log in or off"},
        {"&File", nullptr, nullptr, {}, nullptr},
        {"&File", "FileExit1", "&Exit", [this] { close(); }, "Close NB Setup"},
        {"&Options", "MakeINIDefault1", "&Make INI Default",
         [&server] { server.Commands().MakeSetupDefault(); },
         "Start with this setup file from now on", QKeySequence::UnknownKey,
         QStyle::SP_DialogApplyButton},
        {"&Options", "SaveInterval1", "Edit Save Setup interval",
         [this] {
             TSaveIntervalDialog dialog(
                 fServer.Commands().SaveIntervalMinutes(),
                 [this](std::string_view text) {
                     return fServer.Commands().ApplySaveInterval(text);
                 },
                 this);
             dialog.exec();
         },
         "Minutes between periodic saves"},
        {"&Options", "BackupINI1", "Save INI Backup copy",
         [&server] { server.Commands().BackupSetup(); }, "Save a dated copy of the setup file"},
        {"&Options", "ResetAllParameters1", "Re&Initialize Params",
         [&server] { server.Commands().ReInitialize(); },
         "Tell every client to read its parameters again"},
        {"&Options", "ClearStatus1", "&Clear Status Messages",
         [&server] { server.StatusLog().Clear(); }, "Clear the status log",
         QKeySequence::UnknownKey, QStyle::SP_DialogResetButton},
        {"&Options",
         "LogStatus1",
         "&Log Status Messages",
         {},
         "Copy the status messages to a file",
         QKeySequence::UnknownKey,
         QStyle::SP_FileDialogDetailedView},
        {"&DB Options", "ImporttoDB1", "&Import INI to DB",
         [&server] { server.DatabaseCommands().ImportToDatabase(server.Document()); },
         "Import INI file station, sensor, pollgroup information to database."},
        {"&DB Options", "DefaultDB1", "Select &Default Database",
         [this] {
             TDefaultDatabaseDialog dialog(this);
             fServer.DatabaseCommands().SelectDefaultDatabase(fServer.Document(), dialog);
         },
         "Select primary/default database for station/sensor/pollgroup parameters."},
        {"&DB Options", "ReadDBParams1", "Read DB &Parameters",
         [this] {
             // When connecting fails, the window is shown normally so it is not left minimized.
             if (!fServer.Session().ConnectParameterDatabase())
                 showNormal();
         },
         "Read/refresh station, sensor and pollgroup parameters from database."},
        {"&DB Options", "ReadDBPollgroups1", "Read DB Poll&groups",
         [&server] { server.DatabaseCommands().ReadPollGroups(server.Document()); },
         "Read/refresh pollgroup parameters from database."},
        {"&DB Options", "ExportINIParms1", "&Export DB Parms to INI",
         [&server] { server.Commands().ExportDatabaseParameters(); },
         "Save the setup with the database parameters to a dated file"},
        {"&DB Options", "CheckMemory1", "&Check Memory",
         [&server] {
             // Without a store, Check Memory does nothing.
             if (TNBSetupDatabase* store = server.Document().Store())
                 server.StatusLog().CheckMemory(*store);
         },
         "List every setup item in the status log"},
        {"&Help", "HelpShowIndex1", "NB Setup &Help", [this] { OpenHelp(); }, "NB Setup help",
         QKeySequence::HelpContents, QStyle::SP_DialogHelpButton},
        {"&Help", "HelpShowContents1", "NB Setup &Contents", [this] { OpenHelp(); },
         "NB Setup help contents"},
        {"&Help", nullptr, nullptr, {}, nullptr},
        {"&Help", "HelpAbout1", "&About...",
         [this] {
             QMessageBox::about(this, "About NB Setup",
                                "<b>NB Setup</b><br>Part number XXXX-XXXX<br>Version " +
                                    QCoreApplication::applicationVersion());
         },
         ""},
    };
    std::map<QString, QMenu*> menus;
    for (const TEntry& entry : entries) {
        // Menus are keyed by title and created when a title first appears, giving File, Options,
        // DB Options and Help in that order.
        QMenu*& menu = menus[entry.Menu];
        if (!menu)
            menu = menuBar()->addMenu(entry.Menu);
        if (!entry.Name) {
            menu->addSeparator();
            continue;
        }
        QAction* action = AddCommand(entry.Name, entry.Caption, entry.Run, entry.Hint);
        if (entry.Shortcut != QKeySequence::UnknownKey)
            action->setShortcut(entry.Shortcut);
        if (entry.Icon)
            action->setIcon(style()->standardIcon(*entry.Icon));
        menu->addAction(action);
    }

    // Logging to a file is a switch: its check mark shows whether it is on.
    QAction* logStatus = Command("LogStatus1");
    logStatus->setCheckable(true);
    // This drops AddCommand's connection, which would have called the empty Run. The replacement
    // calls CommandRun itself and does not call Refresh.
    disconnect(logStatus, &QAction::triggered, this, nullptr);
    connect(logStatus, &QAction::triggered, this, [this, logStatus] {
        fServer.Login().CommandRun();
        const bool on = fServer.StatusLog().ToggleLogging([this] { return AskLogFileName(this); },
                                                          fServer.Prompt());
        // The check mark is set from ToggleLogging's result, not from the click, so it follows the
        // state the log reports.
        logStatus->setChecked(on);
    });

    QToolBar* tools = addToolBar("Tools");
    tools->setObjectName("ToolBar");
    tools->setMovable(false);
    tools->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Each string is a space-separated group of command names. A separator goes before every group
    // except the first, because the bar is empty only then.
    for (const char* group : {"FileOpen1 FileSaveSetup1", "MakeINIDefault1 ClearStatus1 LogStatus1",
                              "HelpShowIndex1"}) {
        if (!tools->actions().isEmpty())
            tools->addSeparator();
        for (const QString& name : QString(group).split(' '))
            tools->addAction(Command(name));
    }
}

void TNBSetupForm::OpenHelp() {
    // A help file in the home directory (a site's own) comes first, then the one
    // installed with the program (or beside it in the build tree).
    const QString home = QString::fromStdString(fServer.HomeDirectory()) + "NBSetup.html";
    const QString installed =
        QCoreApplication::applicationDirPath() + "/../share/doc/NBSetup/NBSetup.html";
    // The first file that exists wins. A found file that cannot be opened still ends the search,
    // with its own status message.
    for (const QString& file : {home, installed})
        if (QFileInfo::exists(file)) {
            if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath())))
                fServer.AddStatusMessage("Help file " + file.toStdString() +
                                         " could not be opened: no program to show it");
            return;
        }
    fServer.AddStatusMessage("Help file " + home.toStdString() + " not found");
}

void TNBSetupForm::Refresh() {
    QStringList lines;
    for (const std::string& line : fServer.StatusLog().Lines())
        lines << QString::fromStdString(line);
    fStatusMemo->setPlainText(lines.join('\n'));
    // Each refresh moves the view back to the first line.
    fStatusMemo->moveCursor(QTextCursor::Start);
    fUserPanel->setText(QString::fromStdString(fServer.Login().StatusPanel()));
    // The login command's caption and enabled state are re-read from the login state on every
    // refresh.
    if (QAction* login = Command("FileLoginUser1")) {
        login->setText(QString::fromStdString(fServer.Login().LoginCommandCaption()));
        login->setEnabled(fServer.Login().LoginCommandEnabled());
    }
}

void TNBSetupForm::BringToFront() {
    // Clears the minimized bit and marks the window active before showing and raising it.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    showNormal();
    raise();
    activateWindow();
}

void TNBSetupForm::closeEvent(QCloseEvent* event) {
    // The shutdown runs now, or once a long operation is done (Stopped closes the
    // window again then).
    if (!fServer.HasShutDown())
        fServer.RequestStop();
    // If RequestStop could not finish the shutdown (a long operation is running), the close is
    // ignored. The queued Stopped signal calls close again later.
    if (!fServer.HasShutDown()) {
        event->ignore();
        return;
    }
    event->accept();
    // The window's close also ends the application's event loop.
    QCoreApplication::quit();
}

bool TNBSetupForm::event(QEvent* event) {
    // The long part of the hint under the mouse goes to the second panel.
    if (event->type() == QEvent::StatusTip) {
        // Status tips go to fHintPanel. Returning true keeps QMainWindow from also showing them as
        // the status bar's temporary message.
        fHintPanel->setText(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

bool TNBSetupForm::eventFilter(QObject* watched, QEvent* event) {
    // A double-click anywhere in the memo clears the status log. The event is consumed, so no word
    // gets selected.
    if (watched == fStatusMemo->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        fServer.StatusLog().Clear();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace nb
