#pragma once

#include "platform/core/Variant.h"

#include <cstdint>

// The data-access constants the server object uses, under their published names
// and values (the HRESULT codes are in platform/core/Variant.h).

namespace nb {

// A call with per-entry errors: S_FALSE when any entry failed, else S_OK.
constexpr HRESULT SomeFailed(bool failed) {
    return failed ? S_FALSE : S_OK;
}

// What an enumerator's Next returns when the list ended before celt elements
// were given (not S_FALSE).
constexpr HRESULT RPC_X_ENUM_VALUE_OUT_OF_RANGE = 1781;

// Address-space organisation and browsing.
constexpr std::uint32_t OPC_NS_HIERARCHIAL = 1;
constexpr std::uint32_t OPC_BROWSE_UP = 1;
constexpr std::uint32_t OPC_BROWSE_DOWN = 2;
constexpr std::uint32_t OPC_BROWSE_TO = 3;
constexpr std::uint32_t OPC_BRANCH = 1;
constexpr std::uint32_t OPC_LEAF = 2;
constexpr std::uint32_t OPC_FLAT = 3;
// Flags of a browse element.
constexpr std::uint32_t OPC_BROWSE_HASCHILDREN = 1;
constexpr std::uint32_t OPC_BROWSE_ISITEM = 2;

// Locales the server accepts.
constexpr std::uint32_t LOCALE_SYSTEM_DEFAULT = 2048;
constexpr std::uint32_t LOCALE_USER_DEFAULT = 1024;

constexpr std::uint16_t OPC_QUALITY_GOOD = 0xC0;
constexpr std::uint16_t OPC_QUALITY_OUT_OF_SERVICE = 0x1C;
constexpr std::uint32_t OPC_STATUS_RUNNING = 1;

// An item's access rights: every item may be read and written.
constexpr std::uint32_t OPC_READABLE = 1;
constexpr std::uint32_t OPC_WRITEABLE = 2;

// Where a read takes its values from.
constexpr std::uint32_t OPC_DS_CACHE = 1;
constexpr std::uint32_t OPC_DS_DEVICE = 2;

// The scopes of a group enumerator.
constexpr std::uint32_t OPC_ENUM_PRIVATE_CONNECTIONS = 1;
constexpr std::uint32_t OPC_ENUM_PUBLIC_CONNECTIONS = 2;
constexpr std::uint32_t OPC_ENUM_ALL_CONNECTIONS = 3;
constexpr std::uint32_t OPC_ENUM_PRIVATE = 4;
constexpr std::uint32_t OPC_ENUM_PUBLIC = 5;
constexpr std::uint32_t OPC_ENUM_ALL = 6;

// The two properties of every item (the server's own numbering).
constexpr std::uint32_t kPropertyValue = 0;
constexpr std::uint32_t kPropertyName = 1;

} // namespace nb
