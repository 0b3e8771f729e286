// Ordering the pieces of a contour set into one chain, the side of that chain a point
// lies on, and the offset of the chain: every piece offset by the distance toward the
// side, consecutive results trimmed or extended to meet, the chain closed when it was.
#include <cmath>

#include "elements/arc.h"
#include "elements/construct/contour.h"
#include "elements/line.h"
#include "elements/solveelements.h"
#include "elements/veclist.h"
#include "geometry/geometry.h"
#include "geometry/solvercurve.h"

namespace {

// Half a turn in radians, the limit by which Collapsed tells a trimmed arc from one that has
// flipped.
constexpr double kHalfTurn = 3.141592653589793;
// The smallest radius or half axis an offset may leave; below it OffsetElement refuses and leaves
// the element as it was.
constexpr double kMinRadius = 1e-6;

// Complement coding keeps piece 0 reversible: ~0 is -1, whereas a minus sign could not tell 0 from
// its reverse.
int PieceOf(int entry) { return entry >= 0 ? entry : ~entry; }

// The ends in walking order. Both read the stored points whatever m_bHasStart and m_bHasEnd say,
// so the points must be filled in even for a piece that runs to its element's own ends.
CDPoint EntryStart(const CContourPiece& p, int entry) { return entry >= 0 ? p.m_ptStart : p.m_ptEnd; }
CDPoint EntryEnd(const CContourPiece& p, int entry) { return entry >= 0 ? p.m_ptEnd : p.m_ptStart; }

// The stored ends of a line, arc or elliptic arc, for writing.
bool EndsOf(CVecElement* e, CDPoint** start, CDPoint** end) {
    switch (e->GetType()) {
        case kVecLine:
            *start = &static_cast<CVecLine*>(e)->m_ptStart;
            *end = &static_cast<CVecLine*>(e)->m_ptEnd;
            return true;
        case kVecArc:
            *start = &static_cast<CVecArc*>(e)->m_ptStart;
            *end = &static_cast<CVecArc*>(e)->m_ptEnd;
            return true;
        case kVecEArc:
            *start = &static_cast<CVecEArc*>(e)->m_ptStart;
            *end = &static_cast<CVecEArc*>(e)->m_ptEnd;
            return true;
        default:
            return false;
    }
}

// Null tells the callers that the kind has no direction of its own, so exchanging the ends is all
// that is needed.
int* DirectionFlag(CVecElement* e) {
    if (e->GetType() == kVecArc) return &static_cast<CVecArc*>(e)->m_bReversed;
    if (e->GetType() == kVecEArc) return &static_cast<CVecEArc*>(e)->m_bReversed;
    return nullptr;
}

// Runs an element the other way: its ends exchanged, an arc's direction inverted.
void ReverseElement(CVecElement* e) {
    CDPoint *s = nullptr, *t = nullptr;
    if (!EndsOf(e, &s, &t)) return;
    std::swap(*s, *t);
    // Exchanging the ends alone would select the other part of the circle; inverting the flag with
    // them keeps the same curve.
    if (int* flag = DirectionFlag(e)) *flag = *flag ? 0 : 1;
}

void CopyElementAttributes(CVecElement* to, const CVecElement* from) {
    if (!from) return;
    // The new elements are neither selected nor members of the source's group: the
    // selection statistics and the group runs of the list know nothing of them.
    to->m_nFlags = from->m_nFlags & ~(kElemSelected | kElemGroupHead | kElemGroupMember);
    to->m_bDrawn = from->m_bDrawn;
    to->m_nLayer = from->m_nLayer;
    to->m_nColor = from->m_nColor;
    // Line type and width are carried over only when the source reports them; otherwise the new
    // element keeps its own.
    int lineType = 0, widthClass = 0;
    if (from->GetLineAttr(&lineType, &widthClass)) to->SetLineAttr(lineType, widthClass, 0);
}

// The counter-clockwise (growing angle) sweep an arc covers, in (0, 2 pi].
double ArcSweep(const CVecArc& a) {
    // An arc that is not reversed runs from start to end with falling angle, so its growing sweep
    // is measured from end to start.
    return a.m_bReversed ? SweepAngle(a.m_ptCenter, a.m_ptStart, a.m_ptEnd)
                         : SweepAngle(a.m_ptCenter, a.m_ptEnd, a.m_ptStart);
}

// Whether joining turned an offset piece inside out: a line now running against its
// source, or an arc now covering the rest of its circle. The chain has then collapsed
// (an offset wider than the region it bounds) and its offset means nothing.
bool Collapsed(const CVecElement* offset, const CVecElement* source) {
    if (offset->GetType() == kVecLine && source->GetType() == kVecLine) {
        const auto* o = static_cast<const CVecLine*>(offset);
        const auto* s = static_cast<const CVecLine*>(source);
        const CDPoint u = o->m_ptEnd - o->m_ptStart, v = s->m_ptEnd - s->m_ptStart;
        // The sign of the dot product compares the directions. For a square of side 10 offset
        // inward by 6, the side (0,0)-(10,0) is joined to (6,6)-(4,6), and -2 * 10 is negative. At
        // 5 the side has no length, and the zero counts as collapsed too.
        return u.x * v.x + u.y * v.y <= 0.0;
    }
    // Ends that pass each other make the sweep jump to almost a full turn: a source of 1.0 rad
    // whose offset ends cross by 0.1 covers about 6.18, a difference of 5.18. Ordinary trimming is
    // taken to stay below half a turn.
    if (offset->GetType() == kVecArc && source->GetType() == kVecArc)
        return std::fabs(ArcSweep(*static_cast<const CVecArc*>(offset)) -
                         ArcSweep(*static_cast<const CVecArc*>(source))) > kHalfTurn;
    return false;
}

// Stores the same curve with the flag cleared. It breaks the rule that one piece's end is the next
// one's start, so Offset calls it only after all pairs are joined and checked.
void NormalizeArcDirection(CVecElement* e) {
    int* flag = DirectionFlag(e);
    if (!flag || *flag != 1) return;
    CDPoint *s = nullptr, *t = nullptr;
    EndsOf(e, &s, &t);
    std::swap(*s, *t);
    *flag = 0;
}

// a's end and b's start moved to the intersection of the two carried on unbounded.
void JoinPair(CVecElement* a, CVecElement* b) {
    CDPoint *as = nullptr, *ae = nullptr, *bs = nullptr, *be = nullptr;
    if (!EndsOf(a, &as, &ae) || !EndsOf(b, &bs, &be)) return;
    CDPoint pts[4];
    std::uint16_t count = 0;
    // Without an intersection, as with parallel lines, both ends stay where the offset put them
    // and the chain keeps a gap there.
    if (!IntersectElements(a, b, &count, pts, 0) || count == 0) return;
    int k = 0;
    if (count > 1) {
        double d2 = 0.0;
        // Of several intersections, the one nearest to a's present end is the corner; the others
        // lie elsewhere on the carried-on curves.
        k = NearestVertexIndex(*ae, count, pts, &d2);
    }
    *ae = pts[k];
    *bs = pts[k];
}

}  // namespace

int CContourSet::OrderPieces(int count, int* order) const {
    count = std::min(count, GetPieceCount());
    if (count <= 0) return 0;
    for (int i = 0; i < count; ++i) order[i] = i;
    // A single piece needs no matching. Only a whole element gives 2, and a lone cut piece counts
    // as an open chain.
    if (count == 1) return m_aPieces[0].m_bWhole ? 2 : 1;
    // A whole element has no cut points to match, so it cannot be a link between other pieces.
    for (int i = 0; i < count; ++i)
        if (m_aPieces[static_cast<size_t>(i)].m_bWhole) return 0;
    auto piece = [&](int entry) -> const CContourPiece& {
        return m_aPieces[static_cast<size_t>(PieceOf(entry))];
    };
    // First the chain grows at its tail from piece 0, taken forward. order[0 .. i-1] is the chain
    // so far and order[i ..] holds the unplaced pieces, so order stays a permutation throughout.
    int i = 1;
    for (; i < count; ++i) {
        const CDPoint end = EntryEnd(piece(order[i - 1]), order[i - 1]);
        int found = -1, entry = 0;
        for (int j = i; j < count && found < 0; ++j) {
            const CContourPiece& p = piece(order[j]);
            const CDPoint ends[2] = {p.m_ptStart, p.m_ptEnd};
            const int m = MatchEndPoint(end, ends, kContourTol);
            if (m == 0) continue;
            found = j;
            // Matching the piece's start lets it run forward; matching its end means it has to be
            // walked backward. The first match in the present order wins where several pieces
            // meet.
            entry = m == 1 ? PieceOf(order[j]) : ~PieceOf(order[j]);
        }
        if (found < 0) break;
        // The unplaced piece at i moves into the vacated slot before i is overwritten, or it would
        // be lost.
        order[found] = order[i];
        order[i] = entry;
    }
    // When nothing continues the tail, the rest is put in front of the head. Here the test is
    // mirrored: a piece whose end meets the head runs forward.
    for (; i < count; ++i) {
        const CDPoint start = EntryStart(piece(order[0]), order[0]);
        int found = -1, entry = 0;
        for (int j = i; j < count && found < 0; ++j) {
            const CContourPiece& p = piece(order[j]);
            const CDPoint ends[2] = {p.m_ptStart, p.m_ptEnd};
            const int m = MatchEndPoint(start, ends, kContourTol);
            if (m == 0) continue;
            found = j;
            entry = m == 2 ? PieceOf(order[j]) : ~PieceOf(order[j]);
        }
        // A piece that fits neither end means the pieces are not one chain; order is then left
        // partly rearranged and must not be used.
        if (found < 0) return 0;
        // Shifting up to found closes the hole the piece leaves. With two pieces placed, 0 2 | 1 3
        // and piece 3 found reversed become ~3 0 2 | 1.
        for (int j = found; j > 0; --j) order[j] = order[j - 1];
        order[0] = entry;
    }
    const CDPoint first = EntryStart(piece(order[0]), order[0]);
    const CDPoint last = EntryEnd(piece(order[count - 1]), order[count - 1]);
    return PointsCoincide(first, last, kContourTol) ? 3 : 1;
}

int CContourSet::NearestPiece(const CDPoint& p, int count, const int* order) const {
    // Widens the pick tolerance for the length of this call, so that HitTest also measures pieces
    // far from the point.
    CPickDistanceScope tol(kFarAway);
    double best = kFarAway;
    int found = -1;
    for (int k = 0; k < count && k < GetPieceCount(); ++k) {
        const int idx = order ? PieceOf(order[k]) : k;
        int seg = 0;
        double d2 = 0.0;
        if (m_aPieces[static_cast<size_t>(idx)].HitTest(p, &seg, &d2, m_pContext) && d2 < best) {
            best = d2;
            found = k;
        }
    }
    // This is the position in order, not the piece index, so SideOf can still read the direction
    // from the entry; -1 when no piece was hit.
    return found;
}

int CContourSet::SideOf(const CDPoint& p, int count, const int* order) const {
    const int k = NearestPiece(p, count, order);
    if (k < 0) return 0;
    const int e = order ? order[k] : k;
    const CContourPiece& piece = m_aPieces[static_cast<size_t>(PieceOf(e))];
    CVecElement* elem = piece.GetElement(m_pContext);
    if (!elem) return 0;
    CVecElement* which = nullptr;
    CDPoint foot;
    double d2 = 0.0;
    if (!elem->NearestPoint(p, &which, &foot, &d2)) return 0;
    CDPoint t;
    if (!TangentAt(elem, foot, &t)) return 0;
    // The sign agrees with OffsetElement: for a tangent (1, 0) and a point at (0, 1) from the foot
    // the result is -1, and side -1 shifts such a line toward (0, 1). A point exactly on the
    // element counts as +1.
    const int r = (p.x - foot.x) * t.y - (p.y - foot.y) * t.x >= 0.0 ? 1 : -1;
    // The tangent follows the element, but the side is wanted along the chain. A reversed piece
    // and a reversed entry each turn it round, and both together cancel.
    const bool along = (piece.m_bReverse == 0) == (e >= 0);
    return along ? r : -r;
}

int CContourSet::Offset(CVecList* target, int count, const int* order, int closedMode, int side,
                        double distance, CContourSet* record, CDRect* box) const {
    if (box) box->SetEmpty();
    if (!target || count <= 0 || count > GetPieceCount()) return 0;
    const CVecList* list = m_pContext ? m_pContext->m_pList : nullptr;
    std::vector<std::unique_ptr<CVecElement>> made, sources;
    for (int k = 0; k < count; ++k) {
        const int e = order ? order[k] : k;
        const CContourPiece& piece = m_aPieces[static_cast<size_t>(PieceOf(e))];
        std::unique_ptr<CVecElement> built = BuildPiece(piece, list);
        if (!built) return 0;
        // The reversal must come before the offset, because side is relative to the direction the
        // chain is walked in.
        if (e < 0) ReverseElement(built.get());
        // The copy keeps the piece in walking direction but not yet offset, as Collapsed needs it
        // after joining has moved the ends.
        std::unique_ptr<CVecElement> source(built->Clone());
        if (!source || !OffsetElement(built.get(), side, distance)) return 0;
        CopyElementAttributes(built.get(), piece.GetElement(m_pContext));
        made.push_back(std::move(built));
        sources.push_back(std::move(source));
    }
    const size_t n = made.size();
    if (n > 1) {
        // Mode 3 is the closed result of OrderPieces: the last piece's end also has to meet the
        // first piece's start.
        if (closedMode == 3) JoinPair(made[n - 1].get(), made[0].get());
        for (size_t i = 0; i + 1 < n; ++i) JoinPair(made[i].get(), made[i + 1].get());
    }
    // All checks come before the first Add, so a collapsed chain never touches the target.
    for (size_t i = 0; i < n; ++i)
        if (Collapsed(made[i].get(), sources[i].get())) return 0;
    const int before = target->GetCount();
    for (auto& e : made) {
        NormalizeArcDirection(e.get());
        if (target->Add(CloneOwned(*e)) <= 0) {
            // The pieces go in together or not at all.
            std::ignore = target->Truncate(before);
            return 0;
        }
    }
    const int added = target->GetCount() - before;
    if (record) RecordPieces(record, target, added, before);
    return added;
}

void CContourSet::RecordPieces(CContourSet* record, const CVecList* list, int count, int first) {
    if (!record || !list) return;
    for (int i = first; i < first + count && i < list->GetCount(); ++i) {
        CContourPiece p;
        p.m_nElement = i;
        CDPoint s, t;
        // The flags stay 0, so the piece runs between the element's own ends, but the points are
        // stored as well because OrderPieces matches by them. An element without stored ends is
        // recorded whole.
        if (ElementEnds(list->GetAt(i), &s, &t)) {
            p.m_ptStart = s;
            p.m_ptEnd = t;
        } else {
            p.m_bWhole = 1;
        }
        record->m_aPieces.push_back(p);
    }
    record->m_rcBounds.SetEmpty();
}

BOOL OffsetElement(CVecElement* e, int side, double d) {
    if (!e) return FALSE;
    switch (e->GetType()) {
        case kVecLine: {
            auto* l = static_cast<CVecLine*>(e);
            CDPoint u;
            UnitDirection(&u, l->m_ptStart, l->m_ptEnd);
            // Along (1, 0) with d = 2, side -1 shifts by (0, 2) and side +1 by (0, -2).
            const CDPoint shift = side < 0 ? CDPoint(-u.y, u.x) * d : CDPoint(u.y, -u.x) * d;
            l->m_ptStart += shift;
            l->m_ptEnd += shift;
            return TRUE;
        }
        case kVecArc: {
            auto* a = static_cast<CVecArc*>(e);
            // Turns the side into inward (s < 0) or outward. An arc that is not reversed runs with
            // falling angle, so side +1 faces the centre: radius 10 and d = 3 give 7.
            const int s = a->m_bReversed ? side : -side;
            const double r = s < 0 ? a->m_dRadius - d : a->m_dRadius + d;
            if (r < kMinRadius || a->m_dRadius <= 0.0) return FALSE;
            // Scaling the ends about the centre keeps their angles, so the sweep is unchanged.
            const double k = r / a->m_dRadius;
            a->m_ptStart = a->m_ptCenter + (a->m_ptStart - a->m_ptCenter) * k;
            a->m_ptEnd = a->m_ptCenter + (a->m_ptEnd - a->m_ptCenter) * k;
            a->m_dRadius = r;
            return TRUE;
        }
        case kVecCircle: {
            auto* c = static_cast<CVecCircle*>(e);
            // A circle has no running direction, so the side means inward for -1 and outward
            // otherwise; the oval below does the same with both half axes.
            const double r = side < 0 ? c->m_dRadius - d : c->m_dRadius + d;
            if (r < kMinRadius) return FALSE;
            c->m_dRadius = r;
            return TRUE;
        }
        case kVecOval: {
            auto* o = static_cast<CVecOval*>(e);
            const double a = side < 0 ? o->m_dRadiusX - d : o->m_dRadiusX + d;
            const double b = side < 0 ? o->m_dRadiusY - d : o->m_dRadiusY + d;
            if (a < kMinRadius || b < kMinRadius) return FALSE;
            o->m_dRadiusX = a;
            o->m_dRadiusY = b;
            return TRUE;
        }
        case kVecEArc: {
            auto* o = static_cast<CVecEArc*>(e);
            const int s = o->m_bReversed ? side : -side;
            const double a = s < 0 ? o->m_dRadiusX - d : o->m_dRadiusX + d;
            const double b = s < 0 ? o->m_dRadiusY - d : o->m_dRadiusY + d;
            if (a < kMinRadius || b < kMinRadius) return FALSE;
            o->m_dRadiusX = a;
            o->m_dRadiusY = b;
            // The half axes are already the new ones, so each end is moved along its ray from the
            // centre onto the changed curve. If no intersection is found the end stays as it was.
            for (CDPoint* p : {&o->m_ptStart, &o->m_ptEnd}) {
                CVecLine ray;
                ray.m_ptStart = o->m_ptCenter;
                ray.m_ptEnd = *p;
                CDPoint pts[4];
                std::uint16_t count = 0;
                if (!IntersectElements(&ray, o, &count, pts, 0) || count == 0) continue;
                int k = 0;
                if (count > 1) {
                    double d2 = 0.0;
                    // The unbounded ray meets the curve on both sides of the centre; the point
                    // nearer to the old end is on the right side.
                    k = NearestVertexIndex(*p, count, pts, &d2);
                }
                *p = pts[k];
            }
            return TRUE;
        }
        default:
            return FALSE;
    }
}
