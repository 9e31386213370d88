/*
 * Holds the program's one data server and passes the setup edits' writes and deletes to it.
 * SetServer and Open replace the server, disconnecting the previous one first. The lock wait set
 * by SetLockWait is kept, so each later server is given it too. Every write and delete goes
 * through Require, which throws TNoDataServer unless a connected server is held, and then through
 * Report, which puts the outcome in the status log. Writes then throw on a refusal, while deletes
 * return false.
 */
#include "app/ParameterDatabase.h"

#include "db/DataServers.h"
#include "store/TopicEditing.h"

#include <stdexcept>

namespace nb {

TParameterDatabase::~TParameterDatabase() {
    // Going through SetServer disconnects the held server before it is destroyed.
    SetServer(nullptr);
}

void TParameterDatabase::SetServer(std::unique_ptr<TGenServer> server) {
    if (fServer)
        fServer->Disconnect();
    fServer = std::move(server);
}

void TParameterDatabase::SetLockWait(int milliseconds) {
    fLockWaitMs = milliseconds;
    if (fServer)
        fServer->SetLockWait(milliseconds);
}

bool TParameterDatabase::Open(TDataStoreGroupSetup group, std::string_view appName,
                              std::string& error) {
    // The old server is disconnected and dropped before the new one is made, so when
    // MakeDataServer fails no server is held afterwards.
    SetServer(nullptr);
    std::unique_ptr<TGenServer> server = MakeDataServer(group, fEnvironment, error);
    if (!server)
        return false;
    server->Init();
    server->SetLockWait(fLockWaitMs);
    const bool connected = server->Connect(appName, error);
    // The server is kept even when Connect failed, so Connected() stays false until a later Open.
    fServer = std::move(server);
    return connected;
}

TGenServer& TParameterDatabase::Require() const {
    if (!Connected())
        throw TNoDataServer();
    return *fServer;
}

bool TParameterDatabase::Report(bool ok, const std::string& message, const std::string& error) {
    if (ok && !message.empty())
        fStatus.AddStatusMessage(message);
    if (!ok)
        fStatus.AddStatusMessage(error.empty() ? "The parameter database refused the change"
                                               : error);
    return ok;
}

namespace {

// A write that the data server refused ends with its reason.
bool Written(bool ok, const std::string& error) {
    // Report has already logged the refusal; the throw carries the same reason on to the caller.
    if (!ok)
        throw std::runtime_error(error.empty() ? "the write failed" : error);
    return true;
}

} // namespace

bool TParameterDatabase::WriteStation(const TStationSetup& record) {
    std::string message, error;
    const bool ok = Require().WriteStation(record, message, error);
    return Written(Report(ok, message, error), error);
}

bool TParameterDatabase::WriteSensor(const TSensorSetup& record) {
    std::string message, error;
    const bool ok = Require().WriteSensor(record, message, error);
    return Written(Report(ok, message, error), error);
}

bool TParameterDatabase::WritePollGroup(const TPollGroupSetup& record) {
    std::string message, error;
    const bool ok = Require().WritePollGroup(record, message, error);
    return Written(Report(ok, message, error), error);
}

bool TParameterDatabase::DeleteStation(std::string_view station) {
    std::string message, error;
    const bool ok = Require().DeleteStation(station, message, error);
    return Report(ok, message, error);
}

bool TParameterDatabase::DeleteSensor(std::string_view station, std::string_view sensor) {
    std::string message, error;
    const bool ok = Require().DeleteSensor(station, sensor, error, message);
    return Report(ok, message, error);
}

bool TParameterDatabase::DeletePollGroup(std::string_view group) {
    std::string message, error;
    const bool ok = Require().DeletePollGroup(group, message, error);
    return Report(ok, message, error);
}

} // namespace nb
