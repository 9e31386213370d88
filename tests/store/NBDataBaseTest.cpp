#include "store/NBDataBase.h"

#include "platform/core/TextCase.h"
#include "store/StoreRegistry.h"
#include "tests/support/RecordingProgress.h"

#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>
#include <thread>

namespace nb {
namespace {

class TRecordingComSink : public IItemChangeSink {
public:
    bool SetItemChange(std::string_view appId, std::string_view item,
                       std::string_view value) override {
        Calls.push_back(std::string(appId) + " " + std::string(item) + "=" + std::string(value));
        return Succeeds;
    }
    std::vector<std::string> Calls;
    bool Succeeds = true;
};

// A store with a recording DDE server, prompt and change sink, in a registry of
// its own.
class NBDataBaseTest : public ::testing::Test {
protected:
    NBDataBaseTest() : fStore(2048, 1024, Services()) { fStore.SetName("DATA"); }

    TStoreServices Services() {
        TStoreServices services = fProgress.Services();
        services.ItemChanges = &fSink;
        services.Registry = &fRegistry;
        return services;
    }

    test::TRecordingProgress fProgress;
    TRecordingComSink fSink;
    TStoreRegistry fRegistry;
    TNBSetupDatabase fStore;
};

TEST_F(NBDataBaseTest, NamesIgnoreCaseAndKeepTheFirstSpelling) {
    EXPECT_TRUE(fStore.AddItem("General,Version"));
    EXPECT_TRUE(fStore.AddItem("GENERAL,VERSION"));
    EXPECT_EQ(fStore.Count(), 1u);
    EXPECT_TRUE(fStore.ItemExists("general,version"));
    EXPECT_EQ(fStore.ItemAt(0).Name(), "General,Version");
}

TEST_F(NBDataBaseTest, SortsByUpperCasedBytesWithPrefixesFirst) {
    for (const char* name : {"b", "A,x", "a", "A,", "_x", "Z"})
        fStore.AddItem(name);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < fStore.Count(); ++i)
        names.push_back(fStore.ItemAt(i).Name());
    // '_' (0x5F) sorts after the letters once they are upper-cased.
    EXPECT_EQ(names, (std::vector<std::string>{"a", "A,", "A,x", "b", "Z", "_x"}));
}

TEST_F(NBDataBaseTest, FindOrCreateFollowsAutoAdd) {
    std::string value;
    EXPECT_FALSE(fStore.GetValue("X,Y", value));
    EXPECT_FALSE(fStore.SetValue("X,Y", "1"));
    EXPECT_EQ(fStore.Count(), 0u);

    fStore.SetAutoAdd(true, "dflt");
    EXPECT_TRUE(fStore.GetValue("X,Y", value));
    EXPECT_EQ(value, "dflt");
    EXPECT_TRUE(fStore.ItemAt(0).Modified()); // a non-empty default marks it modified

    fStore.SetAutoAdd(true, "");
    EXPECT_TRUE(fStore.GetValue("X,Z", value));
    EXPECT_FALSE(fStore.ItemAt(1).Modified());
    // Lookup-only operations never create.
    fStore.SetModified("Q,Q", true);
    EXPECT_FALSE(fStore.AdviseStop("Q,Q"));
    std::vector<std::string> links;
    EXPECT_FALSE(fStore.GetLinks("Q,Q", links));
    EXPECT_FALSE(fStore.ItemExists("Q,Q"));
}

TEST_F(NBDataBaseTest, SameValueKeepsModifiedButRenewsStamp) {
    fStore.SetAutoAdd(true, "");
    fStore.SetValue("A,B", "1");
    fStore.SetModified("A,B", false);
    std::string value;
    THostDateTime first = 0, second = 0;
    fStore.GetValueAndStamp("A,B", value, first);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    fStore.SetValue("A,B", "1");
    fStore.GetValueAndStamp("A,B", value, second);
    EXPECT_FALSE(fStore.ItemAt(0).Modified());
    EXPECT_GT(second, first);
    fStore.SetValue("A,B", "One"); // case-sensitive comparison of values
    EXPECT_TRUE(fStore.ItemAt(0).Modified());
}

TEST_F(NBDataBaseTest, AdviseCountIsNotClamped) {
    fStore.AddItem("A,B");
    EXPECT_FALSE(fStore.AdviseStop("A,B"));
    EXPECT_EQ(fStore.ItemAt(0).AdviseCount(), -1);
    EXPECT_TRUE(fStore.AdviseStart("A,B"));
    EXPECT_TRUE(fStore.AdviseStart("A,B"));
    EXPECT_TRUE(fStore.AdviseStop("A,B"));
    EXPECT_EQ(fStore.ItemAt(0).AdviseCount(), 0);
}

TEST_F(NBDataBaseTest, NotifyChangedAdvisesOnTheMainThreadAndQueuesElsewhere) {
    fStore.SetAutoAdd(true, "");
    fStore.SetValue("A,B", "7");
    EXPECT_TRUE(fStore.NotifyChanged("A,B"));
    EXPECT_TRUE(fProgress.Advises.empty()); // not advised yet
    fStore.AdviseStart("A,B");
    EXPECT_TRUE(fStore.NotifyChanged("a,b"));
    EXPECT_EQ(fProgress.Advises, std::vector<std::string>{"NBSetup|DATA!A,B=7"});

    std::thread worker([&] { fStore.NotifyChanged("A,B"); });
    worker.join();
    EXPECT_EQ(fProgress.Advises.size(), 1u);
    const std::vector<TDDEItem>& pending = fProgress.Queued;
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].Service, "NBSetup");
    EXPECT_EQ(pending[0].Topic, "DATA");
    EXPECT_EQ(pending[0].Item, "A,B");
    EXPECT_EQ(pending[0].Value, "7");

    EXPECT_FALSE(fStore.NotifyChanged("missing,item"));
}

TEST_F(NBDataBaseTest, LinkedItemsTellTheChangeSink) {
    fStore.SetAutoAdd(true, "");
    fStore.SetValue("A,B", "7");
    TRecordingComSink& sink = fSink;
    EXPECT_TRUE(fStore.NotifyChanged("A,B")); // no links: nobody is told
    EXPECT_TRUE(sink.Calls.empty());
    fStore.AddLink("A,B", "client-1");
    EXPECT_TRUE(fStore.NotifyChanged("A,B"));
    EXPECT_EQ(sink.Calls, std::vector<std::string>{"{2849C8ED-3A55-4F9D-AFDE-BBFD64221914} A,B=7"});
    sink.Succeeds = false;
    EXPECT_FALSE(fStore.NotifyChanged("A,B"));
    TNBSetupDatabase withoutSink(16, 16, {});
    withoutSink.SetAutoAdd(true, "");
    withoutSink.SetValue("A,B", "7");
    withoutSink.AddLink("A,B", "client-1");
    EXPECT_FALSE(withoutSink.NotifyChanged("A,B")); // nobody to tell
}

TEST_F(NBDataBaseTest, BulkAssignmentEqualsOneByOne) {
    // Two stores fed the same assignments, one entry at a time and in one batch.
    TNBSetupDatabase single(16, 16, {});
    single.SetAutoAdd(true, "d");
    fStore.SetAutoAdd(true, "d");
    for (TNBDataBase* store :
         {static_cast<TNBDataBase*>(&single), static_cast<TNBDataBase*>(&fStore)}) {
        store->SetValue("keep,same", "v");
        store->SetModified("keep,same", false);
        store->SetValue("keep,back", "v");
        store->SetModified("keep,back", false);
    }
    const std::pair<const char*, const char*> assignments[] = {
        {"z,1", "a"}, {"KEEP,SAME", "v"}, {"keep,back", "w"}, {"Keep,Back", "v"},
        {"z,1", "b"}, {"A,empty", "d"},   {"m,2", ""},        {"Z,1", "c"}};
    TItemBatch batch;
    for (const auto& [name, value] : assignments) {
        single.SetValue(name, value);
        batch.Add(name, value);
    }
    EXPECT_TRUE(fStore.SetValues(batch).empty());
    ASSERT_EQ(fStore.Count(), single.Count());
    for (std::size_t i = 0; i < single.Count(); ++i) {
        SCOPED_TRACE(single.ItemAt(i).Name());
        EXPECT_EQ(fStore.ItemAt(i).Name(), single.ItemAt(i).Name());
        EXPECT_EQ(fStore.ItemAt(i).Value(), single.ItemAt(i).Value());
        EXPECT_EQ(fStore.ItemAt(i).Modified(), single.ItemAt(i).Modified());
    }
}

TEST_F(NBDataBaseTest, EvictionDropsUnmodifiedItemsAndAsksWhenStuck) {
    fStore.SetAutoAdd(true, "");
    fStore.SetMaxCount(200);
    for (int i = 0; i < 200; ++i)
        fStore.AddItem("I," + std::to_string(i));
    EXPECT_TRUE(fStore.SetValue("new,item", "x"));
    EXPECT_LT(fStore.Count(), 200u - 128 + 2);
    EXPECT_TRUE(fProgress.Prompts.empty());

    // Every item modified: nothing can go, the user is asked; Retry runs another
    // pass, Abort asks the application to close, Ignore gives up.
    fStore.Clear();
    for (int i = 0; i < 200; ++i)
        fStore.SetValue("M," + std::to_string(i), "x");
    fProgress.QueuedAnswers = {TPromptAnswer::Retry, TPromptAnswer::Abort, TPromptAnswer::Ignore};
    EXPECT_TRUE(fStore.SetValue("one,more", "x"));
    ASSERT_EQ(fProgress.Prompts.size(), 3u);
    EXPECT_EQ(fProgress.Prompts[0].Caption, "Memory Problem");
    EXPECT_EQ(fProgress.Prompts[0].Text, "Application running out of database memory.");
    EXPECT_EQ(fProgress.Prompts[0].Buttons, TPromptButtons::AbortRetryIgnore);
    EXPECT_EQ(fProgress.Prompts[0].Default, TPromptAnswer::Ignore);
    EXPECT_EQ(fProgress.CloseRequests, 1);
    EXPECT_EQ(fStore.Count(), 201u);
}

TEST_F(NBDataBaseTest, ConcurrentWritersKeepTheStoreConsistent) {
    fStore.SetAutoAdd(true, "");
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i)
                fStore.SetValue("T" + std::to_string(t) + "," + std::to_string(i), "v");
        });
    for (std::thread& w : writers)
        w.join();
    EXPECT_EQ(fStore.Count(), 8000u);
    for (std::size_t i = 1; i < fStore.Count(); ++i)
        ASSERT_LT(CompareNoCase(fStore.ItemAt(i - 1).Name(), fStore.ItemAt(i).Name()), 0);
}

class StoreRegistryTest : public NBDataBaseTest {};

TEST_F(StoreRegistryTest, HandlesAndBrowsing) {
    TStoreRegistry& registry = fRegistry;
    fStore.SetAutoAdd(true, "");
    fStore.SetValue("General,Version", "3");
    fStore.SetValue("B,Item", "x");
    const int handle = registry.GetItemHandle("DATA.General,Version");
    EXPECT_GT(handle, 0);
    EXPECT_EQ(registry.GetItemHandle("data.GENERAL,VERSION"), handle);
    EXPECT_EQ(registry.GetHandleName(handle), "DATA.General,Version");
    EXPECT_EQ(registry.GetItemHandle("DATA.No,Such"), 0);
    EXPECT_EQ(registry.GetItemHandle("NOSTORE.General,Version"), 0);
    EXPECT_EQ(registry.GetItemHandle("nodot"), 0);
    EXPECT_EQ(registry.GetHandleName(0), "");
    EXPECT_EQ(registry.GetHandleName(1 << 30), "");

    std::string value = "stale";
    THostDateTime stamp = 0;
    EXPECT_TRUE(registry.ReadByHandle(handle, value, stamp));
    EXPECT_EQ(value, "3");
    EXPECT_GT(stamp, 0);
    EXPECT_TRUE(registry.WriteByHandle(handle, "4"));
    fStore.GetValue("General,Version", value);
    EXPECT_EQ(value, "4");
    EXPECT_FALSE(registry.ReadByHandle(0, value, stamp));
    EXPECT_EQ(value, "");

    // A handle whose item was deleted reads and writes nothing and is not revived.
    fStore.DeleteItem("General,Version");
    EXPECT_FALSE(registry.ReadByHandle(handle, value, stamp));
    EXPECT_FALSE(registry.WriteByHandle(handle, "5"));
    EXPECT_FALSE(fStore.ItemExists("General,Version"));

    EXPECT_TRUE(registry.StoreExists("data"));
    EXPECT_FALSE(registry.StoreExists("other"));
    const auto names = registry.ListStoreNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "DATA"), names.end());
    std::vector<std::string> items;
    EXPECT_TRUE(registry.ListStoreItems("DATA", items));
    EXPECT_EQ(items, (std::vector<std::string>{"B,Item"}));
    std::vector<std::string> all;
    registry.VisitIdentifiers([&](std::string_view id) { all.emplace_back(id); });
    EXPECT_NE(std::find(all.begin(), all.end(), "DATA.B,Item"), all.end());
}

// A handle's reads come back to the item where they found it; whatever moves
// items out of their places makes them search again.
TEST_F(StoreRegistryTest, ReadsByHandleFollowTheItemThroughRemovalsRenamesAndClears) {
    fStore.SetAutoAdd(true, "");
    fStore.SetValue("A,One", "1");
    fStore.SetValue("A,Two", "2");
    const int one = fRegistry.GetItemHandle("DATA.A,One");
    const int two = fRegistry.GetItemHandle("DATA.A,Two");
    auto read = [&](int handle) {
        std::string value;
        THostDateTime stamp = 0;
        return fRegistry.ReadByHandle(handle, value, stamp) ? value : std::string("<none>");
    };
    EXPECT_EQ(read(one), "1");
    EXPECT_EQ(read(two), "2");
    fStore.SetValue("A,One", "1b"); // a new value in the same place
    EXPECT_EQ(read(one), "1b");

    // The item goes and a new one takes its place: the handle must not read it.
    fStore.DeleteItem("A,One");
    fStore.SetValue("Z,New", "new");
    EXPECT_EQ(read(one), "<none>");
    EXPECT_EQ(read(two), "2");
    fStore.SetValue("A,One", "back");
    EXPECT_EQ(read(one), "back");

    // Renamed: the place now holds another name.
    fStore.Rename([](const TDataItem& item, std::string& newName) {
        if (item.Name() != "A,Two")
            return false;
        newName = "C,Two";
        return true;
    });
    EXPECT_EQ(read(two), "<none>");
    fStore.SetValue("A,Two", "2b");
    EXPECT_EQ(read(two), "2b");

    // Emptied and filled again: the places hold other items.
    EXPECT_EQ(read(one), "back");
    EXPECT_EQ(read(two), "2b");
    fStore.Clear();
    for (int i = 0; i < 8; ++i)
        fStore.SetValue("Q," + std::to_string(i), "other");
    EXPECT_EQ(read(one), "<none>");
    EXPECT_EQ(read(two), "<none>");
    fStore.SetValue("A,One", "again");
    EXPECT_EQ(read(one), "again");
}

TEST(StoreRegistryLifetimeTest, StoresLeaveTheRegistryWhenDestroyed) {
    TStoreRegistry registry;
    TStoreServices services;
    services.Registry = &registry;
    {
        TNBSetupDatabase store(16, 16, services);
        store.SetName("TEMPSTORE");
        EXPECT_TRUE(registry.StoreExists("TEMPSTORE"));
    }
    EXPECT_FALSE(registry.StoreExists("TEMPSTORE"));
}

} // namespace
} // namespace nb

namespace nb {
namespace {

// A long random sequence of single inserts, deletes, prefix deletes, batches and
// renames, with the store checked against a plain ordered map after every step:
// the same names in the same order with the same values, and each item's stamp
// the one it got when it was last written. The store grows to
// thousands of items, so its chunks split, empty and are rebuilt many times.
TEST(NBDataBaseInvariantTest, AgreesWithAReferenceMapThroughRandomEdits) {
    TNBDataBase store(16, 16, {});
    store.SetAutoAdd(true, "");
    struct TReference {
        std::string Name, Value;
        THostDateTime Stamp = 0;
    };
    std::map<std::string, TReference> reference; // by upper-cased name
    std::vector<std::string> written;            // the names a step wrote
    std::minstd_rand random(7);
    std::size_t peak = 0;
    auto name = [&] {
        return "T" + std::to_string(random() % 40) + ",K" + std::to_string(random() % 1000);
    };
    auto check = [&](int step) {
        ASSERT_EQ(store.Count(), reference.size()) << "step " << step;
        std::size_t i = 0;
        for (const auto& [upper, entry] : reference) {
            const TDataItem item = store.ItemAt(i++);
            ASSERT_TRUE(item);
            ASSERT_EQ(item.Name(), entry.Name) << "step " << step;
            ASSERT_EQ(item.Value(), entry.Value) << "step " << step;
            ASSERT_EQ(item.Stamp(), entry.Stamp) << "step " << step << " " << entry.Name;
        }
        // Look-ups, here and there (the search starts in the chunk of the last one).
        for (int k = 0; k < 20; ++k) {
            const std::string n = name();
            ASSERT_EQ(store.ItemExists(n), reference.count(ToUpperAscii(n)) == 1) << n;
        }
    };
    // First a long run of inserts only (chunks fill and split), then everything
    // mixed.
    for (int step = 0; step < 14000; ++step) {
        written.clear();
        const unsigned op = step < 8000 ? (step % 8 == 0 ? 65 : 0) : random() % 100;
        if (op >= 60 && op < 70) {
            // A record's writes: neighbouring names, saved or not, one pass.
            const std::string topic = "T" + std::to_string(random() % 40) + ",K";
            std::map<std::string, std::string> texts; // each name once, shuffled below
            for (int k = 0; k < 12; ++k)
                texts.emplace(topic + std::to_string(random() % 1000),
                              std::to_string(random() % 3));
            std::vector<TNBDataBase::TItemWrite> writes;
            for (const auto& [n, value] : texts) {
                const bool saved = random() % 4 != 0;
                writes.push_back({n, value, saved});
                const std::string upper = ToUpperAscii(n);
                written.push_back(n);
                if (saved)
                    reference.try_emplace(upper, TReference{n, value}).first->second.Value = value;
                else if (auto it = reference.find(upper); it != reference.end())
                    it->second.Value = value;
            }
            store.StoreValues(writes, [](std::string_view) {});
            for (const TNBDataBase::TItemWrite& write : writes)
                EXPECT_EQ(write.Result == TNBDataBase::TStoreResult::Missing,
                          !store.ItemExists(write.Name))
                    << write.Name;
        } else if (op < 70) {
            const std::string n = name(), value = std::to_string(random());
            store.SetValue(n, value);
            written.push_back(n);
            reference.try_emplace(ToUpperAscii(n), TReference{n, value}).first->second.Value =
                value;
        } else if (op < 85) {
            const std::string n = name();
            store.DeleteItem(n);
            reference.erase(ToUpperAscii(n));
        } else if (op < 88) {
            const std::string prefix = "T" + std::to_string(random() % 40) + ",";
            store.DeleteWithPrefix(prefix);
            for (auto it = reference.begin(); it != reference.end();)
                it = it->first.rfind(ToUpperAscii(prefix), 0) == 0 ? reference.erase(it)
                                                                   : std::next(it);
        } else if (op < 97) {
            TItemBatch batch;
            for (int k = 0; k < 50; ++k) {
                const std::string n = name(), value = std::to_string(random());
                batch.Add(n, value);
                written.push_back(n);
                reference.try_emplace(ToUpperAscii(n), TReference{n, value}).first->second.Value =
                    value;
            }
            EXPECT_TRUE(store.SetValues(batch).empty());
        } else {
            // Topic T1 moves to T99 (absent from the names drawn), keeping each key.
            store.Rename([](const TDataItem& item, std::string& newName) {
                if (item.Name().rfind("T1,", 0) != 0)
                    return false;
                newName = "T99," + item.Name().substr(3);
                return true;
            });
            std::vector<TReference> moved; // with their stamps
            for (auto it = reference.begin(); it != reference.end();) {
                if (it->first.rfind("T1,", 0) == 0) {
                    moved.push_back(it->second);
                    moved.back().Name = "T99," + it->second.Name.substr(3);
                    it = reference.erase(it);
                } else {
                    ++it;
                }
            }
            // A name already taken keeps its item (and stamp), which takes the value.
            for (TReference& entry : moved) {
                const auto [it, added] = reference.try_emplace(ToUpperAscii(entry.Name), entry);
                it->second.Value = entry.Value;
            }
        }
        for (const std::string& n : written) {
            std::string value;
            if (const auto it = reference.find(ToUpperAscii(n)); it != reference.end()) {
                ASSERT_TRUE(store.GetValueAndStamp(n, value, it->second.Stamp)) << n;
            }
        }
        if (step < 300 || step % 50 == 0)
            check(step);
        if (HasFatalFailure())
            return;
        peak = std::max(peak, reference.size());
    }
    check(-1);
    EXPECT_GT(peak, 6000u); // large enough for many chunks
}

// Names and values live in shared pools: a value written again and again, and
// names made and removed by the thousand, leave memory near what is in use, and
// the other items keep their names and values through the moves that takes.
TEST(NBDataBaseMemoryTest, ChurnKeepsTextMemoryBounded) {
    TNBDataBase store(0, 0, TStoreServices{});
    store.SetAutoAdd(true, "");
    for (int i = 0; i < 1000; ++i)
        store.SetValue("Keep,K" + std::to_string(i), "value " + std::to_string(i));
    const std::size_t settled = store.TextBytes();
    const std::string long40(40, 'v');
    for (int i = 0; i < 200000; ++i)
        store.SetValue("Keep,Changing", long40 + std::to_string(i % 10));
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 5000; ++i)
            store.SetValue("Gone" + std::to_string(round) + ",Name" + std::to_string(i), "x");
        EXPECT_EQ(store.DeleteWithPrefix("Gone" + std::to_string(round) + ","), 5000u);
    }
    EXPECT_LT(store.TextBytes(), settled + (std::size_t(1) << 20));
    ASSERT_EQ(store.Count(), 1001u);
    std::string value;
    EXPECT_TRUE(store.GetValue("Keep,Changing", value));
    EXPECT_EQ(value, long40 + "9");
    for (int i = 0; i < 1000; i += 97) {
        EXPECT_TRUE(store.GetValue("keep,k" + std::to_string(i), value));
        EXPECT_EQ(value, "value " + std::to_string(i));
        EXPECT_EQ(store.ItemAt(static_cast<std::size_t>(i) + 1).Name().substr(0, 6),
                  "Keep,K"); // after Keep,Changing
    }
}

// "name=value" lines of a text, as a load passes them: values are views into it.
class TTextLines : public TItemSource {
public:
    explicit TTextLines(const std::string& text) {
        std::size_t pos = 0;
        while (pos < text.size()) {
            const std::size_t end = std::min(text.find('\n', pos), text.size());
            const std::string_view line(text.data() + pos, end - pos);
            const std::size_t equals = line.find('=');
            fLines.emplace_back(line.substr(0, equals), TrimBlanks(line.substr(equals + 1)));
            pos = end + 1;
        }
    }
    std::size_t Count() const override { return fLines.size(); }
    TItemText At(std::size_t index) const override {
        return {fLines[index].first, {}, fLines[index].second, false};
    }

private:
    std::vector<std::pair<std::string_view, std::string_view>> fLines;
};

// Values loaded from a file's text stay in it rather than being copied; a later
// load from another text keeps the earlier values (copied out first), and the
// first text goes. A value that is only part of its line is copied.
TEST(NBDataBaseMemoryTest, LoadedValuesStayInTheFilesText) {
    auto first = std::make_shared<const std::string>("A,x=  first value \t\nA,y=second\nB,z=" +
                                                     std::string(200, 't'));
    TNBDataBase shared(0, 0, TStoreServices{}), copied(0, 0, TStoreServices{});
    shared.SetAutoAdd(true, "");
    copied.SetAutoAdd(true, "");
    EXPECT_TRUE(shared.SetValues(TTextLines(*first), first).empty());
    EXPECT_TRUE(copied.SetValues(TTextLines(*first)).empty());
    EXPECT_LT(shared.TextBytes() + 200, copied.TextBytes());

    // A view of part of a line: not a whole value.
    class TPart : public TItemSource {
    public:
        explicit TPart(const std::string& text) : fText(text) {}
        std::size_t Count() const override { return 1; }
        TItemText At(std::size_t) const override {
            return {"C,w", {}, std::string_view(fText).substr(6, 5), false};
        }
        const std::string& fText;
    };
    EXPECT_TRUE(shared.SetValues(TPart(*first), first).empty());

    const std::weak_ptr<const std::string> watch = first;
    first.reset();
    auto second = std::make_shared<const std::string>("A,x=new\nD,v=fourth");
    EXPECT_TRUE(shared.SetValues(TTextLines(*second), second).empty());
    EXPECT_TRUE(watch.expired());
    std::string value;
    for (const auto& [name, expected] :
         std::vector<std::pair<std::string, std::string>>{{"A,x", "new"},
                                                          {"A,y", "second"},
                                                          {"B,z", std::string(200, 't')},
                                                          {"C,w", "first"},
                                                          {"D,v", "fourth"}}) {
        EXPECT_TRUE(shared.GetValue(name, value)) << name;
        EXPECT_EQ(value, expected) << name;
    }
}

// Name parts: a name splits at its first comma, and names made of parts sort as
// the whole names do, whatever the characters around the comma.
TEST(NBDataBaseOrderTest, PartsSortAsWholeNames) {
    const std::vector<std::string> names = {"A",     "A,", "A,b", "A,b,c", "A b,c", "A!,x", "A-,x",
                                            "A.B,y", "AB", "AB,", "a,B",   "Ab,a",  "_,x",  "z",
                                            ",",     ",x", "",    "A+,q",  "A,,",   "a,b,"};
    for (const std::string& a : names)
        for (const std::string& b : names) {
            const int whole = CompareNoCase(a, b);
            const int parts = CompareNames(TNameParts::Of(a), TNameParts::Of(b));
            EXPECT_EQ(whole < 0, parts < 0) << a << " | " << b;
            EXPECT_EQ(whole == 0, parts == 0) << a << " | " << b;
        }
}

// Look-ups of a topic seen before search its listed items by key: they find what
// the whole order holds, across names that sort around a topic's (a topic alone,
// characters before and after a comma, other spellings), as topics are listed,
// evicted and made out of date by inserts and deletes.
TEST(NBDataBaseOrderTest, TopicLookupsAgreeWithTheOrder) {
    TNBDataBase store(0, 0, TStoreServices{});
    store.SetAutoAdd(true, "");
    std::set<std::string> held; // upper-cased
    auto add = [&](const std::string& name) {
        store.SetValue(name, "v");
        held.insert(ToUpperAscii(name));
    };
    for (const char* name : {"A", "A,", "A,b", "A,b,c", "A b,c", "A!,x", "A-,x", "A.B,y", "AB,",
                             "a,C", "Ab,a", ",", ",x", "A+,q", "A,,"})
        add(name);
    for (int t = 0; t < 12; ++t)
        for (int k = 0; k < 30; k += 3)
            add("T" + std::to_string(t) + ",K" + std::to_string(k));
    std::vector<std::string> probes = {"A,b", "a,B", "A,c", "A,",  "A,,",  "A,a",  "A,z", ",x",
                                       ",",   ",y",  "A",   "AB,", "Ab,a", "A!,x", "A-,x"};
    for (int t = 0; t < 12; ++t)
        for (int k = 0; k < 30; ++k)
            probes.push_back("t" + std::to_string(t) + ",k" + std::to_string(k));
    std::minstd_rand random(11);
    for (int round = 0; round < 6; ++round) {
        for (int i = 0; i < 600; ++i) {
            const std::string& probe = probes[random() % probes.size()];
            ASSERT_EQ(store.ItemExists(probe), held.count(ToUpperAscii(probe)) == 1)
                << probe << " round " << round;
        }
        for (const char* prefix : {"A,", "a,", ",", "T3,", "t11,", "A!,"}) {
            std::vector<std::string> seen, expected;
            store.ForEachWithPrefix(
                prefix, [&](const TDataItem& item) { seen.push_back(ToUpperAscii(item.Name())); });
            for (const std::string& name : held)
                if (name.rfind(ToUpperAscii(prefix), 0) == 0)
                    expected.push_back(name);
            ASSERT_EQ(seen, expected) << prefix << " round " << round;
        }
        // The order changes: what was listed is out of date.
        add("T" + std::to_string(round) + ",K" + std::to_string(round * 3 + 1));
        add("A,a" + std::to_string(round));
        store.DeleteItem("T" + std::to_string(round + 1) + ",K0");
        held.erase("T" + std::to_string(round + 1) + ",K0");
    }
}

} // namespace
} // namespace nb
