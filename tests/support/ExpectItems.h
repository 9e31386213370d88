#pragma once

#include "store/NBDataBase.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace nb::test {

// The value an item holds in store, or "<missing>".
inline std::string ItemValue(const TNBDataBase& store, std::string_view name) {
    std::string value;
    THostDateTime stamp;
    return store.PeekValue(name, value, stamp) ? value : "<missing>";
}

// Checks that store holds each item with its value ("<missing>": the item must not
// be there); a failure names the item.
inline void
ExpectItems(const TNBDataBase& store,
            std::initializer_list<std::pair<std::string_view, std::string_view>> items) {
    for (const auto& [name, expected] : items)
        EXPECT_EQ(ItemValue(store, name), expected) << name;
}

} // namespace nb::test
