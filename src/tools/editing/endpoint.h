#pragma once
// Moving end points (the 端点移動 tools): 33744 moves the common end of the selected lines,
// one end of an arc along its circle, or one polyline vertex to a free point; 33745 does the
// same for lines and polylines onto the point of another element nearest the cursor; 33746
// moves one end of each of two lines (or one polyline vertex) to where the two become one
// horizontal and one vertical segment.
#include <memory>
#include <vector>

#include "platform/arrays.h"
#include "tools/framework/operate.h"

class CVecArc;
class CVecElement;
class CVecPolyline;

// The end of a and b nearer the reference (farther 0) or farther from it (farther 1);
// ties give a.
CDPoint ChooseEndPoint(const CDPoint& reference, const CDPoint& a, const CDPoint& b, int farther);
// Exactly the same point, no tolerance.
inline bool PointsIdentical(const CDPoint& a, const CDPoint& b) { return a.x == b.x && a.y == b.y; }

// The vertex of the polyline nearest p, the first of equally near ones (0 without any).
int NearestVertexOf(const CVecPolyline& poly, const CDPoint& p);

// The point of the element nearest p: on the segment of a line or guideline, on the circle
// of an arc (beyond its sweep too) or circle, on a polyline's segments, on an ellipse or
// elliptic arc; p itself for any other element.
CDPoint NearestPointOnElement(const CVecElement* e, const CDPoint& p);

// A rubber line: the end that stays and the one that moves.
struct CRubberLine {
    CDPoint fixed;
    CDPoint moving;
};

class VCKOpEndPointMove : public VCKOperate {
public:
    VCKOpEndPointMove();
    ~VCKOpEndPointMove() override;
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;
    bool OnBack(const CToolEvent& e) override;
    bool OnTyped() override { return TypedPointAsClick() != 0; }
    // What was taken is known by list places and pointers: a change of the list under the
    // tool sends it back to taking the ends again.
    void OnDocumentChanged() override;

private:
    enum class Step { Source, Destination };
    int Take(const CDPoint& raw);
    int Place(UINT flags, const CDPoint& raw, CDPoint p);
    // The rubber ends at p, snapped with Ctrl to the angle step.
    void MoveRubber(UINT flags, const CDPoint& p);
    void Done();

    int m_nKind = -1;  // -1 none, 1 lines, 2 one arc, 6 one polyline
    CUIntArray m_indexes;
    std::vector<CRubberLine> m_rubber;
    std::unique_ptr<CVecArc> m_pArcPreview;
    CVecPolyline* m_pPolyline = nullptr;
    int m_nVertex = 0;
    CDPoint m_ptChosen;
    CDPoint m_ptMoving;
};

class VCKOpEndPointPerp : public VCKOperate {
public:
    VCKOpEndPointPerp();
    BOOL Start(CQvelDoc* doc, int commandId) override;
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;
    bool OnBack(const CToolEvent& e) override;
    bool OnTyped() override { return TypedPointAsClick() != 0; }

    // The corner of the two rubber lines' fixed ends nearer p (the first on ties); both
    // rubber lines end there.
    CDPoint RightAnglePointOfLines(const CDPoint& p);
    static CDPoint RightAnglePointOfVertex(const CVecPolyline& poly, int i, const CDPoint& p);
    // As the end-point move: a change of the list under the tool starts it afresh.
    void OnDocumentChanged() override;

private:
    // Lines run through all four steps, a polyline through three; both start at First.
    enum class LineStep { First, SecondLine, Corner, Direction };
    enum class PolyStep { First, Vertex, Direction };
    // The kind picked first (-1 none) and the steps that go with it.
    void SetKind(int kind);
    void Reset();

    int m_nKind = -1;  // -1 none, 1 two lines, 6 one polyline
    CUIntArray m_indexes;
    std::vector<CRubberLine> m_rubber;
    CVecPolyline* m_pPolyline = nullptr;
    int m_nVertex = 0;
    CDPoint m_ptMoving;
};
