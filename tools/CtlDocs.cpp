/*
 * Writes the roff manual page and a bash completion script from the command table and the list of
 * record kinds. Both therefore follow the commands as they are declared. WriteManPage puts fixed
 * sections around one .TP entry per command. WriteBashCompletion completes the first word from the
 * commands' first words, and the second from two-word command names and record kinds.
 */
#include "tools/CtlDocs.h"

#include "tools/CtlCommands.h"
#include "tools/CtlRecords.h"

#include <map>
#include <set>
#include <string>

namespace nb::ctl {
namespace {

// Text for roff: a backslash doubled, a line that would start with '.' or '\''
// guarded.
std::string Roff(const std::string& text) {
    // Each backslash becomes the roff escape \e and each hyphen \-, so dashes print as minus
    // signs. A leading '.' or '\'' would be read as a request, so \& goes before it; only the
    // text's first character is checked.
    std::string out;
    for (const char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    if (!out.empty() && (out.front() == '.' || out.front() == '\''))
        out.insert(0, "\\&");
    return out;
}

} // namespace

void WriteManPage(std::ostream& out) {
    out << ".TH NBSETUPCTL 1 \"\" \"NB Setup\" \"User Commands\"\n"
           ".SH NAME\nnbsetupctl \\- administer a running NB Setup from the shell\n"
           ".SH SYNOPSIS\n.B nbsetupctl\n[\\fB\\-\\-system\\fR] \\fICOMMAND\\fR "
           "[\\fIARGUMENTS\\fR] "
           "[\\fB\\-\\-json\\fR] [\\fB\\-\\-\\fR \\fIARGUMENTS\\fR]\n"
           ".SH DESCRIPTION\nThe setup commands are a client of the running NB Setup on the "
           "D\\-Bus session bus (the system bus with \\fB\\-\\-system\\fR): they never start a "
           "second server. The account commands edit the suite's registry file "
           "(\\fBNIMBARA_REGISTRY\\fR, else \\fI$XDG_CONFIG_HOME/nimbara/registry.conf\\fR) "
           "whether NB Setup runs or not. Arguments after \\fB\\-\\-\\fR are taken as they "
           "are, even when they start with \\fB\\-\\-\\fR.\n"
           ".SH COMMANDS\n";
    for (const TCommand& command : Commands()) {
        out << ".TP\n.B " << Roff(command.Name);
        // A command with an empty synopsis, such as save, gets no italic argument part.
        if (*command.Synopsis)
            out << " \\fI" << Roff(command.Synopsis) << "\\fR";
        out << "\n" << Roff(command.Help) << "\n";
    }
    out << ".SH OPTIONS\n.TP\n.B \\-\\-system\nNB Setup on the system bus.\n"
           ".TP\n.B \\-\\-json\nJSON output (dump, status).\n"
           ".TP\n.BR \\-\\-help \", \" \\-h\nThe help of a command, or the list of commands.\n"
           ".SH EXIT STATUS\n0 done, 1 refused or failed, 2 usage, 3 NB Setup not running.\n"
           ".SH SEE ALSO\n.BR nbsetup (1)\n";
}

void WriteBashCompletion(std::ostream& out) {
    // The first words of the commands, and what may follow each.
    std::set<std::string> first;
    std::map<std::string, std::string> second;
    for (const TCommand& command : Commands()) {
        const std::string name = command.Name;
        // For "user add", space is 4, so "user" goes into first and " add" is appended to
        // second["user"]; a one-word name only adds to first.
        const std::size_t space = name.find(' ');
        first.insert(name.substr(0, space));
        if (space != std::string::npos)
            second[name.substr(0, space)] += " " + name.substr(space + 1);
    }
    // Record kind names become second words after record, beside "set" from "record set".
    for (const std::string& kind : RecordKindNames())
        second["record"] += " " + kind;
    std::string firstWords;
    // first is a std::set, so the first words come out sorted and without duplicates.
    for (const std::string& word : first)
        firstWords += (firstWords.empty() ? "" : " ") + word;
    out << "# bash completion for nbsetupctl (written by nbsetupctl --bash-completion)\n"
           "_nbsetupctl() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} words=\"\"\n"
           "    if [ \"$COMP_CWORD\" -eq 1 ]; then\n"
           "        words=\""
        << firstWords
        << " help --system --help\"\n"
           "    elif [ \"$COMP_CWORD\" -eq 2 ]; then\n"
           "        case ${COMP_WORDS[1]} in\n";
    // Each following string starts with a space, which substr(1) drops.
    for (const auto& [word, following] : second)
        out << "        " << word << ") words=\"" << following.substr(1) << "\" ;;\n";
    // load completes file names and returns at once, so it skips the --help added for the other
    // words.
    out << "        load) COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n"
           "        help) words=\""
        << firstWords
        << "\" ;;\n"
           "        esac\n"
           "        words=\"$words --help\"\n"
           "    fi\n"
           "    COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n"
           "}\n"
           "complete -F _nbsetupctl nbsetupctl\n";
}

} // namespace nb::ctl
