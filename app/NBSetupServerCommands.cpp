/*
 * Backs the File and Options menu commands: the save, a time-stamped backup copy, making the
 * loaded file the registry default, and the autosave interval in minutes. Each command reports its
 * result through the installed prompt or the status log and returns whether it succeeded. The
 * interval is kept in milliseconds on the document, in seconds as a setup value, and restarts the
 * save timer.
 */
#include "app/NBSetupServer.h"
#include "platform/core/TextCase.h"
#include "store/TextHelpers.h"

#include <QDateTime>

namespace nb {
namespace {

// Worked check: 35791 × 60000 is 2,147,460,000, just under 2,147,483,647, while 35792 would pass
// it.
constexpr int kMaxIntervalMinutes = 35791; // the largest that fits in milliseconds

// A box with only a caption, text and icon; its answer is ignored.
void Inform(IPrompt& prompt, std::string text, TPromptIcon icon = TPromptIcon::Information) {
    TPromptRequest box;
    box.Caption = "NB Setup";
    box.Text = std::move(text);
    box.Icon = icon;
    prompt.Ask(box);
}

} // namespace

bool TNBSetupServer::SaveSetupCommand() {
    // The operator's own save also writes over a file that was only partly read.
    const bool saved = fDocument.SaveSetupByOperator(fDocument.FileName());
    if (saved)
        Inform(Prompt(), "Setup saved.");
    else
        AddStatusMessage("Error 301: Error saving setup");
    return saved;
}

std::string TNBSetupServer::BackupCopyName(const std::string& fileName, const QDateTime& time) {
    std::string base = fileName;
    const std::size_t slash = base.rfind('/');
    const std::size_t dot = base.rfind('.');
    // Only a dot after the last slash starts an extension: "/a.b/setup" keeps its name whole, and
    // "/a/setup.ini" becomes "/a/setup" plus the " yyyyMMdd HHmm" stamp plus ".INI".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        base.erase(dot);
    return base + time.toString(" yyyyMMdd HHmm").toStdString() + ".INI";
}

bool TNBSetupServer::BackupSetupCommand() {
    const std::string name = BackupCopyName(fDocument.FileName(), QDateTime::currentDateTime());
    if (fDocument.SaveSetup(name)) {
        Inform(Prompt(), "Setup saved to " + name);
        return true;
    }
    Inform(Prompt(), "Unable to save setup information to " + name, TPromptIcon::Error);
    return false;
}

bool TNBSetupServer::MakeSetupDefaultCommand() {
    // The privilege check comes before the question, so a user without full access is never asked.
    if (!fLogin.CheckPrivilege())
        return false;
    TPromptRequest question;
    question.Caption = "NB Setup";
    question.Text = "Are you sure you would like set the default loadded INI file as " +
                    ToUpperAscii(fDocument.FileName());
    question.Buttons = TPromptButtons::YesNo;
    question.Icon = TPromptIcon::Information;
    question.Default = TPromptAnswer::No;
    // Only an explicit No declines; any other answer goes on to write the default.
    if (Prompt().Ask(question) == TPromptAnswer::No)
        return false;
    // The Settings key is created when missing: this registry has no empty keys
    // for an installer to have left behind.
    if (!fAccounts.Registry().WriteString(kSettingsKey, "Default_INI", fDocument.FileName())) {
        AddStatusMessage("Error 302: Unable to make current INI file default");
        return false;
    }
    return true;
}

int TNBSetupServer::SaveIntervalMinutes() const {
    // Integer division truncates, so 90000 ms reports as 1 minute.
    return fDocument.SaveIntervalMs() / 60000;
}

bool TNBSetupServer::ApplySaveInterval(std::string_view text) {
    constexpr std::int32_t kInvalid = -1;
    // kInvalid is the fallback handed to IntFromText, and it lies in the refused range below.
    const std::int32_t minutes = IntFromText(text, kInvalid);
    if (minutes < 0 || minutes > kMaxIntervalMinutes)
        return false;
    // Zero passes the range check; "90" gives 5400000 ms here and "5400" seconds in the setup
    // value.
    fDocument.SetSaveIntervalMs(minutes * 60000);
    fDocument.SetSetupValue("SetupServer,UpdateInterval", std::to_string(minutes * 60));
    StartSaveTimer(minutes * 60000);
    return true;
}

} // namespace nb
