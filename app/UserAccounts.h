#pragma once

#include "platform/qt/Registry.h"

#include <string>
#include <string_view>
#include <vector>

namespace nb {

// Access flags of a user.
enum TAccessFlag : int {
    kAccessNone = 1,
    kAccessFull = 2,
    kAccessReadOnly = 4,
};

// Flags from an access text: '1' FULL, '2' READ-ONLY, '3' CUSTOM with two bits per
// following position (p = 1..10: '1' adds 1 << (2p + 1), '2' adds 1 << (2p + 2)),
// anything else NONE.
int AccessFlagsFromText(std::string_view text);
// "NONE", "FULL", "READ-ONLY" or "CUSTOM" for a flags value.
std::string AccessName(int flags);

inline constexpr std::string_view kNimbaraKey = "Software\\Orvane Corporation\\Nimbara";
inline constexpr std::string_view kUsersKey = "Software\\Orvane Corporation\\Nimbara\\Users";
inline constexpr std::string_view kSettingsKey = "Software\\Orvane Corporation\\Nimbara\\Settings";
inline constexpr std::string_view kBuiltInUser = "ServiceOperator";
inline constexpr std::string_view kBuiltInPassword = "PresetAccessKey";

// The user accounts in the registry: one sub-key of Users per user, named exactly
// as the user, with the scrambled records "Password" and "Access". Registry
// failures read as "no" (no accounts, no such user, no login).
class TUserAccounts {
public:
    explicit TUserAccounts(TRegistry registry) : fRegistry(std::move(registry)) {}

    TRegistry& Registry() { return fRegistry; }

    bool UsersConfigured() const;
    // The built-in account always exists (unless switched off); other names must
    // match a sub-key exactly, letter case included.
    bool UserExists(std::string_view name) const;
    // Checks a password (case-sensitive). On success gives the stored access text
    // (still scrambled) and its flags; the built-in account leaves both untouched.
    bool CheckLogin(std::string_view name, std::string_view password, std::string& accessText,
                    int& flags) const;
    // The value "Current_User"; failures are ignored.
    void WriteCurrentUser(std::string_view name);

    // The built-in account works unless the Settings value "BuiltInAccount" is "NO".
    bool BuiltInAccountEnabled() const;

    // Account management for administrators.
    bool AddUser(std::string_view name, std::string_view password, std::string_view access);
    bool RemoveUser(std::string_view name);
    std::vector<std::string> ListUsers() const;
    // The plain access text of a user (empty when unreadable).
    std::string AccessTextOf(std::string_view name) const;

private:
    std::string UserKey(std::string_view name) const;

    TRegistry fRegistry;
};

} // namespace nb
