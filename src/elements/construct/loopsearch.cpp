// The enclosing-loop search: a horizontal ray from the clicked point to the right, a start
// at each crossing in turn (nearest first), and from there a depth-first walk along the
// elements from intersection to intersection in a fixed turning order. The first closed
// chain that holds the point is the loop. Every node of a finished level is remembered
// and never entered again within one start, which bounds the walk; the user may stop it.
#include <algorithm>
#include <cmath>
#include <optional>

#include "elements/arc.h"
#include "elements/construct/contour.h"
#include "elements/line.h"
#include "elements/solveelements.h"
#include "elements/veclist.h"
#include "geometry/geometry.h"
#include "geometry/scanline.h"

namespace {

constexpr double kFullTurn = 2.0 * 3.141592653589793;

using Nodes = std::vector<CWalkNode>;

bool BoxNear(const CDPoint& a, const CDPoint& b, double tol) {
    return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol;
}

bool BoxesOverlap(const CDRect& a, const CDRect& b) {
    return b.x1 < a.x2 && b.x2 > a.x1 && b.y1 < a.y2 && b.y2 > a.y1;
}

bool IsClosedCurve(const CVecElement* e) {
    return e && (e->GetType() == kVecCircle || e->GetType() == kVecOval);
}

int FindNode(const Nodes& list, const CWalkNode& n) {
    for (size_t i = 0; i < list.size(); ++i) {
        const CWalkNode& m = list[i];
        const bool same = m.m_nFrom == n.m_nFrom && m.m_nOn == n.m_nOn;
        bool match = false;
        if (same)
            match = m.m_bReverse == n.m_bReverse;
        else
            match = m.m_nFrom == n.m_nOn && m.m_nOn == n.m_nFrom &&
                    m.m_bArrivalReverse == n.m_bReverse;
        if (match && PointDistance2(m.m_pt, n.m_pt) < kContourNode2) return static_cast<int>(i);
    }
    return -1;
}

// Whether a must be tried before b: left turns (negative) first, the nearest first; then
// the others, the farthest first; equal gaps by ascending turn.
bool TriedBefore(const CWalkNode& a, const CWalkNode& b) {
    const bool an = a.m_dTurn < 0.0, bn = b.m_dTurn < 0.0;
    if (an != bn) return an;
    if (std::fabs(a.m_dGap - b.m_dGap) <= kContourGapTol) return a.m_dTurn < b.m_dTurn;
    return an ? a.m_dGap < b.m_dGap : a.m_dGap > b.m_dGap;
}

void InsertNode(Nodes& list, const CWalkNode& n) {
    for (size_t i = 0; i < list.size(); ++i)
        if (TriedBefore(n, list[i])) {
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(i), n);
            return;
        }
    list.push_back(n);
}

double SignedAngleBetween(const CDPoint& tb, const CDPoint& ta) {
    return std::atan2(tb.x * ta.y - tb.y * ta.x, ta.x * tb.x + ta.y * tb.y);
}

// The candidates' boxes in a uniform grid over their extent, so that the elements beside a
// walk node are found without testing every element of the drawing at every node. A box
// that covers much of the grid (a guideline across the sheet) is kept apart and always
// tested. Answers keep the candidates' order, which decides among equal turns.
class BoxGrid {
public:
    BoxGrid(CPieceContext* ctx, const std::vector<int>& candidates) {
        for (int id : candidates) {
            const CVecElement* e = ctx->GetElement(id);
            CDRect b;
            if (!e || !e->GetBounds(&b)) continue;
            m_ids.push_back(id);
            m_boxes.push_back(b);
            // A box of no finite extent (a damaged element) stays out of the grid.
            if (!Finite(b)) continue;
            m_world.x1 = std::min(m_world.x1, b.x1);
            m_world.y1 = std::min(m_world.y1, b.y1);
            m_world.x2 = std::max(m_world.x2, b.x2);
            m_world.y2 = std::max(m_world.y2, b.y2);
        }
        const int n = static_cast<int>(m_ids.size());
        m_seen.assign(static_cast<size_t>(n), 0);
        if (n == 0) return;
        m_side = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(n))), 1, 256);
        m_cellW = std::max((m_world.x2 - m_world.x1) / m_side, 1e-9);
        m_cellH = std::max((m_world.y2 - m_world.y1) / m_side, 1e-9);
        const int cells = m_side * m_side;
        std::vector<int> count(static_cast<size_t>(cells) + 1, 0);
        std::vector<bool> big(static_cast<size_t>(n), false);
        for (int k = 0; k < n; ++k) {
            int x1, y1, x2, y2;
            Cells(m_boxes[static_cast<size_t>(k)], &x1, &y1, &x2, &y2);
            if (!Finite(m_boxes[static_cast<size_t>(k)]) || (x2 - x1 + 1) * (y2 - y1 + 1) > cells / 4 + 1) {
                big[static_cast<size_t>(k)] = true;
                m_big.push_back(k);
                continue;
            }
            for (int y = y1; y <= y2; ++y)
                for (int x = x1; x <= x2; ++x) ++count[static_cast<size_t>(y * m_side + x) + 1];
        }
        for (int c = 0; c < cells; ++c) count[static_cast<size_t>(c) + 1] += count[static_cast<size_t>(c)];
        m_start = count;
        m_members.resize(static_cast<size_t>(count.back()));
        for (int k = 0; k < n; ++k) {
            if (big[static_cast<size_t>(k)]) continue;
            int x1, y1, x2, y2;
            Cells(m_boxes[static_cast<size_t>(k)], &x1, &y1, &x2, &y2);
            for (int y = y1; y <= y2; ++y)
                for (int x = x1; x <= x2; ++x)
                    m_members[static_cast<size_t>(count[static_cast<size_t>(y * m_side + x)]++)] = k;
        }
    }

    // The list indices of the candidates whose boxes overlap q, in the candidates' order.
    const std::vector<int>& Overlapping(const CDRect& q) {
        m_found.clear();
        m_out.clear();
        if (m_ids.empty()) return m_out;
        if (++m_stamp == 0) {
            std::fill(m_seen.begin(), m_seen.end(), 0);
            m_stamp = 1;
        }
        auto test = [&](int k) {
            if (m_seen[static_cast<size_t>(k)] == m_stamp) return;
            m_seen[static_cast<size_t>(k)] = m_stamp;
            if (BoxesOverlap(q, m_boxes[static_cast<size_t>(k)])) m_found.push_back(k);
        };
        if (q.x2 >= m_world.x1 && q.x1 <= m_world.x2 && q.y2 >= m_world.y1 && q.y1 <= m_world.y2) {
            int x1, y1, x2, y2;
            Cells(q, &x1, &y1, &x2, &y2);
            for (int y = y1; y <= y2; ++y)
                for (int x = x1; x <= x2; ++x) {
                    const int c = y * m_side + x;
                    for (int i = m_start[static_cast<size_t>(c)]; i < m_start[static_cast<size_t>(c) + 1]; ++i)
                        test(m_members[static_cast<size_t>(i)]);
                }
        }
        for (int k : m_big) test(k);
        std::sort(m_found.begin(), m_found.end());
        for (int k : m_found) m_out.push_back(m_ids[static_cast<size_t>(k)]);
        return m_out;
    }

private:
    static bool Finite(const CDRect& b) {
        return std::isfinite(b.x1) && std::isfinite(b.y1) && std::isfinite(b.x2) &&
               std::isfinite(b.y2);
    }
    int Cell(double v, double from, double size) const {
        const double c = std::floor((v - from) / size);
        if (!(c > 0)) return 0;  // NaN too
        return c >= m_side ? m_side - 1 : static_cast<int>(c);
    }
    void Cells(const CDRect& b, int* x1, int* y1, int* x2, int* y2) const {
        *x1 = Cell(b.x1, m_world.x1, m_cellW);
        *x2 = Cell(b.x2, m_world.x1, m_cellW);
        *y1 = Cell(b.y1, m_world.y1, m_cellH);
        *y2 = Cell(b.y2, m_world.y1, m_cellH);
    }

    std::vector<int> m_ids;  // list index of each boxed candidate, ascending
    std::vector<CDRect> m_boxes;
    CDRect m_world;
    int m_side = 1;
    double m_cellW = 1, m_cellH = 1;
    std::vector<int> m_start, m_members, m_big;
    std::vector<unsigned> m_seen;
    unsigned m_stamp = 0;
    std::vector<int> m_found, m_out;
};

class LoopSearch {
public:
    LoopSearch(CPieceContext* ctx, const CDPoint& pick, const std::vector<int>& candidates)
        : m_ctx(ctx), m_pick(pick), m_grid(ctx, candidates), m_set(ctx) {}

    bool WalkFromCrossings(const CScanCrossings& xs) {
        for (int i = 0; i < xs.GetCount(); ++i) {
            if (TryCrossing(xs.GetAt(i))) return true;
            m_set.RemoveAll();
            if (m_ctx->m_bAbort) break;
        }
        return false;
    }
    CContourSet& Loop() { return m_set; }

private:
    CVecElement* At(int i) const { return m_ctx->GetElement(i); }

    bool TryCrossing(const ScanCrossing& c) {
        CVecElement* e = At(c.index);
        if (!e) return false;
        m_start = CWalkNode();
        m_start.m_nOn = c.index;
        m_start.m_bReverse = c.direction == 1 ? 1 : 0;
        m_start.m_bCut = 1;
        m_start.m_pt = CDPoint(c.x, c.y);
        m_start.m_dParam = ParameterAt(e, m_start.m_pt);
        m_visited.clear();
        Nodes level;
        if (!HasEndPoints(e)) {
            // Once around the closed curve back to the start.
            CWalkNode around = m_start;
            around.m_nFrom = c.index;
            around.m_dGap = m_start.m_dParam + kFullTurn;
            around.m_dTurn = 0.0;
            level.push_back(around);
        }
        NextNodes(m_start, level);
        if (level.empty()) return false;
        return WalkNodes(level) == 1;
    }

    int WalkNodes(const Nodes& list) {
        const int m = m_set.GetPieceCount();
        Nodes next;
        if (m_ctx->m_bAbort) return 0;
        int result = 0;
        for (const CWalkNode& n : list) {
            if (m_ctx->m_fnCheckAbort && m_ctx->m_fnCheckAbort()) m_ctx->m_bAbort = 1;
            if (m_ctx->m_bAbort) return 0;
            if (FindNode(m_visited, n) >= 0) continue;
            const int c = CloseTest(n);
            if (c == 1) return 1;
            if (c == -2) break;
            if (c == -1) {
                result = -1;
                break;
            }
            next.clear();
            NextNodes(n, next);
            if (next.empty()) continue;
            m_set.AddPieceFromNode(n);
            const int r = WalkNodes(next);
            if (r == 1) return 1;
            if (r == -1) break;
            m_set.TruncatePieces(m);
        }
        m_visited.insert(m_visited.end(), list.begin(), list.end());
        m_set.TruncatePieces(m);
        return result;
    }

    int CloseTest(const CWalkNode& n) {
        if (m_set.GetPieceCount() > 0) {
            const int k = m_set.FindStartCoincidence(n);
            if (k == -1) return -1;
            if (!m_set.SetLastPieceEnd(n)) return -2;
            if (k == 1) return m_set.ContainsPoint(m_pick);
            return 0;
        }
        if (n.m_nOn != m_start.m_nOn || PointDistance2(n.m_pt, m_start.m_pt) >= kContourCoincide2)
            return 0;
        const CVecElement* e = At(n.m_nOn);
        if (IsClosedCurve(e) && e->ContainsPoint(m_pick, kContourTol)) {
            m_set.AddElementPiece(n);
            return 1;
        }
        return -1;
    }

    void NextNodes(const CWalkNode& n, Nodes& out) {
        CVecElement* a = At(n.m_nOn);
        if (!a) return;
        CDRect box;
        CDPoint s, t;
        const bool ends = ElementEnds(a, &s, &t) != 0;
        if (!ends || BoxNear(n.m_pt, s, kContourTol) || BoxNear(n.m_pt, t, kContourTol)) {
            if (!a->GetBounds(&box)) return;
        } else if (!PieceBounds(a, n.m_bReverse, 1, n.m_pt, 0, n.m_pt, &box)) {
            return;
        }
        box.x1 -= kContourTol;
        box.y1 -= kContourTol;
        box.x2 += kContourTol;
        box.y2 += kContourTol;
        for (int ib : m_grid.Overlapping(box)) {
            if (ib == n.m_nOn) continue;
            Split(n, a, At(ib), ib, out);
        }
    }

    void Split(const CWalkNode& n, CVecElement* a, CVecElement* b, int ib, Nodes& out) {
        CDPoint hits[4];
        int count = IntersectTwoElements(a, b, hits, 1);
        CDPoint as, at;
        const bool aEnds = ElementEnds(a, &as, &at) != 0;
        const CDPoint far = n.m_bReverse ? as : at;
        int seg = 0;
        double d2 = 0.0;
        if (count == 0 && aEnds && b->IsNear(far, &seg, &d2)) hits[count++] = far;
        CDPoint bs, bt;
        const bool bEnds = ElementEnds(b, &bs, &bt) != 0;
        if (count == 0 && bEnds) {
            if (a->IsNear(bs, &seg, &d2)) hits[count++] = bs;
            if (a->IsNear(bt, &seg, &d2)) hits[count++] = bt;
        }
        for (int i = 0; i < count; ++i)
            if (BoxNear(hits[i], n.m_pt, kContourTol)) {
                if (count == 1) return;
                for (int j = i; j + 1 < count; ++j) hits[j] = hits[j + 1];
                --count;
                break;
            }
        const int aType = a->GetType();
        const bool curved = aType == kVecArc || aType == kVecEArc;
        const double farGap = curved ? ParameterGap(a, n.m_bReverse, n.m_dParam, &far) : 0.0;
        CDPoint kept[4];
        double gaps[4];
        int k = 0;
        for (int i = 0; i < count; ++i) {
            const double g = ParameterGap(a, n.m_bReverse, n.m_dParam, &hits[i]);
            if (!(g > 0.0)) continue;
            if (curved && !(PointDistance2(hits[i], far) < kContourCoincide2) &&
                !(farGap - kContourTol >= g))
                continue;
            kept[k] = hits[i];
            gaps[k++] = g;
        }
        const bool bothLines = aType == kVecLine && b->GetType() == kVecLine;
        bool tangent = false;
        for (int i = 0; i < k; ++i) {
            const CDPoint& hit = kept[i];
            if (tangent && i > 0 && BoxNear(hit, kept[i - 1], 1e-6)) continue;
            CDPoint ta, tb;
            TangentAt(a, hit, &ta);
            if (n.m_bReverse) ta = ta * -1.0;
            TangentAt(b, hit, &tb);
            int e = 0;
            if (bEnds) {
                if (BoxNear(hit, bs, kContourTol))
                    e = 1;
                else if (BoxNear(hit, bt, kContourTol))
                    e = 2;
            }
            tangent = !bothLines && 1.0 - std::fabs(ta.x * tb.x + ta.y * tb.y) < 1e-6;
            CWalkNode node;
            node.m_nFrom = n.m_nOn;
            node.m_nOn = ib;
            node.m_pt = hit;
            node.m_dParam = ParameterAt(b, hit);
            node.m_dGap = gaps[i];
            node.m_bArrivalReverse = n.m_bReverse;
            auto add = [&](BYTE reverse, CDPoint dir) {
                node.m_bReverse = reverse;
                if (FindNode(m_visited, node) >= 0) return;
                node.m_dTurn = TurnAngle(node, n, a, b, ta, dir, tangent);
                InsertNode(out, node);
            };
            if (e != 0) {
                node.m_bCut = 0;
                add(e == 1 ? 0 : 1, e == 1 ? tb : tb * -1.0);
            } else {
                node.m_bCut = 1;
                add(0, tb);
                add(1, tb * -1.0);
            }
        }
    }

    static double TurnAngle(const CWalkNode& node, const CWalkNode& n, const CVecElement* a,
                            const CVecElement* b, CDPoint ta, CDPoint tb, bool tangent) {
        if (tangent) {
            const CDPoint probe = node.m_pt + tb * kContourTol;
            if (b->GetType() == kVecLine) {
                TangentAt(a, probe, &ta);
                if (n.m_bReverse) ta = ta * -1.0;
            } else {
                TangentAt(b, probe, &tb);
                if (node.m_bReverse) tb = tb * -1.0;
            }
        }
        return SignedAngleBetween(tb, ta);
    }

    CPieceContext* m_ctx;
    CDPoint m_pick;
    BoxGrid m_grid;
    CContourSet m_set;
    CWalkNode m_start;
    Nodes m_visited;
};

}  // namespace

int CContourSet::AddPieceFromNode(const CWalkNode& n) {
    CContourPiece p;
    p.InitStart(n.m_bReverse, n.m_bCut, n.m_pt, n.m_nOn);
    m_aPieces.push_back(p);
    return 1;
}

int CContourSet::AddElementPiece(const CWalkNode& n) {
    CContourPiece p;
    p.InitWhole(n.m_nOn);
    m_aPieces.push_back(p);
    return 1;
}

int CContourSet::SetLastPieceEnd(const CWalkNode& n) {
    if (m_aPieces.empty()) return 0;
    CContourPiece& last = m_aPieces.back();
    if (last.m_nElement != n.m_nFrom) return 0;
    last.m_bHasEnd = 1;
    last.m_ptEnd = n.m_pt;
    CDPoint s, t;
    if (ElementEnds(last.GetElement(m_pContext), &s, &t) &&
        (BoxNear(n.m_pt, s, kContourTol) || BoxNear(n.m_pt, t, kContourTol)))
        last.m_bHasEnd = 0;
    return 1;
}

int CContourSet::FindStartCoincidence(const CWalkNode& n) const {
    for (int i = 0; i + 1 < GetPieceCount(); ++i)
        if (PointDistance2(n.m_pt, m_aPieces[static_cast<size_t>(i)].m_ptStart) < kContourCoincide2)
            return i == 0 ? 1 : -1;
    return 0;
}

namespace {

// How far beside an element a pick on it is looked from: well clear of the walk's node
// tolerance, so that the corners of the loop stay nodes of their own.
constexpr double kBesideElement = 10 * kContourTol;

bool HoldsElement(const CContourSet& set, int index) {
    for (int i = 0; i < set.GetPieceCount(); ++i)
        if (set.GetPiece(i).m_nElement == index) return true;
    return false;
}

double BoxArea(const CDRect& b) { return (b.x2 - b.x1) * (b.y2 - b.y1); }

}  // namespace

int FindEnclosingLoop(CPieceContext* ctx, BOOL removeMode, const CDPoint& pick,
                      CContourSet* target, CDRect* box, BOOL toggle, int filter) {
    if (!ctx || !ctx->m_pList || ctx->m_pList->GetCount() == 0 || !target) return 0;
    const CVecList& list = *ctx->m_pList;
    std::vector<CVecElement*> elements(static_cast<size_t>(list.GetCount()));
    std::vector<int> candidates;
    for (int i = 0; i < list.GetCount(); ++i) {
        CVecElement* e = list.GetAt(i);
        elements[static_cast<size_t>(i)] = e;
        if (!e) continue;
        const bool guide = e->GetType() == kVecCLine;
        if ((filter == 1 && guide) || (filter == 2 && !guide)) continue;
        if (ctx->m_pLayerVisible && (e->m_nLayer < 0 || e->m_nLayer >= 64 ||
                                     !ctx->m_pLayerVisible[e->m_nLayer]))
            continue;
        candidates.push_back(i);
    }
    if (candidates.empty()) return 0;
    ctx->m_bAbort = 0;
    // The loop around a point, left in `found`; `along` >= 0 asks for one that runs along
    // that element.
    auto loopAround = [&](const CDPoint& p, int along, std::optional<LoopSearch>& found) {
        CScanCrossings xs;
        if (ctx->m_bAbort || !ScanlineCrossingsOfList(p, elements.data(),
                                                      static_cast<int>(candidates.size()),
                                                      candidates.data(), &xs))
            return false;
        found.emplace(ctx, p, candidates);
        CPickDistanceScope tol(kContourTol);
        return found->WalkFromCrossings(xs) && (along < 0 || HoldsElement(found->Loop(), along));
    };
    // The element nearest the pick within the reach of a click on a drawn edge, of those
    // that can bound a loop.
    int on = -1;
    CDPoint foot;
    const double reach = std::max(ctx->m_dOnElement, kContourTol);
    double nearest = reach * reach;
    for (int i : candidates) {
        CVecElement* which = nullptr;
        CDPoint q;
        double d2 = 0.0;
        SolverCurve curve;
        if (elements[static_cast<size_t>(i)]->NearestPoint(pick, &which, &q, &d2) &&
            d2 <= nearest && CurveOfElement(elements[static_cast<size_t>(i)], &curve)) {
            nearest = d2;
            on = i;
            foot = q;
        }
    }
    std::optional<LoopSearch> search;
    bool loop = false;
    // The loop around the point itself, unless the point lies on an element: there it is
    // on the boundary of the regions on both sides, and the scan line runs along the
    // element or through its ends.
    const bool onElement = on >= 0 && nearest <= kContourTol * kContourTol;
    if (!onElement) loop = loopAround(pick, -1, search);
    // A click on a drawn edge lands a few pixels off the element at most, on either side;
    // one just outside a shape finds no loop around itself. Either way the loop is looked
    // for from just beside the element, and the smaller of those that run along it taken.
    if (!loop && on >= 0) {
        CDPoint t;
        if (!TangentAt(elements[static_cast<size_t>(on)], foot, &t)) t = CDPoint(1, 0);
        // Square off the element on both sides, and aslant (a pick on a corner, whose
        // square neighbours lie on the other edge).
        const CDPoint n(-t.y, t.x);
        const CDPoint ways[] = {n, n * -1.0, n + t, n - t, t - n, (n + t) * -1.0};
        for (const CDPoint& way : ways) {
            std::optional<LoopSearch> beside;
            if (!loopAround(foot + way * kBesideElement, on, beside)) continue;
            CDRect b;
            beside->Loop().RecalcBounds(&b);
            if (!loop || BoxArea(b) < BoxArea(search->Loop().GetBounds())) {
                search.swap(beside);
                loop = true;
            }
        }
    }
    // An element that bounds no loop (a stray line inside a region): the loop around it.
    if (!loop && onElement) loop = loopAround(pick, -1, search);
    if (!loop) return 0;
    CContourSet& s = search->Loop();
    int found = -1;
    {
        CPickDistanceScope tol(kContourTol);
        found = target->FindChain(s);
    }
    if (found < 0) {
        if (removeMode && !toggle) return 0;
        s.RecalcBounds(box);
        target->AppendSet(s, TRUE);
        return 1;
    }
    if (!removeMode && !toggle) return 0;
    target->RemoveChain(found, TRUE, box);
    return 1;
}
