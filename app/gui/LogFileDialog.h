#pragma once

#include <QFileDialog>
#include <memory>
#include <optional>
#include <string>

namespace nb {

// The save dialog of "Log Status Messages": *.log files, default extension
// "log". It does not ask about overwriting; the status log asks its own question.
std::unique_ptr<QFileDialog> MakeLogFileDialog(QWidget* parent = nullptr);

// Shows the dialog; the chosen file, or nothing when cancelled.
std::optional<std::string> AskLogFileName(QWidget* parent = nullptr);

} // namespace nb
