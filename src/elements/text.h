#pragma once
// The text block. The string is a CP932 byte string exactly as stored, with its
// two-byte F0 xx markup codes; F0 C5 is a line break.
#include "elements/element.h"
#include "platform/arrays.h"
#include "platform/cstring.h"
#include "platform/dc.h"

class CVecText : public CVecElement {
public:
    CVecText() = default;

    int GetType() const override { return kVecText; }
    int GetDataSize() const override { return 72 + m_strText.GetLength(); }
    // The box of the four corners of the text box.
    BOOL GetBounds(CDRect* box) const override;
    void Move(double dx, double dy) override;
    void Scale(const CDPoint* centre, double k) override;
    void Rotate(const CDPoint* centre, double c, double s) override;
    // The baseline is mirrored and reversed; the glyphs stay readable.
    void Mirror(int mode, int w, int h, double x, double y) override;
    void FlipY(double y) override;
    int Draw(CDrawCtx* ctx) override;
    CVecElement* Clone() const override;
    // Picking (pick_stroke.cpp): hit anywhere inside the text box, at distance 0.
    BOOL CrossesSegment(const CDPoint* a, const CDPoint* b) const override;
    BOOL Distance(const CDPoint& p, int* segment, double* d2) const override;

    // 0 for an empty text; otherwise 1 + the number of F0 C5 codes and newline bytes.
    int GetLineCount() const;
    // The text box: P, P + W d, P + W d + n H q, P + n H q with q = (d.y, -d.x) and n
    // the line count.
    void GetCorners(CDPoint out[4]) const;
    // The device size of the block in the element's font at a device height: the line
    // count drawn, 0 (size 0, 0) when there is no run; the height is the pitch of "WW"
    // times the lines, small runs marked F0 C3/C4 are measured in the half-height font.
    int MeasureText(CDC* dc, int height, int size[2]) const;
    // MeasureText on the context's device at the character height mapped to the device.
    int GetTextExtent(CDrawCtx* ctx, int size[2]) const;

    int m_nFont = 0;         // index into the global font table
    double m_dWidth = 0.0;   // width of the block along its baseline, mm
    double m_dHeight = 0.0;  // height of one line, mm
    CDPoint m_ptPos;         // reference corner of the block
    CDPoint m_ptDir;         // unit vector along the baseline
    CString m_strText;
    int m_nReserved = 0;  // copied by Clone, not stored
};

// Run flags stamped on each run by the markup codes.
enum : int {
    kRunNewLine = 0x0008,
    kRunStack = 0x0020,
    kRunQuarterRaised = 0x0040,
    kRunMarker = 0x0080,
    kRunRaised = 0x0200,
    kRunLowered = 0x0400,
    kRunOverline = 0x1000,
    kRunUnderline = 0x2000,
};

// Edited text to stored form: every "\r\n" pair becomes F0 C5; and back.
CString TextToInternal(const CString& text);
CString TextFromInternal(const CString& text);
// Cuts a stored text into runs, each a two-byte header (the run flags, low byte first)
// and at least one character. Returns the line count, 0 when no run was produced.
int SplitTextSegments(const CString& text, CStringArray* runs);
// The flags in a run's header.
int RunFlags(const CString& run);
// (trunc(x + v.x k + 0.5), trunc(y + v.y k + 0.5)).
POINT OffsetAlong(int x, int y, const CDPoint& v, double k);
// A text block along the direction, (x, y) the base point of its last line, in the font
// of the table entry at the device height, with the text colour of the device context.
void DrawTextBlock(CDC* dc, const CString& text, int x, int y, const CDPoint& dir, int font,
                   int height);
// Inside the triangle or on its border.
BOOL PointInTriangle(const CDPoint& a, const CDPoint& b, const CDPoint& c, const CDPoint& p);
