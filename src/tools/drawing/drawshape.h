#pragma once
// The shape tools: a rectangle by two corners (33525 "矩形"), a rectangle by its sides and
// rotation placed at a point (33526 "2辺長さ矩形"), a regular polygon placed at its centre
// (33527 "多角形"), a polyline (33528 "ポリライン") and two parallel lines along a path
// (33529 "平行線"). Rectangles, polygons and parallel lines become separate lines; the
// polyline one element. The dialog tools keep their values for the next shape of the run.
#include "elements/polyline.h"
#include "tools/framework/operate.h"


// The points q[0..n-1] of a chain parallel to p[0..n-1] at signed distance d (positive to
// the right of the direction of travel on the screen); joints meet where the offset
// segments' lines cross. FALSE for fewer than two points.
BOOL OffsetPolyline(const CDPoint* p, int n, double d, CDPoint* q, BOOL closed);

class VCKOpRectangle : public VCKOperate {
public:
    VCKOpRectangle();
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;
    bool OnTyped() override;

private:
    CDPoint m_pt1;
    CDPoint m_pt2;

    enum class Step { First, Second };
};

class VCKOpRectangle2Side : public VCKOperate {
public:
    VCKOpRectangle2Side();
    BOOL Start(CQvelDoc* doc, int commandId) override;
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override;
    bool OnBack(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;
    bool OnTyped() override;

    // The outline placed at a point: the point is its lower-left corner with the base
    // flag, else its centre.
    void ComputeOutline(const CDPoint* point);
    // The dialog with the current values; TRUE on OK (the values taken).
    BOOL RunDialog();

private:
    CDPoint m_pts[5];
    double m_dWidth = 100.0;
    double m_dHeight = 100.0;
    double m_dRotation = 0.0;  // degrees
    int m_bLowerLeft = 0;

    enum class Step { Dialog, Place };
};

class VCKOpPolygon : public VCKOperate {
public:
    VCKOpPolygon();
    BOOL Start(CQvelDoc* doc, int commandId) override;
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override;
    bool OnBack(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;
    bool OnTyped() override;

    BOOL RunDialog();
    // The n + 1 corners about the centre, the last equal to the first.
    void Corners(CDPoint* out) const;

private:
    CDPoint m_ptCenter;
    double m_dRadius = 100.0;
    int m_nCorners = 3;
    double m_dRotation = 0.0;  // degrees
    int m_bCircumscribed = 0;
    // The centre has followed the cursor (or a click): before that there is no place to
    // show the shape at, and a band at the sheet's origin would stay behind.
    int m_bCentreKnown = 0;

    enum class Step { Radius, CornerCount, Rotation, Centre };
};

// The path of the polyline and parallel-line tools: the fixed vertices, then one that
// follows the cursor.
class VCKOpPathBase : public VCKOperate {
public:
    ~VCKOpPathBase() override;
    const int* GetOptionControls(int* count) const override;

protected:
    CVecPolyline m_path;

    VCKOpPathBase(const char* name, std::span<const CStepRow> steps);

    // Whether the list of the bar asks for a closed path.
    BOOL ClosedChosen() const;
    // Whether the path has enough vertices (the moving one counted) to be finished.
    virtual BOOL CanFinish() const = 0;
    // Starts the path at p (the point twice: fixed and moving).
    void StartPath(const CDPoint& p);
    // Fixes the moving vertex at the point (or its Ctrl constraint) and appends a new
    // moving one; 0 for a point equal to the last fixed vertex.
    int FixVertex(UINT flags, const CDPoint& p);
    // The moving vertex follows the point, under Ctrl onto the angle step.
    void FollowPoint(UINT flags, int x, int y, const CDPoint& p);

    // The vertices fixed so far (the moving one not counted).
    int m_nFixed = 0;
};

class VCKOpPolyline : public VCKOpPathBase {
public:
    VCKOpPolyline();
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override;
    bool OnBack(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;
    bool OnTyped() override;
    int OnBarControl(int controlId) override;

    // Adds the path as one polyline; 0 when it has too few vertices.
    bool Finish();

protected:
    BOOL CanFinish() const override;

private:
    // The path's start, then each further vertex (counted in m_nFixed).
    enum class Step { Start, Vertex };
};

class VCKOpParallelLines : public VCKOpPathBase {
public:
    VCKOpParallelLines();
    BOOL Start(CQvelDoc* doc, int commandId) override;
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override;
    bool OnBack(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;
    bool OnTyped() override;
    int OnBarControl(int controlId) override;

    BOOL RunDialog();
    // Adds both chains of lines along the path; 0 when it has too few vertices.
    bool Finish();
    // The distance between the two chains the next path gets.
    double TotalWidth() const { return m_dTotalWidth; }

private:
    double m_dTotalWidth = 10.0;
    double m_dLineWidth = 5.0;

protected:
    BOOL CanFinish() const override;

private:
    // The two widths, the path's start, then each further vertex (counted in m_nFixed).
    enum class Step { TotalWidth, LineWidth, PathStart, Vertex };
    // The first vertex of a path that a step back emptied: the cursor goes there.
    CDPoint m_ptFirst;
};
