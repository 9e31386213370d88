/*
 * Checks the application's dialogs on Qt's offscreen platform: their titles, labels, buddies and
 * tool tips, and their answers when driven by keys or clicks. A blocking call such as AskLogin,
 * Ask or exec runs a modal loop, so WhenModal must be called just before it; the queued action
 * then finds the open dialog, acts on it and ends the loop, and the call returns. LabelWithText
 * finds labels by their exact text, mnemonic "&" included. main selects the offscreen platform
 * before QApplication is made, so no display is needed.
 */
#include "app/gui/DefaultDatabaseDialog.h"
#include "app/gui/LogFileDialog.h"
#include "app/gui/LoginDialog.h"
#include "app/gui/MessageBoxPrompt.h"
#include "app/gui/SaveIntervalDialog.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace nb {
namespace {

// Runs action once the modal loop of the active dialog is running.
void WhenModal(std::function<void(QWidget*)> action) {
    // A zero-time single shot runs only once an event loop turns, here the dialog's modal loop, so
    // the action always sees the dialog open. An ASSERT inside the lambda returns from the lambda
    // only.
    QTimer::singleShot(0, [action] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        action(modal);
    });
}

// Gives the first child label whose text equals text exactly, or nullptr when none does.
QLabel* LabelWithText(QWidget* parent, const QString& text) {
    for (QLabel* label : parent->findChildren<QLabel*>())
        if (label->text() == text)
            return label;
    return nullptr;
}

TEST(LoginDialogTest, LayoutAndKeys) {
    TLoginDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Database Login");
    QLabel* user = LabelWithText(&dialog, "&User name:");
    QLabel* password = LabelWithText(&dialog, "&Password:");
    ASSERT_TRUE(user && password);
    // The buddies make Alt+U and Alt+P move focus to the two fields.
    EXPECT_EQ(user->buddy(), dialog.UserEdit());
    EXPECT_EQ(password->buddy(), dialog.PasswordEdit());
    EXPECT_NE(LabelWithText(&dialog, "*** User Names and Passwords are case sensitive"), nullptr);
    EXPECT_EQ(dialog.UserEdit()->toolTip(), "Type in the user name");
    EXPECT_EQ(dialog.PasswordEdit()->toolTip(), "Type in the password for login");
    EXPECT_EQ(dialog.PasswordEdit()->echoMode(), QLineEdit::Password);

    // Type both fields, moving with Alt+P, and press Enter in the password field.
    WhenModal([&](QWidget* modal) {
        // On the offscreen platform the window is activated explicitly, so that key events reach
        // the focused field.
        QApplication::setActiveWindow(modal);
        ASSERT_TRUE(QTest::qWaitForWindowActive(modal));
        QTest::keyClicks(dialog.UserEdit(), "Alice");
        QTest::keyClick(&dialog, Qt::Key_P, Qt::AltModifier);
        EXPECT_TRUE(dialog.PasswordEdit()->hasFocus());
        QTest::keyClick(&dialog, Qt::Key_U, Qt::AltModifier);
        EXPECT_TRUE(dialog.UserEdit()->hasFocus());
        QTest::keyClick(&dialog, Qt::Key_P, Qt::AltModifier);
        QTest::keyClicks(dialog.PasswordEdit(), "Secret");
        // Return in the password field accepts the dialog, so AskLogin returns true with both
        // texts.
        QTest::keyClick(dialog.PasswordEdit(), Qt::Key_Return);
    });
    std::string name, pw;
    ASSERT_TRUE(dialog.AskLogin(name, pw));
    EXPECT_EQ(name, "Alice");
    EXPECT_EQ(pw, "Secret");

    // Cancel gives empty texts; the user field starts empty again.
    WhenModal([&](QWidget* modal) {
        // A second AskLogin starts with an empty user field.
        EXPECT_TRUE(dialog.UserEdit()->text().isEmpty());
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    // Escape cancels, so AskLogin returns false and empties both texts.
    EXPECT_FALSE(dialog.AskLogin(name, pw));
    EXPECT_TRUE(name.empty() && pw.empty());
}

TEST(LoginDialogTest, OffscreenScreenshot) {
    TLoginDialog dialog;
    dialog.show();
    QApplication::processEvents();
    // grab draws the shown dialog without a screen. The picture is saved in the working directory.
    const QPixmap shot = dialog.grab();
    EXPECT_GT(shot.width(), 100);
    EXPECT_GT(shot.height(), 50);
    EXPECT_TRUE(shot.save("login-dialog.png"));
}

TEST(MessageBoxPromptTest, ButtonsDefaultsAndTimeOut) {
    TMessageBoxPrompt prompt;
    TPromptRequest request;
    request.Caption = "Exit...";
    request.Text = "Are you sure you want to close this application?";
    request.Buttons = TPromptButtons::OkCancel;
    request.Default = TPromptAnswer::Cancel;
    request.StaysOnTop = true;

    WhenModal([](QWidget* modal) {
        // StaysOnTop in the request sets the window flag.
        EXPECT_TRUE(modal->windowFlags() & Qt::WindowStaysOnTopHint);
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), "Are you sure you want to close this application?");
        for (QAbstractButton* button : box->buttons())
            if (button->text() == "&OK")
                button->click();
    });
    EXPECT_EQ(prompt.Ask(request), TPromptAnswer::Ok);

    // Left alone, it closes by itself with the time-out's answer.
    request.TimeoutMs = 50;
    request.Default = TPromptAnswer::Ok;
    request.TimeoutAnswer = TPromptAnswer::Cancel;
    EXPECT_EQ(prompt.Ask(request), TPromptAnswer::Cancel);
}

TEST(DefaultDatabaseDialogTest, ChoiceAndTheMissingAlias) {
    TDefaultDatabaseDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Default Database");
    QStringList types;
    for (int i = 0; i < dialog.TypeList()->count(); ++i)
        types << dialog.TypeList()->itemText(i);
    EXPECT_EQ(types, (QStringList{"ACCESS", "ORACLE", "SQLSERVER", "HDB", "INSQL"}));

    TDefaultDatabaseChoice prepared;
    prepared.Alias = "plant"; // matched ignoring case
    prepared.UserName = "alice";
    prepared.Password = "s3cret";
    // "plant" is matched to "PLANT" in the list.
    dialog.Prepare({"NBAccess", "PLANT"}, prepared);
    EXPECT_EQ(dialog.AliasList()->currentText(), "PLANT");
    EXPECT_EQ(dialog.TypeList()->currentIndex(), -1); // no kind chosen yet
    EXPECT_EQ(dialog.PasswordEdit()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(dialog.PrimaryStoreBox()->isChecked());
    // Index 3 is "HDB" in the list checked above.
    dialog.TypeList()->setCurrentIndex(3);
    dialog.PrimaryStoreBox()->setChecked(false);
    const TDefaultDatabaseChoice chosen = dialog.Chosen();
    EXPECT_EQ(chosen.Alias, "PLANT");
    EXPECT_EQ(chosen.TypeText, "HDB");
    EXPECT_EQ(chosen.Password, "s3cret");
    EXPECT_FALSE(chosen.PrimaryStore);

    // OK without an alias says so and keeps the dialog open.
    QStringList shown;
    // The shower takes the place of a message box, so OK does not block on a modal box and the
    // text can be checked.
    dialog.SetMessageShower([&](const QString& text) { shown << text; });
    prepared.Alias = "NOSUCH";
    dialog.Prepare({"NBAccess"}, prepared);
    dialog.show();
    dialog.OkButton()->click();
    EXPECT_EQ(shown, QStringList{"Please select ODBC connection string"});
    EXPECT_TRUE(dialog.isVisible());
    // The dialog was never accepted, so its result stays Rejected.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST(LogFileDialogTest, ChoosesALogFileWithoutItsOwnOverwriteQuestion) {
    const std::unique_ptr<QFileDialog> dialog = MakeLogFileDialog();
    EXPECT_EQ(dialog->windowTitle(), "Log Status Messages");
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->defaultSuffix(), "log");
    EXPECT_EQ(dialog->nameFilters(), QStringList{"Log files (*.log *.LOG)"});
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
    // Cancelled: nothing.
    WhenModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    // AskLogFileName makes and runs its own dialog; Escape cancels it and gives no value.
    EXPECT_FALSE(AskLogFileName().has_value());
}

TEST(SaveIntervalDialogTest, RefusedTextTurnsTheFieldRed) {
    std::vector<std::string> applied;
    // Each accept passes the current text to this callback, which takes only "5".
    TSaveIntervalDialog dialog(10, [&](std::string_view text) {
        applied.emplace_back(text);
        return text == "5";
    });
    EXPECT_EQ(dialog.windowTitle(), "Edit Save Interval...");
    EXPECT_EQ(dialog.IntervalEdit()->text(), "10");
    EXPECT_NE(LabelWithText(&dialog, "Save Interval:"), nullptr);
    EXPECT_NE(LabelWithText(&dialog, "min"), nullptr);
    WhenModal([&](QWidget*) {
        // "abc" is refused: the field is marked and the dialog stays open. "5" is then taken,
        // which closes it.
        dialog.IntervalEdit()->setText("abc");
        dialog.accept();
        EXPECT_TRUE(dialog.Marked());
        EXPECT_TRUE(dialog.isVisible()); // stays open
        dialog.IntervalEdit()->setText("5");
        dialog.accept();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_FALSE(dialog.Marked());
    EXPECT_EQ(applied, (std::vector<std::string>{"abc", "5"}));
}

} // namespace
} // namespace nb

int main(int argc, char** argv) {
    // Set before QApplication exists, because the platform is chosen when QApplication is
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
