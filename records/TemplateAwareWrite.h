#pragma once

#include "records/ArrayForm.h"
#include "records/FieldTable.h"
#include "store/ItemNames.h"
#include "store/SetupAccess.h"

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The write of the records that inherit through templates (stations, sensors,
// decode entries). Three records of one kind are compared element by element in
// their array form: N, the record to write; C, the record as stored (read through
// templates); D, the default record. A field where N differs from C or from D is
// stored; one equal to both is reset, so that its key leaves the file and it
// inherits again. A field whose stored value came through a template and that N
// leaves unchanged is reset as well: storing it would cut it off from its template.

namespace nb {

// Where an identifier's index item lives for one record: the index topic and the
// value that names the record.
struct TIndexTarget {
    std::string Topic;
    std::string Value;
};
using TIndexResolver = std::function<TIndexTarget(std::string_view index)>;

namespace detail {

// Removes an index item, but only one that names this record: another record's
// entry (a template's, or a duplicate identifier's) is not ours to delete.
inline void DropOwnIndexItem(TSetupAccess& access, const TIndexTarget& target,
                             std::string_view identifier) {
    if (identifier.empty())
        return;
    const std::string name = target.Topic + "," + std::string(identifier);
    std::string owner;
    if (access.GetSetupValue("-" + name, "", owner) && EqualNoCase(owner, target.Value))
        access.DropItem(name);
}

// The writes of one record's own items, gathered and then made in one pass over
// the store. Names and values are copied into one buffer: a record writes some
// fifty items, and a string of each kept alive until the end costs an allocation
// apiece.
class TRecordWrites {
public:
    void Add(std::string_view name, std::string_view value, bool saved) {
        fEntries.push_back({fText.size(), name.size(), value.size(), saved});
        fText.append(name);
        fText.append(value);
    }
    void WriteTo(TSetupAccess& access) const {
        std::vector<TSetupAccess::TItemWrite> writes;
        writes.reserve(fEntries.size());
        const std::string_view text = fText;
        for (const TEntry& entry : fEntries)
            writes.push_back({text.substr(entry.At, entry.NameSize),
                              text.substr(entry.At + entry.NameSize, entry.ValueSize),
                              entry.Saved});
        access.SetSetupValues(writes);
    }

private:
    struct TEntry {
        std::size_t At, NameSize, ValueSize;
        bool Saved;
    };
    std::string fText;
    std::vector<TEntry> fEntries;
};

} // namespace detail

// fields must be in the record's array order. inherited comes from the read of
// stored; with TRecordWrite::Exact every field is stored. Fields flagged kAlwaysStore are written
// first and always; a stamp field is written last with the current time; kReadOnly and unstored
// fields are skipped.
template <class R>
void WriteFieldsTemplateAware(TSetupAccess& access, std::string_view topic, const R& record,
                              std::span<const TFieldDef<R>> fields, const R& stored,
                              const R& defaults, const std::vector<bool>& inherited,
                              const TIndexResolver& indexFor = {},
                              TRecordWrite mode = TRecordWrite::Update) {
    // An exact write stores every field: it compares nothing.
    const bool compares = mode != TRecordWrite::Exact;
    const TVariant n = compares ? RecordToArrayByTable(record, fields) : TVariant();
    const TVariant c = compares ? RecordToArrayByTable(stored, fields) : TVariant();
    const TVariant d = compares ? RecordToArrayByTable(defaults, fields) : TVariant();
    auto equal = [&](const TVariant& a, const TVariant& b, std::size_t i) {
        return a.Elements()[i].Equals(b.Elements()[i], /*ignoreCase=*/true);
    };
    auto stores = [&](std::size_t i) {
        if (!compares)
            return true;
        const bool unchanged = equal(n, c, i);
        const bool keepsInheriting = unchanged && i < inherited.size() && inherited[i];
        return !keepsInheriting && (!unchanged || !equal(n, d, i));
    };

    // An identifier becomes the key of its index item: one the setup file cannot
    // carry refuses the whole write before anything is stored.
    if (indexFor)
        for (const TFieldDef<R>& field : fields)
            if (field.Stored() && !field.Index.empty())
                if (const std::string text = FieldText(record, field); !text.empty())
                    CheckItemName(indexFor(field.Index).Topic + "," + text);

    // The record's own items are written together at the end, in one pass over
    // the store; an identifier's item is written at once, with its index item.
    detail::TRecordWrites pending;

    for (const TFieldDef<R>& field : fields)
        if (field.Stored() && (field.Flags & kAlwaysStore))
            pending.Add(field.ItemForWrite(topic), FieldText(record, field), true);

    const TFieldDef<R>* stamp = nullptr;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const TFieldDef<R>& field = fields[i];
        if (!field.Stored() || (field.Flags & (kAlwaysStore | kReadOnly)))
            continue;
        if (field.Flags & kStamp) {
            stamp = &field;
            continue;
        }
        const std::string item = field.ItemForWrite(topic);
        const std::string text = FieldText(record, field);
        const bool store = stores(i);
        if (field.Index.empty() || !indexFor) {
            pending.Add(item, text, store);
            continue;
        }
        const TIndexTarget target = indexFor(field.Index);
        if (store) {
            std::string old;
            access.GetSetupValue(item, FieldText(stored, field), old);
            if (old != text) // an unchanged identifier keeps its index item
                detail::DropOwnIndexItem(access, target, old);
            access.SetSetupValue(item, text);
            if (!text.empty()) // an empty identifier lists nothing
                access.SetSetupValue(target.Topic + "," + text, target.Value);
        } else {
            access.SetSetupValueUnsaved(item, text);
            detail::DropOwnIndexItem(access, target, text);
        }
    }
    if (stamp)
        pending.Add(stamp->ItemForWrite(topic), DateTimeText(NowEpochSeconds()), true);
    pending.WriteTo(access);
}

} // namespace nb
