#pragma once

#include "store/SetupAccess.h"

#include <string>
#include <string_view>

// What the automation objects need from the program that owns the setup: the
// access layer, the status log and the few commands they forward.

namespace nb {

class IComOwner {
public:
    virtual ~IComOwner() = default;
    virtual TSetupAccess& Access() = 0;
    // A request line: written only while the log shows all messages.
    virtual void RequestLine(std::string_view line) = 0;
    // An error line: always written.
    virtual void ErrorLine(std::string_view line) = 0;
    // Saves the store, loads fileName (created or emptied first with newFile) and
    // tells the clients, as the File Open command does.
    virtual bool LoadSetup(const std::string& fileName, bool newFile) = 0;
    virtual bool SaveSetup() = 0;
    virtual void CurrentUser(std::string& user, std::string& access) = 0;
    // A client's login: user and access become the current ones (privileges,
    // status bar, login caption); the login time-out stops when stopLoginTimer.
    virtual void ApplyClientLogin(const std::string& user, const std::string& access,
                                  bool stopLoginTimer) = 0;
};

} // namespace nb
