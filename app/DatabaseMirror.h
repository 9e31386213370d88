#pragma once

#include "app/OperationGuard.h"
#include "app/ParameterDatabase.h"
#include "app/StatusLog.h"
#include "store/NBDataBase.h"

#include <QObject>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace nb {

class TSetupDocument;

// Changes to the objects the parameter database keeps (stations, sensors, decode
// entries, poll groups, log info) reach the database. The store tells the mirror
// of every value it is about to change while a database is connected and no long
// operation runs (the load, the import and the refresh write the store from the
// file or the database themselves); at the end of the client's call that made
// them, Commit writes every object that changed, a record at a time, as the
// setup has it then. An object the database refuses is put back as it was, and
// the call fails with the database's reason, which the status log shows too.
// Changes no call commits (none is expected) are committed from the event loop.
class TDatabaseMirror : public QObject, public IStoreChangeObserver {
    Q_OBJECT
public:
    TDatabaseMirror(TParameterDatabase& database, const TOperationGuard& guard,
                    TStatusLog& status, QObject* parent = nullptr);

    // The setup whose store tells the mirror of its changes.
    void Attach(TSetupDocument& setup) { fSetup = &setup; }

    // Writes the objects changed since the last commit. False when the database
    // refused one: error says which and why, and its changes are taken back.
    bool Commit(std::string& error);
    // The object whose own topic this is was written to the database by other
    // means (an add): it is held, and nothing is left to write for it.
    void Written(const std::string& topic);

    // IStoreChangeObserver
    void ValueChanging(const TDataItem& item, bool created) override;

private:
    struct TChange {
        std::string Name;
        std::string Topic;
        std::string Previous;
        bool Created = false;
    };
    // Writes the object of topic; false with the reason when it was refused.
    bool WriteObject(const std::string& topic, std::string& reason);
    // Puts the items of the refused objects back as they were.
    void TakeBack(const std::vector<TChange>& changes, const std::set<std::string, TLessNoCase>& refused);

    TParameterDatabase& fDatabase;
    const TOperationGuard& fGuard;
    TStatusLog& fStatus;
    TSetupDocument* fSetup = nullptr;
    // The first change of each item since the last commit, in order; the store may
    // be written from another thread.
    std::mutex fLock;
    std::vector<TChange> fChanges;
    std::set<std::string, TLessNoCase> fChanged;
    bool fCommitQueued = false;
    // Set while the mirror writes the store itself (taking changes back).
    bool fQuiet = false;
};

} // namespace nb
