#include "platform/core/FileDescriptor.h"
#include "store/CopySetupFile.h"
#include "store/ItemNames.h"
#include "store/SafeFile.h"
#include "store/SetupDocument.h"
#include "tests/support/RecordingProgress.h"
#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nb {
namespace {

class SetupSavingTest : public ::testing::Test {
protected:
    // Loads text as the current setup file and returns its name. A parameter
    // database holds its stations, sensors and groups.
    std::string Load(const std::string& text, const std::string& name = "NIMBARA.INI") {
        const std::string file = fDir.Write(name, text);
        fDocument.LoadSetupFile(file);
        fDocument.HoldEveryDatabaseObject();
        return file;
    }

    test::TTempDir fDir;
    test::TRecordingProgress fProgress;
    TSetupDocument fDocument{fProgress, fProgress.Services()};
};

TEST_F(SetupSavingTest, SavingRightAfterALoadWritesTheImageWithTheLoadsItems) {
    const std::string file = Load("; comment\r\n[General]\r\nVersion=3\r\n\r\nName = x \r\n"
                                  "[Keep]\nplain line\nk=v\n");
    ASSERT_TRUE(fDocument.SaveSetup(file));
    EXPECT_EQ(test::ReadWholeFile(file),
              "[General]\r\nVersion=3\r\nName=x\r\nINIFilename=" + file +
                  "\r\nRESETSETUP=0\r\nSetupLoad=OK\r\n\r\n"
                  "[Keep]\r\nplain line\r\nk=v\r\n\r\n"
                  "[DDE]\r\nGOESRT=DECODER|DATA!*\r\nGOESTT=DECODER|DATA!*\r\n"
                  "RTURT=RTUSERVE|DATA!*\r\nRTUTT=RTUSERVE|DATA!*\r\n\r\n"
                  "[Template]\r\nArgos=Station\r\nGoesRandom=Station\r\n"
                  "GoesTimed=Station\r\nIntlRandom=Station\r\n"
                  "IntlTimed=Station\r\nLoginfo=Station\r\nSensor=Station\r\n"
                  "TagInfo=Station\r\n\r\n");
}

TEST_F(SetupSavingTest, MergeRules) {
    const std::string file =
        Load("[General]\nVersion=3\n[A]\nk=1\nK=2\ngone=x\n[B]\nb=1\n[a]\nk=3\n");
    fDocument.SetSetupValue("A,K", "new");       // the item is "A,k", as first loaded
    fDocument.SetSetupValue("A,added", "1");     // appended to the last [a]
    fDocument.SetSetupValue("A,gone", "");       // the last [a] has no such key: no error
    fDocument.SetSetupValue("B,b", "");          // an empty value removes the key
    fDocument.SetSetupValue("New:Topic,x", "1"); // a new section after the file's own
    ASSERT_TRUE(fDocument.SaveSetup(file));
    const std::string text = test::ReadWholeFile(file);
    const std::size_t sections =
        text.find("[A]\r\nk=1\r\nK=2\r\ngone=x\r\n\r\n[B]\r\n\r\n[a]\r\nk=new\r\nadded=1\r\n\r\n");
    EXPECT_NE(sections, std::string::npos) << text;
    EXPECT_GT(text.find("[New:Topic]\r\nx=1\r\n\r\n"), sections);
}

// A value may hold line breaks (and a NUL) in the store, the file cannot: saved raw,
// "a\r\n[STATION:EVIL]" would load back as a station of its own, and a NUL would cut
// the rest of the file off. They are saved as spaces.
TEST_F(SetupSavingTest, LineBreaksInAValueCannotMakeSectionsOfTheFile) {
    const std::string file = Load("[General]\nVersion=3\n[Z]\nlast=kept\n");
    fDocument.SetSetupValue("General,Note", "a\r\n[STATION:EVIL]\nLongName=x");
    fDocument.SetSetupValue("General,Nul", std::string("b\0c", 3));
    ASSERT_TRUE(fDocument.SaveSetup(file));
    fDocument.LoadSetupFile(file);
    std::string value;
    EXPECT_TRUE(fDocument.GetSetupValue("General,Note", "", value));
    EXPECT_EQ(value, "a  [STATION:EVIL] LongName=x");
    EXPECT_FALSE(fDocument.GetSetupValue("STATION:EVIL,LongName", "", value));
    EXPECT_TRUE(fDocument.GetSetupValue("General,Nul", "", value));
    EXPECT_EQ(value, "b c");
    EXPECT_TRUE(fDocument.GetSetupValue("Z,last", "", value));
}

// A section leaves the file only when the database holds its object; what belongs
// to several objects (a station's list of sensors, the indexes, the lists) stays
// while one of them stays.
TEST_F(SetupSavingTest, DatabaseSectionsAreDroppedOnlyWhenTheDatabaseHoldsTheirObjects) {
    const std::string text =
        "[General]\nVersion=%V\nStations=S1,S2\nKeep=1\n"
        "[STATION:S1]\nName=River\nSensors=WL,RAIN\n[SENSOR:S1:WL]\nUnits=ft\n"
        "[SENSOR:S1:RAIN]\nUnits=in\n[GOESTIMED:S1:WL]\nOffset=1\n[LOGINFO:S1]\nR1=WL\n"
        "[TAGINFO:S1]\nTAG1=WL\n[STATION:S2]\nName=Lake\n[PollGroup:1]\nInterval=1\n"
        "[PollGroup:2]\nInterval=2\n[DataServer]\nDataSource=x\nStoreGroups=1\n"
        "[RtuServer]\nPollGroups=1,2\nMasterID=M\n[UNITS]\nft=Feet\n[STATIONTYPES]\nA=1\n";
    const std::vector<std::string> all = {
        "[STATION:S1]",   "[SENSOR:S1:WL]", "[SENSOR:S1:RAIN]", "[GOESTIMED:S1:WL]", "[LOGINFO:S1]",
        "[TAGINFO:S1]",   "[STATION:S2]",   "[PollGroup:1]",    "[PollGroup:2]",     "[UNITS]",
        "[STATIONTYPES]", "Stations=S1,S2", "DataSource=x",     "PollGroups=1,2"};
    struct TCase {
        const char* Name;
        const char* Version;
        bool Connected;                   // a complete read found what it held
        std::vector<std::string> Refused; // objects the database does not hold
        std::vector<std::string> Kept;    // what the file keeps of all
    } cases[] = {
        {"version 3, the database holds everything", "3", true, {}, {}},
        {"version 2: the file is their only copy", "2", true, {}, all},
        {"no database: nothing is held", "3", false, {}, all},
        {"a station's sensor without its row",
         "3",
         true,
         {"SENSOR:S1:WL"},
         {"[STATION:S1]", "[SENSOR:S1:WL]", "[TAGINFO:S1]", "[UNITS]", "Stations=S1,S2"}},
        {"a poll group the database refused",
         "3",
         true,
         {"PollGroup:2"},
         {"[PollGroup:2]", "PollGroups=1,2"}},
        {"a station the database refused, with its log info",
         "3",
         true,
         {"STATION:S2", "LOGINFO:S1"},
         {"[STATION:S2]", "[LOGINFO:S1]", "[UNITS]", "Stations=S1,S2"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string setup = text;
        setup.replace(setup.find("%V"), 2, c.Version);
        const std::string file = Load(setup);
        if (!c.Connected)
            fDocument.Holdings().Clear();
        for (const std::string& topic : c.Refused)
            fDocument.Holdings().Release(topic);
        ASSERT_TRUE(fDocument.SaveSetup(file));
        const std::string saved = test::ReadWholeFile(file);
        for (const std::string& part : all) {
            const bool kept = std::find(c.Kept.begin(), c.Kept.end(), part) != c.Kept.end();
            EXPECT_EQ(saved.find(part + (part.front() == '[' ? "\r\n" : "")) != std::string::npos,
                      kept)
                << part;
        }
        for (const char* part : {"Keep=1", "StoreGroups=1", "MasterID=M"})
            EXPECT_NE(saved.find(part), std::string::npos) << part;
    }
}

TEST_F(SetupSavingTest, BackupOnlyForTheCurrentFile) {
    const std::string original = "[General]\nVersion=3\n";
    const std::string file = Load(original, "setup.ini");
    ASSERT_TRUE(fDocument.SaveSetup(file));
    EXPECT_EQ(test::ReadWholeFile(fDir.Path() + "setup.bak"), original);
    const std::string firstSave = test::ReadWholeFile(file);

    const std::string other = fDir.Path() + "copy.ini";
    fDocument.SetSetupValue("General,Name", "x");
    ASSERT_TRUE(fDocument.SaveSetup(other));
    EXPECT_EQ(test::ReadWholeFile(other),
              test::ReadWholeFile(file)); // the current file rewritten, then copied
    EXPECT_NE(test::ReadWholeFile(file), firstSave);
    EXPECT_EQ(test::ReadWholeFile(fDir.Path() + "setup.bak"), original); // no new backup
    EXPECT_FALSE(std::filesystem::exists(fDir.Path() + "copy.bak"));

    EXPECT_TRUE(fDocument.SaveSetup("")); // nothing happens
}

TEST_F(SetupSavingTest, BackupNames) {
    EXPECT_EQ(BackupFileName("/a/NIMBARA.INI"), "/a/NIMBARA.bak");
    EXPECT_EQ(BackupFileName("/a/setup"), "/a/setup.bak");
    EXPECT_EQ(BackupFileName("/a.d/setup"), "/a.d/setup.bak");
    EXPECT_EQ(BackupFileName("x.y.ini"), "x.y.bak");
}

TEST_F(SetupSavingTest, Version2SaveKeepsEverythingAndTheStoresVersion) {
    const std::string file = Load("[General]\nVersion=3\n[STATION:S1]\nName=River\n");
    ASSERT_TRUE(fDocument.SaveSetupVersion2(file));
    const std::string saved = test::ReadWholeFile(file);
    EXPECT_NE(saved.find("Version=2\r\n"), std::string::npos);
    EXPECT_NE(saved.find("[STATION:S1]\r\nName=River\r\n"), std::string::npos);
    std::string version;
    fDocument.GetSetupValue("General,Version", "", version);
    EXPECT_EQ(version, "3");
    // The marks are cleared: only the version, set back, is modified again.
    int modified = 0;
    fDocument.Store()->ForEach([&](const TDataItem& item) { modified += item.Modified(); });
    EXPECT_EQ(modified, 1);
}

TEST_F(SetupSavingTest, AFileThatCouldNotBeReadIsNeverOverwritten) {
    const std::string file = fDir.Path() + "dir.ini";
    std::filesystem::create_directory(file);
    std::filesystem::create_directory(file + "/inside");
    fDocument.LoadSetupFile(file);
    EXPECT_FALSE(fDocument.SaveSetup(file));
    EXPECT_FALSE(fDocument.SaveSetupVersion2(file));
    EXPECT_TRUE(std::filesystem::is_directory(file + "/inside"));
}

// Whatever made a load fail or fall short, no save writes over the file: the
// store holds less than the file does.
TEST_F(SetupSavingTest, LoadsThatFailOrFallShortAreNotSavedOver) {
    std::string big = "[Big]\n";
    for (int i = 0; i < 10000; ++i)
        big += "k" + std::to_string(i) + "=v\n";
    const struct {
        const char* Name;
        std::function<std::string(const test::TTempDir&)> Make; // returns the path
        TSetupDocument::TFileState State;
        const char* Reason; // the end of the status line that says why
        bool ThrowDuringLoad = false;
        std::uint64_t MaxBytes = TSetupDocument::kDefaultMaxFileBytes;
    } cases[] = {
        {"a FIFO",
         [](const test::TTempDir& d) {
             const std::string path = d.Path() + "fifo.ini";
             mkfifo(path.c_str(), 0600);
             return path;
         },
         TSetupDocument::TFileState::Unreadable, " - not a regular file"},
        {"a device through a link",
         [](const test::TTempDir& d) {
             const std::string path = d.Path() + "zero.ini";
             symlink("/dev/zero", path.c_str());
             return path;
         },
         TSetupDocument::TFileState::Unreadable, " - not a regular file"},
        {"a file over the size limit",
         [](const test::TTempDir& d) { return d.Write("large.ini", "[General]\nVersion=3\n"); },
         TSetupDocument::TFileState::Unreadable,
         " - the file has 20 bytes, more than the limit of 10", false, 10},
        {"a load that fails on the way",
         [&](const test::TTempDir& d) { return d.Write("big.ini", big); },
         TSetupDocument::TFileState::Unreadable, " - std::bad_alloc", true},
        {"a NUL in the middle",
         [](const test::TTempDir& d) {
             return d.Write("nul.ini", std::string("[A]\nk=1\n\0[B]\nk=2\n", 18));
         },
         TSetupDocument::TFileState::PartlyRead,
         " holds a NUL at byte 8; the rest of the file was not read. It is not saved over "
         "until it is loaded again or saved with File Save"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        test::TTempDir dir;
        test::TRecordingProgress host;
        host.ThrowOnEventPump = c.ThrowDuringLoad;
        TSetupDocument document(host, host.Services());
        document.SetMaxFileBytes(c.MaxBytes);
        const std::string file = c.Make(dir);
        const std::string before = std::filesystem::is_regular_file(file)
                                       ? test::ReadWholeFile(file)
                                       : std::string("<not a file>");
        document.LoadSetupFile(file);
        host.ThrowOnEventPump = false;
        EXPECT_EQ(document.FileState(), c.State);
        bool reported = false;
        for (const std::string& line : host.StatusLines)
            reported |= line.starts_with("Error 101: ") && line.ends_with(c.Reason);
        EXPECT_TRUE(reported) << host.StatusLines.back();

        document.SetSetupValue("General,Name", "changed");
        EXPECT_FALSE(document.SaveSetup(file));
        EXPECT_FALSE(document.SaveSetupVersion2(file));
        EXPECT_FALSE(document.LastSaveError().empty());
        EXPECT_EQ(std::filesystem::is_regular_file(file) ? test::ReadWholeFile(file)
                                                         : std::string("<not a file>"),
                  before);
        EXPECT_FALSE(std::filesystem::exists(BackupFileName(file)));
    }
}

// A file cut by a NUL is saved over only by the operator's File Save; NULs that
// only pad the end cut nothing.
TEST_F(SetupSavingTest, APartlyReadFileIsSavedOnlyByTheOperator) {
    const std::string file = Load(std::string("[A]\nk=1\n\0[B]\nk=2\n", 18));
    ASSERT_EQ(fDocument.FileState(), TSetupDocument::TFileState::PartlyRead);
    EXPECT_FALSE(fDocument.SaveSetup(file));
    EXPECT_TRUE(fDocument.SaveSetupByOperator(file));
    EXPECT_EQ(fDocument.FileState(), TSetupDocument::TFileState::Read);
    EXPECT_EQ(test::ReadWholeFile(file).find("[B]"), std::string::npos);
    EXPECT_TRUE(fDocument.SaveSetup(file));

    const std::string padded = Load(std::string("[A]\nk=1\n\0\0\0", 11), "padded.ini");
    EXPECT_EQ(fDocument.FileState(), TSetupDocument::TFileState::Read);
    EXPECT_TRUE(fDocument.SaveSetup(padded));
    // An unreadable file stays protected even from the operator.
    const std::string directory = fDir.Path() + "dir.ini";
    std::filesystem::create_directory(directory);
    fDocument.LoadSetupFile(directory);
    EXPECT_FALSE(fDocument.SaveSetupByOperator(directory));
}

// An edit of the setup file by another program while the setup is loaded is not
// saved over: the edit stays, NB Setup's setup goes beside it, and nothing is lost
// until a load takes the edit or the operator's File Save replaces it.
TEST_F(SetupSavingTest, AnEditByAnotherProgramIsNotSavedOver) {
    const std::string file = Load("[General]\r\nVersion=3\r\nName=mine\r\n");
    fDocument.SetSetupValue("General,Name", "ours");
    ASSERT_TRUE(fDocument.SaveSetup(file)); // no edit: saved as ever
    ASSERT_FALSE(fDocument.ChangedOnDisk());

    // An editor writes the file anew.
    const std::string edited = "[General]\r\nVersion=3\r\nName=edited\r\n";
    std::filesystem::remove(file);
    fDir.Write("NIMBARA.INI", edited);
    EXPECT_TRUE(fDocument.ChangedOnDisk());
    fDocument.SetSetupValue("General,Name", "ours again");
    EXPECT_FALSE(fDocument.SaveSetup(file));
    EXPECT_EQ(test::ReadWholeFile(file), edited);
    EXPECT_NE(fDocument.LastSaveError().find("changed by another program"), std::string::npos);
    EXPECT_NE(test::ReadWholeFile(fDocument.AsideFileName()).find("Name=ours again"),
              std::string::npos);
    EXPECT_FALSE(fDocument.SaveSetup(file)); // and again, until someone decides

    // Loading takes the edit; the next saves write again.
    Load(edited);
    EXPECT_FALSE(fDocument.ChangedOnDisk());
    fDocument.SetSetupValue("General,Name", "after");
    EXPECT_TRUE(fDocument.SaveSetup(file));

    // An edit in place (same inode, new size), then the operator's File Save.
    {
        std::ofstream append(file, std::ios::app);
        append << "[Extra]\r\nk=v\r\n";
    }
    EXPECT_FALSE(fDocument.SaveSetup(file));
    EXPECT_TRUE(fDocument.SaveSetupByOperator(file));
    EXPECT_EQ(test::ReadWholeFile(file).find("[Extra]"), std::string::npos);
    EXPECT_TRUE(fDocument.SaveSetup(file));

    // A file that was removed is no edit: the save makes it again.
    std::filesystem::remove(file);
    EXPECT_TRUE(fDocument.SaveSetup(file));
    EXPECT_NE(test::ReadWholeFile(file).find("Name=after"), std::string::npos);
}

// A save keeps what the file is: its mode, a symbolic link as a link.
TEST_F(SetupSavingTest, SavingKeepsTheFilesIdentity) {
    const std::string target = fDir.Write("real.ini", "[General]\nVersion=3\nPassword=x\n");
    chmod(target.c_str(), 0600);
    const std::string link = fDir.Path() + "NIMBARA.INI";
    ASSERT_EQ(symlink("real.ini", link.c_str()), 0);
    ASSERT_TRUE(fDocument.LoadSetupFile(link));

    fDocument.SetSetupValue("General,Name", "saved");
    ASSERT_TRUE(fDocument.SaveSetup(link));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_NE(test::ReadWholeFile(target).find("Name=saved"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(test::ReadWholeFile(fDir.Path() + "NIMBARA.bak"),
              "[General]\nVersion=3\nPassword=x\n");
    // Root may give the new file the old one's owner and group, and does.
    if (geteuid() == 0) {
        ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
        ASSERT_TRUE(fDocument.SaveSetup(link));
        ASSERT_EQ(stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 65534u);
        EXPECT_EQ(info.st_gid, 65534u);
    }
}

// The next load clears away what interrupted saves left beside the file (beside
// its target, for a symbolic link): only files named exactly as a save names its
// temporary files (the setup file's name, ".nbsave-", the saver's process number,
// "-", six random letters and digits) whose saver is gone and which nobody holds.
// Whatever an administrator named otherwise stays.
TEST_F(SetupSavingTest, ALoadRemovesOnlyTheTemporaryFilesOfSaversThatAreGone) {
    // A process number that was in use and is no longer.
    const pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0)
        _exit(0);
    waitpid(gone, nullptr, 0);
    const std::string dead = std::to_string(gone);
    const std::string alive = std::to_string(getpid());
    const std::string target = fDir.Write("real.ini", "[General]\nVersion=3\n");
    const std::string link = fDir.Path() + "NIMBARA.INI";
    ASSERT_EQ(symlink("real.ini", link.c_str()), 0);

    const struct {
        std::string Name;
        bool Removed;
    } cases[] = {
        {"real.ini.nbsave-" + dead + "-a1B2c3", true},
        {"real.ini.nbsave-" + dead + "-XXXXXX", true},
        {"real.ini.nbsave-" + alive + "-a1B2c3", false}, // its saver runs
        {"real.ini.nbsave-" + dead + "-Locked", false},  // held: a saver elsewhere
        {"real.ini.2024q1", false},
        {"real.ini.old001", false},
        {"real.ini.copy12", false},
        {"real.ini.v1to2x", false},
        {"real.bak.tmp-42", false},
        {"real.ini.backup", false},
        {"real.ini.nbsave-a1B2c3", false},
        {"real.ini.nbsave-" + dead + "-a1B2c", false},
        {"real.ini.nbsave-" + dead + "-a1B2c3d", false},
        {"real.ini.nbsave-" + dead + "-a1B.c3", false},
        {"real.ini.nbsave-0" + dead + "-a1B2c3", false},
        {"real.ini.nbsave--a1B2c3", false},
        {"real.ini.nbsave-" + dead + "a1B2c3", false},
        {"other.ini.nbsave-" + dead + "-a1B2c3", false},
        {"NIMBARA.INI.nbsave-" + dead + "-a1B2c3", false}, // the link's name, not the file's
    };
    for (const auto& c : cases)
        fDir.Write(c.Name, "[General]\n");
    const TFileDescriptor holder(open((fDir.Path() + cases[3].Name).c_str(), O_RDONLY));
    ASSERT_EQ(flock(holder.Get(), LOCK_EX), 0);
    // A link of that name is not removed, nor what it points at.
    const std::string linked = fDir.Path() + "real.ini.nbsave-" + dead + "-Link01";
    ASSERT_EQ(symlink("real.ini", linked.c_str()), 0);

    ASSERT_TRUE(fDocument.LoadSetupFile(link));
    for (const auto& c : cases)
        EXPECT_EQ(std::filesystem::exists(fDir.Path() + c.Name), !c.Removed) << c.Name;
    EXPECT_TRUE(std::filesystem::is_symlink(linked));
    EXPECT_EQ(test::ReadWholeFile(target), "[General]\nVersion=3\n");
    EXPECT_TRUE(fProgress.HasStatusLine(
        "Removed 2 temporary file(s) of an interrupted save (20 bytes) beside " + link));
}

// A failed save says why: the reason is kept for the client that asked.
TEST_F(SetupSavingTest, AFailedSaveKeepsItsReason) {
    const std::string directory = fDir.Path() + "moved/";
    std::filesystem::create_directory(directory);
    const std::string file = directory + "NIMBARA.INI";
    { std::ofstream(file) << "[General]\nVersion=3\n"; }
    fDocument.LoadSetupFile(file);
    std::filesystem::rename(directory, fDir.Path() + "elsewhere");
    EXPECT_FALSE(fDocument.SaveSetup(file));
    EXPECT_EQ(fDocument.LastSaveError(),
              "Unable to write " + file + " - No such file or directory");
    EXPECT_EQ(test::ReadWholeFile(fDir.Path() + "elsewhere/NIMBARA.INI"), "[General]\nVersion=3\n");
}

// A new item either comes back from the file as itself after a save and a load,
// or it is refused and nothing changes.
TEST_F(SetupSavingTest, NewItemNamesRoundTripOrAreRefused) {
    const struct {
        const char* Name;
        bool Refused;
    } cases[] = {
        {"General,Plain", false},  {"Port A B,Long Name", false},
        {"Mux:S:A2,More", false},  {"[Odd,k", false},
        {"Odd=Topic,k", false},    {"General,Version=9", true},
        {"General,[Evil", true},   {"General,;x", true},
        {"General,a,b", true},     {"General, padded", true},
        {"General,padded ", true}, {"General,line\r\nbreak", true},
        {"Evil],k", true},         {"Evil\n,k", true},
        {" Padded,k", true},       {",k", true},
    };
    const std::string file = Load("[General]\r\nVersion=3\r\n");
    test::TRecordingProgress host;
    TSetupDocument reloaded(host, host.Services());
    // The items a save and a load of the file give, before and after the writes:
    // a refused name that slipped through would add keys (or lose others).
    ASSERT_TRUE(fDocument.SaveSetup(file));
    ASSERT_TRUE(reloaded.LoadSetupFile(file));
    const std::size_t before = reloaded.Store()->Count();

    const std::size_t count = fDocument.Store()->Count();
    std::size_t accepted = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Refused) {
            EXPECT_THROW(fDocument.SetSetupValue(c.Name, "x"), TBadItemName);
            EXPECT_FALSE(fDocument.Store()->ItemExists(c.Name));
        } else {
            EXPECT_TRUE(fDocument.SetSetupValue(c.Name, "x"));
            ++accepted;
        }
    }
    EXPECT_EQ(fDocument.Store()->Count(), count + accepted);
    ASSERT_TRUE(fDocument.SaveSetup(file));

    ASSERT_TRUE(reloaded.LoadSetupFile(file));
    std::string version;
    reloaded.GetSetupValue("General,Version", "", version);
    EXPECT_EQ(version, "3");
    for (const auto& c : cases)
        if (!c.Refused) {
            std::string value;
            EXPECT_TRUE(reloaded.GetSetupValue(std::string("-") + c.Name, "", value)) << c.Name;
            EXPECT_EQ(value, "x") << c.Name;
        }
    EXPECT_EQ(reloaded.Store()->Count(), before + accepted) << test::ReadWholeFile(file);
}

TEST_F(SetupSavingTest, AnUnwritableDirectoryFailsAndLeavesNothingBehind) {
    const std::string directory = fDir.Path() + "gone/";
    std::filesystem::create_directory(directory);
    const std::string file = directory + "NIMBARA.INI";
    { std::ofstream(file) << "[General]\nVersion=3\n"; }
    fDocument.LoadSetupFile(file);
    std::filesystem::remove_all(directory);
    EXPECT_FALSE(fDocument.SaveSetup(file));
    EXPECT_FALSE(std::filesystem::exists(directory));
}

TEST_F(SetupSavingTest, AFullDiskFailsTheSaveAndKeepsTheFile) {
    // A file-size limit makes every write past 64 KiB fail as a full disk would.
    std::string text = "[General]\r\nVersion=2\r\n";
    for (int i = 0; i < 10000; ++i)
        text += "[S" + std::to_string(i) + "]\r\nk=v\r\n";
    const std::string file = fDir.Write("NIMBARA.INI", text);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        test::TRecordingProgress host;
        TSetupDocument document(host, host.Services());
        document.LoadSetupFile(file);
        document.SetSetupValue("General,Name", "changed");
        if (document.SaveSetup(file))
            _exit(1);
        for (const std::string& line : host.StatusLines)
            if (line.rfind("Unable to write " + file + " - ", 0) == 0)
                _exit(0);
        _exit(2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the save reported success; 2: no status line";
    EXPECT_EQ(test::ReadWholeFile(file), text);
    EXPECT_FALSE(std::filesystem::exists(fDir.Path() + "NIMBARA.bak"));
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(fDir.Path()))
        ++entries;
    EXPECT_EQ(entries, 1); // no temporary file left behind
}

TEST_F(SetupSavingTest, NoSaveDuringALoad) {
    // An owner that tries to save while the load lets events through.
    class TSavingHost : public test::TRecordingProgress {
    public:
        void LoadProgress() override {
            if (Document)
                Results.push_back(Document->SaveSetup(Document->FileName()));
        }
        TSetupDocument* Document = nullptr;
        std::vector<bool> Results;
    } host;
    TSetupDocument document(host, host.Services());
    host.Document = &document;
    std::string text = "[Big]\n";
    for (int i = 0; i < 10000; ++i)
        text += "k" + std::to_string(i) + "=v\n";
    const std::string file = fDir.Write("big.ini", text);
    document.LoadSetupFile(file);
    ASSERT_FALSE(host.Results.empty());
    EXPECT_FALSE(host.Results[0]);
    EXPECT_EQ(test::ReadWholeFile(file), text);
}

TEST_F(SetupSavingTest, SafeWriteKeepsPermissionsAndReplacesTheBackup) {
    const std::string file = fDir.Write("f.ini", "old");
    chmod(file.c_str(), 0640);
    fDir.Write("f.bak", "older");
    TSafeWriteOptions options;
    options.BackupPath = fDir.Path() + "f.bak";
    ASSERT_EQ(WriteFileSafely(file, "new", options).Outcome, TSafeWriteOutcome::Written);
    EXPECT_EQ(test::ReadWholeFile(file), "new");
    EXPECT_EQ(test::ReadWholeFile(fDir.Path() + "f.bak"), "old");
    struct stat info {};
    stat(file.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // Nothing but the file and its backup is left in the directory.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(fDir.Path()))
        ++entries;
    EXPECT_EQ(entries, 2);
}

// The file a safe write replaces is exactly the one checked: a change made after
// its identity was taken (by another program, while the content was being written)
// keeps the file as that program left it and sets the content aside.
TEST_F(SetupSavingTest, SafeWriteReplacesOnlyTheFileChecked) {
    const struct {
        const char* Name;
        std::function<void(const std::string& file)> Change;
        TSafeWriteOutcome Outcome;
        const char* FileAfter; // null: the new content
        const char* BackupAfter;
    } cases[] = {
        {"unchanged", [](const std::string&) {}, TSafeWriteOutcome::Written, nullptr, "old"},
        {"replaced by a new file",
         [](const std::string& file) {
             std::filesystem::rename(file, file + "~");
             std::ofstream(file) << "edited";
         },
         TSafeWriteOutcome::SetAside, "edited", "older"},
        {"rewritten in place", [](const std::string& file) { std::ofstream(file) << "edit"; },
         TSafeWriteOutcome::SetAside, "edit", "older"},
        {"moved away", [](const std::string& file) { std::filesystem::rename(file, file + "~"); },
         TSafeWriteOutcome::Written, nullptr, "older"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        test::TTempDir dir;
        const std::string file = dir.Write("f.ini", "old");
        const std::string backup = dir.Write("f.bak", "older");
        const std::string aside = dir.Path() + "f.aside";
        const TFileIdentity checked = FileIdentity(file);
        c.Change(file);
        const TSafeWriteResult result = WriteFileSafely(
            file, "new", {.BackupPath = backup, .Expected = checked, .AsidePath = aside});
        EXPECT_EQ(result.Outcome, c.Outcome) << result.Error;
        EXPECT_EQ(result.Error, "");
        EXPECT_EQ(test::ReadWholeFile(file), c.FileAfter ? c.FileAfter : "new");
        EXPECT_EQ(test::ReadWholeFile(backup), c.BackupAfter);
        EXPECT_EQ(std::filesystem::exists(aside), c.Outcome == TSafeWriteOutcome::SetAside);
        if (c.Outcome == TSafeWriteOutcome::SetAside)
            EXPECT_EQ(test::ReadWholeFile(aside), "new");
        else
            EXPECT_EQ(result.Identity, FileIdentity(file));
        // Besides these, only the moved copy: no temporary file is left behind.
        int entries = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            entries += entry.path().string().ends_with("~") ? 0 : 1;
        EXPECT_EQ(entries, c.Outcome == TSafeWriteOutcome::SetAside ? 3 : 2);
    }
    // A name that is no regular file is not replaced, checked or not.
    const std::string directory = fDir.Path() + "d.ini";
    std::filesystem::create_directory(directory);
    const TSafeWriteResult result = WriteFileSafely(directory, "new");
    EXPECT_EQ(result.Outcome, TSafeWriteOutcome::Failed);
    EXPECT_EQ(result.Error, "not a regular file");
    EXPECT_TRUE(std::filesystem::is_directory(directory));
}

TEST_F(SetupSavingTest, CopySetupFileResults) {
    const std::string source = fDir.Write("src.ini", std::string(10000, 'x'));
    const std::filesystem::file_time_type old =
        std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
    std::filesystem::last_write_time(source, old);
    const std::string destination = fDir.Path() + "dst.ini";
    EXPECT_EQ(CopySetupFile(source, destination), kCopyOk);
    EXPECT_EQ(test::ReadWholeFile(destination), test::ReadWholeFile(source));
    EXPECT_EQ(std::filesystem::last_write_time(destination), old);

    EXPECT_EQ(CopySetupFile(fDir.Path() + "missing.ini", destination), kCopySourceMissing);
    EXPECT_EQ(CopySetupFile(source, fDir.Path() + "no/dir/dst.ini"), kCopyCannotCreate);
    const std::string directory = fDir.Path() + "adir";
    std::filesystem::create_directory(directory);
    EXPECT_EQ(CopySetupFile(directory, destination), kCopyReadError);
    EXPECT_EQ(test::ReadWholeFile(destination),
              test::ReadWholeFile(source)); // a failed copy leaves it as it was
}

} // namespace
} // namespace nb
