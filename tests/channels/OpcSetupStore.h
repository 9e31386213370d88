#pragma once

#include "store/NBDataBase.h"
#include "store/StoreRegistry.h"

#include <string>
#include <utility>
#include <vector>

namespace nb::test {

// A store registry holding the setup store "DATA" with the given items: what the
// data-access tests serve.
struct TOpcSetupStore {
    explicit TOpcSetupStore(const std::vector<std::pair<std::string, std::string>>& items) {
        Store.SetName("DATA");
        Store.SetAutoAdd(true, "");
        for (const auto& [name, value] : items)
            Store.SetValue(name, value);
    }
    static TStoreServices Services(TStoreRegistry& registry) {
        TStoreServices services;
        services.Registry = &registry;
        return services;
    }

    TStoreRegistry Registry;
    TNBSetupDatabase Store{16, 16, Services(Registry)};
};

} // namespace nb::test
