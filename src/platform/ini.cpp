/*
 * Keeps an INI text in memory as its stored bytes beside an index of its lines, and builds the
 * private-profile calls on that pair. Parse stores the bytes in m_text and Index cuts them into
 * m_lines and m_sections; lookups search the index, while edits use its offsets to copy or patch
 * the text and then index again. The offsets hold only until m_text changes, so an edit has to end
 * with that step. The free functions at the end each fill a temporary CIniFile from the file, and
 * those that write finish with Save, which fills a temporary file and then puts it in the target's
 * place.
 */
#include "platform/ini.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/filepath.h"
#include "platform/filereplace.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Position of the first (or last) occurrence of an ASCII character that is a character
// of its own, not the trail byte of a double-byte character; npos when there is none.
size_t FindChar(std::string_view s, char ch, bool last) {
    size_t found = std::string_view::npos;
    for (size_t i = 0; i < s.size(); ++i) {
        // A trail byte can have the code of an ASCII character: 0x83 0x5D is one character whose
        // second byte equals ']'. Skipping both bytes keeps it from matching.
        if (IsCp932LeadByte(static_cast<unsigned char>(s[i]))) {
            ++i;
            continue;
        }
        if (s[i] == ch) {
            found = i;
            // Even the last match is sought from the front, since only a walk from the start can
            // tell a lead byte from a trail byte.
            if (!last) break;
        }
    }
    return found;
}

// Folds A-Z in single bytes only and compares trail bytes exactly: 0x83 0x41 and 0x83 0x61 differ,
// although 0x41 and 0x61 alone are 'A' and 'a'.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    bool trail = false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto ca = static_cast<unsigned char>(a[i]);
        auto cb = static_cast<unsigned char>(b[i]);
        if (trail) {
            trail = false;
            if (ca != cb) return false;
            continue;
        }
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca + 32);
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb + 32);
        if (ca != cb) return false;
        // Both bytes are equal at this point, so one flag serves both strings.
        trail = IsCp932LeadByte(ca);
    }
    return true;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// TRUE when the last byte is a double-byte character's lead byte without its trail byte:
// written as a name, it would swallow the ']' or '=' that follows it on reading.
bool EndsInLeadByte(std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        if (IsCp932LeadByte(static_cast<unsigned char>(s[i]))) {
            // A lead byte at the very end has no partner; any other takes the next byte with it.
            // "A" followed by 0x83 gives true, 0x83 0x5D gives false.
            if (i + 1 == s.size()) return true;
            ++i;
        }
    }
    return false;
}

// 0 read, 1 missing, 2 present but unreadable or too large.
int ReadFileBytes(const char* path, std::string& out) {
    out.clear();
    if (!path || !*path) return 2;
    struct stat st;
    // Only these two errors mean that no file is there, which lets a writer create one. Any other
    // error gives 2, and the writers then stop.
    if (stat(path, &st) != 0) return errno == ENOENT || errno == ENOTDIR ? 1 : 2;
    // Folders, pipes and devices are turned away before fopen, which could block on a pipe.
    if (!S_ISREG(st.st_mode)) return 2;
    if (static_cast<unsigned long long>(st.st_size) > CIniFile::kMaxFileBytes) return 2;
    std::FILE* fp = std::fopen(path, "rb");
    if (!fp) return 2;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) {
        out.append(buf, n);
        // The file can grow after stat, so the limit is tested again on the bytes really read.
        if (out.size() > CIniFile::kMaxFileBytes) break;
    }
    bool bad = std::ferror(fp) || out.size() > CIniFile::kMaxFileBytes;
    std::fclose(fp);
    // Bytes read before the failure are dropped, so that a caller cannot take part of a file for
    // the whole.
    if (bad) {
        out.clear();
        return 2;
    }
    return 0;
}

// write may take fewer bytes than asked, so the loop goes on from what is done until the whole
// string is out.
bool WriteAll(int fd, const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
        ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n < 0) {
            // A signal came before any byte was written; the same call is simply made again.
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
        FileWriteStep();
    }
    return true;
}

// Reads blanks, one optional sign and then digits up to the first other character: " -12px" gives
// -12, "abc" and "+-5" give 0.
int ParseProfileInt(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    long long v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        // Holding v at 2147483648 keeps the next multiplication from overflowing, yet still lets a
        // negated value reach INT_MIN. So "99999999999" ends as 2147483647 and "-99999999999" as
        // -2147483648.
        if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
    }
    if (neg) v = -v;
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// Joins the names, each with its NUL, and copies the list with one more NUL after it. The count
// returned leaves that last NUL out.
DWORD CopyList(const std::vector<CString>& names, LPSTR buf, DWORD size) {
    if (!buf || size == 0) return 0;
    std::string out;
    for (const auto& n : names) {
        out += n.str();
        out += '\0';
    }
    // The names "a" and "bc" make 5 bytes with their NULs, so they need a size of 6 and return 5.
    if (out.size() + 1 <= size) {
        std::memcpy(buf, out.data(), out.size());
        buf[out.size()] = '\0';
        // An empty list also ends in two NULs when there is room, for callers that look for the
        // pair.
        if (out.empty() && size >= 2) buf[1] = '\0';
        return static_cast<DWORD>(out.size());
    }
    // With a size of 1 the subtraction below would wrap around, so only the terminator is stored.
    if (size < 2) {
        buf[0] = '\0';
        return 0;
    }
    // The last two bytes are kept for the closing NULs: with size 5, "a" and "bc" are cut to 'a',
    // NUL, 'b' and the result is 3.
    std::memcpy(buf, out.data(), size - 2);
    buf[size - 2] = '\0';
    buf[size - 1] = '\0';
    return size - 2;
}

}  // namespace

namespace vq {

size_t Cp932SafeLength(std::string_view s, size_t maxBytes) {
    // Past this test s is longer than maxBytes, which keeps s[i] in range in the loop.
    if (s.size() <= maxBytes) return s.size();
    size_t i = 0;
    while (i < maxBytes) {
        size_t step = IsCp932LeadByte(static_cast<unsigned char>(s[i])) ? 2 : 1;
        // A character that would cross the limit is left out whole: 'a', 0x83, 0x5D with maxBytes
        // 2 gives 1.
        if (i + step > maxBytes) break;
        i += step;
    }
    return i;
}

}  // namespace vq

// ---------------------------------------------------------------------------------------

BOOL CIniFile::Load(const char* path) {
    std::string bytes;
    BOOL ok = ReadFileBytes(path, bytes) == 0;
    // Runs after a failed read too, with no bytes, so that earlier contents do not stay in the
    // object.
    Parse(bytes);
    return ok;
}

void CIniFile::Parse(std::string_view bytes) {
    m_text.assign(bytes.data(), bytes.size());
    Index();
}

// Rebuilds the whole index from m_text. Names and values are copied out of the text, but begin,
// end and next are offsets into it and go stale with any change.
void CIniFile::Index() {
    m_lines.clear();
    m_sections.clear();
    int section = -1;
    size_t pos = 0;
    while (pos < m_text.size()) {
        Line ln;
        ln.begin = pos;
        size_t nl = m_text.find('\n', pos);
        if (nl == std::string::npos) {
            // end and next are equal only for a last line without a line break; Write relies on
            // this to place a new key.
            ln.end = ln.next = m_text.size();
        } else {
            ln.next = nl + 1;
            // The test nl > pos keeps an empty line from looking at a byte before its own start. A
            // '\r' directly before the '\n' counts as part of the line ending.
            ln.end = (nl > pos && m_text[nl - 1] == '\r') ? nl - 1 : nl;
        }
        pos = ln.next;

        std::string_view content =
            TrimBlanks(std::string_view(m_text).substr(ln.begin, ln.end - ln.begin));
        if (!content.empty() && content.front() == '[') {
            // The last ']' closes the name, so "[a]b]" is section "a]b", and text after it is
            // ignored. A line with '[' but no ']' stays kind 0, even if it holds '='.
            size_t close = FindChar(content, ']', true);
            if (close != std::string_view::npos) {
                ln.kind = 1;
                ln.name = std::string(TrimBlanks(content.substr(1, close - 1)));
                // A repeated name gets an entry of its own, so each key line points at the very
                // header it stands under.
                m_sections.push_back(ln.name);
                section = static_cast<int>(m_sections.size()) - 1;
            }
        } else if (!content.empty() && content.front() != ';' && section >= 0) {
            // The first '=' splits the line: "a=b=c" is key "a" with value "b=c". Key lines arise
            // only here, with section >= 0, which is why other methods index m_sections for kind 2
            // without a check.
            size_t eq = FindChar(content, '=', false);
            if (eq != std::string_view::npos) {
                std::string_view name = TrimBlanks(content.substr(0, eq));
                if (!name.empty()) {
                    ln.kind = 2;
                    ln.name = std::string(name);
                    ln.value = std::string(TrimBlanks(content.substr(eq + 1)));
                }
            }
        }
        ln.section = section;
        m_lines.push_back(std::move(ln));
    }
}

// Gives the index in m_lines of the first matching key, searching all sections of that name, or
// -1. The names asked for are trimmed like the stored ones.
int CIniFile::FindKeyLine(const char* section, const char* key) const {
    if (!section || !key) return -1;
    std::string_view sec = TrimBlanks(section), k = TrimBlanks(key);
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const Line& ln = m_lines[i];
        // The kind is tested first because other lines can have section -1, which must not index
        // m_sections.
        if (ln.kind == 2 && EqualNoCase(ln.name, k) &&
            EqualNoCase(m_sections[static_cast<size_t>(ln.section)], sec))
            return static_cast<int>(i);
    }
    return -1;
}

// The first line break decides for the whole text, so a file with mixed endings gets new lines in
// the style of its first line.
const char* CIniFile::Eol() const {
    size_t nl = m_text.find('\n');
    if (nl != std::string::npos && (nl == 0 || m_text[nl - 1] != '\r')) return "\n";
    return "\r\n";
}

// A key with nothing after '=' counts as found and gives an empty string. When the key is absent,
// value is left as it was.
BOOL CIniFile::Lookup(const char* section, const char* key, std::string& value) const {
    int i = FindKeyLine(section, key);
    if (i < 0) return FALSE;
    value = m_lines[static_cast<size_t>(i)].value;
    return TRUE;
}

CString CIniFile::GetString(const char* section, const char* key, const char* def) const {
    std::string v;
    if (Lookup(section, key, v)) return CString(std::move(v));
    return CString(def);
}

int CIniFile::GetInt(const char* section, const char* key, int def) const {
    std::string v;
    // An empty value gives def here, while GetString returns it as an empty string.
    if (!Lookup(section, key, v) || v.empty()) return def;
    return ParseProfileInt(v);
}

BOOL CIniFile::HasSection(const char* section) const {
    if (!section) return FALSE;
    std::string_view sec = TrimBlanks(section);
    // Headers are searched, not keys, so a section without any keys is found too.
    return std::any_of(m_sections.begin(), m_sections.end(),
                       [&](const std::string& s) { return EqualNoCase(s, sec); });
}

std::vector<CString> CIniFile::GetSectionNames() const {
    std::vector<CString> out;
    for (const auto& s : m_sections) {
        // Names that differ only in letter case count as one, in the spelling that comes first in
        // the file.
        bool seen = std::any_of(out.begin(), out.end(),
                                [&](const CString& o) { return EqualNoCase(o.str(), s); });
        if (!seen) out.emplace_back(s);
    }
    return out;
}

std::vector<CString> CIniFile::GetKeyNames(const char* section) const {
    std::vector<CString> out;
    if (!section) return out;
    std::string_view sec = TrimBlanks(section);
    for (const Line& ln : m_lines) {
        if (ln.kind != 2 || !EqualNoCase(m_sections[static_cast<size_t>(ln.section)], sec))
            continue;
        bool seen = std::any_of(out.begin(), out.end(),
                                [&](const CString& o) { return EqualNoCase(o.str(), ln.name); });
        if (!seen) out.emplace_back(ln.name);
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> CIniFile::GetSectionKeys(
    const char* section) const {
    std::vector<std::pair<std::string, std::string>> out;
    if (!section) return out;
    const std::string_view sec = TrimBlanks(section);
    // Each header is compared once and its result kept, so a key line needs only a flag test
    // instead of another name comparison.
    std::vector<char> match(m_sections.size());
    for (size_t i = 0; i < m_sections.size(); ++i) match[i] = EqualNoCase(m_sections[i], sec);
    for (const Line& ln : m_lines)
        if (ln.kind == 2 && match[static_cast<size_t>(ln.section)]) out.emplace_back(ln.name, ln.value);
    return out;
}

// The new block is checked and built completely before m_text is touched, so a refused key leaves
// the object unchanged.
BOOL CIniFile::ReplaceSection(const char* section,
                              const std::vector<std::pair<std::string, std::string>>& keys) {
    if (!section || HasLineBreak(section)) return FALSE;
    const std::string_view sec = TrimBlanks(section);
    if (sec.empty() || EndsInLeadByte(sec) || FindChar(sec, ']', false) != std::string_view::npos)
        return FALSE;
    const std::string eol = Eol();
    std::string block = "[" + std::string(sec) + "]" + eol;
    for (const auto& [key, value] : keys) {
        const std::string_view k = TrimBlanks(key);
        // Such names would read back as something else: '[' can start a header, ';' starts a
        // comment, and key "a=b" with value "c" would return as "a" with value "b=c".
        if (k.empty() || HasLineBreak(k) || EndsInLeadByte(k) || k.front() == '[' ||
            k.front() == ';' || FindChar(k, '=', false) != std::string_view::npos ||
            HasLineBreak(value))
            return FALSE;
        block.append(k);
        block += '=';
        block.append(TrimBlanks(value));
        block += eol;
    }
    std::string out;
    out.reserve(m_text.size() + block.size() + eol.size());
    bool dropping = false;
    for (const Line& ln : m_lines) {
        // The flag changes only at a header, so comments and blank lines below a dropped header go
        // with it.
        if (ln.kind == 1) dropping = EqualNoCase(ln.name, sec);
        if (!dropping) out.append(m_text, ln.begin, ln.next - ln.begin);
    }
    // Without this break the new header would be joined to an unfinished last line and not be read
    // as a header.
    if (!out.empty() && out.back() != '\n') out += eol;
    out += block;
    Parse(out);
    return TRUE;
}

// Each of the three cases, deleting a section, deleting a key and setting a value, makes its
// checks before changing the text and ends by indexing again.
BOOL CIniFile::Write(const char* section, const char* key, const char* value) {
    if (!section || HasLineBreak(section)) return FALSE;
    std::string_view sec = TrimBlanks(section);
    if (EndsInLeadByte(sec)) return FALSE;

    if (!key) {
        // Remove every header of the section with all the lines up to the next header.
        std::string out;
        out.reserve(m_text.size());
        bool dropping = false;
        for (const Line& ln : m_lines) {
            if (ln.kind == 1) dropping = EqualNoCase(ln.name, sec);
            if (!dropping) out.append(m_text, ln.begin, ln.next - ln.begin);
        }
        Parse(out);
        return TRUE;
    }

    std::string_view k = TrimBlanks(key);
    if (k.empty() || HasLineBreak(k) || EndsInLeadByte(k) || k.front() == '[' || k.front() == ';' ||
        FindChar(k, '=', false) != std::string_view::npos)
        return FALSE;

    if (!value) {
        std::string out;
        out.reserve(m_text.size());
        for (const Line& ln : m_lines) {
            // Every match is dropped, because a later duplicate left in place would answer the
            // next lookup.
            bool match = ln.kind == 2 && EqualNoCase(ln.name, k) &&
                         EqualNoCase(m_sections[static_cast<size_t>(ln.section)], sec);
            if (!match) out.append(m_text, ln.begin, ln.next - ln.begin);
        }
        Parse(out);
        return TRUE;
    }

    if (HasLineBreak(value)) return FALSE;
    std::string_view v = TrimBlanks(value);

    int at = FindKeyLine(section, key);
    if (at >= 0) {
        const Line& ln = m_lines[static_cast<size_t>(at)];
        // The key keeps the spelling it has in the file, but blanks around it and the '=' are
        // lost: "Size = 1" set to 2 becomes "Size=2".
        std::string line = ln.name + "=" + std::string(v);
        // The replacement stops at ln.end, so the line keeps its own line ending.
        m_text.replace(ln.begin, ln.end - ln.begin, line);
        Index();
        return TRUE;
    }

    const std::string eol = Eol();
    const std::string keyLine = std::string(k) + "=" + std::string(v);
    // After the last key of the section's first occurrence, else after its header.
    int header = -1, lastKey = -1;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const Line& ln = m_lines[i];
        if (header < 0) {
            if (ln.kind == 1 && EqualNoCase(ln.name, sec)) header = static_cast<int>(i);
            continue;
        }
        // The next header ends the search. For "[s]", "a=1", an empty line and "[t]", lastKey is
        // 1, so the new key goes above the empty line.
        if (ln.kind == 1) break;
        if (ln.kind == 2) lastKey = static_cast<int>(i);
    }
    if (header >= 0) {
        const Line& ln = m_lines[static_cast<size_t>(lastKey >= 0 ? lastKey : header)];
        if (ln.next == ln.end) {
            // The line ends the file without a line break.
            m_text.insert(ln.next, eol + keyLine);
        } else {
            // The insertion point is the start of the following line or the end of the text, so
            // the new line brings its own ending.
            m_text.insert(ln.next, keyLine + eol);
        }
    } else {
        if (!m_text.empty() && m_text.back() != '\n') m_text += eol;
        m_text += "[" + std::string(sec) + "]" + eol + keyLine + eol;
    }
    Index();
    return TRUE;
}

BOOL CIniFile::Save(const char* path) const {
    if (!path || !*path) return FALSE;
    const std::string target = ReplaceTargetOf(path);
    struct stat st;
    // Only a plain file is replaced; its permissions stay.
    if (stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return FALSE;

    // The temporary file is hidden beside the target: ".name.XXXXXX".
    std::string pattern(".");
    pattern += PathFileName(target);
    pattern += '.';
    const std::string temp = MakeFolderTempFile(PathFolder(target).c_str(), pattern.c_str()).str();
    if (temp.empty()) return FALSE;
    // There is no O_CREAT, so this succeeds only if the temporary file already exists.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    bool ok = fd >= 0 && WriteAll(fd, m_text);
    // close can report a write error that came late, so its result counts before the target is
    // replaced.
    if (fd >= 0 && ::close(fd) != 0) ok = false;
    if (ok) ok = ReplaceFileWith(temp.c_str(), target.c_str());
    // A failure in opening, writing, closing or replacing ends here, so the temporary file is not
    // left behind.
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

// ---------------------------------------------------------------------------------------

DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buf, DWORD size,
                              LPCSTR file) {
    // A size of 0 has to leave here, since size - 1 further down would wrap around.
    if (!buf || size == 0) return 0;
    CIniFile ini;
    // The result is not needed: a failed load leaves an empty object, and the lookup then falls
    // back to the default.
    ini.Load(file);
    if (!section) return CopyList(ini.GetSectionNames(), buf, size);
    if (!key) return CopyList(ini.GetKeyNames(section), buf, size);
    std::string value;
    if (!ini.Lookup(section, key, value)) {
        // Only the default needs trimming here, as stored values were trimmed by Index. Its
        // leading blanks stay.
        std::string_view d = def ? def : "";
        while (!d.empty() && IsBlank(d.back())) d.remove_suffix(1);
        value = std::string(d);
    }
    size_t n = vq::Cp932SafeLength(value, size - 1);
    std::memcpy(buf, value.data(), n);
    buf[n] = '\0';
    return static_cast<DWORD>(n);
}

UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, int def, LPCSTR file) {
    CIniFile ini;
    ini.Load(file);
    // A negative number wraps in the cast, -1 becoming 4294967295; ProfileGetInt casts it back to
    // -1.
    return static_cast<UINT>(ini.GetInt(section, key, def));
}

BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
    if (!section) return !key && !value;  // all NULL: nothing is cached, nothing to flush
    CIniFile ini;
    std::string bytes;
    // Load would report a missing and an unreadable file alike, but only the missing one may be
    // created, so the state is read directly.
    int state = ReadFileBytes(file, bytes);
    if (state == 2) return FALSE;  // never overwrite what could not be read
    ini.Parse(bytes);
    if (!ini.Write(section, key, value)) return FALSE;
    // An edit that changes no byte leaves the file alone, as when "a=1" is set to 1 again. A line
    // "a = 1" would be rewritten as "a=1".
    if (ini.Text() == bytes && state == 0) return TRUE;
    if (ini.Text().empty() && state == 1) return TRUE;  // deleting from a missing file
    return ini.Save(file);
}

// Saves even when the text comes out the same, and an empty key list still leaves the bare header
// in the file.
BOOL vq::ProfileReplaceSection(const char* file, const char* section,
                               const std::vector<std::pair<std::string, std::string>>& keys) {
    if (!file || !*file) return FALSE;
    CIniFile ini;
    std::string bytes;
    if (ReadFileBytes(file, bytes) == 2) return FALSE;  // never overwrite what could not be read
    ini.Parse(bytes);
    if (!ini.ReplaceSection(section, keys)) return FALSE;
    return ini.Save(file);
}

DWORD GetPrivateProfileSectionNames(LPSTR buf, DWORD size, LPCSTR file) {
    return GetPrivateProfileString(nullptr, nullptr, nullptr, buf, size, file);
}

namespace vq {

CString ProfileGetString(const char* file, const char* section, const char* key, const char* def,
                         int maxChars) {
    CIniFile ini;
    ini.Load(file);
    CString v = ini.GetString(section, key, def);
    // Zero or less means no limit, and 1 leaves an empty string. The cut applies to the default as
    // well.
    if (maxChars > 0) {
        size_t n = Cp932SafeLength(v.str(), static_cast<size_t>(maxChars - 1));
        v.str().resize(n);
    }
    return v;
}

int ProfileGetInt(const char* file, const char* section, const char* key, int def) {
    return static_cast<int>(GetPrivateProfileInt(section, key, def, file));
}

BOOL ProfileWriteString(const char* file, const char* section, const char* key, const char* value) {
    return WritePrivateProfileString(section, key, value, file);
}

std::vector<CString> ProfileSectionNames(const char* file) {
    CIniFile ini;
    ini.Load(file);
    return ini.GetSectionNames();
}

std::vector<CString> ProfileKeyNames(const char* file, const char* section) {
    // The file is read for this one call; if that fails, or section is null, the list is empty.
    CIniFile ini;
    ini.Load(file);
    return ini.GetKeyNames(section);
}

}  // namespace vq
