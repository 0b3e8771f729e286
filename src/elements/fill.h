#pragma once
// The fill: a hatched or solid area bounded by edges. Each edge is a closed chain of
// points (stored closed: the last point repeats the first) with its hatch pattern
// number and the pattern's parameter block.
#include "elements/element.h"
#include "settings/appsettings.h"

// The 28 current hatch parameters h0 to h27 that a new parameter block is filled from.
// They are the hatch settings themselves (m_HatchParams of the application's settings, in
// the same order), so what the settings dialog or the settings file gives reaches every
// new fill.
inline constexpr int kHatchStyleCount = 28;

// Size in bytes of the parameter block of a pattern; 0 for a pattern without one.
int HatchBlockSize(int pattern);
// The index into the hatch parameters of a pattern's block value at a position; -1 when the
// pattern's block has no such position.
int HatchStyleIndex(int pattern, int position);

class CFillEdge {
public:
    CFillEdge() = default;
    ~CFillEdge();
    CFillEdge(const CFillEdge&) = delete;
    CFillEdge& operator=(const CFillEdge&) = delete;

    // Sets the pattern and replaces the parameter block by a fresh one filled from
    // the hatch parameters (none for a pattern without a block). FALSE when memory runs out;
    // the edge then has the pattern and no block.
    BOOL SetKind(int pattern);
    int GetKind() const { return m_nPattern; }
    // Returns the point count; unchanged when memory runs out.
    int AddPoint(double x, double y);
    void ClearPoints();
    // NULL when memory runs out.
    CFillEdge* Clone() const;
    // Picking (pick_fill.cpp): the point list taken open, except in the fence crossing.
    BOOL Distance(const CDPoint& p, int* segment, double* d2) const;
    BOOL NearestPoint(const CDPoint& p, CDPoint* out, double* d2) const;
    BOOL NearestEnd(const CDPoint& p, CDPoint* out, double* d2) const;
    BOOL CrossesSegment(const CDPoint* a, const CDPoint* b) const;

    // FALSE, with nothing written, for an edge without points.
    BOOL GetBounds(CDRect* box) const;
    void Move(double dx, double dy);
    void Scale(const CDPoint* centre, double k);
    void Rotate(const CDPoint* centre, double c, double s);
    // Mode 0: x <- w - x; 1: y <- h - y; 2: x <- x0 + (x0 - x); 3: y <- y0 + (y0 - y).
    void Mirror(int mode, int w, int h, double x, double y);
    // Odd crossings of the horizontal through p on both sides of p; the chain's
    // closing pair (last to first) is not tested.
    BOOL ContainsPoint(const CDPoint& p) const;
    // Fills the boundary with its own pattern; in the drag preview strokes its points.
    void Draw(CDrawCtx* ctx);
    // Clips to the polygon alone and runs the pattern of kind over the bounds.
    static void FillRegion(CDrawCtx* ctx, const CDRect& bounds, int kind, const double* block,
                           const CDPoint* pts, int count);

    int m_nPattern = 0;
    double* m_pParams = nullptr;
    int m_nCount = 0;
    CDPoint* m_pPoints = nullptr;

private:
    void FreeParams();
};

class CVecFill : public CVecElement {
public:
    CVecFill() = default;
    ~CVecFill() override;
    CVecFill(const CVecFill&) = delete;
    CVecFill& operator=(const CVecFill&) = delete;

    int GetType() const override { return kVecFill; }
    // 24 plus the parameter blocks of the edges.
    int GetDataSize() const override;
    // The union of the edges' boxes; FALSE, with nothing written, when no edge has a
    // point.
    BOOL GetBounds(CDRect* box) const override;
    void Move(double dx, double dy) override;
    void Scale(const CDPoint* centre, double k) override;
    void Rotate(const CDPoint* centre, double c, double s) override;
    void Mirror(int mode, int w, int h, double x, double y) override;
    void FlipY(double y) override;
    void MirrorLine(const CDPoint*, double, double) override {}
    int Draw(CDrawCtx* ctx) override;
    CVecElement* Clone() const override;
    BOOL SetFromVectorRec(int*, const void*) override { return TRUE; }
    BOOL GetLineAttr(int* lineType, int* widthClass) const override;
    BOOL SetLineAttr(int lineType, int widthClass, int mode) override;
    // Some edge contains p; tol is not used.
    BOOL ContainsPoint(const CDPoint& p, double tol) const override;
    void FreeData() override;
    // Picking (pick_fill.cpp); the part of Distance is the boundary piece.
    BOOL CrossesSegment(const CDPoint* a, const CDPoint* b) const override;
    BOOL Distance(const CDPoint& p, int* segment, double* d2) const override;
    BOOL NearestEnd(const CDPoint& p, CVecElement** which, CDPoint* out, double* d2) override;
    BOOL NearestPoint(const CDPoint& p, CVecElement** which, CDPoint* out, double* d2) override;

    // Appends an edge, which the fill then owns; NULL is not added. Returns the edge
    // count (unchanged when memory runs out: the caller keeps the edge).
    int AddEdge(CFillEdge* edge);
    // Takes the edge at index out of the fill without deleting it (the caller keeps
    // it); refused for an invalid index. Returns the edge count.
    int RemoveEdge(int index);
    // The exclusive-or of all boundaries filled with one pattern, within the clip box.
    void DrawHatch(CDrawCtx* ctx, int kind, const double* block);

    int m_nLineType = 0;
    int m_nWidthClass = 0;
    double m_dWidth = 0.0;  // reserved: stored, not otherwise used
    int m_nEdgeCount = 0;
    CFillEdge** m_ppEdges = nullptr;
};
