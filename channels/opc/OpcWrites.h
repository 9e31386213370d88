#pragma once

#include "platform/core/Variant.h"
#include "store/StoreRegistry.h"

#include <string>
#include <string_view>

namespace nb {

// Writes text to the item of handle and makes the write final. S_OK also when the
// store did not take it: such a write is not reported. E_FAIL when what the write
// changed could not be made final (the parameter database refused the object; the
// write is taken back and the status log says why).
inline HRESULT WriteText(TStoreRegistry& stores, int handle, std::string_view text) {
    if (!stores.WriteByHandle(handle, text))
        return S_OK;
    std::string error;
    return stores.CommitWrites(error) ? S_OK : E_FAIL;
}

} // namespace nb
