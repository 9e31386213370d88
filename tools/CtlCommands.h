#pragma once

#include "tools/CtlClient.h"

#include <QStringList>
#include <string>
#include <vector>

// nbsetupctl's commands: each described once (its synopsis and help, which the
// usage lines, --help and the manual page all show) with the function that runs
// it. Commands that need NB Setup get a client connected to it.

namespace nb::ctl {

struct TOptions {
    bool Json = false;
    bool SystemBus = false;
};

struct TCommand {
    const char* Name;
    const char* Synopsis; // the arguments after the name
    const char* Summary;  // one line
    std::string Help;     // what it does and what it prints
    bool NeedsServer;
    int (*Run)(TClient& client, const std::vector<std::string>& args, const TOptions& options);
    // Least and most arguments after the name (-1: no limit).
    int MinArgs;
    int MaxArgs;
};

const std::vector<TCommand>& Commands();
const TCommand* FindCommand(const std::string& name);

// Reads items of the setup store by name ("Topic,Item") through the data-access
// server; found[i] false for an item that does not exist.
bool ReadItems(TClient& client, const QStringList& names, QStringList& values,
               std::vector<bool>& found, std::string& error);

// text as a JSON string, quotes and escapes included.
QString JsonString(const QString& text);

// Writes "nbsetupctl: text" to standard error; returns code.
int Fail(int code, const std::string& text);

} // namespace nb::ctl
