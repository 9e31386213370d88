/*
 * Checks whether a topic or item name can be written to the setup file and read back unchanged.
 * Each check returns a reason, or an empty string when the name is fine, and the Check functions
 * turn a reason into a TBadItemName exception. ItemNameProblem splits the name at its first comma
 * and reuses TopicNameProblem for the part before it. A name without a comma is only checked for
 * control characters.
 */
#include "store/ItemNames.h"

#include "platform/core/TextCase.h"

namespace nb {
namespace {

// Any byte below a space counts, so a tab is rejected along with CR, LF and NUL; the cast stops
// bytes of 0x80 and above, negative as char, from matching.
bool HasControl(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < ' ')
            return true;
    return false;
}

// Leading or trailing blanks are trimmed when the file is read.
bool HasOuterBlanks(std::string_view text) {
    return TrimBlanks(text).size() != text.size();
}

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

} // namespace

std::string TopicNameProblem(std::string_view topic) {
    if (topic.empty())
        return "the topic is empty";
    if (topic.find(']') != std::string_view::npos)
        return "the topic " + Quoted(topic) + " holds ']'";
    if (HasControl(topic))
        return "the topic " + Quoted(topic) + " holds a line break or another control character";
    if (HasOuterBlanks(topic))
        return "the topic " + Quoted(topic) + " begins or ends with a blank";
    return {};
}

std::string ItemNameProblem(std::string_view name) {
    // Only the first comma splits: "A,B,C" gives topic "A" and key "B,C", which then fails the
    // key's comma check.
    const std::size_t comma = name.find(',');
    if (comma == std::string_view::npos)
        return HasControl(name) ? "the name holds a line break or another control character"
                                : std::string();
    if (std::string problem = TopicNameProblem(name.substr(0, comma)); !problem.empty())
        return problem;
    const std::string_view key = name.substr(comma + 1);
    if (key.find('=') != std::string_view::npos)
        return "the key " + Quoted(key) + " holds '='";
    if (key.find(',') != std::string_view::npos)
        return "the key " + Quoted(key) + " holds ','";
    if (HasControl(key))
        return "the key " + Quoted(key) + " holds a line break or another control character";
    // The empty key passes this check. The loader skips a line starting with ';' and reads a
    // bracketed line as a section header.
    if (!key.empty() && (key.front() == '[' || key.front() == ';'))
        return "the key " + Quoted(key) + " begins with '" + std::string(1, key.front()) + "'";
    if (HasOuterBlanks(key))
        return "the key " + Quoted(key) + " begins or ends with a blank";
    return {};
}

void CheckItemName(std::string_view name) {
    if (std::string problem = ItemNameProblem(name); !problem.empty())
        throw TBadItemName("The item name " + Quoted(name) + " cannot be kept in the setup file: " +
                           problem + "; nothing was changed.");
}

void CheckTopicName(std::string_view topic) {
    if (std::string problem = TopicNameProblem(topic); !problem.empty())
        throw TBadItemName("The topic name " + Quoted(topic) +
                           " cannot be kept in the setup file: " + problem +
                           "; nothing was changed.");
}

} // namespace nb
