/*
 * Builds and runs the save dialog for the status log. It uses Qt's own, non-native dialog, filters
 * to .log files, appends "log" when no suffix is typed, and asks no overwrite question.
 * AskLogFileName returns the first selected path, or nullopt on cancel or an empty selection.
 */
#include "app/gui/LogFileDialog.h"

namespace nb {

std::unique_ptr<QFileDialog> MakeLogFileDialog(QWidget* parent) {
    auto dialog = std::make_unique<QFileDialog>(parent, "Log Status Messages");
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilter("Log files (*.log *.LOG)");
    dialog->setDefaultSuffix("log");
    dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    return dialog;
}

std::optional<std::string> AskLogFileName(QWidget* parent) {
    const std::unique_ptr<QFileDialog> dialog = MakeLogFileDialog(parent);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return std::nullopt;
    return dialog->selectedFiles().front().toStdString();
}

} // namespace nb
