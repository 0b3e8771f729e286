/*
 * Moves the user's settings between a CAppSettings and the files on disk: an INI file for most of
 * them, a binary paper.ini for the paper, and a font face file that is only read.
 * InitSettingsPaths has to run first; until it has formed the paths, reads give empty strings and
 * nothing is stored. Loaders parse a value and, where it does not fit, use a default or leave the
 * record alone, depending on the setting. INI savers open a CSettingsSaver, write their keys and
 * return Done(), which reports failed writes once. Fractional values are stored as whole
 * thousandths, so 2.5 is kept as 2500.
 */
#include "settings/settings.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/cfile.h"
#include "platform/filereplace.h"
#include "platform/ini.h"
#include "platform/msgbox.h"
#include "platform/numfmt.h"
#include "platform/strings.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kIniName = "ZOZOVEZI.INI";
// The section of most keys; the window position, dialog position and text stack are kept in
// sections of their own.
constexpr const char* kSec = "VarnelquistSettings";

// Where this process finds its install's files and keeps the user's: one set of folders for
// the whole run, as the running instance is named by its settings folder.
struct ProcessFolders {
    std::string programOverride;  // SetProgramFolder's, before the environment's
    std::string program;          // found on first use
    std::string settings;         // set by InitSettingsPaths
    std::string settingsIni;      // settings + the INI's name
};
// The getters hand out references into this object, so a reference from GetProgramFolder turns
// empty when SetProgramFolder clears the cached folder. Fetch it again after such a call.
ProcessFolders g_folders;

// Folders are kept with a final '/', so a file name can simply be appended. An empty string would
// become "/", the root, which is why callers deal with empty input first.
std::string WithSlash(std::string s) {
    if (s.empty() || s.back() != '/') s += '/';
    return s;
}

std::string ExecutableFolder() {
    std::error_code ec;
    // The kernel's link to the running binary gives the install folder whatever the working
    // directory is. When it cannot be read, the current directory is used.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return "./";
    return WithSlash(exe.parent_path().string());
}

std::string UserSettingsFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    // A relative XDG_CONFIG_HOME is ignored, as the XDG rules ask. The fallback is .config under
    // HOME, or under the current directory when HOME is unset or empty.
    if (xdg && *xdg == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : ".") + "/.config";
    }
    return WithSlash(base) + "varnelquist/";
}

bool IsRegularFile(const std::string& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// Neither a missing source nor a failed copy is reported; InitSettingsPaths goes on either way.
void CopyFileOver(const std::string& from, const std::string& to) {
    std::error_code ec;
    if (IsRegularFile(from)) fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
}

// ---- value parsing ------------------------------------------------------------------------

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// One "%d" as sscanf reads it: leading blanks, a sign, digits; saturates at the int range.
bool ScanInt(const char*& p, long long& out) {
    // p moves on only when a number was read, so after a failure the caller still knows where the
    // last good one ended.
    const char* q = p;
    while (IsBlank(*q) || *q == '\r' || *q == '\n') ++q;
    bool neg = false;
    if (*q == '+' || *q == '-') neg = *q++ == '-';
    if (*q < '0' || *q > '9') return false;
    long long v = 0;
    while (*q >= '0' && *q <= '9') {
        // Once v reaches this bound further digits are skipped, not added, which keeps it far from
        // overflow yet well above the int range for ToInt to clamp. Thirteen nines end as twelve
        // nines here and as 2147483647 after ToInt.
        if (v < 100000000000LL) v = v * 10 + (*q - '0');
        ++q;
    }
    out = neg ? -v : v;
    p = q;
    return true;
}

// sscanf("%d,%d,...") of up to n values: how many were read; *end is where reading stopped.
int ScanInts(const char* s, int n, long long* out, const char** end = nullptr) {
    const char* p = s;
    int i = 0;
    for (; i < n; ++i) {
        // The comma is passed on a copy of p, so a comma without a number behind it stays unread:
        // "3,4,x" gives 2 and leaves *end at ",x". Text after the last wanted number is not looked
        // at.
        const char* q = p;
        if (i > 0) {
            if (*q != ',') break;
            ++q;
        }
        if (!ScanInt(q, out[i])) break;
        p = q;
    }
    if (end) *end = p;
    return i;
}

// A comma-separated list of exactly n integers and nothing else.
bool ParseIntList(const CString& value, int n, std::vector<long long>& out) {
    // Blanks around numbers are fine, so "1, 2 ,3" passes for n = 3, but a trailing comma, other
    // text or a wrong count refuses the list. After a refusal out may still hold the numbers read
    // so far, so use it only when the result is true.
    out.clear();
    const char* p = value.c_str();
    if (*p == 0) return false;
    for (;;) {
        long long v;
        if (!ScanInt(p, v)) return false;
        out.push_back(v);
        while (IsBlank(*p)) ++p;
        if (*p == 0) break;
        if (*p != ',') return false;
        ++p;
    }
    return static_cast<int>(out.size()) == n;
}

// A plain cast would wrap around: 3000000000 becomes 2147483647 here instead of a negative number.
int ToInt(long long v) {
    return static_cast<int>(std::clamp<long long>(v, -2147483647LL - 1, 2147483647LL));
}

double Thousandths(long long v) { return static_cast<double>(v) / 1000.0; }

// trunc(v * 1000) as the stored integer.
long long Stored(double v) {
    // Digits beyond the third decimal are cut off, not rounded: 5.0005 is stored as 5000.
    double t = std::trunc(v * 1000.0);
    // Only NaN is unequal to itself. It has to be caught here because clamp would let it through
    // to an integer cast whose result is undefined.
    if (!(t == t)) return 0;
    return static_cast<long long>(std::clamp(t, -2147483648.0, 2147483647.0));
}

std::string Join(const std::vector<long long>& v) {
    std::string s;
    for (size_t i = 0; i < v.size(); ++i) {
        if (i) s += ',';
        s += std::to_string(v[i]);
    }
    return s;
}

// The result of the write is not passed on: a write that fails marks the open CSettingsSaver, and
// the saver's Done() answers for it.
void WriteKey(const char* key, const std::string& value) {
    SettingsWrite(kSec, key, value.c_str());
}

void WriteInt(const char* key, long long v) { WriteKey(key, std::to_string(v)); }

// Copies up to size-1 bytes, never splitting a double-byte character, and terminates.
void CopyOut(char* buf, int size, const char* src) {
    if (!buf || size <= 0) return;
    size_t n = vq::Cp932SafeLength(src, static_cast<size_t>(size - 1));
    std::memcpy(buf, src, n);
    buf[n] = 0;
}

}  // namespace

// ---- folders and files -------------------------------------------------------------------

void SetProgramFolder(const char* folder) {
    g_folders.programOverride = folder && *folder ? WithSlash(folder) : std::string();
    // Emptying the cached folder makes the next GetProgramFolder choose again. A null or empty
    // folder drops the override, so the environment variable gets its turn.
    g_folders.program.clear();
}

const std::string& GetProgramFolder() {
    // The choice is made once and kept: the folder from SetProgramFolder, then a non-empty
    // VARNELQUIST_DATA_DIR, then the executable's folder. A later change of the variable goes
    // unnoticed until SetProgramFolder clears the cache.
    if (g_folders.program.empty()) {
        const char* env = std::getenv("VARNELQUIST_DATA_DIR");
        if (!g_folders.programOverride.empty())
            g_folders.program = g_folders.programOverride;
        else if (env && *env)
            g_folders.program = WithSlash(env);
        else
            g_folders.program = ExecutableFolder();
    }
    return g_folders.program;
}

const std::string& GetSettingsFolder() { return g_folders.settings; }
const std::string& GetSettingsIniPath() { return g_folders.settingsIni; }

// The order matters: the settings folder has to exist before files are copied into it, and
// g_folders has to hold the paths before the loaders at the end read through them. Line widths,
// colours and the other groups are not loaded here; their loaders have to be called separately.
void InitSettingsPaths(CAppSettings& cfg) {
    g_folders.settings = UserSettingsFolder();
    std::error_code ec;
    fs::create_directories(g_folders.settings, ec);
    const std::string& program = GetProgramFolder();
    // A file is copied from the program folder only when the user has none, so the user's own
    // changes survive later starts.
    if (!IsRegularFile(g_folders.settings + "default.cnv"))
        CopyFileOver(program + "default.cnv", g_folders.settings + "default.cnv");
    g_folders.settingsIni = g_folders.settings + kIniName;
    if (!IsRegularFile(g_folders.settingsIni))
        CopyFileOver(program + kIniName, g_folders.settingsIni);
    cfg.m_strParamFileName = CString(g_folders.settings + "default.cnv");
    LoadPaperSettings(cfg);
    LoadFontFaceFile(cfg);
    LoadPointMode(cfg);
}

CString SettingsRead(const char* section, const char* key) {
    if (g_folders.settingsIni.empty()) return CString();
    // The default passed is empty, so a missing key looks the same as an empty one to the loaders.
    return vq::ProfileGetString(g_folders.settingsIni.c_str(), section, key, "", 255);
}

BOOL SettingsReplaceSection(const char* section,
                            const std::vector<std::pair<std::string, std::string>>& keys) {
    if (g_folders.settingsIni.empty()) return FALSE;
    if (vq::ProfileReplaceSection(g_folders.settingsIni.c_str(), section, keys)) return TRUE;
    // The failure is noted on the innermost open saver, which is why SaveTextStack can drop this
    // result and rely on Done().
    if (CSettingsSaver::s_open) CSettingsSaver::s_open->m_ok = false;
    return FALSE;
}

// The innermost open saver, or null. It is one plain pointer for the whole process, so savers must
// not be used from several threads at once.
CSettingsSaver* CSettingsSaver::s_open = nullptr;

// Savers nest like a stack: each remembers the one before it, so they have to end in the reverse
// order of their making.
CSettingsSaver::CSettingsSaver() : m_outer(s_open) { s_open = this; }
// After Done() this sets the same value again; a saver left without Done() is taken off the stack
// here.
CSettingsSaver::~CSettingsSaver() { s_open = m_outer; }

BOOL CSettingsSaver::Done() {
    // The saver leaves the stack before the message box opens, so a write made while the box is up
    // does not count against it.
    s_open = m_outer;
    // However many keys failed, there is one message. The failure is not handed to the outer
    // saver, which answers only for writes made while it is the innermost.
    if (m_ok) return TRUE;
    MessageBoxId(kMsgCannotSave, MB_ICONERROR);
    return FALSE;
}

BOOL SettingsWrite(const char* section, const char* key, const char* value) {
    if (g_folders.settingsIni.empty()) return FALSE;
    if (vq::ProfileWriteString(g_folders.settingsIni.c_str(), section, key, value)) return TRUE;
    if (CSettingsSaver::s_open) CSettingsSaver::s_open->m_ok = false;
    return FALSE;
}

// ---- window placement and font ------------------------------------------------------------

BOOL LoadWindowPos(CWindowPlacement* out) {
    CString v = SettingsRead("Settings", "WindowPos");
    long long f[10];
    // The ten numbers must all be there before out is touched, so a damaged value leaves the
    // caller's placement as it was. With a null out the call only tells whether a usable placement
    // is stored.
    if (ScanInts(v.c_str(), 10, f) != 10) return FALSE;
    if (out) {
        // These two are written with %u and may exceed the int range, where ToInt would clamp
        // them; hence the direct cast.
        out->flags = static_cast<UINT>(f[0]);
        out->showCmd = static_cast<UINT>(f[1]);
        out->ptMinPosition = POINT{ToInt(f[2]), ToInt(f[3])};
        out->ptMaxPosition = POINT{ToInt(f[4]), ToInt(f[5])};
        out->rcNormalPosition = RECT{ToInt(f[6]), ToInt(f[7]), ToInt(f[8]), ToInt(f[9])};
    }
    return TRUE;
}

BOOL SaveWindowPos(const CWindowPlacement& wp) {
    CSettingsSaver writes;
    // LoadWindowPos reads these by position, so the order here and there has to change together.
    std::string v = vq::FormatC(
        "%u,%u,%d,%d,%d,%d,%d,%d,%d,%d", wp.flags, wp.showCmd, wp.ptMinPosition.x,
        wp.ptMinPosition.y, wp.ptMaxPosition.x, wp.ptMaxPosition.y, wp.rcNormalPosition.left,
        wp.rcNormalPosition.top, wp.rcNormalPosition.right, wp.rcNormalPosition.bottom);
    SettingsWrite("Settings", "WindowPos", v.c_str());
    return writes.Done();
}

void LoadFontSetting(const CAppSettings& cfg, char* buf, int size) {
    CString face = SettingsRead(kSec, "Font");
    // The user's Font key wins over the face from the program folder. The detour through this
    // buffer limits the result to 63 bytes, even when size allows more.
    char local[64];
    CopyOut(local, sizeof local, face.IsEmpty() ? cfg.m_szFontFaceFile : face.c_str());
    CopyOut(buf, size, local);
}

BOOL SaveFontSetting(const char* face) {
    CSettingsSaver writes;
    SettingsWrite(kSec, "Font", face ? face : "");
    return writes.Done();
}

// ---- line widths and types ------------------------------------------------------------------

void DefaultLinePitch(int row, int out[6]) {
    // Pitches are in thousandths, as in the INI file, and entries a row does not set stay 300. Row
    // 1 is therefore 5000, 2000 and four times 300, which the loader turns into 5.0, 2.0 and 0.3.
    for (int i = 0; i < 6; ++i) out[i] = 300;
    switch (row) {
        case 1:
            out[0] = 5000;
            out[1] = 2000;
            break;
        case 2:
            out[0] = 1000;
            out[1] = 1000;
            break;
        case 3:
            out[0] = 4000;
            out[1] = out[2] = out[3] = 1000;
            break;
        case 4:
            for (int i = 0; i < 6; ++i) out[i] = i == 0 ? 4000 : 1000;
            break;
        default:
            break;
    }
}

// Both width lists must be valid or nothing is loaded. Pitches then go into the record row by row,
// while widths, limits and the current type and class wait until LType has been checked; a bad
// LType leaves those as they were.
void LoadLineWidthSettings(CAppSettings& cfg) {
    std::vector<long long> widths, limits;
    if (!ParseIntList(SettingsRead(kSec, "LWidth"), 16, widths)) return;
    if (!ParseIntList(SettingsRead(kSec, "LWidthMax"), 15, limits)) return;
    for (int row = 0; row < 5; ++row) {
        std::string key = vq::FormatC("%s%d", "LPitch", row);
        std::vector<long long> pitch;
        bool ok = ParseIntList(SettingsRead(kSec, key.c_str()), 6, pitch);
        // A dash or gap of zero or less would never advance the stroking along a line.
        if (ok) ok = std::all_of(pitch.begin(), pitch.end(), [](long long v) { return v > 0; });
        // Each row falls back by itself: a bad LPitch2 gives row 2 its defaults and leaves the
        // other rows as stored.
        if (!ok) {
            int def[6];
            DefaultLinePitch(row, def);
            pitch.assign(def, def + 6);
        }
        for (int i = 0; i < 6; ++i)
            cfg.m_LineTypeTable.m_Pitch[row][i] = Thousandths(pitch[static_cast<size_t>(i)]);
    }
    long long lt[2];
    if (ScanInts(SettingsRead(kSec, "LType").c_str(), 2, lt) != 2) return;
    // Both numbers serve as indexes, so they are checked before they are stored: the type against
    // the five pitch rows, the class against the size of the width table.
    if (lt[0] < 0 || lt[0] > 4 || lt[1] < 0 || lt[1] >= CLineWidthTable::kClasses) return;
    for (int i = 0; i < 16; ++i)
        cfg.m_LineWidthTable.m_Widths[i] = Thousandths(widths[static_cast<size_t>(i)]);
    for (int i = 0; i < 15; ++i)
        cfg.m_LineWidthTable.m_Limits[i] = Thousandths(limits[static_cast<size_t>(i)]);
    cfg.m_nCurLineType = static_cast<int>(lt[0]);
    cfg.m_nCurLineWidth = static_cast<int>(lt[1]);
}

// The loader takes the widths only when LWidth, LWidthMax and LType are all valid, so these keys
// belong together and are written in one save.
BOOL SaveLineWidthSettings(const CAppSettings& cfg) {
    CSettingsSaver writes;
    std::vector<long long> v;
    for (double w : cfg.m_LineWidthTable.m_Widths) v.push_back(Stored(w));
    WriteKey("LWidth", Join(v));
    v.clear();
    for (double l : cfg.m_LineWidthTable.m_Limits) v.push_back(Stored(l));
    WriteKey("LWidthMax", Join(v));
    for (int row = 0; row < 5; ++row) {
        v.clear();
        for (double p : cfg.m_LineTypeTable.m_Pitch[row]) v.push_back(Stored(p));
        WriteKey(vq::FormatC("%s%d", "LPitch", row).c_str(), Join(v));
    }
    WriteKey("LType", vq::FormatC("%d,%d", cfg.m_nCurLineType, cfg.m_nCurLineWidth));
    return writes.Done();
}

// ---- dimension style ---------------------------------------------------------------------------

void LoadDimensionStyle(CAppSettings& cfg) {
    std::vector<long long> v;
    // st starts with the built-in style and is stored whatever the parsing gives, so a missing or
    // malformed DimnStyle resets the style instead of keeping the previous one.
    CDimensionStyle st;
    if (ParseIntList(SettingsRead(kSec, "DimnStyle"), 7, v)) {
        st.m_nEndMark = ToInt(v[0]);
        st.m_dEndMarkLength = Thousandths(v[1]);
        st.m_dDistance = Thousandths(v[2]);
        st.m_dOvershoot = Thousandths(v[3]);
        st.m_dMarkerSize = Thousandths(v[4]);
        st.m_dArrowAngle = Thousandths(v[5]);
        st.m_dSlashAngle = Thousandths(v[6]);
    }
    cfg.m_DimensionStyle = st;

    LOGFONT lf = DefaultDimensionFont();
    CString font = SettingsRead(kSec, "DimnFont");
    long long f[6];
    const char* rest = nullptr;
    // In "10,0,400,0,0,0,Gothic" the six numbers are read and rest stops at the comma before
    // Gothic. Without that comma the default font is kept whole.
    if (ScanInts(font.c_str(), 6, f, &rest) == 6 && *rest == ',') {
        // The seventh field, the face, is everything after the last comma (blanks
        // allowed, commas not); like "%s" it needs something that is not blank.
        bool hasFace = false;
        for (const char* q = rest + 1; *q; ++q) hasFace = hasFace || !IsBlank(*q);
        if (hasFace) {
            // The second byte of a CP932 character is 0x40 or above, so the search for a comma
            // (0x2C) cannot land inside one.
            CString face = font.Mid(font.ReverseFind(',') + 1);
            lf.lfHeight = ToInt(f[0]);
            lf.lfWidth = ToInt(f[1]);
            lf.lfWeight = ToInt(f[2]);
            lf.lfItalic = static_cast<BYTE>(f[3] & 0xFF);
            lf.lfUnderline = static_cast<BYTE>(f[4] & 0xFF);
            lf.lfStrikeOut = static_cast<BYTE>(f[5] & 0xFF);
            // lf still holds the default face; clearing it keeps its tail from remaining behind a
            // shorter name.
            std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
            CopyOut(lf.lfFaceName, 32, face.c_str());
        }
    }
    cfg.m_DimensionFont = lf;
}

BOOL SaveDimensionStyle(const CAppSettings& cfg) {
    CSettingsSaver writes;
    const CDimensionStyle& s = cfg.m_DimensionStyle;
    WriteKey("DimnStyle", Join({s.m_nEndMark, Stored(s.m_dEndMarkLength), Stored(s.m_dDistance),
                                Stored(s.m_dOvershoot), Stored(s.m_dMarkerSize),
                                Stored(s.m_dArrowAngle), Stored(s.m_dSlashAngle)}));
    const LOGFONT& lf = cfg.m_DimensionFont;
    // A face that fills all 32 bytes has no terminator of its own; the 33rd byte supplies the one
    // %s needs.
    char face[33] = {};
    std::memcpy(face, lf.lfFaceName, 32);
    WriteKey("DimnFont", vq::FormatC("%d,%d,%d,%d,%d,%d,%s", lf.lfHeight, lf.lfWidth, lf.lfWeight,
                                     lf.lfItalic, lf.lfUnderline, lf.lfStrikeOut, face));
    return writes.Done();
}

// ---- hatch ----------------------------------------------------------------------------------------

void LoadHatchStyle(CAppSettings& cfg) {
    CString value = SettingsRead(kSec, "HatchStyle");
    // The defaults go in first, so a missing value leaves a complete set behind.
    std::copy(std::begin(kHatchDefaults), std::end(kHatchDefaults), cfg.m_HatchParams);
    if (value.IsEmpty()) return;
    std::vector<long long> v;
    if (ParseIntList(value, 28, v)) {
        for (int i = 0; i < 28; ++i) cfg.m_HatchParams[i] = Thousandths(v[static_cast<size_t>(i)]);
        // Spacings, cells and blocks of zero or less, or a growth below 1, would never let
        // the hatching end: such a value falls back to its default.
        static constexpr int kPositive[] = {1, 4, 5, 7, 8, 10, 13, 15, 16, 19, 20, 21, 25, 26};
        for (int i : kPositive)
            if (!(cfg.m_HatchParams[i] > 0.0)) cfg.m_HatchParams[i] = kHatchDefaults[i];
        if (!(cfg.m_HatchParams[12] >= 1.0)) cfg.m_HatchParams[12] = kHatchDefaults[12];
        // A gap may not swallow its block: width plus horizontal gap and height plus
        // vertical gap are the steps of the block patterns.
        static constexpr int kSizeAndGap[][2] = {{16, 17}, {15, 18}, {21, 22}, {20, 23}};
        // A gap may be negative while the sum stays above 0: size 10 with gap -4 steps by 6, but
        // gap -10 would step by 0 and is replaced. The sizes were made positive above and the
        // default gaps are 2, so replacing the gap alone is enough; this check has to stay after
        // that one.
        for (const auto& pair : kSizeAndGap)
            if (!(cfg.m_HatchParams[pair[0]] + cfg.m_HatchParams[pair[1]] > 0.0))
                cfg.m_HatchParams[pair[1]] = kHatchDefaults[pair[1]];
    } else {
        cfg.m_HatchParams[3] = 45;  // the malformed-value defaults differ in the fourth value
    }
}

BOOL SaveHatchStyle(const CAppSettings& cfg) {
    CSettingsSaver writes;
    std::vector<long long> v;
    for (double h : cfg.m_HatchParams) v.push_back(Stored(h));
    WriteKey("HatchStyle", Join(v));
    return writes.Done();
}

// ---- character conversion -----------------------------------------------------------------------

void LoadTextConvertSettings(CAppSettings& cfg) {
    CTextConvertSettings t;
    // The defaults depend on the default resolution, so LoadDefaultSettings has to run before
    // this. At 200 dpi, 8 and 80 pixels are 1.016 and 10.16 mm.
    t.m_dMinSize = UnitToMm(UNIT_PIXEL, 8, cfg.m_dDefaultResolution);
    t.m_dMaxSize = UnitToMm(UNIT_PIXEL, 80, cfg.m_dDefaultResolution);
    std::vector<long long> v;
    if (ParseIntList(SettingsRead(kSec, "ConvertText"), 8, v)) {
        t.m_bLearn = ToInt(v[0]);
        t.m_bDelete = ToInt(v[1]);
        t.m_dAlign = Thousandths(v[2]);
        t.m_dSpace = Thousandths(v[3]);
        t.m_dMinSize = Thousandths(v[4]);
        t.m_dMaxSize = Thousandths(v[5]);
        t.m_bConfidenceCheck = ToInt(v[6]);
        t.m_nConfidence = ToInt(v[7]);
    }
    cfg.m_TextConvert = t;
}

BOOL SaveTextConvertSettings(const CAppSettings& cfg) {
    CSettingsSaver writes;
    const CTextConvertSettings& t = cfg.m_TextConvert;
    // LoadTextConvertSettings reads by position and wants exactly eight fields: two plain
    // integers, four values in thousandths, two plain integers.
    WriteKey("ConvertText", Join({t.m_bLearn, t.m_bDelete, Stored(t.m_dAlign), Stored(t.m_dSpace),
                                  Stored(t.m_dMinSize), Stored(t.m_dMaxSize), t.m_bConfidenceCheck,
                                  t.m_nConfidence}));
    return writes.Done();
}

// ---- colours ------------------------------------------------------------------------------------

void LoadColors(CAppSettings& cfg) {
    long long c[5];
    int n = ScanInts(SettingsRead(kSec, "Colors").c_str(), 5, c);
    // Four values are enough; the fifth setting then keeps what the record holds.
    if (n < 4) return;
    // The four indexes are checked before one is stored, so a single bad index leaves the record's
    // colours untouched.
    for (int i = 0; i < 4; ++i)
        if (c[i] < 0 || c[i] > 14) return;
    for (int i = 0; i < n; ++i) cfg.m_nColorSettings[i] = ToInt(c[i]);
    // The colour table has its own copies of these two indexes and has to follow the settings. The
    // layer and default indexes are not in the file and get fixed values.
    cfg.m_ColorTable.m_nSelectColor = cfg.m_nColorSettings[2];
    cfg.m_ColorTable.m_nGuideColor = cfg.m_nColorSettings[3];
    cfg.m_ColorTable.m_nLayerColor = 0;
    cfg.m_ColorTable.m_nDefaultColor = 10;
}

BOOL SaveColors(const CAppSettings& cfg) {
    CSettingsSaver writes;
    const int* s = cfg.m_nColorSettings;
    WriteKey("Colors", vq::FormatC("%d,%d,%d,%d,%d", s[0], s[1], s[2], s[3], s[4]));
    return writes.Done();
}

BOOL SaveBackgroundColor(const CAppSettings& cfg) {
    CSettingsSaver writes;
    long long c[5] = {cfg.m_nColorSettings[0], cfg.m_nColorSettings[1], cfg.m_nColorSettings[2],
                      cfg.m_nColorSettings[3], 0};
    long long stored[5];
    // The first four colours come from the file when it has them, so unsaved changes to them in
    // cfg are not stored along the way. With 1,2,3,4,0 in the file and 7 as the record's fifth
    // value, 1,2,3,4,7 is written.
    if (ScanInts(SettingsRead(kSec, "Colors").c_str(), 5, stored) >= 4)
        std::copy(stored, stored + 4, c);
    WriteKey("Colors", vq::FormatC("%d,%d,%d,%d,%d", ToInt(c[0]), ToInt(c[1]), ToInt(c[2]),
                                   ToInt(c[3]), cfg.m_nColorSettings[4]));
    return writes.Done();
}

// The angle step of the point mode: the snap divides by it, so only 0 < step <= 360 is
// taken from the file.
static double ReadAngleIncrement() {
    long long v[1];
    const CString deg = SettingsRead(kSec, "LineDeg");
    // Used by both LoadDefaultSettings and LoadPointMode, so the two agree on the limits. 45000 in
    // the file means 45.0 degrees, which is also the answer for a missing or refused value.
    if (ScanInts(deg.c_str(), 1, v) != 1) return 45.0;
    const double d = Thousandths(v[0]);
    return IsValidAngleIncrement(d) ? d : 45.0;
}

// ---- defaults dialog ----------------------------------------------------------------------------

void LoadDefaultSettings(CAppSettings& cfg) {
    long long v[2];
    CString unit = SettingsRead(kSec, "Unit");
    // There are three outcomes: a missing value gives the default, a valid one is taken, and a
    // malformed or out-of-range one leaves the record as it was. The resolution below works the
    // same way.
    if (unit.IsEmpty()) {
        cfg.m_nDisplayUnit = 0;
    } else if (ScanInts(unit.c_str(), 1, v) == 1 && v[0] >= 0 && v[0] <= 4) {
        cfg.m_nDisplayUnit = static_cast<int>(v[0]);
    }
    CString dpi = SettingsRead(kSec, "DPI");
    // In thousandths the accepted range is 30000 to 2000000, that is 30 to 2000 dpi.
    if (dpi.IsEmpty()) {
        cfg.m_dDefaultResolution = 200.0;
    } else if (ScanInts(dpi.c_str(), 1, v) == 1 && v[0] >= 30000 && v[0] <= 2000000) {
        cfg.m_dDefaultResolution = Thousandths(v[0]);
    }
    CString survey = SettingsRead(kSec, "SurveyMode");
    if (ScanInts(survey.c_str(), 1, v) == 1 && (v[0] == 0 || v[0] == 1))
        cfg.m_nSurveyMode = static_cast<int>(v[0]);
    // A value outside the range is replaced, not clamped: 32 gives the default of 1024.
    // SaveDefaultSettings does not write this key.
    if (ScanInts(SettingsRead(kSec, "OpenMemoryMB").c_str(), 1, v) == 1 && v[0] >= 64 &&
        v[0] <= 1048576)
        cfg.m_nOpenMemoryMb = v[0];
    else
        cfg.m_nOpenMemoryMb = kDefaultOpenMemoryMb;
    // Without a valid filter-selection size the rest of the group is not read.
    if (ScanInts(SettingsRead(kSec, "Speckle").c_str(), 2, v) != 2) return;
    // The limit is 1000.0 for each side. Returning here leaves the angle step, text sizes, Edge
    // and Plot as the record had them.
    if (v[0] < 0 || v[0] > 1000000 || v[1] < 0 || v[1] > 1000000) return;
    cfg.m_dSpeckleWidth = Thousandths(v[0]);
    cfg.m_dSpeckleHeight = Thousandths(v[1]);

    cfg.m_dLineDeg = ReadAngleIncrement();

    CString sel = SettingsRead(kSec, "SelTextSize");
    if (ScanInts(sel.c_str(), 2, v) == 2) {
        // Each limit is checked by itself and has its own default: "5000,300000" gives 8.0 and
        // 300.0.
        double mn = Thousandths(v[0]), mx = Thousandths(v[1]);
        cfg.m_dSelTextMin = mn >= 8.0 && mn <= 400.0 ? mn : 8.0;
        cfg.m_dSelTextMax = mx >= 8.0 && mx <= 400.0 ? mx : 80.0;
    } else {
        cfg.m_dSelTextMin = 8.0;
        cfg.m_dSelTextMax = 80.0;
    }

    CString edge = SettingsRead(kSec, "Edge");
    // The two switches lean opposite ways: Edge is on only for a 1, Plot is off only for a 0, so
    // missing values give Edge 0 and Plot 1.
    cfg.m_bEdgeVectorize = ScanInts(edge.c_str(), 1, v) == 1 && v[0] == 1 ? 1 : 0;
    CString plot = SettingsRead(kSec, "Plot");
    cfg.m_nPlot = ScanInts(plot.c_str(), 1, v) == 1 && v[0] == 0 ? 0 : 1;
}

BOOL SaveDefaultSettings(const CAppSettings& cfg) {
    CSettingsSaver writes;
    WriteInt("SurveyMode", cfg.m_nSurveyMode);
    WriteInt("Unit", cfg.m_nDisplayUnit);
    WriteInt("DPI", Stored(cfg.m_dDefaultResolution));
    WriteKey("Speckle", Join({Stored(cfg.m_dSpeckleWidth), Stored(cfg.m_dSpeckleHeight)}));
    WriteInt("LineDeg", Stored(cfg.m_dLineDeg));
    WriteKey("SelTextSize", Join({Stored(cfg.m_dSelTextMin), Stored(cfg.m_dSelTextMax)}));
    WriteInt("Edge", cfg.m_bEdgeVectorize);
    WriteInt("Plot", cfg.m_nPlot);
    // LoadDefaultSettings does not read this key back; LoadWorkDirectory does. It has to have run
    // before this save, or the record's empty start value replaces the stored folder.
    WriteKey("WorkDirectory", cfg.m_strWorkDirectory.str());
    return writes.Done();
}

// ---- vectorisation ------------------------------------------------------------------------------

void LoadConvertSettings(CAppSettings& cfg) {
    CConvertSettings c;
    std::vector<long long> v;
    // A list that is not exactly eight integers leaves c at its defaults, and these replace the
    // whole group in cfg.
    if (ParseIntList(SettingsRead(kSec, "Convert"), 8, v)) {
        double maxWidth = Thousandths(v[2]);
        // Within a valid list the checked fields fall back one by one:
        // "0,99,5000,1,5000,10000,0,1" loses only its precision, which becomes 5.
        c.m_nMode = v[0] == 0 || v[0] == 1 ? static_cast<int>(v[0]) : 0;
        c.m_nPrecision = v[1] >= 1 && v[1] <= 10 ? static_cast<int>(v[1]) : 5;
        c.m_dMaxWidth = maxWidth >= 0.3 && maxWidth <= 10.0 ? maxWidth : 5.0;
        c.m_bDelete = ToInt(v[3]);
        c.m_dTilt = Thousandths(v[4]);
        c.m_dLength = Thousandths(v[5]);
        c.m_bHVCorrect = v[6] == 1 ? 1 : 0;
        c.m_bGap = v[7] == 1 ? 1 : 0;
    }
    cfg.m_ConvertSettings = c;
}

BOOL SaveConvertSettings(const CAppSettings& cfg) {
    CSettingsSaver writes;
    const CConvertSettings& c = cfg.m_ConvertSettings;
    WriteKey("Convert", Join({c.m_nMode, c.m_nPrecision, Stored(c.m_dMaxWidth), c.m_bDelete,
                              Stored(c.m_dTilt), Stored(c.m_dLength), c.m_bHVCorrect, c.m_bGap}));
    return writes.Done();
}

void LoadParamFileName(CAppSettings& cfg) {
    // The whole value: a path may hold blanks.
    CString v = SettingsRead(kSec, "ParamFileName");
    v.Trim();
    // An empty value keeps the default.cnv path set by InitSettingsPaths. That call overwrites the
    // name, so it has to come before this one.
    if (!v.IsEmpty()) cfg.m_strParamFileName = v;
}

// ---- work folder, point mode, text stack, dialog position -----------------------------------------

void LoadWorkDirectory(CAppSettings& cfg, CString* out) {
    CString v = SettingsRead(kSec, "WorkDirectory");
    // The emptiness test comes first because an empty string has no last character to look at.
    // "/data/work" becomes "/data/work/", and an unset folder becomes "/".
    if (v.IsEmpty() || v[v.GetLength() - 1] != '/') v += '/';
    cfg.m_strWorkDirectory = v;
    if (out) *out = v;
}

BOOL SaveWorkDirectory(CAppSettings& cfg, const char* path) {
    CSettingsSaver writes;
    // The path is kept as given, and null clears it; a missing final slash is added only when
    // LoadWorkDirectory reads it back.
    cfg.m_strWorkDirectory = path ? path : "";
    WriteKey("WorkDirectory", cfg.m_strWorkDirectory.str());
    return writes.Done();
}

void LoadPointMode(CAppSettings& cfg) {
    long long v[3];
    int n = ScanInts(SettingsRead(kSec, "PntMode").c_str(), 3, v);
    // A short value is used as far as it goes: "1,2" sets the mode and the search area and leaves
    // the point kinds alone.
    if (n >= 1) cfg.m_nPointMode = ToInt(v[0]);
    if (n >= 2) cfg.m_nPointSearchArea = ToInt(v[1]);
    if (n >= 3) cfg.m_nPointKinds = static_cast<UINT>(v[2]);
    cfg.m_dLineDeg = ReadAngleIncrement();
}

BOOL SavePointMode(const CAppSettings& cfg) {
    CSettingsSaver writes;
    WriteKey("PntMode", vq::FormatC("%d,%d,%u", cfg.m_nPointMode, cfg.m_nPointSearchArea, cfg.m_nPointKinds));
    // SaveDefaultSettings writes the same key from the same field, so the angle step is shared
    // between the two saves.
    WriteInt("LineDeg", Stored(cfg.m_dLineDeg));
    return writes.Done();
}

void LoadTextStack(CStringArray& items) {
    // Entries are added to items without emptying it first, so a fresh load needs an empty array.
    if (g_folders.settingsIni.empty()) return;
    CIniFile ini;
    ini.Load(g_folders.settingsIni.c_str());
    // One walk of the section's keys, whatever the count says: a damaged count costs
    // nothing, and the values come whole.
    std::optional<long long> count;
    // The map puts the entries in order of their numbers, even when the file lists TStackItem2
    // before TStackItem1.
    std::map<long long, std::string> found;
    for (auto& [key, value] : ini.GetSectionKeys("TextStack")) {
        const CString k(key);
        if (k.CompareNoCase("TStackCount") == 0) {
            // The first count in the section is used. Entries numbered above it are left out
            // below, and without a count none is loaded.
            if (!count) count = vq::AtoI(value);
            continue;
        }
        // 10 is the length of "TStackItem"; a key that is no longer than that carries no number.
        if (k.GetLength() <= 10 || k.Left(10).CompareNoCase("TStackItem") != 0) continue;
        auto n = vq::ParseInt(k.Mid(10).str());
        // Only the plain spelling of a number is accepted: "TStackItem3" is taken but
        // "TStackItem03" is not, since formatting 3 again gives "3".
        if (!n || *n < 1 || vq::FormatC("%lld", *n) != k.Mid(10).str()) continue;
        found.emplace(*n, std::move(value));  // the first of a repeated key counts
    }
    // A carriage return inside an entry (a damaged file) could not be written back.
    for (auto& [n, text] : found)
        if (n <= count.value_or(0) && !text.empty() && text.find('\r') == std::string::npos)
            items.Add(CString(std::move(text)));
}

BOOL SaveTextStack(const CStringArray& items) {
    CSettingsSaver writes;
    std::vector<std::pair<std::string, std::string>> keys;
    // The count covers empty entries too, which are skipped but use up their number: "a", "", "c"
    // gives a count of 3 with items 1 and 3, and loads back as two entries.
    keys.emplace_back("TStackCount", std::to_string(items.GetSize()));
    for (int i = 0; i < items.GetSize(); ++i)
        if (!items[i].IsEmpty()) keys.emplace_back(vq::FormatC("%s%d", "TStackItem", i + 1), items[i].str());
    // Replacing the whole section also removes the items of a longer earlier stack.
    SettingsReplaceSection("TextStack", keys);
    return writes.Done();
}

BOOL LoadDialogPos(POINT* out) {
    CString v = SettingsRead("States", vq::FormatC("%s%d", "DialogPos", 0).c_str());
    long long p[2];
    // out is left alone unless both coordinates were read.
    if (v.IsEmpty() || ScanInts(v.c_str(), 2, p) != 2) return FALSE;
    if (out) *out = POINT{ToInt(p[0]), ToInt(p[1])};
    return TRUE;
}

BOOL SaveDialogPos(int x, int y) {
    CSettingsSaver writes;
    SettingsWrite("States", vq::FormatC("%s%d", "DialogPos", 0).c_str(),
                  vq::FormatC("%d,%d", x, y).c_str());
    return writes.Done();
}

// ---- side files ------------------------------------------------------------------------------------

void LoadPaperSettings(CAppSettings& cfg) {
    if (g_folders.settings.empty()) return;
    CFile f;
    if (!f.Open((g_folders.settings + "paper.ini").c_str(), CFile::modeRead)) return;
    // The record is a 4-byte tag, five 4-byte integers and four 8-byte doubles: 4 + 20 + 32 = 56
    // bytes.
    std::uint8_t buf[56];
    if (f.Read(buf, sizeof buf) != sizeof buf) return;  // a short record is taken as damaged
    le::Reader r(buf, sizeof buf);
    std::uint32_t tag;
    r.U32(tag);
    // SavePaperSettings writes this tag first; with any other the file is passed over and the
    // record keeps its paper settings.
    if (tag != 0x2003) return;
    CPaperSettings p;
    std::int32_t i[5];
    for (auto& v : i) r.I32(v);
    p.m_nPaper = i[0];
    p.m_nWidth = i[1];
    p.m_nHeight = i[2];
    p.m_nOrientation = i[3];
    p.m_nPrintOffset = i[4];
    r.F64(p.m_dMarginLeft);
    r.F64(p.m_dMarginTop);
    r.F64(p.m_dMarginRight);
    r.F64(p.m_dMarginBottom);
    cfg.m_PaperSettings = p;
}

BOOL SavePaperSettings(const CAppSettings& cfg) {
    // The INI file is not involved, so no CSettingsSaver is opened and the result goes straight to
    // the caller.
    if (g_folders.settings.empty()) return FALSE;
    const CPaperSettings& p = cfg.m_PaperSettings;
    le::Writer w;
    // Order and sizes have to match LoadPaperSettings. A field added only here would shift those
    // after it for the loader.
    w.U32(0x2003);
    w.I32(p.m_nPaper);
    w.I32(p.m_nWidth);
    w.I32(p.m_nHeight);
    w.I32(p.m_nOrientation);
    w.I32(p.m_nPrintOffset);
    w.F64(p.m_dMarginLeft);
    w.F64(p.m_dMarginTop);
    w.F64(p.m_dMarginRight);
    w.F64(p.m_dMarginBottom);
    // Replaced in one step: a failed or killed save keeps the old settings.
    return WriteFileReplacing((g_folders.settings + "paper.ini").c_str(), w.bytes().data(),
                              w.bytes().size());
}

void LoadFontFaceFile(CAppSettings& cfg) {
    CFile f;
    if (!f.Open((GetProgramFolder() + "vdxffnt.ini").c_str(), CFile::modeRead)) return;
    char buf[32];
    UINT n = f.Read(buf, sizeof buf);
    // An empty file leaves the face in the record as it was.
    if (n == 0) return;
    // The field is one byte longer than the buffer, so clearing it first leaves a terminator even
    // after a full 32-byte read.
    std::memset(cfg.m_szFontFaceFile, 0, sizeof cfg.m_szFontFaceFile);
    std::memcpy(cfg.m_szFontFaceFile, buf, n);
}
