#pragma once

#include "store/NBDataBase.h"
#include "store/StoreServices.h"

#include <string>
#include <string_view>

namespace nb {

// Where status lines go: the status log of the owner.
class IStatusSink {
public:
    virtual ~IStatusSink() = default;
    virtual void AddStatusMessage(std::string_view text) = 0;
};

// What loading and switching setup files need of their owner (the server object):
// the window, the timers, the clients, the database and the saver. Each call is
// a narrow call-out so that the store layer stays free of Qt and of the channels.
class ISetupHost : public IStatusSink {
public:
    virtual IPrompt& Prompt() = 0;
    // The services every new store is built with.
    virtual TStoreServices StoreServices() = 0;
    // The suite's home directory, ending with '/'.
    virtual std::string HomeDirectory() const = 0;
    // Window caption and application title.
    virtual void SetCaption(std::string_view caption) = 0;
    virtual void ShowMainWindowNormally() = 0;
    // Connects the parameter database for a version-3 setup; false on failure.
    virtual bool ConnectParameterDatabase() = 0;
    // True while a parameter database holds the stations, sensors and groups, so
    // that a save may leave them out of the file.
    virtual bool ParameterDatabaseConnected() const = 0;
    // (Re)starts the periodic save timer with the interval.
    virtual void StartSaveTimer(int intervalMs) = 0;
    // Lets pending window messages and client requests through during a long load.
    virtual void ProcessPendingEvents() = 0;
    virtual void ClearStatusLog() = 0;
    virtual void SetBusyCursor(bool busy) = 0;
    // Raises the AppShutdown event to every client with the application identifier.
    virtual void RaiseAppShutdown(std::string_view appId) = 0;
    // Waits while the event loop keeps running.
    virtual void WaitMilliseconds(int milliseconds) = 0;
    // Saves the current setup to the current file; false when that failed.
    virtual bool SaveSetup() = 0;
    // Sends the reinitialise command to the clients.
    virtual void ReinitialiseClients() = 0;
    // The file has been read into the store (the process-wide record copies are
    // refreshed here).
    virtual void SetupRead() {}
};

} // namespace nb
