#pragma once
// Straight-stroke elements: the line segment, the guideline (a construction line
// shown or hidden as a whole) and the arrowhead (two strokes meeting at a tip).
#include "elements/element.h"

class CVecLine : public CVecElement {
public:
    CVecLine() = default;

    int GetType() const override { return kVecLine; }
    int GetDataSize() const override { return 64; }
    BOOL GetBounds(CDRect* box) const override;
    void Move(double dx, double dy) override;
    void Scale(const CDPoint* centre, double k) override;
    void Rotate(const CDPoint* centre, double c, double s) override;
    void Mirror(int mode, int w, int h, double x, double y) override;
    void FlipY(double y) override;
    int Draw(CDrawCtx* ctx) override;
    // One device segment stroked with the element's line type, the pattern starting
    // afresh at (x1, y1).
    void DrawDashed(CDrawCtx* ctx, int x1, int y1, int x2, int y2) const;
    CVecElement* Clone() const override;
    BOOL GetLineAttr(int* lineType, int* widthClass) const override;
    BOOL SetLineAttr(int lineType, int widthClass, int mode) override;
    int GetSnapPoints(CDPoint* out) const override;
    BOOL PerpendicularFoot(const CDPoint& p, CDPoint* out) const override;
    // Picking (pick_stroke.cpp).
    BOOL CrossesSegment(const CDPoint* a, const CDPoint* b) const override;
    BOOL Distance(const CDPoint& p, int* segment, double* d2) const override;
    BOOL NearestEnd(const CDPoint& p, CVecElement** which, CDPoint* out, double* d2) override;
    BOOL NearestPoint(const CDPoint& p, CVecElement** which, CDPoint* out, double* d2) override;
    // Fills from a conversion result (fromvector.cpp): FALSE without an active document.
    BOOL SetFromVectorD(int unused, double x1, double y1, double x2, double y2, double w) override;
    BOOL SetFromVectorRec(int* unused, const void* rec) override;

    int m_nLineType = 0;    // 0 to 4
    int m_nWidthClass = 0;  // 0 to 15
    CDPoint m_ptStart;
    CDPoint m_ptEnd;
    double m_dWidth = 0.0;  // stroke width the raster conversion measured; not scaled
};

class CVecCLine : public CVecElement {
public:
    CVecCLine() = default;

    int GetType() const override { return kVecCLine; }
    int GetDataSize() const override { return 48; }
    BOOL IsGuideline() const override { return TRUE; }
    BOOL GetBounds(CDRect* box) const override;
    void Move(double dx, double dy) override;
    void Scale(const CDPoint* centre, double k) override;
    void Rotate(const CDPoint* centre, double c, double s) override;
    // Guidelines do not mirror.
    void Mirror(int, int, int, double, double) override {}
    void FlipY(double) override {}
    void MirrorLine(const CDPoint*, double, double) override {}
    int Draw(CDrawCtx* ctx) override;
    CVecElement* Clone() const override;
    BOOL CrossesSegment(const CDPoint* a, const CDPoint* b) const override;
    // The squared distance times 1.1, so that a guideline loses against any other
    // element at the same distance.
    BOOL Distance(const CDPoint& p, int* segment, double* d2) const override;
    BOOL NearestEnd(const CDPoint& p, CVecElement** which, CDPoint* out, double* d2) override;
    BOOL NearestPoint(const CDPoint& p, CVecElement** which, CDPoint* out, double* d2) override;
    // A guideline has no line type or width class, but answers as if it had.
    BOOL GetLineAttr(int*, int*) const override { return TRUE; }
    BOOL SetLineAttr(int, int, int) override { return TRUE; }
    int GetSnapPoints(CDPoint* out) const override;
    BOOL PerpendicularFoot(const CDPoint& p, CDPoint* out) const override;

    CDPoint m_ptStart;
    CDPoint m_ptEnd;
};

class CVecArrow : public CVecElement {
public:
    CVecArrow() = default;

    int GetType() const override { return kVecArrow; }
    int GetDataSize() const override { return 72; }
    BOOL GetBounds(CDRect* box) const override;
    void Move(double dx, double dy) override;
    void Scale(const CDPoint* centre, double k) override;
    void Rotate(const CDPoint* centre, double c, double s) override;
    void Mirror(int mode, int w, int h, double x, double y) override;
    void FlipY(double y) override;
    int Draw(CDrawCtx* ctx) override;
    CVecElement* Clone() const override;
    BOOL GetLineAttr(int* lineType, int* widthClass) const override;
    BOOL SetLineAttr(int lineType, int widthClass, int mode) override;
    BOOL SetFromVectorRec(int* unused, const void* rec) override;  // fromvector.cpp
    // Picking (pick_stroke.cpp): the two strokes as an open polyline; no nearest points.
    BOOL Distance(const CDPoint& p, int* segment, double* d2) const override;

    int m_nLineType = 0;
    int m_nWidthClass = 0;
    CDPoint m_ptBarb1;  // end of the first stroke
    CDPoint m_ptTip;    // where both strokes start
    CDPoint m_ptBarb2;  // end of the second stroke
};

// The line-attribute operations shared by every stroked type.
BOOL GetLineAttrOf(int lineTypeField, int widthClassField, int* lineType, int* widthClass);
BOOL SetLineAttrOf(int* lineTypeField, int* widthClassField, int lineType, int widthClass,
                   int mode);
