#pragma once

#include "store/DatabaseHoldings.h"
#include "store/SafeFile.h"
#include "store/SetupAccess.h"
#include "store/SetupProgress.h"

#include <cstdint>
#include <functional>
#include <string>

namespace nb {

// One loaded setup: the store and the image (through the access layer), the file
// they came from, the setup version found and the save interval. Reads, loads and
// saves setup files; reports through ISetupProgress. What the program does around
// a load (the caption, the questions, the clients, the database, the save timer)
// is its owner's.
class TSetupDocument : public TSetupAccess {
public:
    static constexpr int kDefaultSaveIntervalMs = 600000;

    // Every store the document makes is built with services.
    TSetupDocument(ISetupProgress& progress, TStoreServices services)
        : fProgress(progress), fServices(std::move(services)) {}

    // The load: (re)creates or clears the store, reads the file, notes its version
    // ("General,Version", "3" when missing) and its save interval. The items'
    // DDE advise counts stay: the clients' advise links outlive a reload, and
    // receive the reset code "0" it sets. False when
    // reading failed, or when a load is already running (a client request served
    // during a load).
    bool LoadSetupFile(const std::string& fileName);

    // Reads the current file into the image and the store: seeds the standard
    // items, creates a missing file empty, copies every key as Section,Key, drops
    // sections without lines from the image. False on a read failure (Error 100 or
    // Error 101 in the status log).
    bool ReadSetupFile();

    // Whether fileName may replace the current setup: a name that is there but is
    // no regular file, or is too large to load, is refused; with createNew the
    // file is created (or emptied) here, and a symbolic link or a name that is no
    // regular file is refused. A refusal is a status line and false: nothing
    // changes. Also false while a load runs.
    bool PrepareSwitch(const std::string& fileName, bool createNew);
    // Replaces the store by a new empty one (after the old setup was saved), but
    // for the DDE advise counts, which stay.
    void RenewStore();

    // True while a load runs.
    bool Loading() const { return fLoading; }

    // Merges the modified items into the image and rewrites the current setup file
    // from it, safely: a crash leaves the old or the new complete file, and the
    // previous file becomes the .bak when fileName is the current file. In a
    // version-3 setup the sections of the objects the parameter database holds
    // (Holdings) are dropped from the image, and with them what belongs to those
    // objects alone; everything else stays, the file being its only copy. When
    // fileName names another file, the rewritten current file is copied there. An
    // empty fileName does nothing. A file that another program changed since NB
    // Setup read or wrote it, up to the moment it would be replaced, is not: what
    // NB Setup holds goes to AsideFileName() and the result is false. False also
    // when anything failed, when the current file could not be read at load (it is
    // never overwritten) or while a load runs.
    bool SaveSetup(const std::string& fileName);
    // The operator's explicit File Save: also saves over a file that was only
    // partly read (the operator decided), never over one that could not be read.
    bool SaveSetupByOperator(const std::string& fileName);

    // The save of an export: writes every modified item and clears its mark,
    // writes "2" as the file's version while the store keeps its own, and drops
    // nothing. Otherwise as SaveSetup.
    bool SaveSetupVersion2(const std::string& fileName);

    // The stations, sensors, decode entries and poll groups the parameter database
    // is known to hold: what its last read found there and what was written to it
    // since. Only those leave the file at a version-3 save.
    TDatabaseHoldings& Holdings() { return fHoldings; }
    const TDatabaseHoldings& Holdings() const { return fHoldings; }
    // Marks every database object of the store as held, as a complete read that
    // found all of them would (after an import that stored them all).
    void HoldEveryDatabaseObject();

    const std::string& FileName() const { return fFileName; }
    const std::string& SetupVersion() const { return fSetupVersion; }
    int SaveIntervalMs() const { return fSaveIntervalMs; }
    // The interval the save-interval dialog set (0: no periodic save).
    void SetSaveIntervalMs(int intervalMs) { fSaveIntervalMs = intervalMs; }
    // What the last load made of the file. A file that could not be read (or whose
    // load failed on the way) is never saved over; one that was only partly read
    // (a NUL in the middle) is saved over only by the operator's File Save.
    enum class TFileState { Read, Unreadable, PartlyRead };
    TFileState FileState() const { return fFileState; }
    bool ReadFailed() const { return fFileState == TFileState::Unreadable; }
    // True when another program changed the setup file since NB Setup read or
    // wrote it (a file that is gone is no change).
    bool ChangedOnDisk() const;
    // Where a save that found the file changed leaves NB Setup's setup instead.
    std::string AsideFileName() const { return fFileName + ".nbsetup-unsaved"; }
    // Why the last save failed (empty after a successful one).
    const std::string& LastSaveError() const { return fLastSaveError; }
    // Files larger than this are refused before reading (Error 101).
    static constexpr std::uint64_t kDefaultMaxFileBytes = std::uint64_t(1) << 30;
    void SetMaxFileBytes(std::uint64_t bytes) { fMaxFileBytes = bytes; }

private:
    void SeedItems();
    // Empties the store, or makes a new one, keeping the items' advise counts.
    void EmptyStore(bool renew);
    // Writes (or, for an empty value, deletes) the key of every modified item in
    // the image; skipDroppedTopics leaves out the topics that will be dropped.
    // dropped (sorted, TLessNoCase): topics whose items are not written.
    void MergeModifiedItems(bool clearModified, const std::vector<std::string>* dropped);
    // The topics a version-3 save leaves out of the file, sorted (TLessNoCase);
    // keepStationLists and keepPollGroupList tell whether the file must keep the
    // lists of stations and poll groups for objects that stay in it.
    std::vector<std::string> TopicsHeldByDatabase(bool& keepStationLists, bool& keepPollGroupList);
    void DropDatabaseSections(const std::vector<std::string>& dropped, bool keepStationLists,
                              bool keepPollGroupList);
    bool WriteImage(const std::string& fileName, bool byOperator);
    // The frame of the saves: empty name, running load, the version, failures.
    bool RunSave(const std::string& fileName,
                 const std::function<void(const std::string& version)>& merge,
                 bool byOperator = false);
    bool SaveFailed(std::string reason);
    void MergeForSave(const std::string& version);
    void RemoveOrphans();
    bool CopyImageToStore();

    ISetupProgress& fProgress;
    TStoreServices fServices;
    TDatabaseHoldings fHoldings;
    std::string fFileName;
    std::string fSetupVersion;
    int fSaveIntervalMs = kDefaultSaveIntervalMs;
    TFileState fFileState = TFileState::Read;
    // The setup file as NB Setup last read or wrote it: a save that finds it
    // otherwise does not overwrite another program's edit.
    TFileIdentity fFileIdentity;
    std::string fLastSaveError;
    std::uint64_t fMaxFileBytes = kDefaultMaxFileBytes;
    bool fLoading = false;
};

} // namespace nb
