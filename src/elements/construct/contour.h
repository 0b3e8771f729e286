#pragma once
// Contours: chains of pieces of drawing elements. A piece is the part of one element
// between two cut points, a whole element, or a free straight segment between two
// points. A contour set holds any number of chains; the contour picker fills one with
// the boundaries the user picks (a loop found around a clicked point, a traced path, a
// point list), and the hatching and offset tools read it.
//
// Pieces refer to elements by their index in the context's element list, so a set is
// valid only while that list is unchanged. Nothing here knows of documents, views or
// input: the loop search learns which layers are visible and whether the user wants to
// stop through the context.
//
//   contour.cpp         pieces, sets, chain equality, free trace (the records and their geometry)
//   loopsearch.cpp      the enclosing-loop search around a point
//   contouroffset.cpp   ordering a set into one chain, its side, and its offset
#include <functional>
#include <memory>
#include <vector>

#include "geometry/point.h"
#include "platform/types.h"

class CVecElement;
class CVecList;

// The fixed tolerances of contour work (not the view's pick tolerance).
inline constexpr double kContourTol = 0.001;      // chains, end points, the loop search
inline constexpr double kContourCoincide2 = 1e-6;  // coinciding points, squared distance
inline constexpr double kContourGapTol = 1e-5;     // equal walk gaps
inline constexpr double kContourNode2 = 1e-10;     // equal walk nodes, squared distance

struct CPieceContext {
    // The element list the pieces index; not owned.
    CVecList* m_pList = nullptr;
    // Set by the loop search when the user interrupts it; cleared when a search starts.
    int m_bAbort = 0;
    // The visible layers (64 entries); null: every layer is visible.
    const BYTE* m_pLayerVisible = nullptr;
    // Whether the user asks to stop (Esc or a mouse button waiting); polled by the loop
    // search at every node. Empty: never.
    std::function<bool()> m_fnCheckAbort;
    // How far off an element a pick that finds no loop around itself still takes a loop
    // along that element: a click on a drawn edge lands a few pixels off it at most, on
    // either side. The picker sets it from its view.
    double m_dOnElement = kContourTol;

    // The list's element at index; null without a list or outside 0 .. count-1.
    CVecElement* GetElement(int index) const;
};

struct CContourPiece {
    BYTE m_bReverse = 0;   // 1: against the element's own direction
    BYTE m_bWhole = 0;     // 1: the whole element (cut points and flags unused)
    BYTE m_bHasStart = 0;  // 1: begins at m_ptStart, else at the element's end point
    BYTE m_bHasEnd = 0;    // 1: ends at m_ptEnd, else at the element's end point
    int m_nElement = -1;   // index in the context's list; -1: free segment
    CDPoint m_ptStart;
    CDPoint m_ptEnd;
    CVecElement* m_pElement = nullptr;  // when set, the element instead of the list's

    void InitWhole(int index);
    void InitStart(int reverse, int hasStart, const CDPoint& start, int index);
    void SetEnd(int hasEnd, const CDPoint& end);
    CVecElement* GetElement(const CPieceContext* ctx) const;
    BOOL GetBounds(CDRect* out, const CPieceContext* ctx) const;
    BOOL HitTest(const CDPoint& p, int* segment, double* d2, const CPieceContext* ctx) const;
    // 0 to 4 characteristic points of the piece.
    int GetMidPoints(const CPieceContext* ctx, CDPoint* out) const;
    // Sets found[i] for every point that lies on the piece (free segments hold none).
    void CountPointsOn(int n, const CDPoint* pts, BYTE* found, const CPieceContext* ctx) const;
};

// The element of a piece between its cut points: a new element the caller owns, or null
// (free segments, polylines and kinds that cannot be cut).
std::unique_ptr<CVecElement> BuildPiece(const CContourPiece& piece, const CVecList* list);
std::unique_ptr<CVecElement> BuildPieceOf(const CVecElement* e, int reverse, int hasStart,
                                          const CDPoint& start, int hasEnd, const CDPoint& end);
BOOL PieceBounds(const CVecElement* e, int reverse, int hasStart, const CDPoint& start, int hasEnd,
                 const CDPoint& end, CDRect* out);
int PieceMidPoints(const CVecElement* e, int reverse, int hasStart, const CDPoint& start,
                   int hasEnd, const CDPoint& end, CDPoint* out);
BOOL PieceHitTest(const CVecElement* e, int reverse, int hasStart, const CDPoint& start,
                  int hasEnd, const CDPoint& end, const CDPoint& p, int* segment, double* d2);

// The unit tangent of an element at a point, in the element's own direction; FALSE and
// (1, 0) where there is none.
BOOL TangentAt(const CVecElement* e, const CDPoint& p, CDPoint* out);
// Whether an element has stored end points (lines, arcs, elliptic arcs).
bool HasEndPoints(const CVecElement* e);
// The stored end points of a line, arc or elliptic arc; FALSE for other kinds.
BOOL ElementEnds(const CVecElement* e, CDPoint* start, CDPoint* end);

// Sets a fixed pick tolerance for the fixed-tolerance tests of a scope, and puts the one
// before back at its end.
class CPickDistanceScope {
public:
    explicit CPickDistanceScope(double d);
    ~CPickDistanceScope();
    CPickDistanceScope(const CPickDistanceScope&) = delete;
    CPickDistanceScope& operator=(const CPickDistanceScope&) = delete;

private:
    double m_dSaved;
};

// Free trace: which way to run along an element from `from` to `to`.
BOOL ChooseDirection(const CVecElement* e, const CDPoint& from, const CDPoint& to, BYTE* reverse);
// The piece along an element from `from`, toward `aim`, to the foot of `cursor`.
// The piece gets index as its element; FALSE when there is no foot or the piece is empty.
BOOL TracePieceFromPoint(const CVecElement* e, int index, const CDPoint& from, const CDPoint& aim,
                         const CDPoint& cursor, CContourPiece* out);

// One node of the loop search's walk: where it passes from one element onto another.
struct CWalkNode {
    int m_nFrom = -1;  // the element the walk arrives on; -1 for the start node
    int m_nOn = -1;    // the element it continues on
    BYTE m_bArrivalReverse = 0;
    BYTE m_bReverse = 0;  // along the continuing element, as a piece's m_bReverse
    BYTE m_bCut = 0;      // 1 inside the continuing element, 0 at one of its ends
    CDPoint m_pt;
    double m_dParam = 0.0;  // the point's parameter on the continuing element
    double m_dGap = 0.0;    // parameter distance along the arriving element
    double m_dTurn = 0.0;   // signed turning angle at the node
};

class CContourSet {
public:
    CContourSet() = default;
    explicit CContourSet(CPieceContext* context) : m_pContext(context) {}

    void SetContext(CPieceContext* context) { m_pContext = context; }
    CPieceContext* GetContext() const { return m_pContext; }

    void RemoveAll();
    int GetPieceCount() const { return static_cast<int>(m_aPieces.size()); }
    int GetChainCount() const { return static_cast<int>(m_aChainLengths.size()); }
    const CContourPiece& GetPiece(int i) const { return m_aPieces[static_cast<size_t>(i)]; }
    void GetPieceAt(CContourPiece* out, int i) const { *out = GetPiece(i); }
    // Index of the chain's first piece; *count its length.
    int GetChainStart(int chain, int* count) const;
    const CDRect& GetBounds() const { return m_rcBounds; }
    void RecalcBounds(CDRect* out = nullptr);
    void GetChainBounds(int first, int count, CDRect* out) const;
    void AddPiece(const CContourPiece& piece, const CDRect* box);
    int AddPolyPieces(int count, const CDPoint* points, int index);
    int AddPointChain(int count, const CDPoint* points, int index, BOOL updateBox);
    int AppendSet(const CContourSet& other, BOOL updateBox);
    // 1 added, -1 removed, 0 nothing.
    int ToggleElement(BOOL removeMode, const CContourSet& candidate, BOOL updateBox, BOOL toggle);
    int FindChain(const CContourSet& candidate) const;
    int RemoveChain(int chain, BOOL recalc, CDRect* out);
    int RemovePieces(int first, int count, BOOL recalc, CDRect* out);
    int RemoveLastPiece(BOOL recalc, CDRect* out);
    void TruncatePieces(int count);
    BOOL GetStartPoint(CDPoint* out) const;
    // 1 inside the region bounded by all pieces, else -1.
    int ContainsPoint(const CDPoint& p) const;

    // ---- the loop search (loopsearch.cpp) ----
    int AddPieceFromNode(const CWalkNode& n);
    int AddElementPiece(const CWalkNode& n);
    int SetLastPieceEnd(const CWalkNode& n);
    int FindStartCoincidence(const CWalkNode& n) const;

    // ---- ordering and offset (contouroffset.cpp) ----
    // order: count entries, k >= 0 piece k forward, ~k piece k reversed. 0 no chain,
    // 1 open chain, 2 one whole element, 3 closed chain.
    int OrderPieces(int count, int* order) const;
    int NearestPiece(const CDPoint& p, int count, const int* order) const;
    int SideOf(const CDPoint& p, int count, const int* order) const;
    // The offset of the ordered pieces appended to target; the number of elements
    // appended, 0 on failure (nothing appended).
    int Offset(CVecList* target, int count, const int* order, int closedMode, int side,
               double distance, CContourSet* record, CDRect* box) const;
    static void RecordPieces(CContourSet* record, const CVecList* list, int count, int first);

private:
    bool Covered(const CContourPiece& x, const CContourSet& set, int first, int count) const;
    bool ChainEquals(int first, int count, const CContourSet& candidate) const;

    CPieceContext* m_pContext = nullptr;
    CDRect m_rcBounds;
    std::vector<CContourPiece> m_aPieces;
    std::vector<UINT> m_aChainLengths;
};

// The scan-line crossing array of the loop search lives in geometry (CScanCrossings).

// Looks for the smallest closed chain of element pieces around pick among the elements
// on visible layers (filter: 0 all, 1 no guidelines, 2 only guidelines) and adds it to
// the target as a new chain, or removes an equal chain already there (removeMode or
// toggle). A pick on an element, or one within the context's m_dOnElement of an element
// that finds no loop around itself, takes the smaller loop that runs along that element,
// whichever way the element runs.
// 1 when the target changed; box receives the loop's bounds.
int FindEnclosingLoop(CPieceContext* ctx, BOOL removeMode, const CDPoint& pick,
                      CContourSet* target, CDRect* box, BOOL toggle, int filter);

// The offset of one element by d to a side (+1 / -1); FALSE when it cannot be offset.
BOOL OffsetElement(CVecElement* e, int side, double d);
