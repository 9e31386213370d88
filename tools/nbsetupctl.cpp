// nbsetupctl: administers NB Setup from the shell and from scripts.
//
//   nbsetupctl [--system] COMMAND [ARGUMENTS] [--json] [-- ARGUMENTS]
//   nbsetupctl --help | help [COMMAND] | COMMAND --help
//
// The setup commands are a client of the running NB Setup on the session bus (or
// the system bus with --system): they never start a second server. The account
// commands edit the suite's registry file as they always did.

#include "tools/CtlCommands.h"
#include "tools/CtlDocs.h"

#include <QCoreApplication>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace nb::ctl;

const char* const kExits =
    "Exit status: 0 done, 1 refused or failed, 2 usage, 3 NB Setup not running.";

void Overview(std::ostream& out) {
    out << "usage: nbsetupctl [--system] COMMAND [ARGUMENTS] [--json]\n\nCommands:\n";
    for (const TCommand& command : Commands()) {
        std::string line = std::string(command.Name) + " " + command.Synopsis;
        line.resize(std::max<std::size_t>(line.size() + 2, 32), ' ');
        out << "  " << line << command.Summary << "\n";
    }
    out << "\n'nbsetupctl COMMAND --help' says more of one. --system: NB Setup on the system "
           "bus.\n"
        << kExits << "\n";
}

void Help(const TCommand& command) {
    std::cout << "usage: nbsetupctl " << command.Name << " " << command.Synopsis << "\n\n"
              << command.Help << "\n\n"
              << kExits << "\n";
}

int UsageOf(const TCommand& command) {
    std::cerr << "usage: nbsetupctl " << command.Name << " " << command.Synopsis << "\n";
    return kUsage;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const std::vector<std::string> args(argv + 1, argv + argc);
    // The build writes the manual page and the bash completion with these.
    if (args.size() == 1 && args[0] == "--man") {
        WriteManPage(std::cout);
        return kDone;
    }
    if (args.size() == 1 && args[0] == "--bash-completion") {
        WriteBashCompletion(std::cout);
        return kDone;
    }
    TOptions options;
    bool help = false;
    std::vector<std::string> words;
    bool optionsEnd = false;
    for (const std::string& arg : args) {
        if (optionsEnd)
            words.push_back(arg);
        else if (arg == "--")
            optionsEnd = true; // what follows are arguments, even when they start with --
        else if (arg == "--system")
            options.SystemBus = true;
        else if (arg == "--json")
            options.Json = true;
        else if (arg == "--help" || arg == "-h")
            help = true;
        else
            words.push_back(arg);
    }
    if (words.empty() || (words[0] == "help" && words.size() == 1)) {
        Overview(help || !words.empty() ? std::cout : std::cerr);
        return help || !words.empty() ? kDone : kUsage;
    }
    if (words[0] == "help") {
        words.erase(words.begin());
        help = true;
    }
    // Two-word commands: record set, user add, user list, user remove.
    std::string name = words[0];
    std::size_t taken = 1;
    if (words.size() > 1 && FindCommand(name + " " + words[1])) {
        name += " " + words[1];
        taken = 2;
    }
    const TCommand* command = FindCommand(name);
    if (!command) {
        Fail(kUsage, "no command " + name + " (nbsetupctl --help lists them)");
        return kUsage;
    }
    if (help) {
        Help(*command);
        return kDone;
    }
    const std::vector<std::string> rest(words.begin() + static_cast<std::ptrdiff_t>(taken),
                                        words.end());
    if (static_cast<int>(rest.size()) < command->MinArgs ||
        (command->MaxArgs >= 0 && static_cast<int>(rest.size()) > command->MaxArgs))
        return UsageOf(*command);
    TClient client;
    if (command->NeedsServer) {
        std::string error;
        if (!client.Connect(options.SystemBus, error))
            return Fail(kNotRunning, error);
    }
    return command->Run(client, rest, options);
}
