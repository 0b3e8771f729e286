#pragma once
// The measure annotation of the deformation tools. It is never stored in a file and
// takes part in no transformation: moving a selection leaves it where it was.
#include "elements/element.h"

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
    int Draw(CDrawCtx* ctx) override;
    CVecElement* Clone() const override { return nullptr; }

    CDPoint m_ptMeasure1;
    CDPoint m_ptMeasure2;
    CDPoint m_ptPlace;  // the dimension line passes through it
    double m_dLength = 0.0;
    int m_nMode = 0;     // 0 horizontal, 1 vertical, 2 along the two points
    int m_bDrawing = 0;  // set while the dimension draws itself into a window
};
