/*
 * Reads the command line, and finds the home directory and the default setup file from the
 * registry, falling back to the current directory and NIMBARA.INI.
 */
#include "app/StartUp.h"

#include "app/UserAccounts.h"
#include "store/TextHelpers.h"

#include <filesystem>

namespace nb {

TCommandLine ParseCommandLine(const QStringList& arguments) {
    TCommandLine line;
    // Options are checked in this order, with -h and the -Embedding and /Embedding forms matched
    // before the "--" test. Any other "--" argument is an error, and a later error replaces an
    // earlier one. Any other argument, even one with a single dash, becomes the setup file if none
    // is named yet.
    for (const QString& argument : arguments) {
        if (argument == "--headless")
            line.Headless = true;
        else if (argument == "--system")
            line.SystemBus = true;
        else if (argument == "--help" || argument == "-h")
            line.Help = true;
        else if (argument.compare("-Embedding", Qt::CaseInsensitive) == 0 ||
                 argument.compare("/Embedding", Qt::CaseInsensitive) == 0)
            line.Embedding = true;
        else if (argument.startsWith("--"))
            line.Error = "unknown option " + argument.toStdString();
        else if (line.SetupFile.empty())
            line.SetupFile = argument.toStdString();
        else
            line.Error = "more than one setup file named";
    }
    return line;
}

std::string DetermineHomeDirectory(const TRegistry& registry, const std::string& currentDirectory) {
    std::string home = currentDirectory;
    std::string configured;
    std::error_code error;
    // The error_code form of is_directory does not throw; a Home value that is missing, empty or
    // not an existing directory leaves the current directory in place.
    if (registry.ReadString(kSettingsKey, "Home", configured) && !configured.empty() &&
        std::filesystem::is_directory(configured, error))
        home = configured;
    return DirectoryWithSlash(std::move(home));
}

std::string DefaultSetupFileName(const TRegistry& registry, const std::string& home) {
    std::string configured;
    if (registry.ReadString(kSettingsKey, "Default_INI", configured) && !configured.empty())
        return configured;
    return home + "NIMBARA.INI";
}

} // namespace nb
