#include "store/SetupAccess.h"

#include "platform/core/TextCase.h"
#include "store/Formatter.h"
#include "store/ItemNames.h"
#include "store/Scanner.h"

#include <vector>

namespace nb {
namespace {

constexpr int kMaxTemplateSteps = 33;

// Splits an item name at its first comma: the image's section and key.
void SplitSectionKey(std::string_view name, std::string_view& section, std::string_view& key) {
    const std::size_t comma = name.find(',');
    section = name.substr(0, comma);
    key = comma == std::string_view::npos ? std::string_view() : name.substr(comma + 1);
}

} // namespace

void SplitItemParts(std::string_view topicPart, std::string_view keyPart, bool hasKey,
                    std::string_view& topic, std::string_view& item) {
    // The scan "%P%P" written out, as this runs for every item of a save: each part
    // ends at a ',', a CR or an LF; only a ',' leads on to the item.
    auto part = [](std::string_view text) {
        std::size_t end = 0;
        while (end < text.size() && text[end] != ',' && text[end] != '\r' && text[end] != '\n')
            ++end;
        return text.substr(0, end);
    };
    topic = part(topicPart);
    // The topic part holds no comma: the topic ends at its comma only when it
    // runs to the end of the part.
    item = hasKey && topic.size() == topicPart.size() ? part(keyPart) : std::string_view();
    if (topic.empty()) {
        topic = "General";
        item = "Error";
    } else if (item.empty()) {
        item = topic;
        topic = "General";
    }
}

bool SplitItemName(std::string_view name, std::string& topic, std::string& item,
                   std::string& normalised) {
    const std::size_t comma = name.find(',');
    std::string_view topicView, itemView;
    SplitItemParts(name.substr(0, comma),
                   comma == std::string_view::npos ? std::string_view() : name.substr(comma + 1),
                   comma != std::string_view::npos, topicView, itemView);
    topic.assign(topicView);
    item.assign(itemView);
    normalised.reserve(topic.size() + 1 + item.size());
    normalised.assign(topic).append(1, ',').append(item);
    return item == "*";
}

TSetupAccess::TSetupAccess() = default;
TSetupAccess::~TSetupAccess() = default;

void TSetupAccess::SetSite(TSetupSite site) {
    if (!site.HomeDirectory.empty() && site.HomeDirectory.back() != '/')
        site.HomeDirectory.push_back('/');
    fSite = std::move(site);
}

void TSetupAccess::CreateStore(std::size_t initialCapacity, std::size_t growthStep,
                               TStoreServices services) {
    fStore.reset();
    fStore = std::make_unique<TNBSetupDatabase>(initialCapacity, growthStep, std::move(services));
    fStore->SetName("DATA");
}

bool TSetupAccess::ReadExisting(std::string_view name, std::string& value) const {
    THostDateTime stamp;
    return fStore && fStore->PeekValue(name, value, stamp);
}

bool TSetupAccess::BuildTopicList(std::string_view topic, std::string& list) const {
    list.clear();
    if (!fStore)
        return false;
    std::string name, itemTopic, itemPart, normalised;
    auto visit = [&](const TDataItem& item) {
        item.NameInto(name);
        SplitItemName(name, itemTopic, itemPart, normalised);
        if (EqualNoCase(itemTopic, topic))
            FormatAppend(list, "%P", itemPart);
    };
    // Names of any other topic that split to General (no comma, an empty topic or
    // an empty item) are spread over the whole store; every other topic's items
    // share the prefix "topic," and are found by a range search.
    if (EqualNoCase(topic, "General"))
        fStore->ForEach(visit);
    else
        fStore->ForEachWithPrefix(std::string(topic) + ",", visit);
    return !list.empty();
}

bool TSetupAccess::GetSetupValue(std::string_view name, std::string_view defaultValue,
                                 std::string& value, bool* fromTemplate) const {
    value.assign(defaultValue);
    if (fromTemplate)
        *fromTemplate = false;
    bool fallback = true;
    if (!name.empty() && name.front() == '-') {
        name.remove_prefix(1);
        fallback = false;
    }
    if (!fStore)
        return false;

    std::string topic, item, normalised;
    if (SplitItemName(name, topic, item, normalised)) {
        value.clear();
        if (BuildTopicList(topic, value))
            return true;
        if (fallback) {
            std::string resolved;
            if (ResolveTemplate(normalised, resolved)) {
                if (fromTemplate)
                    *fromTemplate = true;
                std::string resolvedItem, resolvedNormalised;
                SplitItemName(resolved, topic, resolvedItem, resolvedNormalised);
                return BuildTopicList(topic, value);
            }
        }
    }

    if (ReadExisting(name, value))
        return true;
    if (!fallback)
        return false;
    // Templates may form a cycle (a template station naming itself is common):
    // once a name comes round again every later step repeats a look-up that already
    // failed, so the walk stops there with the result the remaining steps would give.
    std::vector<std::string> visited{std::string(name)};
    std::string current(name);
    for (int step = 0; step < kMaxTemplateSteps; ++step) {
        std::string resolved;
        if (!ResolveTemplate(current, resolved))
            return false;
        if (fromTemplate)
            *fromTemplate = true;
        for (const std::string& seen : visited)
            if (EqualNoCase(seen, resolved))
                return false;
        visited.push_back(resolved);
        current = std::move(resolved);
        std::string found;
        if (ReadExisting(current, found)) {
            value = std::move(found);
            return true;
        }
    }
    return false;
}

bool TSetupAccess::ResolveTemplate(std::string_view name, std::string& resolved) const {
    std::string topic, item, normalised;
    SplitItemName(name, topic, item, normalised);

    std::string templateTopic;
    if (ReadExisting(FormatText("%P%P", topic, "Template"), templateTopic)) {
        resolved = FormatText("%P%P", templateTopic, item);
        return true;
    }
    if (topic.find(':') == std::string::npos)
        return false;

    std::string kind, first, second;
    ScanText(topic, "%s:%s:%s", &kind, &first, &second);
    std::string parentKind;
    if (!ReadExisting(FormatText("%P%P", "Template", kind), parentKind))
        return false;
    std::string parentTemplate;
    if (!ReadExisting(FormatText("%p:%p%P", parentKind, first, "Template"), parentTemplate))
        return false;
    std::string templateId;
    ScanText(parentTemplate, "%?:%s:", &templateId);
    resolved = second.empty() ? FormatText("%p:%p%P", kind, templateId, item)
                              : FormatText("%p:%p:%p%P", kind, templateId, second, item);
    return true;
}

bool TSetupAccess::SetSetupValue(std::string_view name, std::string_view value, bool skip) {
    if (skip)
        return true;
    try {
        if (!fStore)
            return false;
        // A new name must come back from the setup file as itself.
        TItemWrite write{name, value, true, fStore->StoreValue(name, value, &CheckItemName)};
        FinishWrite(write);
        return true;
    } catch (const TBadItemName&) {
        throw; // the caller's error: it must reach the client that sent the name
    } catch (const std::exception&) {
        return false;
    }
}

void TSetupAccess::RequireStorableName(std::string_view name) const {
    if (!fStore || !fStore->ItemExists(name))
        CheckItemName(name);
}

bool TSetupAccess::SetSetupValueUnsaved(std::string_view name, std::string_view value, bool skip) {
    if (skip)
        return true;
    try {
        if (!fStore)
            return false;
        TItemWrite write{name, value, false, fStore->AssignUnsaved(name, value)};
        FinishWrite(write);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TSetupAccess::SetSetupValues(std::span<TItemWrite> writes) {
    if (!fStore)
        return false;
    // The writes the store took are finished also when a refused name ended them.
    auto finish = [&] {
        for (const TItemWrite& write : writes)
            FinishWrite(write);
    };
    try {
        fStore->StoreValues(writes, &CheckItemName);
    } catch (const TBadItemName&) {
        finish();
        throw;
    } catch (const std::exception&) {
        finish();
        return false;
    }
    finish();
    return true;
}

void TSetupAccess::FinishWrite(const TItemWrite& write) {
    using TResult = TNBDataBase::TStoreResult;
    if (write.Result == TResult::ChangedWatched)
        fStore->NotifyChanged(write.Name);
    if (!write.Saved && write.Result != TResult::Missing) {
        std::string_view section, key;
        SplitSectionKey(write.Name, section, key);
        fImage.DeleteKey(section, key);
    }
}

void TSetupAccess::DropItem(std::string_view name) {
    std::string_view section, key;
    SplitSectionKey(name, section, key);
    fImage.DeleteKey(section, key);
    if (fStore)
        fStore->DeleteItem(name);
}

void TSetupAccess::DropTopic(std::string_view topic) {
    while (fImage.SectionExists(topic))
        fImage.EraseSection(topic);
    if (fStore)
        fStore->DeleteWithPrefix(std::string(topic) + ",");
}

bool TSetupAccess::SetTopicItem(std::string_view topic, std::string_view item,
                                std::string_view value) {
    SetSetupValue(FormatText("%P%P", topic, item), value);
    return true;
}

} // namespace nb
