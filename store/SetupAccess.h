#pragma once

#include "store/ItemNames.h"
#include "store/MemIniFile.h"
#include "store/NBDataBase.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace nb {

// Splits an item name Topic,Item. The topic is the text up to the first comma,
// the item the text after it up to the next comma (the rest is ignored). An empty
// topic gives General,Error; a topic with an empty item gives General,<topic>.
// normalised is topic + "," + item. Returns true when the item is "*".
bool SplitItemName(std::string_view name, std::string& topic, std::string& item,
                   std::string& normalised);
// The topic and item as SplitItemName gives them, as views (into the name's parts
// or constant texts), from a name already split at its first comma: hasKey
// without one.
void SplitItemParts(std::string_view topicPart, std::string_view keyPart, bool hasKey,
                    std::string_view& topic, std::string_view& item);

// What record defaults take from outside the setup file: the suite's home
// directory, which default paths begin with (ending with '/'; empty: the paths
// stay relative), and the system name, which owns a new poll group. The setup's
// owner sets it after each load.
struct TSetupSite {
    std::string HomeDirectory;
    std::string SystemName;
};

// The access layer over the setup store: reads with template fallback and
// wildcards, writes with change detection, saving marks and change notification.
// It owns the store and the setup file image; the loader derives from it.
class TSetupAccess {
public:
    TSetupAccess();
    virtual ~TSetupAccess();

    TNBSetupDatabase* Store() const { return fStore.get(); }
    const TSetupSite& Site() const { return fSite; }
    // A home directory without its final '/' gets one.
    void SetSite(TSetupSite site);
    TMemIniFile& Image() { return fImage; }
    const TMemIniFile& Image() const { return fImage; }

    // Reads name. A leading '-' switches template fallback off. The item "*" lists
    // the item parts of the topic, comma-separated in sorted order (an empty list
    // gives an empty value and tries the topic's template once). A missing item is
    // looked up through up to 33 template steps; fromTemplate tells whether the
    // value came from one. False, with value = defaultValue (empty for "*"), when
    // nothing was found. Never creates items.
    bool GetSetupValue(std::string_view name, std::string_view defaultValue, std::string& value,
                       bool* fromTemplate = nullptr) const;

    // Stores value when it differs from the current one (or the item is new), marks
    // the item for saving and notifies its change. With skip set nothing happens.
    // True unless an exception escaped. A new item whose name the setup file cannot
    // carry is refused with TBadItemName (store/ItemNames.h), changing nothing.
    bool SetSetupValue(std::string_view name, std::string_view value, bool skip = false);

    // Throws TBadItemName when name is no item yet and the setup file could not
    // carry it (store/ItemNames.h): for the writes that create items themselves.
    void RequireStorableName(std::string_view name) const;

    // For parameters kept in the database: assigns an existing item, clears its
    // saving mark, notifies, and removes its key from the setup file image. A
    // missing item stays missing.
    bool SetSetupValueUnsaved(std::string_view name, std::string_view value, bool skip = false);

    // Many writes at once, each as SetSetupValue (Saved) or SetSetupValueUnsaved
    // would do it, in one pass over the store: the fields of a record. A new name
    // the setup file cannot carry is refused with TBadItemName; the writes before
    // it in name order stay done. False when another exception escaped.
    using TItemWrite = TNBDataBase::TItemWrite;
    bool SetSetupValues(std::span<TItemWrite> writes);

    // Removes an item from the store and its key from the setup file image.
    void DropItem(std::string_view name);
    // Removes every item of topic from the store and the topic's sections from the
    // setup file image.
    void DropTopic(std::string_view topic);

    // SetSetupValue on topic,item; always true.
    bool SetTopicItem(std::string_view topic, std::string_view item, std::string_view value);

    // One step of template resolution: through topic,Template, or for a keyed topic
    // KIND:A[:B] through the parent topic's template. False when no rule applies.
    bool ResolveTemplate(std::string_view name, std::string& resolved) const;

protected:
    // Replaces the store by a new empty one named "DATA".
    void CreateStore(std::size_t initialCapacity, std::size_t growthStep, TStoreServices services);
    void ResetStore() { fStore.reset(); }

private:
    bool ReadExisting(std::string_view name, std::string& value) const;
    // What follows a write the store took: the change notification of a watched
    // item, and for an unsaved one the removal of its key from the image.
    void FinishWrite(const TItemWrite& write);
    bool BuildTopicList(std::string_view topic, std::string& list) const;

    std::unique_ptr<TNBSetupDatabase> fStore;
    TMemIniFile fImage;
    TSetupSite fSite;
};

} // namespace nb
