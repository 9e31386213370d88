// nbsetupctl: administers NBSetup from scripts.
//
//   nbsetupctl user add NAME --access TEXT   asks for the password (no echo), or
//                                            reads it from standard input
//   nbsetupctl user list
//   nbsetupctl user remove NAME
//
// The accounts live in the suite's registry file (NIMBARA_REGISTRY, else
// $XDG_CONFIG_HOME/nimbara/registry.conf).

#include "app/UserAccounts.h"
#include "store/Scramble.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

int Usage() {
    std::cerr << "usage: nbsetupctl user add NAME --access TEXT\n"
                 "       nbsetupctl user list\n"
                 "       nbsetupctl user remove NAME\n";
    return 2;
}

// Reads a line from standard input, without echo when it is a terminal.
bool ReadPassword(std::string& password) {
    const bool terminal = isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        std::cerr << "Password: " << std::flush;
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    const bool ok = static_cast<bool>(std::getline(std::cin, password));
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::cerr << "\n";
    }
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    return ok;
}

bool ValidName(const std::string& name) {
    return !name.empty() && name.find_first_of("\\/[]=\r\n") == std::string::npos;
}

int AddUser(nb::TUserAccounts& accounts, const std::vector<std::string>& args) {
    if (args.size() != 5 || args[3] != "--access")
        return Usage();
    const std::string& name = args[2];
    const std::string& access = args[4];
    if (!ValidName(name)) {
        std::cerr
            << "nbsetupctl: a user name must not be empty or hold \\ / [ ] = or line breaks\n";
        return 1;
    }
    if (access.empty() || access.size() > 11 ||
        access.find_first_not_of("0123456789") != std::string::npos) {
        std::cerr << "nbsetupctl: the access text is 1 to 11 digits (1... full, 2... read-only, "
                     "3... custom)\n";
        return 1;
    }
    std::string password;
    if (!ReadPassword(password)) {
        std::cerr << "nbsetupctl: no password given\n";
        return 1;
    }
    // The stored record keeps what stands before its first ':' within 29 bytes.
    if (password.empty() || password.size() >= nb::kScrambledRecordSize ||
        password.find(':') != std::string::npos) {
        std::cerr << "nbsetupctl: a password is 1 to 29 characters without ':'\n";
        return 1;
    }
    if (!accounts.AddUser(name, password, access)) {
        std::cerr << "nbsetupctl: cannot write " << accounts.Registry().Path() << "\n";
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() < 2 || args[0] != "user")
        return Usage();
    nb::TUserAccounts accounts{nb::TRegistry()};
    if (args[1] == "add")
        return AddUser(accounts, args);
    if (args[1] == "list" && args.size() == 2) {
        for (const std::string& user : accounts.ListUsers()) {
            const std::string access = accounts.AccessTextOf(user);
            std::cout << user << "\t" << nb::AccessName(nb::AccessFlagsFromText(access)) << "\t"
                      << access << "\n";
        }
        return 0;
    }
    if (args[1] == "remove" && args.size() == 3) {
        if (accounts.RemoveUser(args[2]))
            return 0;
        std::cerr << "nbsetupctl: no user " << args[2] << "\n";
        return 1;
    }
    return Usage();
}
