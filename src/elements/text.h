#pragma once
// The text block. The string is a CP932 byte string exactly as stored, with its
// two-byte F0 xx markup codes; F0 C5 is a line break.
#include "elements/element.h"
#include "platform/cstring.h"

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

    int m_nFont = 0;         // index into the global font table
    double m_dWidth = 0.0;   // width of the block along its baseline, mm
    double m_dHeight = 0.0;  // height of one line, mm
    CDPoint m_ptPos;         // reference corner of the block
    CDPoint m_ptDir;         // unit vector along the baseline
    CString m_strText;
    int m_nReserved = 0;  // copied by Clone, not stored
};
