/*
 * Implements the user add, list and remove commands on a TUserAccounts built fresh over TRegistry
 * in each command, without using the bus client. Adding checks the name, then the access text,
 * then prompts for and checks the password before writing, so bad arguments never reach a prompt.
 * Listing prints one tab-separated line per user; removing reports an unknown name as a failure.
 */
#include "tools/CtlUsers.h"

#include "app/UserAccounts.h"
#include "store/Scramble.h"

#include <iostream>
#include <termios.h>
#include <unistd.h>

// The account commands edit the suite's registry file themselves (NIMBARA_REGISTRY,
// else $XDG_CONFIG_HOME/nimbara/registry.conf): they work whether NB Setup runs
// or not.

namespace nb::ctl {
namespace {

// Reads a line from standard input, without echo when it is a terminal.
bool ReadPassword(std::string& password) {
    // Echo is switched off only for a terminal, so a script can pipe the password in; the saved
    // settings are restored after getline whether or not it read a line.
    const bool terminal = isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        std::cerr << "Password: " << std::flush;
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    // False when input ends before any line, as with an empty pipe.
    const bool ok = static_cast<bool>(std::getline(std::cin, password));
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::cerr << "\n";
    }
    // Drops the carriage return a CRLF line leaves behind.
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    return ok;
}

// Rejects the characters listed in the error message below, since the name is stored in the
// registry file.
bool ValidName(const std::string& name) {
    return !name.empty() && name.find_first_of("\\/[]=\r\n") == std::string::npos;
}

int AddUser(TClient&, const std::vector<std::string>& args, const TOptions&) {
    if (args.size() != 3 || args[1] != "--access")
        return Fail(kUsage, "usage: nbsetupctl user add NAME --access TEXT");
    TUserAccounts accounts{TRegistry()};
    const std::string& name = args[0];
    const std::string& access = args[2];
    if (!ValidName(name)) {
        std::cerr
            << "nbsetupctl: a user name must not be empty or hold \\ / [ ] = or line breaks\n";
        return 1;
    }
    // For example "1" passes, while "" and a 12-digit text are refused, as is "1a".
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
    if (password.empty() || password.size() >= kScrambledRecordSize ||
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

int UserAdd(TClient& client, const std::vector<std::string>& args, const TOptions& options) {
    return AddUser(client, args, options);
}

// Each line is the user, the access name decoded from its text, and the raw text.
int UserList(TClient&, const std::vector<std::string>&, const TOptions&) {
    TUserAccounts accounts{TRegistry()};
    for (const std::string& user : accounts.ListUsers()) {
        const std::string access = accounts.AccessTextOf(user);
        std::cout << user << "\t" << AccessName(AccessFlagsFromText(access)) << "\t" << access
                  << "\n";
    }
    return kDone;
}

int UserRemove(TClient&, const std::vector<std::string>& args, const TOptions&) {
    TUserAccounts accounts{TRegistry()};
    // A name that is not registered gives kFailed rather than kDone.
    if (accounts.RemoveUser(args[0]))
        return kDone;
    return Fail(kFailed, "no user " + args[0]);
}

} // namespace nb::ctl
