/*
 * Reads and writes user accounts kept as registry sub-keys. Passwords and access texts are
 * scrambled when written and unscrambled when read. An access text is turned into flag bits and a
 * name. CheckLogin accepts the built-in account before any registry lookup; any other name must be
 * an existing sub-key whose unscrambled password matches.
 */
#include "app/UserAccounts.h"

#include "platform/core/TextCase.h"
#include "store/Scramble.h"

#include <algorithm>

namespace nb {

int AccessFlagsFromText(std::string_view text) {
    if (text.empty())
        return kAccessNone;
    switch (text.front()) {
    case '1':
        return kAccessFull;
    case '2':
        return kAccessReadOnly;
    case '3': {
        int flags = 0;
        // Example: "3120" sets 1 << 3 for position 1 and 1 << 6 for position 2, giving 72, which
        // AccessName calls "CUSTOM". Characters past position 10 are ignored. Custom bits start at
        // 8, so they never meet the three named flags.
        for (std::size_t p = 1; p <= 10 && p < text.size(); ++p) {
            if (text[p] == '1')
                flags |= 1 << (2 * p + 1);
            else if (text[p] == '2')
                flags |= 1 << (2 * p + 2);
        }
        return flags;
    }
    default:
        return kAccessNone;
    }
}

std::string AccessName(int flags) {
    // A '3' text with no '1' or '2' gives 0 and so reads as "NONE"; kAccessNone is tested before
    // the other bits.
    if (flags == 0 || (flags & kAccessNone))
        return "NONE";
    if (flags & kAccessFull)
        return "FULL";
    if (flags & kAccessReadOnly)
        return "READ-ONLY";
    return "CUSTOM";
}

std::string TUserAccounts::UserKey(std::string_view name) const {
    return std::string(kUsersKey) + "\\" + std::string(name);
}

bool TUserAccounts::UsersConfigured() const {
    return !fRegistry.SubKeys(kUsersKey).empty();
}

bool TUserAccounts::BuiltInAccountEnabled() const {
    std::string value;
    // A missing value leaves the built-in account on; the "NO" test ignores letter case.
    return !fRegistry.ReadString(kSettingsKey, "BuiltInAccount", value) ||
           !EqualNoCase(value, "NO");
}

bool TUserAccounts::UserExists(std::string_view name) const {
    if (name == kBuiltInUser && BuiltInAccountEnabled())
        return true;
    const std::vector<std::string> users = fRegistry.SubKeys(kUsersKey);
    return std::find(users.begin(), users.end(), name) != users.end();
}

bool TUserAccounts::CheckLogin(std::string_view name, std::string_view password,
                               std::string& accessText, int& flags) const {
    // The built-in account is checked first, so accessText and flags keep whatever the caller set.
    if (name == kBuiltInUser && password == kBuiltInPassword && BuiltInAccountEnabled())
        return true;
    if (name.empty() || !UserExists(name))
        return false;
    std::string stored;
    // The stored record is unscrambled and compared exactly with the typed password.
    if (!fRegistry.ReadString(UserKey(name), "Password", stored) ||
        UnscrambleRecord(stored) != password)
        return false;
    std::string access;
    // Failing to read Access does not fail the login.
    fRegistry.ReadString(UserKey(name), "Access", access);
    accessText = access;
    flags = AccessFlagsFromText(UnscrambleRecord(access));
    return true;
}

void TUserAccounts::WriteCurrentUser(std::string_view name) {
    fRegistry.WriteString(kNimbaraKey, "Current_User", name);
}

bool TUserAccounts::AddUser(std::string_view name, std::string_view password,
                            std::string_view access) {
    // The access record is written only after the password record was written.
    return fRegistry.WriteString(UserKey(name), "Password", ScrambleRecord(password)) &&
           fRegistry.WriteString(UserKey(name), "Access", ScrambleRecord(access));
}

bool TUserAccounts::RemoveUser(std::string_view name) {
    const std::vector<std::string> users = fRegistry.SubKeys(kUsersKey);
    // Only real sub-keys can be removed, so the built-in account never can.
    if (std::find(users.begin(), users.end(), name) == users.end())
        return false;
    return fRegistry.DeleteKey(UserKey(name));
}

std::vector<std::string> TUserAccounts::ListUsers() const {
    std::vector<std::string> users = fRegistry.SubKeys(kUsersKey);
    // Plain byte order, so upper-case names sort before lower-case ones.
    std::sort(users.begin(), users.end());
    return users;
}

std::string TUserAccounts::AccessTextOf(std::string_view name) const {
    std::string access;
    if (!fRegistry.ReadString(UserKey(name), "Access", access))
        return {};
    return UnscrambleRecord(access);
}

} // namespace nb
