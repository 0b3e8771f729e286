#pragma once
// The font table: the fonts that texts refer to by index. One global table serves every
// open document; a vector block carries its own compact copy of the fonts its texts use,
// which reading merges into the global table.
#include "platform/dc.h"
#include "platform/types.h"

class CFile;

// The 48-byte stored font: the tail of a LOGFONT from its orientation on.
struct FONTREC {
    LONG lfOrientation = 0;  // kept, not used when a font is made
    LONG lfWeight = 0;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = 0;
    BYTE lfOutPrecision = 0;
    BYTE lfClipPrecision = 0;
    BYTE lfQuality = 0;
    BYTE lfPitchAndFamily = 0;
    char lfFaceName[32] = {};
};
static_assert(sizeof(FONTREC) == 48, "FONTREC is stored as 48 bytes");

inline constexpr BYTE kShiftJisCharset = 128;

class CFontTable {
public:
    CFontTable() = default;
    ~CFontTable();
    CFontTable(const CFontTable&) = delete;
    CFontTable& operator=(const CFontTable&) = delete;

    int GetCount() const { return m_nCount; }
    // Capacity in records: always a multiple of 8.
    int GetCapacity() const { return m_nCapacity; }
    // The record at index; index must be valid.
    const FONTREC& GetAt(int index) const { return m_pFonts[index]; }

    // The index of the record equal to the LOGFONT's tail (same face by byte
    // comparison, same first 16 bytes); appended when none is. -1 when memory runs out.
    int AddFont(const LOGFONT& lf);
    // The index in this table of record index of src: an equal record is reused,
    // otherwise it is appended, with the character set of double-byte and "@" faces
    // set to 128. -1 for an index outside src and when memory runs out.
    int Merge(int index, const CFontTable& src);
    // int32 count, then the records. FALSE when the file fails.
    BOOL Write(CFile* f) const;
    // Replaces the contents with int32 count and count records; underline and
    // strike-out are cleared. FALSE, with the table left empty, for a negative count,
    // one whose records cannot be in the rest of the file, a short file, or no memory.
    BOOL Read(CFile* f);
    // The LOGFONT with which text of direction (dx, dy) and device height height is
    // drawn; the fixed default for an index outside the table. Returns 1.
    BOOL MakeLogFont(int index, int height, double dx, double dy, LOGFONT* out) const;
    // Empties the table. The global table only grows while the program runs; this is
    // for a fresh start (and for tests).
    void RemoveAll();

    // The tail of a LOGFONT as a record, and back.
    static FONTREC TailOf(const LOGFONT& lf);
    // The font drawn for a text whose index is not in the table.
    static LOGFONT DefaultLogFont();

private:
    int Find(const FONTREC& rec) const;
    int Append(const FONTREC& rec);
    BOOL Reserve(int count);

    int m_nCount = 0;
    int m_nCapacity = 0;
    FONTREC* m_pFonts = nullptr;
};

// Two records are equal when their faces are byte-equal and their first 16 bytes are.
bool SameFont(const FONTREC& a, const FONTREC& b);

// The global table that texts' m_nFont indexes.
extern CFontTable g_FontTable;
