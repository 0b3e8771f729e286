#pragma once
// The measure annotation of the deformation tools: two extension lines, a dimension
// line with one open arrowhead at its end, and the measured length as text centred on
// the dimension line. It is never stored in a file and takes part in no transformation:
// moving a selection leaves it where it was.
#include "elements/element.h"
#include "elements/listowner.h"
#include "platform/cstring.h"
#include "platform/dc.h"

class CVecDimension : public CVecElement {
public:
    CVecDimension() = default;

    int GetType() const override { return kVecDimension; }
    int GetDataSize() const override { return 76; }
    BOOL WriteData(CFile*) const override { return TRUE; }
    BOOL ReadData(CFile*) override { return TRUE; }
    // Reports success without giving a box: a dimension adds nothing to a list's box.
    BOOL GetBounds(CDRect*) const override { return TRUE; }
    void Move(double, double) override {}
    void Scale(const CDPoint*, double) override {}
    void Rotate(const CDPoint*, double, double) override {}
    void Mirror(int, int, int, double, double) override {}
    void FlipY(double) override {}
    void MirrorLine(const CDPoint*, double, double) override {}
    // Draws the strokes and the value with the current line type and width class of the
    // drawing tools and stores the measured value in the display unit; with the
    // in-window flag set only the value is computed.
    int Draw(CDrawCtx* ctx) override;
    CVecElement* Clone() const override { return nullptr; }

    // Recomputes the measured value without drawing anything. The context is the view's
    // (the element library lies below the view); one without a device context will do,
    // as the value needs none.
    int DrawInWindow(CDrawCtx* ctx);
    // The displacement of the second point that turns the measured value into value;
    // (0, 0) while the measured value is 0 (the two points coincide).
    CDPoint* GetResizeOffset(CDPoint* out, double value) const;

    // P1, the feet A1 and A2 of the measured points on the dimension line, P2.
    void AlignedPoints(CDPoint* p1, CDPoint* a1, CDPoint* a2, CDPoint* p2) const;
    // The value text of the length from start to end ("%.6f", "%d" for pixels) at the
    // owner's scale and resolution (1/1 and the default resolution without one); stores
    // the value and copies the dimension font.
    CString FormatValue(LOGFONT* font, const CDPoint& start, const CDPoint& end,
                        const CVecListOwner* owner);
    // Reading order: left to right, or bottom to top for vertical and equal x.
    void OrderEnds(CDPoint* start, CDPoint* end) const;

    CDPoint m_ptMeasure1;
    CDPoint m_ptMeasure2;
    CDPoint m_ptPlace;       // the dimension line passes through it
    double m_dLength = 0.0;  // the last measured value, in the display unit
    int m_nMode = 0;         // 0 horizontal, 1 vertical, anything else along the points
    int m_bDrawing = 0;      // set while only the value is computed

private:
    void DrawEndMark(CDrawCtx* ctx, class CVecLine* line, const CDPoint& s, const CDPoint& e);
    void DrawValueText(CDrawCtx* ctx, const CDPoint& s, const CDPoint& e);
};

