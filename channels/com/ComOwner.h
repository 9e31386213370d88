#pragma once

#include "records/GroupRecords.h"
#include "records/SensorRecords.h"
#include "records/StationRecords.h"
#include "records/SystemRecords.h"
#include "store/SetupAccess.h"
#include "store/TopicEditing.h"

#include <string>
#include <string_view>

// What the automation objects need from the program that owns the setup: the
// access layer, the status log and the few commands they forward.

namespace nb {

class IComOwner {
public:
    virtual ~IComOwner() = default;
    virtual TSetupAccess& Access() = 0;
    // The General record as the last load read it (which programs the suite runs).
    virtual const TGeneralSetup& SystemGeneral() = 0;
    // A request line: written only while the log shows all messages.
    virtual void RequestLine(std::string_view line) = 0;
    // An error line: always written.
    virtual void ErrorLine(std::string_view line) = 0;
    // Saves the store, loads fileName (created or emptied first with newFile) and
    // tells the clients, as the File Open command does. False when the file could
    // not be made or read (the status log says why).
    virtual bool LoadSetup(const std::string& fileName, bool newFile) = 0;
    // Saves the current setup file; false with LastSaveError saying why.
    virtual bool SaveSetup() = 0;
    virtual std::string LastSaveError() = 0;
    virtual void CurrentUser(std::string& user, std::string& access) = 0;
    // A client's login: user and access become the current ones (privileges,
    // status bar, login caption); the login time-out stops when stopLoginTimer.
    virtual void ApplyClientLogin(const std::string& user, const std::string& access,
                                  bool stopLoginTimer) = 0;
    // The editing operations' call-outs (database deletes, DDE items).
    virtual IEditHost& EditHost() = 0;
    // Whether a parameter database is connected now.
    virtual bool DatabaseConnected() = 0;
    // The parameter database's writes of added objects: false (or an exception
    // with the reason) when the database refuses the record; TNoDataServer when
    // no database is connected.
    virtual bool DatabaseWriteStation(const TStationSetup& record) = 0;
    virtual bool DatabaseWriteSensor(const TSensorSetup& record) = 0;
    virtual bool DatabaseWritePollGroup(const TPollGroupSetup& record) = 0;
    // Reads the stations, sensors and poll groups (or only the poll groups) again
    // from the parameter database, as the DB Options commands do.
    virtual void RefreshFromDatabase(bool pollGroupsOnly) = 0;
    // Starts the suite's server programs the general setup enables; the status text
    // (empty when all started).
    virtual std::string StartSuiteApplications() = 0;
    // Makes a call's changes final beyond the store (the parameter database of the
    // objects they changed): false, with the reason, when that was refused (the
    // changes are then taken back). Nothing to do by default.
    virtual bool CommitChanges(std::string& /*error*/) { return true; }
};

} // namespace nb
