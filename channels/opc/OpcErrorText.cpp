/*
 * Turns result codes into text. The server's own table is tried first, then a short list of
 * general codes, then the C library's description for positive numbers. Only text from those later
 * lookups is cut to 256 characters and stripped of trailing blanks, control characters and
 * periods.
 */
#include "channels/opc/OpcErrorText.h"

#include <cstring>
#include <utility>

namespace nb {
namespace {

// These entries are returned exactly as written, final periods included, because OpcErrorString
// returns on a table hit before any trimming.
const std::pair<HRESULT, const char*> kTexts[] = {
    {OPC_S_UNSUPPORTEDRATE, "The server does not support the requested data rate but will use "
                            "the closest available rate."},
    {OPC_S_CLAMP, "A value passed to WRITE was accepted but the output was clamped."},
    {OPC_S_INUSE,
     "The operation cannot be completed because the object still has references that exist."},
    {0x00040200, "The condition has already been acknowleged."},
    {0x00040201, "The buffer time parameter was invalid."},
    {0x00040202, "The max size parameter was invalid."},
    {OPC_E_INVALIDHANDLE, "The value of the handle is invalid."},
    {OPC_E_BADTYPE, "The server cannot convert the data between the requested data type and the "
                    "canonical data type."},
    {OPC_E_PUBLIC, "The requested operation cannot be done on a public group."},
    {OPC_E_BADRIGHTS, "The Items AccessRights do not allow the operation."},
    {OPC_E_UNKNOWNITEMID, "The item is no longer available in the server address space."},
    {OPC_E_INVALIDITEMID, "The item definition does not conform to the server's syntax."},
    {OPC_E_INVALIDFILTER, "The filter string was not valid."},
    {OPC_E_UNKNOWNPATH, "The item's access path is not known to the server."},
    {OPC_E_RANGE, "The value was out of range."},
    {OPC_E_DUPLICATENAME, "Duplicate name not allowed."},
    {OPC_E_INVALIDCONFIGFILE, "The server's configuration file is an invalid format."},
    {OPC_E_NOTFOUND, "The server could not locate the requested object."},
    {OPC_E_INVALID_PID, "The server does not recognise the passed property ID."},
    {static_cast<HRESULT>(0xC0040204u), "The time does not match the latest active time."},
    {static_cast<HRESULT>(0xC0040205u), "A refresh is currently in progress."},
    {static_cast<HRESULT>(0xC0040206u), "Information is not available."},
};

// The general codes a client meets in the server's answers, as the platform that
// defined them words them: they are system messages, and go out as those do.
const std::pair<HRESULT, const char*> kSystemTexts[] = {
    {E_FAIL, "Unspecified error"},
    {E_INVALIDARG, "The parameter is incorrect."},
    {E_OUTOFMEMORY, "Not enough memory resources are available to complete this operation."},
    {E_NOTIMPL, "Not implemented"},
    {E_NOINTERFACE, "No such interface supported"},
    {E_UNEXPECTED, "Catastrophic failure"},
};

// The system's own message for a code; empty when it has none.
std::string SystemText(HRESULT code) {
    // These general codes are matched before the number goes to the C library, so they always get
    // these words.
    for (const auto& [known, text] : kSystemTexts)
        if (known == code)
            return text;
    // Failure codes (negative) outside both tables get empty text; only positive numbers are
    // looked up as system error numbers.
    if (code <= 0)
        return {};
    // strerrordesc_np is glibc's description for an error number and gives null for an unknown
    // one, which becomes empty text here.
    const char* text = ::strerrordesc_np(code);
    return text ? text : "";
}

} // namespace

std::string OpcErrorString(HRESULT code) {
    for (const auto& [known, text] : kTexts)
        if (known == code)
            return text;
    std::string text = SystemText(code);
    // After the cut, trailing periods and blanks go: "The parameter is incorrect." becomes "The
    // parameter is incorrect".
    if (text.size() > 256)
        text.resize(256);
    while (!text.empty() && (static_cast<unsigned char>(text.back()) <= ' ' || text.back() == '.'))
        text.pop_back();
    return text;
}

} // namespace nb
