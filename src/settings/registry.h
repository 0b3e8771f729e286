#pragma once
// Registry keys without a registry: a key is a section, named by the key's path, of an
// INI file, "REGISTRY.INI" in the per-user settings folder for the current user and in
// the program folder for the machine-wide defaults. Values are 32-bit numbers written
// in decimal. A key exists when its section does.
#include <cstdint>
#include <string>

#include "platform/ini.h"

enum class RegRoot { CurrentUser, LocalMachine };

// The file of a root; empty while the settings folder is not set.
std::string RegistryFilePath(RegRoot root);

// An open key: values are read and written in memory and the file is written once, at
// Close (or destruction) when something changed.
class CRegKey {
public:
    CRegKey() = default;
    ~CRegKey() { Close(); }
    CRegKey(const CRegKey&) = delete;
    CRegKey& operator=(const CRegKey&) = delete;

    // false when the key does not exist.
    bool Open(RegRoot root, const char* key);
    // Opens the key, making it when missing; false when it cannot be made.
    bool Create(RegRoot root, const char* key);
    // Writes the changes; false when the file could not be written.
    bool Close();

    bool QueryDword(const char* name, std::uint32_t* value) const;
    bool SetDword(const char* name, std::uint32_t value);

private:
    std::string m_path;
    std::string m_key;
    CIniFile m_ini;
    bool m_open = false;
    bool m_dirty = false;
};
