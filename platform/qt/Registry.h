#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nb {

// The registry of the suite: keys and string values in one INI file (QSettings),
// shared by the suite's programs. Key paths are written as in the Windows registry
// ("Software\Orvane Corporation\Nimbara\Users"); a leading '\' is ignored. The
// file is created with mode 0600 in a directory of mode 0700. Each call reads the
// file afresh, so changes made by another process are seen. A missing, unreadable
// or corrupt file reads as empty and every read reports false.
class TRegistry {
public:
    // The file named by NIMBARA_REGISTRY, else $XDG_CONFIG_HOME/nimbara/registry.conf
    // (~/.config when XDG_CONFIG_HOME is unset).
    static std::string DefaultPath();

    explicit TRegistry(std::string path = DefaultPath()) : fPath(std::move(path)) {}

    const std::string& Path() const { return fPath; }

    // True when the key holds values or sub-keys.
    bool KeyExists(std::string_view key) const;
    std::vector<std::string> SubKeys(std::string_view key) const;
    // False when the key or value is missing or the file cannot be read. Values are
    // bytes; any byte, NUL included, round-trips.
    bool ReadString(std::string_view key, std::string_view name, std::string& value) const;
    // Creates the key when missing. False when the file cannot be written.
    bool WriteString(std::string_view key, std::string_view name, std::string_view value);
    // Removes the key with its values and sub-keys.
    bool DeleteKey(std::string_view key);

private:
    std::string fPath;
};

} // namespace nb
