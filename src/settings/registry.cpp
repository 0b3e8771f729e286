/*
 * Keeps registry-style keys as sections of an INI file: Open loads the file into memory and looks
 * for the section, values are then read and changed in that copy, and Close writes it back if one
 * was set. Create tries Open first and adds the section only when that fails, relying on the path
 * and text Open left behind.
 */
#include "settings/registry.h"

#include <charconv>

#include "settings/settings.h"

namespace {
constexpr char kRegistryFile[] = "REGISTRY.INI";
}

std::string RegistryFilePath(RegRoot root) {
    const std::string& folder =
        root == RegRoot::CurrentUser ? GetSettingsFolder() : GetProgramFolder();
    return folder.empty() ? std::string() : folder + kRegistryFile;
}

bool CRegKey::Open(RegRoot root, const char* key) {
    Close();
    m_path = RegistryFilePath(root);
    if (m_path.empty() || !key) return false;
    m_ini.Load(m_path.c_str());
    if (!m_ini.HasSection(key)) return false;
    m_key = key;
    m_open = true;
    return true;
}

bool CRegKey::Create(RegRoot root, const char* key) {
    if (Open(root, key)) return true;
    if (m_path.empty() || !key) return false;
    // A new key is an empty section at the end of the file.
    std::string text = m_ini.Text();
    // An empty file gets CRLF line ends; otherwise CRLF is used when the text already has one.
    const bool crlf = text.empty() || text.find("\r\n") != std::string::npos;
    if (!text.empty() && text.back() != '\n') text += crlf ? "\r\n" : "\n";
    text += std::string("[") + key + "]" + (crlf ? "\r\n" : "\n");
    m_ini.Parse(text);
    if (!m_ini.HasSection(key) || !m_ini.Save(m_path.c_str())) return false;
    m_key = key;
    m_open = true;
    return true;
}

bool CRegKey::Close() {
    bool ok = true;
    if (m_open && m_dirty) ok = m_ini.Save(m_path.c_str()) != FALSE;
    m_open = false;
    m_dirty = false;
    return ok;
}

bool CRegKey::QueryDword(const char* name, std::uint32_t* value) const {
    std::string text;
    if (!m_open || !m_ini.Lookup(m_key.c_str(), name, text)) return false;
    std::uint32_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole value has to be a decimal number up to 4294967295: "12" is taken, while "12x",
    // "-1" and an empty value are refused.
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    if (value) *value = v;
    return true;
}

bool CRegKey::SetDword(const char* name, std::uint32_t value) {
    if (!m_open || !m_ini.Write(m_key.c_str(), name, std::to_string(value).c_str())) return false;
    m_dirty = true;
    return true;
}
