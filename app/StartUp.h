#pragma once

#include "platform/qt/Registry.h"

#include <QStringList>
#include <string>

namespace nb {

// What the command line asks for: no argument or "-Embedding" (started for a
// client) selects the default setup file; any other argument names the file.
struct TCommandLine {
    bool Headless = false;
    bool SystemBus = false;
    bool Embedding = false;
    bool Help = false;
    std::string SetupFile;
    std::string Error; // not empty when the line cannot be used
};

TCommandLine ParseCommandLine(const QStringList& arguments);

// The home directory: the registry value "Home" of the Settings key when it names
// an existing directory, else currentDirectory; always ending with '/'.
std::string DetermineHomeDirectory(const TRegistry& registry, const std::string& currentDirectory);

// The default setup file: the registry value "Default_INI" when it is set, else
// home + "NIMBARA.INI". (The home directory keeps its letter case: POSIX file
// names are case-sensitive.)
std::string DefaultSetupFileName(const TRegistry& registry, const std::string& home);

} // namespace nb
