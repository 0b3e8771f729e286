/*
 * Keeps a list of distinct font records and turns an index into that list back into a LOGFONT of a
 * given height and direction. AddFont and Merge both search first and append only when nothing
 * matches, so equal fonts share an index. Records are only ever appended, so an index holds until
 * RemoveAll or Read empties the table. Write and Read use the same packed record that SameFont
 * compares, after a leading count.
 */
#include "elements/fonttable.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/cfile.h"
#include "settings/textfont.h"

// Process-wide: texts in every document and on the clipboard refer to fonts by their
// index in this one table.
CFontTable g_FontTable;

namespace {

constexpr int kFontStep = 8;
// 16 bytes of attributes (two 4-byte numbers and eight single bytes) and 32 bytes of face name.
constexpr int kFontRecSize = 48;

void PackRec(const FONTREC& r, BYTE* p) {
    // Fields are placed one by one at fixed offsets, so the stored form does not depend on the
    // padding or byte order of the structure in memory.
    le::PutU32(p, static_cast<std::uint32_t>(r.lfOrientation));
    le::PutU32(p + 4, static_cast<std::uint32_t>(r.lfWeight));
    p[8] = r.lfItalic;
    p[9] = r.lfUnderline;
    p[10] = r.lfStrikeOut;
    p[11] = r.lfCharSet;
    p[12] = r.lfOutPrecision;
    p[13] = r.lfClipPrecision;
    p[14] = r.lfQuality;
    p[15] = r.lfPitchAndFamily;
    std::memcpy(p + 16, r.lfFaceName, 32);
}

FONTREC UnpackRec(const BYTE* p) {
    FONTREC r;
    r.lfOrientation = static_cast<LONG>(le::GetU32(p));
    r.lfWeight = static_cast<LONG>(le::GetU32(p + 4));
    r.lfItalic = p[8];
    r.lfUnderline = p[9];
    r.lfStrikeOut = p[10];
    r.lfCharSet = p[11];
    r.lfOutPrecision = p[12];
    r.lfClipPrecision = p[13];
    r.lfQuality = p[14];
    r.lfPitchAndFamily = p[15];
    std::memcpy(r.lfFaceName, p + 16, 32);
    return r;
}

// Double-byte and vertical ("@") faces need the Shift-JIS character set to be found.
FONTREC WithJapaneseCharset(FONTREC r) {
    const unsigned char first = static_cast<unsigned char>(r.lfFaceName[0]);
    if ((first & 0x80) != 0 || first == '@') r.lfCharSet = kShiftJisCharset;
    return r;
}

}  // namespace

bool SameFont(const FONTREC& a, const FONTREC& b) {
    // The first 16 bytes of the record, compared as stored.
    BYTE pa[kFontRecSize], pb[kFontRecSize];
    PackRec(a, pa);
    PackRec(b, pb);
    if (std::memcmp(pa, pb, 16) != 0) return false;
    // The comparison ends at the terminator, so leftover bytes behind the name do not make two
    // fonts differ.
    return std::strncmp(a.lfFaceName, b.lfFaceName, sizeof a.lfFaceName) == 0;
}

CFontTable::~CFontTable() { std::free(m_pFonts); }

void CFontTable::RemoveAll() {
    std::free(m_pFonts);
    m_pFonts = nullptr;
    m_nCount = 0;
    m_nCapacity = 0;
}

BOOL CFontTable::Reserve(int count) {
    if (count <= m_nCapacity) return TRUE;
    // Always rounds up past the count to a multiple of 8: 7 gives 8, and 8 gives 16.
    const int cap = count / kFontStep * kFontStep + kFontStep;
    void* p = std::realloc(m_pFonts, sizeof(FONTREC) * static_cast<size_t>(cap));
    // A failed realloc leaves the old array valid, and as no member has been changed yet the table
    // stays usable.
    if (!p) return FALSE;
    m_pFonts = static_cast<FONTREC*>(p);
    m_nCapacity = cap;
    return TRUE;
}

int CFontTable::Find(const FONTREC& rec) const {
    for (int i = 0; i < m_nCount; ++i)
        if (SameFont(m_pFonts[i], rec)) return i;
    return -1;
}

int CFontTable::Append(const FONTREC& rec) {
    // rec must not refer to an element of this table, because Reserve may move the array before
    // the copy.
    if (!Reserve(m_nCount + 1)) return -1;
    m_pFonts[m_nCount] = rec;
    return m_nCount++;
}

// Height, width and escapement are left out, so one font in several sizes or directions shares a
// record; MakeLogFont supplies them again.
FONTREC CFontTable::TailOf(const LOGFONT& lf) {
    FONTREC r;
    r.lfOrientation = lf.lfOrientation;
    r.lfWeight = lf.lfWeight;
    r.lfItalic = lf.lfItalic;
    r.lfUnderline = lf.lfUnderline;
    r.lfStrikeOut = lf.lfStrikeOut;
    r.lfCharSet = lf.lfCharSet;
    r.lfOutPrecision = lf.lfOutPrecision;
    r.lfClipPrecision = lf.lfClipPrecision;
    r.lfQuality = lf.lfQuality;
    r.lfPitchAndFamily = lf.lfPitchAndFamily;
    std::memcpy(r.lfFaceName, lf.lfFaceName, sizeof r.lfFaceName);
    return r;
}

int CFontTable::AddFont(const LOGFONT& lf) {
    const FONTREC rec = TailOf(lf);
    const int found = Find(rec);
    return found >= 0 ? found : Append(rec);
}

int CFontTable::Merge(int index, const CFontTable& src) {
    if (index < 0 || index >= src.m_nCount) return -1;
    // Compared in the form it would be stored in, so that merging one source record
    // twice finds the first copy instead of appending another.
    const FONTREC& raw = src.m_pFonts[index];
    // The unchanged record is looked up first because AddFont and Read store without adjusting the
    // character set; such an entry is reused instead of gaining a converted twin.
    const int same = Find(raw);
    if (same >= 0) return same;
    const FONTREC rec = WithJapaneseCharset(raw);
    const int found = Find(rec);
    return found >= 0 ? found : Append(rec);
}

BOOL CFontTable::Write(CFile* f) const {
    if (!f || !f->WriteI32(m_nCount)) return FALSE;
    BYTE buf[kFontRecSize];
    for (int i = 0; i < m_nCount; ++i) {
        PackRec(m_pFonts[i], buf);
        if (!f->Write(buf, kFontRecSize)) return FALSE;
    }
    return TRUE;
}

BOOL CFontTable::Read(CFile* f) {
    RemoveAll();
    LONG count = 0;
    if (!f || !f->ReadI32(count)) return FALSE;
    if (count < 0) return FALSE;
    if (count == 0) return TRUE;
    const long long left = f->GetLength() - f->GetPosition();
    // The count is checked against the bytes left before memory is reserved for it: 1000 records
    // need 48000 bytes. The wide type keeps the product from overflowing.
    if (static_cast<long long>(count) * kFontRecSize > left) return FALSE;
    if (!Reserve(count)) return FALSE;
    BYTE buf[kFontRecSize];
    for (int i = 0; i < count; ++i) {
        if (f->Read(buf, kFontRecSize) != kFontRecSize) {
            // A short read discards the records already taken, so failure always leaves an empty
            // table.
            RemoveAll();
            return FALSE;
        }
        FONTREC r = UnpackRec(buf);
        r.lfUnderline = 0;
        r.lfStrikeOut = 0;
        m_pFonts[m_nCount++] = r;
    }
    return TRUE;
}

LOGFONT CFontTable::DefaultLogFont() { return DefaultTextLogFont(); }

BOOL CFontTable::MakeLogFont(int index, int height, double dx, double dy, LOGFONT* out) const {
    if (!out) return 1;
    if (index < 0 || index >= m_nCount) {
        *out = DefaultLogFont();
        return 1;
    }
    *out = LOGFONT();
    // A height of 0 would make GDI choose a default size. The negative sign below asks for
    // character height rather than cell height.
    if (height < 1) height = 1;
    out->lfHeight = -height;
    out->lfWidth = 0;
    constexpr double kPi = 3.141592653589793;
    // dy is negated because y grows downward while the angle counts counterclockwise.
    double a = std::atan2(-dy, dx);
    if (a < 0.0) a += 2.0 * kPi;
    // Adding a full turn to a tiny negative angle can round to exactly 2 pi, which is brought back
    // to 0 here.
    if (a >= 2.0 * kPi) a -= 2.0 * kPi;
    // The factor is 1800 / pi, giving tenths of a degree: text running straight up has pi / 2,
    // about 900.
    out->lfEscapement = static_cast<LONG>(a * 572.9577951308232);
    out->lfOrientation = 0;
    const FONTREC& r = m_pFonts[index];
    out->lfWeight = r.lfWeight;
    out->lfItalic = r.lfItalic;
    out->lfUnderline = r.lfUnderline;
    out->lfStrikeOut = r.lfStrikeOut;
    out->lfCharSet = r.lfCharSet;
    out->lfOutPrecision = r.lfOutPrecision;
    out->lfClipPrecision = r.lfClipPrecision;
    out->lfQuality = r.lfQuality;
    out->lfPitchAndFamily = r.lfPitchAndFamily;
    std::memcpy(out->lfFaceName, r.lfFaceName, sizeof out->lfFaceName);
    // The stored name may fill all 32 bytes without a terminator, so the last one is forced to
    // zero.
    out->lfFaceName[sizeof out->lfFaceName - 1] = '\0';
    return 1;
}
