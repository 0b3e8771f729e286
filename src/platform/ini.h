#pragma once
// Private-profile INI files: the settings INI, the .cnv conversion-parameter files and
// the engines' own ini files.
//
// Semantics the callers rely on:
// - Section and key names compare without regard to ASCII letter case (the trail bytes
//   of CP932 double-byte characters are never case-folded).
// - Names and values are trimmed of blanks (space, tab); values are otherwise kept as
//   the bytes stored (CP932, no quote stripping, no escapes).
// - The first occurrence of a key wins; a section named twice is searched in file order.
// - A line inside a section without '=' is no key: reading it gives the default, and
//   writing that key appends a proper key line. Lines starting with ';' are comments.
//   Lines before the first section belong to no section.
// - CRLF and LF lines are both read; a write keeps every other line (comments, blank
//   lines, other sections, line endings) byte for byte and writes new lines with the
//   file's own line ending (CRLF for a new file).
// - Files are replaced atomically: a temporary file in the same folder, renamed over.
// - A missing or unreadable file reads as empty; nothing ever throws.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

class CIniFile {
public:
    // Files larger than this are refused by Load (reads then see an empty file and a
    // write reports failure rather than dropping the file's contents).
    static constexpr size_t kMaxFileBytes = 64u * 1024u * 1024u;

    CIniFile() = default;

    // FALSE when the file is missing, unreadable or too large; the object is then empty.
    BOOL Load(const char* path);
    // Replaces the contents with the given bytes (used by tests and by Load).
    void Parse(std::string_view bytes);
    // The file's bytes as they would be written.
    const std::string& Text() const { return m_text; }
    // Writes atomically to path; FALSE when any step fails (the old file is then intact).
    BOOL Save(const char* path) const;

    // TRUE and the value when the key exists (with '='), FALSE otherwise.
    BOOL Lookup(const char* section, const char* key, std::string& value) const;
    // The value, or def (NULL means "") when the key is absent.
    CString GetString(const char* section, const char* key, const char* def = "") const;
    // Decimal integer as GetPrivateProfileInt reads it: absent or empty gives def,
    // otherwise the leading decimal number (optional blanks and sign), 0 when there is none.
    int GetInt(const char* section, const char* key, int def) const;

    // Private-profile write: key NULL deletes the section (every occurrence), value NULL
    // deletes the key (every occurrence), otherwise the key is set, adding the section
    // and key when missing. FALSE for a NULL section or a name or value that could not
    // be read back as written (line breaks; ']' in a section; '=' in a key; a key that
    // is empty or starts with '[' or ';'; a name ending in a CP932 lead byte).
    BOOL Write(const char* section, const char* key, const char* value);

    // Every key line of a section, as (name, value) in file order, a repeated key as often
    // as it stands: one walk of the file, however many keys it holds.
    std::vector<std::pair<std::string, std::string>> GetSectionKeys(const char* section) const;

    // Deletes the section (every occurrence) and adds it again at the end with the given
    // keys, in order: one rewrite of the text. FALSE, the text untouched, when the section
    // or any name or value could not be written by Write.
    BOOL ReplaceSection(const char* section,
                        const std::vector<std::pair<std::string, std::string>>& keys);

    // Section names and the key names of one section, each once, in file order.
    std::vector<CString> GetSectionNames() const;
    std::vector<CString> GetKeyNames(const char* section) const;
    BOOL HasSection(const char* section) const;

private:
    struct Line {
        size_t begin = 0;   // offset of the line in m_text
        size_t end = 0;     // offset of its line ending (or of the end of the text)
        size_t next = 0;    // offset of the following line
        int kind = 0;       // 0 other, 1 section header, 2 key
        int section = -1;   // index into m_sections of the section the line is in
        std::string name;   // section or key name, trimmed
        std::string value;  // key value, trimmed
    };
    void Index();
    int FindKeyLine(const char* section, const char* key) const;
    const char* Eol() const;

    std::string m_text;
    std::vector<Line> m_lines;
    std::vector<std::string> m_sections;  // names of the headers, one per header line
};

// The Windows private-profile calls, on a file path. Every call reads the file afresh.

// section NULL: all section names; key NULL: all key names of the section; each name
// followed by a NUL and the list by a second NUL. Otherwise the value or the default
// (NULL means "", trailing blanks removed). At most size-1 bytes are copied, never
// splitting a double-byte character; the result is the number of bytes copied without
// the terminator (size-2 for a truncated list). size 0 copies nothing and returns 0.
DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buf, DWORD size,
                              LPCSTR file);
UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, int def, LPCSTR file);
// key NULL deletes the section, value NULL deletes the key; creates the file when it
// does not exist. All of section, key and value NULL only returns TRUE.
BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file);
DWORD GetPrivateProfileSectionNames(LPSTR buf, DWORD size, LPCSTR file);

namespace vq {
// Convenience forms of the calls above. maxChars > 0 limits the value as a buffer of
// that many bytes would (maxChars-1 bytes, whole characters only).
CString ProfileGetString(const char* file, const char* section, const char* key,
                         const char* def = "", int maxChars = 0);
int ProfileGetInt(const char* file, const char* section, const char* key, int def);
BOOL ProfileWriteString(const char* file, const char* section, const char* key, const char* value);
// CIniFile::ReplaceSection on the file, which is then replaced once; FALSE, the file as it
// was, when the file cannot be read or written or a key cannot be.
BOOL ProfileReplaceSection(const char* file, const char* section,
                           const std::vector<std::pair<std::string, std::string>>& keys);
std::vector<CString> ProfileSectionNames(const char* file);
std::vector<CString> ProfileKeyNames(const char* file, const char* section);

// Cuts s to at most maxBytes bytes without leaving half of a CP932 double-byte character.
size_t Cp932SafeLength(std::string_view s, size_t maxBytes);
}  // namespace vq
