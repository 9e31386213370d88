/*
 * Carries out the main window's setup commands through the session's document, the login state and
 * the registry. Each outcome is reported either in a box through the prompt or as a numbered line
 * in the session's status log. The dated backup and the export share one path, which builds a name
 * from the current file name and the local time and saves the document there, either as it is or
 * as version 2. The save interval is kept in three places at once: in the document in
 * milliseconds, as a setup value in seconds, and in the session's running timer.
 */
#include "app/ServerCommands.h"

#include "platform/core/TextCase.h"
#include "store/TextHelpers.h"

#include <QDateTime>

namespace nb {
namespace {

// 35,791 × 60,000 = 2,147,460,000, which fits in a signed 32-bit int; 35,792 minutes would give
// 2,147,520,000, past 2,147,483,647, so minutes * 60000 below never overflows.
constexpr int kMaxIntervalMinutes = 35791; // the largest that fits in milliseconds

void Inform(IPrompt& prompt, std::string text, TPromptIcon icon = TPromptIcon::Information) {
    TPromptRequest box;
    box.Caption = "NB Setup";
    box.Text = std::move(text);
    box.Icon = icon;
    prompt.Ask(box);
}

} // namespace

TServerCommands::TServerCommands(TSetupSession& session, TLoginState& login, TRegistry& registry,
                                 IPrompt& prompt, std::function<void()> reinitialiseClients)
    : fSession(session), fLogin(login), fRegistry(registry), fPrompt(prompt),
      fReinitialiseClients(std::move(reinitialiseClients)) {}

bool TServerCommands::SaveSetup() {
    TSetupDocument& document = fSession.Document();
    // The operator's own save also writes over a file that was only partly read.
    const bool saved = document.SaveSetupByOperator(document.FileName());
    if (saved)
        Inform(fPrompt, "Setup saved.");
    else
        fSession.AddStatusMessage("Error 301: Error saving setup");
    return saved;
}

namespace {

// The file name without its extension, label, the local date and time and ".INI".
std::string DatedCopyName(const std::string& fileName, std::string_view label,
                          const QDateTime& time) {
    std::string base = fileName;
    const std::size_t slash = base.rfind('/');
    const std::size_t dot = base.rfind('.');
    // Only a dot after the last slash marks an extension: for "/srv/set.d/NIMBARA" nothing is cut,
    // while "/srv/NIMBARA.INI" becomes "/srv/NIMBARA" before the label, the time and ".INI" are
    // added.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        base.erase(dot);
    return base.append(label) + time.toString(" yyyyMMdd HHmm").toStdString() + ".INI";
}

} // namespace

std::string TServerCommands::BackupCopyName(const std::string& fileName, const QDateTime& time) {
    return DatedCopyName(fileName, "", time);
}

std::string TServerCommands::ExportCopyName(const std::string& fileName, const QDateTime& time) {
    return DatedCopyName(fileName, " Export", time);
}

bool TServerCommands::SaveDatedCopy(bool exported) {
    TSetupDocument& document = fSession.Document();
    const QDateTime now = QDateTime::currentDateTime();
    const std::string name = exported ? ExportCopyName(document.FileName(), now)
                                      : BackupCopyName(document.FileName(), now);
    // The backup writes the document to the dated name with the normal save; the export writes it
    // there in the version-2 format.
    if (exported ? document.SaveSetupVersion2(name) : document.SaveSetup(name)) {
        Inform(fPrompt, (exported ? "DB Parameters saved to " : "Setup saved to ") + name);
        return true;
    }
    Inform(fPrompt,
           (exported ? "Unable to save DB setup information to "
                     : "Unable to save setup information to ") +
               name,
           TPromptIcon::Error);
    return false;
}

bool TServerCommands::ExportDatabaseParameters() {
    return SaveDatedCopy(true);
}

bool TServerCommands::BackupSetup() {
    return SaveDatedCopy(false);
}

bool TServerCommands::MakeSetupDefault() {
    const std::string& fileName = fSession.Document().FileName();
    if (!fLogin.CheckPrivilege())
        return false;
    TPromptRequest question;
    question.Caption = "NB Setup";
    question.Text =
        "Are you sure you would like set the default loadded INI file as " + ToUpperAscii(fileName);
    question.Buttons = TPromptButtons::YesNo;
    question.Icon = TPromptIcon::Information;
    question.Default = TPromptAnswer::No;
    // The default answer is No, so only an explicit Yes goes on to the registry write.
    if (fPrompt.Ask(question) == TPromptAnswer::No)
        return false;
    // The Settings key is created when missing: this registry has no empty keys
    // for an installer to have left behind.
    if (!fRegistry.WriteString(kSettingsKey, "Default_INI", fileName)) {
        fSession.AddStatusMessage("Error 302: Unable to make current INI file default");
        return false;
    }
    return true;
}

int TServerCommands::SaveIntervalMinutes() const {
    // Whole minutes come from integer division, so 90,000 ms shows as 1.
    return fSession.Document().SaveIntervalMs() / 60000;
}

bool TServerCommands::ApplySaveInterval(std::string_view text) {
    constexpr std::int32_t kInvalid = -1;
    const std::int32_t minutes = IntFromText(text, kInvalid);
    // IntFromText gives -1 for text that is not a number, so that text is refused along with
    // negative values.
    if (minutes < 0 || minutes > kMaxIntervalMinutes)
        return false;
    TSetupDocument& document = fSession.Document();
    // For 5 minutes this stores 300,000 ms in the document and "300" seconds in the setup value; 0
    // stops the timer in StartSaveTimer.
    document.SetSaveIntervalMs(minutes * 60000);
    document.SetSetupValue("SetupServer,UpdateInterval", std::to_string(minutes * 60));
    fSession.StartSaveTimer(minutes * 60000);
    return true;
}

void TServerCommands::ReInitialize() {
    if (TNBSetupDatabase* store = fSession.Document().Store()) {
        store->SetValue("GENERAL,RESETSETUP", "2");
        store->NotifyChanged("GENERAL,RESETSETUP");
    }
    // With no store held, the clients are still told to reinitialise.
    fReinitialiseClients();
}

} // namespace nb
