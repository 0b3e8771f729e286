/*
 * Describes a boundary as chains of pieces, where a piece is a whole element, a cut part of one,
 * or a free segment with neither index nor element pointer. BuildPieceOf turns a cut piece into a
 * temporary element of its own, and bounds, hit tests, midpoints and the region test work on that.
 * The trace functions make a piece from a start point and a cursor position. The set keeps its
 * pieces in one flat array, with a second array giving the number of consecutive pieces in each
 * chain. Methods that add or remove single pieces mostly leave those lengths alone, so callers
 * must keep both arrays in step.
 */
#include "elements/construct/contour.h"

#include <algorithm>
#include <cmath>

#include "elements/arc.h"
#include "elements/line.h"
#include "elements/picktolerance.h"
#include "elements/solveelements.h"
#include "elements/veclist.h"
#include "geometry/geometry.h"

namespace {

constexpr double kHalfTurn = 3.141592653589793;
constexpr double kFullTurn = 2.0 * kHalfTurn;

// Angle in document coordinates, from 0 up to a full turn: atan2 yields negatives for half the
// plane, and those are raised by a turn. An offset of (0, -1) gives -pi/2 and so 3 pi/2. It grows
// clockwise on the page, opposite to ArcDirectionAngle.
double Angle2Pi(const CDPoint& c, const CDPoint& p) {
    double a = std::atan2(p.y - c.y, p.x - c.x);
    if (a < 0.0) a += kFullTurn;
    return a;
}

// The mean of the parameters of an increasing sweep from lo to hi (hi raised by a turn
// when below lo).
double MidOfSweep(double lo, double hi) {
    // With lo = 3 pi/2 and hi = pi/2, hi becomes 5 pi/2 and the mean is 2 pi, the direction of
    // angle 0. Equal values are not raised, so coinciding ends give that same point and not the
    // far side.
    if (hi < lo) hi += kFullTurn;
    return (lo + hi) / 2.0;
}

// The ends of a piece: where the traversal begins and where it ends.
void PieceEnds(const CVecElement* e, int reverse, int hasStart, const CDPoint& start, int hasEnd,
               const CDPoint& end, CDPoint* s, CDPoint* t) {
    CDPoint a, b;
    // A missing cut point falls back to the element's own end, swapped when the traversal is
    // reversed. Elements without ends have no such fallback, so start and end pass through
    // whatever the flags say.
    if (ElementEnds(e, &a, &b)) {
        *s = hasStart ? start : (reverse ? b : a);
        *t = hasEnd ? end : (reverse ? a : b);
    } else {
        *s = start;
        *t = end;
    }
}

// Inverse of EllipsePoint. The offset is turned back by the angle into the ellipse's axes, then
// atan2(ly / b, lx / a) is taken with both arguments multiplied by a * b, which needs no division.
// For a = 4, b = 2 and a local offset of (2.83, 1.41) both arguments are about 5.66, so t is pi/4
// although the direction angle is only about 27 degrees.
double EllipseParam(const CDPoint& centre, double a, double b, double angle, const CDPoint& p) {
    const double c = std::cos(angle), s = std::sin(angle);
    const double dx = p.x - centre.x, dy = p.y - centre.y;
    const double lx = c * dx + s * dy, ly = -s * dx + c * dy;
    double t = std::atan2(ly * a, lx * b);
    if (t < 0.0) t += kFullTurn;
    return t;
}

CDPoint EllipsePoint(const CDPoint& centre, double a, double b, double angle, double t) {
    const double c = std::cos(angle), s = std::sin(angle);
    const double x = a * std::cos(t), y = b * std::sin(t);
    return {centre.x + c * x - s * y, centre.y + s * x + c * y};
}

// Needed where a circle or ellipse turns into an arc: the types differ, so no copy constructor
// carries these fields over.
void CopyCommonFields(CVecElement* to, const CVecElement& from) {
    to->m_nFlags = from.m_nFlags;
    to->m_nLayer = from.m_nLayer;
    to->m_nColor = from.m_nColor;
}

}  // namespace

// ---- context and piece records ----

CVecElement* CPieceContext::GetElement(int index) const {
    // The negative index of a free segment ends here too, so a null result covers both that and an
    // index past the list.
    if (!m_pList || index < 0 || index >= m_pList->GetCount()) return nullptr;
    return m_pList->GetAt(index);
}

// The cut points and m_pElement keep their former values. The points do not matter for the
// geometry of a whole piece, but a set m_pElement still takes precedence over the index.
void CContourPiece::InitWhole(int index) {
    m_bReverse = 0;
    m_bWhole = 1;
    m_bHasStart = m_bHasEnd = 0;
    m_nElement = index;
}

// Begins a cut piece. SetEnd has to follow, because the end flag and end point are left as they
// were.
void CContourPiece::InitStart(int reverse, int hasStart, const CDPoint& start, int index) {
    m_bReverse = static_cast<BYTE>(reverse ? 1 : 0);
    m_bWhole = 0;
    m_bHasStart = static_cast<BYTE>(hasStart ? 1 : 0);
    m_ptStart = start;
    m_nElement = index;
}

void CContourPiece::SetEnd(int hasEnd, const CDPoint& end) {
    m_bHasEnd = static_cast<BYTE>(hasEnd ? 1 : 0);
    m_ptEnd = end;
}

// A directly attached element wins over the index, so such a piece resolves even without a
// context.
CVecElement* CContourPiece::GetElement(const CPieceContext* ctx) const {
    if (m_pElement) return m_pElement;
    return ctx ? ctx->GetElement(m_nElement) : nullptr;
}

BOOL CContourPiece::GetBounds(CDRect* out, const CPieceContext* ctx) const {
    // A free segment has no element to ask; its box is spanned by its two points.
    if (m_nElement < 0 && !m_pElement) {
        GetPointsBounds(1, &m_ptStart, out);
        out->Union(CDRect().SetPoint(m_ptEnd));
        return TRUE;
    }
    const CVecElement* e = GetElement(ctx);
    if (!e) return FALSE;
    if (m_bWhole) return e->GetBounds(out);
    return PieceBounds(e, m_bReverse, m_bHasStart, m_ptStart, m_bHasEnd, m_ptEnd, out);
}

BOOL CContourPiece::HitTest(const CDPoint& p, int* segment, double* d2,
                            const CPieceContext* ctx) const {
    if (m_nElement < 0 && !m_pElement) {
        // A temporary line lets a free segment be measured by the same Distance code as a line
        // element.
        CVecLine l;
        l.m_ptStart = m_ptStart;
        l.m_ptEnd = m_ptEnd;
        return l.Distance(p, segment, d2);
    }
    const CVecElement* e = GetElement(ctx);
    if (!e) return FALSE;
    if (m_bWhole) return e->Distance(p, segment, d2);
    return PieceHitTest(e, m_bReverse, m_bHasStart, m_ptStart, m_bHasEnd, m_ptEnd, p, segment, d2);
}

// The buffer must hold four points, the number an uncut circle or ellipse yields. A negative index
// gives 0 even when m_pElement is set.
int CContourPiece::GetMidPoints(const CPieceContext* ctx, CDPoint* out) const {
    const CVecElement* e = GetElement(ctx);
    if (!e || m_nElement < 0) return 0;
    if (m_bWhole) return PieceMidPoints(e, 0, 0, m_ptStart, 0, m_ptEnd, out);
    return PieceMidPoints(e, m_bReverse, m_bHasStart, m_ptStart, m_bHasEnd, m_ptEnd, out);
}

// Flags accumulate over calls: a point already found is skipped, so several pieces can together
// account for one set of points. Free segments mark nothing.
void CContourPiece::CountPointsOn(int n, const CDPoint* pts, BYTE* found,
                                  const CPieceContext* ctx) const {
    if (m_nElement < 0) return;
    for (int i = 0; i < n; ++i) {
        if (found[i]) continue;
        int seg = 0;
        double d2 = 0.0;
        if (HitTest(pts[i], &seg, &d2, ctx)) found[i] = 1;
    }
}

// ---- piece geometry ----

bool HasEndPoints(const CVecElement* e) {
    if (!e) return false;
    const int t = e->GetType();
    // Must name the same types as ElementEnds; circles, ellipses and kVecCLine count as having no
    // ends.
    return t == kVecLine || t == kVecArc || t == kVecEArc;
}

// Gives the ends in stored order, regardless of an arc's direction flag. On FALSE the outputs are
// not written.
BOOL ElementEnds(const CVecElement* e, CDPoint* start, CDPoint* end) {
    if (!e) return FALSE;
    switch (e->GetType()) {
        case kVecLine: {
            const auto* l = static_cast<const CVecLine*>(e);
            *start = l->m_ptStart;
            *end = l->m_ptEnd;
            return TRUE;
        }
        case kVecArc: {
            const auto* a = static_cast<const CVecArc*>(e);
            *start = a->m_ptStart;
            *end = a->m_ptEnd;
            return TRUE;
        }
        case kVecEArc: {
            const auto* a = static_cast<const CVecEArc*>(e);
            *start = a->m_ptStart;
            *end = a->m_ptEnd;
            return TRUE;
        }
        default:
            return FALSE;
    }
}

// Returns a new element owned by the caller, running from the piece's start to its end; the source
// is not changed. Null means a null source or a type that cannot be cut.
std::unique_ptr<CVecElement> BuildPieceOf(const CVecElement* e, int reverse, int hasStart,
                                          const CDPoint& start, int hasEnd, const CDPoint& end) {
    if (!e) return nullptr;
    CDPoint s, t;
    PieceEnds(e, reverse, hasStart, start, hasEnd, end, &s, &t);
    switch (e->GetType()) {
        case kVecLine:
        case kVecCLine: {
            auto l = std::make_unique<CVecLine>();
            // PieceEnds knows no ends for this type, so the uncut case takes its two defining
            // points here. The resulting line carries geometry only, without the source's layer or
            // colour.
            if (e->GetType() == kVecCLine && !hasStart && !hasEnd) {
                const auto* g = static_cast<const CVecCLine*>(e);
                s = reverse ? g->m_ptEnd : g->m_ptStart;
                t = reverse ? g->m_ptStart : g->m_ptEnd;
            }
            l->m_ptStart = s;
            l->m_ptEnd = t;
            return l;
        }
        case kVecArc: {
            auto a = std::make_unique<CVecArc>(*static_cast<const CVecArc*>(e));
            // The ends were swapped by PieceEnds, so the flag must flip with them. A quarter arc
            // from 0 to 90 degrees becomes 90 to 0 with the flag set, which is still the same
            // quarter; changing only one of the two would select the other 270 degrees.
            if (reverse) a->m_bReversed = a->m_bReversed ? 0 : 1;
            a->m_ptStart = s;
            a->m_ptEnd = t;
            return a;
        }
        case kVecCircle: {
            const auto* c = static_cast<const CVecCircle*>(e);
            // Without cuts the circle stays a circle. One flag is enough to make an arc, and then
            // both start and end are used, so both must hold real points.
            if (!hasStart && !hasEnd) return std::make_unique<CVecCircle>(*c);
            auto a = std::make_unique<CVecArc>();
            CopyCommonFields(a.get(), *c);
            a->m_nLineType = c->m_nLineType;
            a->m_nWidthClass = c->m_nWidthClass;
            a->m_ptCenter = c->m_ptCenter;
            a->m_dRadius = c->m_dRadius;
            a->m_ptStart = start;
            a->m_ptEnd = end;
            // A closed curve is traversed forwards with growing document angle, which is clockwise
            // on the page. An arc runs that way from start to end when m_bReversed is 1, hence the
            // inverted flag.
            a->m_bReversed = 1 - (reverse ? 1 : 0);
            return a;
        }
        case kVecOval: {
            const auto* o = static_cast<const CVecOval*>(e);
            if (!hasStart && !hasEnd) return std::make_unique<CVecOval>(*o);
            auto a = std::make_unique<CVecEArc>();
            CopyCommonFields(a.get(), *o);
            a->m_nLineType = o->m_nLineType;
            a->m_nWidthClass = o->m_nWidthClass;
            a->m_ptCenter = o->m_ptCenter;
            a->m_dRadiusX = o->m_dRadiusX;
            a->m_dRadiusY = o->m_dRadiusY;
            a->m_dAngle = o->m_dAngle;
            a->m_ptStart = start;
            a->m_ptEnd = end;
            // Same direction rule as for the circle, since the ellipse parameter also grows
            // clockwise on the page.
            a->m_bReversed = 1 - (reverse ? 1 : 0);
            return a;
        }
        case kVecEArc: {
            auto a = std::make_unique<CVecEArc>(*static_cast<const CVecEArc*>(e));
            if (reverse) a->m_bReversed = a->m_bReversed ? 0 : 1;
            a->m_ptStart = s;
            a->m_ptEnd = t;
            return a;
        }
        default:
            return nullptr;
    }
}

// Null also stands for a free segment, which callers have to handle themselves, as ContainsPoint
// does.
std::unique_ptr<CVecElement> BuildPiece(const CContourPiece& piece, const CVecList* list) {
    const CVecElement* e = piece.m_pElement;
    if (!e) {
        if (piece.m_nElement < 0 || !list || piece.m_nElement >= list->GetCount()) return nullptr;
        e = list->GetAt(piece.m_nElement);
    }
    // The whole flag overrides any cut flags still stored in the piece.
    if (piece.m_bWhole) return BuildPieceOf(e, 0, 0, piece.m_ptStart, 0, piece.m_ptEnd);
    return BuildPieceOf(e, piece.m_bReverse, piece.m_bHasStart, piece.m_ptStart, piece.m_bHasEnd,
                        piece.m_ptEnd);
}

BOOL PieceBounds(const CVecElement* e, int reverse, int hasStart, const CDPoint& start, int hasEnd,
                 const CDPoint& end, CDRect* out) {
    if (!e) return FALSE;
    // Uncut pieces ask the element directly and need no temporary; otherwise the box is that of
    // the part alone.
    if (!hasStart && !hasEnd) return e->GetBounds(out);
    auto built = BuildPieceOf(e, reverse, hasStart, start, hasEnd, end);
    return built ? built->GetBounds(out) : FALSE;
}

BOOL PieceHitTest(const CVecElement* e, int reverse, int hasStart, const CDPoint& start,
                  int hasEnd, const CDPoint& end, const CDPoint& p, int* segment, double* d2) {
    if (!e) return FALSE;
    if (!hasStart && !hasEnd) return e->Distance(p, segment, d2);
    // A kVecCLine can be hit only uncut, through the test above.
    if (e->GetType() == kVecCLine) return FALSE;
    auto built = BuildPieceOf(e, reverse, hasStart, start, hasEnd, end);
    return built ? built->Distance(p, segment, d2) : FALSE;
}

// Writes the four axis points of an uncut circle or ellipse, or a single middle point for a line,
// an arc or a cut piece. The return value is the number written, 0 for other types.
int PieceMidPoints(const CVecElement* e, int reverse, int hasStart, const CDPoint& start,
                   int hasEnd, const CDPoint& end, CDPoint* out) {
    if (!e) return 0;
    const bool cut = hasStart || hasEnd;
    switch (e->GetType()) {
        case kVecCircle:
            if (!cut) {
                const auto* c = static_cast<const CVecCircle*>(e);
                const double cx = c->m_ptCenter.x, cy = c->m_ptCenter.y, r = c->m_dRadius;
                out[0] = {cx + r, cy};
                out[1] = {cx, cy + r};
                out[2] = {cx - r, cy};
                out[3] = {cx, cy - r};
                return 4;
            }
            break;
        case kVecOval:
            if (!cut) {
                const auto* o = static_cast<const CVecOval*>(e);
                const double c = std::cos(o->m_dAngle), s = std::sin(o->m_dAngle);
                // ua and ub are the half-axes turned by the ellipse angle, so the four points are
                // those at parameters 0, pi/2, pi and 3 pi/2.
                const CDPoint ua{o->m_dRadiusX * c, o->m_dRadiusX * s};
                const CDPoint ub{-o->m_dRadiusY * s, o->m_dRadiusY * c};
                out[0] = o->m_ptCenter + ua;
                out[1] = o->m_ptCenter + ub;
                out[2] = o->m_ptCenter - ua;
                out[3] = o->m_ptCenter - ub;
                return 4;
            }
            break;
        case kVecLine:
        case kVecArc:
        case kVecEArc:
            break;
        default:
            return 0;
    }
    auto built = BuildPieceOf(e, reverse, hasStart, start, hasEnd, end);
    if (!built) return 0;
    switch (built->GetType()) {
        case kVecLine: {
            const auto* l = static_cast<const CVecLine*>(built.get());
            out[0] = {(l->m_ptStart.x + l->m_ptEnd.x) / 2.0, (l->m_ptStart.y + l->m_ptEnd.y) / 2.0};
            return 1;
        }
        case kVecArc: {
            const auto* a = static_cast<const CVecArc*>(built.get());
            double s = Angle2Pi(a->m_ptCenter, a->m_ptStart), t = Angle2Pi(a->m_ptCenter, a->m_ptEnd);
            // MidOfSweep needs an increasing angle, but an arc that is not reversed runs against
            // it. For a start at 0 and an end at 3 pi/2 the swap gives lo = 3 pi/2 and hi = 0,
            // raised to 2 pi. The middle is then 7 pi/4, the upper right of the page, where the
            // arc does run.
            if (!a->m_bReversed) std::swap(s, t);
            const double m = MidOfSweep(s, t);
            out[0] = {a->m_ptCenter.x + a->m_dRadius * std::cos(m),
                      a->m_ptCenter.y + a->m_dRadius * std::sin(m)};
            return 1;
        }
        case kVecEArc: {
            // The same rule as the circular arc: the middle of the sweep the arc covers.
            const auto* a = static_cast<const CVecEArc*>(built.get());
            double s = EllipseParam(a->m_ptCenter, a->m_dRadiusX, a->m_dRadiusY, a->m_dAngle,
                                    a->m_ptStart);
            double t = EllipseParam(a->m_ptCenter, a->m_dRadiusX, a->m_dRadiusY, a->m_dAngle,
                                    a->m_ptEnd);
            if (!a->m_bReversed) std::swap(s, t);
            // This is the middle in the ellipse parameter, which in general is not the middle by
            // length.
            out[0] = EllipsePoint(a->m_ptCenter, a->m_dRadiusX, a->m_dRadiusY, a->m_dAngle,
                                  MidOfSweep(s, t));
            return 1;
        }
        default:
            return 0;
    }
}

// Gives the unit direction of forward travel at p. For curves p is taken to lie on the curve, as
// only its offset from the centre is used; for lines it plays no part. On FALSE the output is (1,
// 0).
BOOL TangentAt(const CVecElement* e, const CDPoint& p, CDPoint* out) {
    *out = {1.0, 0.0};
    if (!e) return FALSE;
    CDPoint v;
    double limit = 1e-200;
    switch (e->GetType()) {
        case kVecLine: {
            const auto* l = static_cast<const CVecLine*>(e);
            v = l->m_ptEnd - l->m_ptStart;
            break;
        }
        case kVecCLine: {
            const auto* l = static_cast<const CVecCLine*>(e);
            v = l->m_ptEnd - l->m_ptStart;
            break;
        }
        case kVecArc: {
            const auto* a = static_cast<const CVecArc*>(e);
            // The radius turned by a quarter towards growing document angle: an offset of (5, 0)
            // gives (0, 5). That is how a reversed arc runs, so the other kind is negated.
            v = {-(p.y - a->m_ptCenter.y), p.x - a->m_ptCenter.x};
            if (!a->m_bReversed) v = v * -1.0;
            break;
        }
        case kVecCircle: {
            const auto* c = static_cast<const CVecCircle*>(e);
            v = {-(p.y - c->m_ptCenter.y), p.x - c->m_ptCenter.x};
            break;
        }
        case kVecOval:
        case kVecEArc: {
            CDPoint centre;
            double a = 0, b = 0, angle = 0;
            // A full ellipse has no direction flag and is taken as running with the growing
            // parameter, like the circle.
            int flag = 1;
            if (e->GetType() == kVecOval) {
                const auto* o = static_cast<const CVecOval*>(e);
                centre = o->m_ptCenter;
                a = o->m_dRadiusX;
                b = o->m_dRadiusY;
                angle = o->m_dAngle;
            } else {
                const auto* o = static_cast<const CVecEArc*>(e);
                centre = o->m_ptCenter;
                a = o->m_dRadiusX;
                b = o->m_dRadiusY;
                angle = o->m_dAngle;
                flag = o->m_bReversed;
            }
            const double c = std::cos(angle), s = std::sin(angle);
            const double dx = p.x - centre.x, dy = p.y - centre.y;
            const double lx = c * dx + s * dy, ly = -s * dx + c * dy;
            // Perpendicular to the gradient (lx / a^2, ly / b^2), multiplied by a^2 b^2 to avoid
            // dividing. With a = 4, b = 2 at local (0, 2) it gives (-32, 0), the way the parameter
            // grows at the end of the short axis.
            const double tx = -a * a * ly, ty = b * b * lx;
            v = {c * tx - s * ty, s * tx + c * ty};
            if (!flag) v = v * -1.0;
            // The vector here is a squared radius times an offset, not a plain offset, so its zero
            // test has a limit of its own.
            limit = 1e-20;
            break;
        }
        default:
            return FALSE;
    }
    const double len = std::hypot(v.x, v.y);
    // Catches a line of no length and a point at the centre of a curve, where no direction exists.
    if (len < limit) return FALSE;
    *out = v * (1.0 / len);
    return TRUE;
}

// The pick tolerance is shared state; the old value is held here and put back by the destructor,
// so early returns restore it and nested scopes unwind in order.
CPickDistanceScope::CPickDistanceScope(double d) : m_dSaved(GetPickTolerance()) {
    SetPickTolerance(d);
}

CPickDistanceScope::~CPickDistanceScope() { SetPickTolerance(m_dSaved); }

// ---- free trace ----

BOOL ChooseDirection(const CVecElement* e, const CDPoint& from, const CDPoint& to, BYTE* reverse) {
    CDPoint s, t;
    if (ElementEnds(e, &s, &t)) {
        // All gaps are measured from the element's start. With a length of 10, going from 6 to 2
        // sets reverse and returns TRUE; going from 6 to 12 keeps forward and returns FALSE,
        // because the target is not strictly between the ends.
        const double p0 = ParameterAt(e, s);
        const double L = ParameterGap(e, 0, p0, &t);
        const double c = ParameterGap(e, 0, p0, &from);
        const double d = ParameterGap(e, 0, p0, &to);
        *reverse = c > d ? 1 : 0;
        return 0.0 < d && d < L;
    }
    // Without ends both ways round are possible and the shorter one is taken: a forward gap of 3
    // pi/2 exceeds half a turn, so the piece goes back by pi/2 instead.
    const double g = ParameterGap(e, 0, ParameterAt(e, from), &to);
    *reverse = g > kHalfTurn ? 1 : 0;
    return TRUE;
}

BOOL TracePieceFromPoint(const CVecElement* e, int index, const CDPoint& from, const CDPoint& aim,
                         const CDPoint& cursor, CContourPiece* out) {
    CDPoint foot;
    // The piece ends at the foot of the perpendicular from the cursor, so without a foot there is
    // no piece and out stays untouched.
    if (!e || !e->PerpendicularFoot(cursor, &foot)) return FALSE;
    *out = CContourPiece();
    out->m_nElement = index;
    CDPoint s, t;
    if (!ElementEnds(e, &s, &t)) {
        // The direction follows aim and not the foot, so the piece may cover more than half a
        // turn. For elements with ends aim is not used.
        ChooseDirection(e, from, aim, &out->m_bReverse);
        out->m_ptStart = from;
        out->m_ptEnd = foot;
        // Arriving back at the starting point means the full loop, not a piece of no length.
        if (PointDistance2(from, foot) <= kContourCoincide2) {
            out->m_bWhole = 1;
        } else {
            out->m_bHasStart = out->m_bHasEnd = 1;
        }
        return TRUE;
    }
    const BOOL inside = ChooseDirection(e, from, foot, &out->m_bReverse);
    const bool rev = out->m_bReverse != 0;
    // A foot at or beyond an end is replaced by the element's end in the direction of travel.
    if (!inside) foot = rev ? s : t;
    out->m_ptStart = from;
    out->m_ptEnd = foot;
    // A point that coincides with the natural end on its side is not a cut. With both flags clear
    // the piece helpers treat the element as uncut.
    out->m_bHasStart = PointDistance2(from, rev ? t : s) < kContourCoincide2 ? 0 : 1;
    out->m_bHasEnd = PointDistance2(foot, rev ? s : t) < kContourCoincide2 ? 0 : 1;
    // A piece of no length is refused unless the element's own ends coincide, where it can stand
    // for the full turn. By then out has already been filled.
    if (PointDistance2(from, foot) < kContourCoincide2 && PointDistance2(s, t) >= kContourCoincide2)
        return FALSE;
    return TRUE;
}

// ---- the set ----

void CContourSet::RemoveAll() {
    m_aPieces.clear();
    m_aChainLengths.clear();
    m_rcBounds.SetEmpty();
}

// Sums the lengths of the preceding chains: with lengths 3, 4 and 2, chain 2 starts at piece 7
// with a count of 2. An index past the end returns the total with a count of 0.
int CContourSet::GetChainStart(int chain, int* count) const {
    int first = 0;
    for (int i = 0; i < chain && i < GetChainCount(); ++i)
        first += static_cast<int>(m_aChainLengths[static_cast<size_t>(i)]);
    if (count)
        *count = chain >= 0 && chain < GetChainCount()
                     ? static_cast<int>(m_aChainLengths[static_cast<size_t>(chain)])
                     : 0;
    return first;
}

void CContourSet::RecalcBounds(CDRect* out) {
    m_rcBounds.SetEmpty();
    GetChainBounds(0, GetPieceCount(), &m_rcBounds);
    if (out) *out = m_rcBounds;
}

// Takes a range of pieces, not a chain number. Pieces whose element cannot be resolved add nothing
// to the box.
void CContourSet::GetChainBounds(int first, int count, CDRect* out) const {
    out->SetEmpty();
    for (int i = first; i < first + count && i < GetPieceCount(); ++i) {
        CDRect b;
        if (m_aPieces[static_cast<size_t>(i)].GetBounds(&b, m_pContext)) out->Union(b);
    }
}

// Registers no chain, so the caller must account for the piece in the lengths. Without a box the
// stored bounds stay as they are.
void CContourSet::AddPiece(const CContourPiece& piece, const CDRect* box) {
    m_aPieces.push_back(piece);
    if (box) m_rcBounds.Union(*box);
}

int CContourSet::AddPolyPieces(int count, const CDPoint* points, int index) {
    if (count < 2 || !points) return 0;
    std::vector<CDPoint> pts(points, points + count);
    if (count == 2) {
        const CDPoint a = points[0], b = points[1];
        // Two points are opposite corners: (0, 0) and (4, 3) give the rectangle (0, 0), (4, 0),
        // (4, 3), (0, 3) and so four pieces.
        pts = {{a.x, a.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}};
    }
    const size_t n = pts.size();
    auto add = [&](const CDPoint& a, const CDPoint& b) {
        CContourPiece p;
        p.m_nElement = index;
        p.m_ptStart = a;
        p.m_ptEnd = b;
        m_aPieces.push_back(p);
    };
    for (size_t i = 0; i + 1 < n; ++i) add(pts[i], pts[i + 1]);
    // Closes the outline unless the last point already repeats the first, which would add a side
    // of no length.
    if (PointDistance(pts[n - 1], pts[0]) > 1e-6) add(pts[n - 1], pts[0]);
    return 1;
}

int CContourSet::AddPointChain(int count, const CDPoint* points, int index, BOOL updateBox) {
    const int before = GetPieceCount();
    if (!AddPolyPieces(count, points, index)) return 0;
    // Counting the difference covers both the expanded rectangle and the optional closing side,
    // which the point count does not show.
    m_aChainLengths.push_back(static_cast<UINT>(GetPieceCount() - before));
    if (updateBox) {
        CDRect box;
        GetPointsBounds(count, points, &box);
        m_rcBounds.Union(box);
    }
    return 1;
}

// The other set becomes a single chain whatever its own division: lengths 3 and 2 arrive as one
// chain of 5.
int CContourSet::AppendSet(const CContourSet& other, BOOL updateBox) {
    m_aPieces.insert(m_aPieces.end(), other.m_aPieces.begin(), other.m_aPieces.end());
    m_aChainLengths.push_back(static_cast<UINT>(other.GetPieceCount()));
    if (updateBox) m_rcBounds.Union(other.m_rcBounds);
    return 1;
}

bool CContourSet::Covered(const CContourPiece& x, const CContourSet& set, int first,
                          int count) const {
    // ChainEquals has already matched the element indices, so a whole piece needs no point test.
    if (x.m_bWhole) return true;
    CDPoint pts[6];
    pts[0] = x.m_ptStart;
    pts[1] = x.m_ptEnd;
    // Two ends and at most four midpoints fill the six slots.
    const int n = 2 + x.GetMidPoints(m_pContext, pts + 2);
    BYTE found[6] = {};
    for (int i = first; i < first + count; ++i) {
        const CContourPiece& y = set.m_aPieces[static_cast<size_t>(i)];
        if (y.m_nElement == x.m_nElement) y.CountPointsOn(n, pts, found, m_pContext);
    }
    for (int i = 0; i < n; ++i)
        if (!found[i]) return false;
    return true;
}

// Compares by content, regardless of piece order or how an element is divided. First both sides
// must use the same element indices, then each must cover the other's sample points. A line as 0-5
// and 5-10 equals one piece 0-10, as the points 0, 5 and 10 lie on the halves and the halves'
// points lie on the whole.
bool CContourSet::ChainEquals(int first, int count, const CContourSet& c) const {
    const int cn = c.GetPieceCount();
    std::vector<BYTE> marked(static_cast<size_t>(cn), 0);
    for (int i = first; i < first + count; ++i) {
        bool any = false;
        for (int j = 0; j < cn; ++j)
            if (c.m_aPieces[static_cast<size_t>(j)].m_nElement ==
                m_aPieces[static_cast<size_t>(i)].m_nElement) {
                marked[static_cast<size_t>(j)] = 1;
                any = true;
            }
        if (!any) return false;
    }
    if (std::find(marked.begin(), marked.end(), 0) != marked.end()) return false;
    for (int i = first; i < first + count; ++i)
        if (!Covered(m_aPieces[static_cast<size_t>(i)], c, 0, cn)) return false;
    // The reverse check is needed because a part is covered by the longer piece but not the other
    // way round: 0-5 lies on 0-10, yet 10 is not on 0-5.
    for (int j = 0; j < cn; ++j)
        if (!Covered(c.m_aPieces[static_cast<size_t>(j)], *this, first, count)) return false;
    return true;
}

int CContourSet::FindChain(const CContourSet& candidate) const {
    int first = 0;
    for (int i = 0; i < GetChainCount(); ++i) {
        const int n = static_cast<int>(m_aChainLengths[static_cast<size_t>(i)]);
        if (ChainEquals(first, n, candidate)) return i;
        first += n;
    }
    return -1;
}

// Returns 1 when the candidate was added, -1 when an equal chain was removed and 0 when nothing
// changed. With toggle set removeMode has no effect; otherwise it permits only removal, and its
// absence only adding.
int CContourSet::ToggleElement(BOOL removeMode, const CContourSet& candidate, BOOL updateBox,
                               BOOL toggle) {
    int found = -1;
    {
        // The comparison relies on hit tests, which use the shared pick tolerance; the scope fixes
        // it for the search alone and restores it before the set is changed.
        CPickDistanceScope tol(kContourTol);
        found = FindChain(candidate);
    }
    if (found >= 0) {
        if (!removeMode && !toggle) return 0;
        RemoveChain(found, updateBox, nullptr);
        return -1;
    }
    if (removeMode && !toggle) return 0;
    AppendSet(candidate, updateBox);
    return 1;
}

int CContourSet::RemoveChain(int chain, BOOL recalc, CDRect* out) {
    if (chain < 0 || chain >= GetChainCount()) return -1;
    int count = 0;
    // Start and count must be read before the length is erased, or they would describe the
    // following chain.
    const int first = GetChainStart(chain, &count);
    m_aChainLengths.erase(m_aChainLengths.begin() + chain);
    return RemovePieces(first, count, recalc, out);
}

// Leaves the chain lengths to the caller. An empty or out-of-range request changes nothing and
// returns 0.
int CContourSet::RemovePieces(int first, int count, BOOL recalc, CDRect* out) {
    if (first < 0 || count <= 0 || first + count > GetPieceCount()) return 0;
    // The box of the removed pieces, measured while they still exist.
    if (out) GetChainBounds(first, count, out);
    m_aPieces.erase(m_aPieces.begin() + first, m_aPieces.begin() + first + count);
    if (recalc) RecalcBounds();
    return 1;
}

int CContourSet::RemoveLastPiece(BOOL recalc, CDRect* out) {
    if (m_aPieces.empty()) return 1;
    const int last = GetPieceCount() - 1;
    RemovePieces(last, 1, recalc, out);
    if (!m_aChainLengths.empty()) {
        int n = 0;
        // The lengths still count the piece just removed. With lengths 3 and 2, last is 4 and the
        // final chain starts at 3, so it shrinks to 1; with 3 and 1 it starts at last and is
        // dropped. If the piece lay beyond the registered chains, neither branch applies.
        const int start = GetChainStart(GetChainCount() - 1, &n);
        if (start == last)
            m_aChainLengths.pop_back();
        else if (start + n > last)
            // The last chain lost its last piece: it stays registered, one piece shorter.
            m_aChainLengths.back() = static_cast<UINT>(last - start);
    }
    return 1;
}

void CContourSet::TruncatePieces(int count) {
    // Only shortens; chain lengths and bounds are not adjusted.
    if (count >= 0 && count < GetPieceCount()) m_aPieces.resize(static_cast<size_t>(count));
}

BOOL CContourSet::GetStartPoint(CDPoint* out) const {
    if (m_aPieces.empty()) return FALSE;
    *out = m_aPieces.front().m_ptStart;
    return TRUE;
}

int CContourSet::ContainsPoint(const CDPoint& p) const {
    // The temporary list owns the built copies, so the drawing's elements are not touched.
    CVecList list;
    for (const CContourPiece& piece : m_aPieces) {
        std::unique_ptr<CVecElement> e = BuildPiece(piece, m_pContext ? m_pContext->m_pList : nullptr);
        if (!e && piece.m_nElement < 0 && !piece.m_pElement) {
            // A free segment bounds the region as a straight line.
            auto l = std::make_unique<CVecLine>();
            l->m_ptStart = piece.m_ptStart;
            l->m_ptEnd = piece.m_ptEnd;
            e = std::move(l);
        }
        // A piece the full list refuses leaves the region open: the point is outside.
        if (e) std::ignore = list.Add(std::move(e));
    }
    const int n = list.GetCount();
    if (n == 0) return -1;
    // All elements are passed as one group of n, so the division into chains plays no part. The
    // result is 1 for inside and -1 for outside, the latter also for a set that yields no
    // elements.
    return list.ContainsPoint(p, 1, &n, 0.0) ? 1 : -1;
}
