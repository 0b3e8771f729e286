/*
 * Turns picked elements and the points of the picks into the circles that touch them, by choosing
 * a solver from the geometry module and feeding it. Elements are first reduced to solver curves: a
 * polyline through its segment under the touch point, the other kinds through CurveOfElement. The
 * centre construction differs, as it collects candidate touch points and lets the pick choose
 * among them. Solvers write into locals, and the caller's outputs are assigned only after success,
 * so a failed construction leaves them as they were.
 */
#include "elements/construct/tangent.h"

#include <vector>

#include "elements/arc.h"
#include "elements/element.h"
#include "elements/line.h"
#include "elements/polyline.h"
#include "elements/solveelements.h"
#include "elements/veclist.h"
#include "geometry/geometry.h"
#include "geometry/solverconstruct.h"

namespace {

// The polyline's vertices with the first once more at the end when it is closed, so that
// the segments are the pairs of neighbours; empty without a segment.
std::vector<CDPoint> SegmentChain(const CVecPolyline& pl) {
    const int n = pl.m_nCount;
    if (n < 2 || !pl.m_pVertices) return {};
    std::vector<CDPoint> chain(pl.m_pVertices, pl.m_pVertices + n);
    // A closed triangle A, B, C becomes A, B, C, A and so yields three segments; left open it
    // yields two.
    if (!pl.GetOpenFlag()) chain.push_back(pl.m_pVertices[0]);
    return chain;
}

// The segment of the polyline under a touch point: the one whose line has its foot of the
// point nearest to it (the first of equal ones), as a line.
BOOL SegmentUnder(const CVecPolyline& pl, const CDPoint& touch, SolverCurve* line,
                  CDPoint* foot = nullptr) {
    const std::vector<CDPoint> chain = SegmentChain(pl);
    if (chain.size() < 2) return FALSE;
    const int segments = static_cast<int>(chain.size()) - 1;
    // The feet are read as one per segment in chain order, so the index of the winning foot also
    // names its segment, chain[k] to chain[k + 1]. The count passed on is the number of segments,
    // not of vertices, which keeps k + 1 inside the chain.
    const std::vector<CDPoint> feet = FootPointsOnSegments(touch, chain.data(), segments);
    CDPoint chosen;
    const int k = NearestCandidateIndex(touch, segments, feet.data(), &chosen);
    *line = LineCurve(chain[k], chain[k + 1]);
    if (foot) *foot = chosen;
    return TRUE;
}

// The curve a construction touches: a polyline's segment under the touch point, or the
// element's own carrier; FALSE for kinds no construction takes.
BOOL TouchedCurve(const CVecElement* e, const CDPoint& touch, SolverCurve* out) {
    // The null test sits here so that the constructions built on this function can pass their
    // elements on unchecked.
    if (!e) return FALSE;
    if (e->GetType() == kVecPolyline)
        return SegmentUnder(*static_cast<const CVecPolyline*>(e), touch, out);
    return CurveOfElement(e, out);
}

}  // namespace

// The search writes into locals, so the caller's element and point change only on success. A
// search that reports success without an element also counts as a miss.
BOOL PickTangentElement(CVecList& list, BOOL showGuides, const CDPoint& p, CVecElement** element,
                        CDPoint* nearest) {
    CVecElement* found = nullptr;
    CDPoint q;
    double d2 = 0;
    if (!list.NearestPointMode(p, &found, &q, &d2, showGuides ? 0 : 1) || !found) return FALSE;
    *element = found;
    *nearest = q;
    return TRUE;
}

// Works in two steps: the switch gathers the touch points the element offers for this centre, then
// the pick selects one. The radius is the distance from the centre to the selected point.
int DispatchCenterTangent(const CDPoint& centre, const CDPoint& pick, const CVecElement* element,
                          double* radius, CDPoint* touch) {
    if (!element) return 0;
    std::vector<CDPoint> candidates;
    switch (element->GetType()) {
        case kVecArc:
        case kVecCircle: {
            SolverCurve c;
            CurveOfElement(element, &c);
            candidates = CenterTangentPointsCircle(centre, c.Radius(), c.centre);
            break;
        }
        case kVecLine:
        case kVecCLine: {
            SolverCurve c;
            CurveOfElement(element, &c);
            // A straight element is handed over as a chain of two points with one segment, so it
            // shares the foot search with polylines.
            const CDPoint ends[2] = {c.start, c.end};
            candidates = FootPointsOnSegments(centre, ends, 1);
            break;
        }
        case kVecPolyline: {
            const std::vector<CDPoint> chain =
                SegmentChain(*static_cast<const CVecPolyline*>(element));
            // Every segment offers a candidate here, unlike SegmentUnder, which settles on one
            // segment first. The foot is taken from the circle's centre, so the pick can only
            // decide after all feet are known.
            if (chain.size() >= 2)
                candidates =
                    FootPointsOnSegments(centre, chain.data(), static_cast<int>(chain.size()) - 1);
            break;
        }
        case kVecOval:
        case kVecEArc: {
            SolverCurve c;
            CurveOfElement(element, &c);
            candidates = CenterTangentPointsEllipse(centre, centre, c);
            break;
        }
        default:
            break;
    }
    // Kinds the switch does not take and elements without a touch point both end here, so the
    // selection below has at least one candidate to choose from.
    if (candidates.empty()) return 0;
    CDPoint chosen;
    // With centre (0, 0) and a circle of radius 2 about (5, 0), the touch points are (3, 0) and
    // (7, 0); a pick at (6, 1) selects (7, 0) and gives radius 7.
    NearestCandidateIndex(pick, static_cast<int>(candidates.size()), candidates.data(), &chosen);
    *touch = chosen;
    *radius = PointDistance(centre, chosen);
    return 1;
}

// The touch point is first projected onto the element's carrier, and the solver receives both the
// raw and the projected point. A projection that fails ends the construction before the solver
// runs.
int DispatchRadiusTangentPoint(double radius, const CDPoint& touch, const CDPoint& through,
                               const CVecElement* element, CDPoint* centre) {
    if (!element) return 0;
    SolverCurve c;
    CDPoint onElement;
    CDPoint result;
    int found = 0;
    switch (element->GetType()) {
        case kVecArc:
        case kVecCircle:
            CurveOfElement(element, &c);
            if (!PointAtDistance(touch, c.centre, c.Radius(), &onElement)) return 0;
            found = RadiusTangentPointCircle(radius, touch, through, onElement, c, &result);
            break;
        case kVecLine:
        case kVecCLine:
            CurveOfElement(element, &c);
            if (!PerpendicularFoot(touch, c.start, c.end, &onElement)) return 0;
            found = RadiusTangentPointLine(radius, touch, through, onElement, c, &result);
            break;
        case kVecOval:
        case kVecEArc:
            CurveOfElement(element, &c);
            if (!EllipseRadialPoint(touch, c.centre, c.a, c.b, c.angle, &onElement)) return 0;
            found = RadiusTangentPointEllipse(radius, touch, through, onElement, c, &result);
            break;
        case kVecPolyline:
            // SegmentUnder delivers the line and the foot on it in one call, so no separate
            // projection is needed and the polyline continues with the line solver.
            if (!SegmentUnder(*static_cast<const CVecPolyline*>(element), touch, &c, &onElement))
                return 0;
            found = RadiusTangentPointLine(radius, touch, through, onElement, c, &result);
            break;
        default:
            return 0;
    }
    // A solver result of zero or less means no circle, and only a positive one lets the centre be
    // written.
    if (found <= 0) return 0;
    *centre = result;
    return 1;
}

int DispatchRadiusTwoTangents(double radius, const CDPoint& touch1, const CDPoint& touch2,
                              const CVecElement* element1, const CVecElement* element2,
                              CDPoint* centre) {
    SolverCurve c1, c2;
    // Each element is resolved with its own touch point, since on a polyline that point decides
    // which segment is used. One unusable element ends the construction.
    if (!TouchedCurve(element1, touch1, &c1) || !TouchedCurve(element2, touch2, &c2)) return 0;
    CDPoint result;
    if (RadiusTwoTangents(radius, touch1, touch2, c1, c2, &result) <= 0) return 0;
    *centre = result;
    return 1;
}

int DispatchTwoPointsTangent(const CDPoint& p1, const CDPoint& p2, const CDPoint& touch,
                             const CVecElement* element, CDPoint* centre, double* radius) {
    SolverCurve c;
    if (!TouchedCurve(element, touch, &c)) return 0;
    CDPoint o;
    double r = 0;
    int found = 0;
    // The branch goes by the kind of curve, not of element, because a polyline has already become
    // a line here. A curve of none of the three kinds leaves found at 0 and is reported as a
    // failure.
    if (c.IsCircular())
        found = TwoPointsTangentCircle(p1, p2, touch, c, &o, &r);
    else if (c.IsLine())
        found = TwoPointsTangentLine(p1, p2, touch, c, &o, &r);
    else if (c.IsElliptic())
        found = TwoPointsTangentEllipse(p1, p2, touch, c, &o, &r);
    if (found <= 0) return 0;
    *centre = o;
    *radius = r;
    return 1;
}

int DispatchTwoTangentsPoint(const CDPoint& touch1, const CDPoint& touch2, const CDPoint& through,
                             const CVecElement* element1, const CVecElement* element2,
                             CDPoint* centre, double* radius) {
    SolverCurve c1, c2;
    // Both carriers must exist before the solver runs; through is a plain point and needs no
    // curve.
    if (!TouchedCurve(element1, touch1, &c1) || !TouchedCurve(element2, touch2, &c2)) return 0;
    CDPoint o;
    double r = 0;
    if (TwoTangentsPoint(touch1, touch2, through, c1, c2, &o, &r) <= 0) return 0;
    *centre = o;
    *radius = r;
    return 1;
}

int DispatchThreeTangents(const CDPoint touch[3], const CVecElement* const element[3],
                          CDPoint* centre, double* radius) {
    SolverCurve c[3];
    // Touch points and elements are paired by index, and the first pair without a curve ends the
    // construction.
    for (int k = 0; k < 3; ++k)
        if (!TouchedCurve(element[k], touch[k], &c[k])) return 0;
    CDPoint o;
    double r = 0;
    if (ThreeTangents(touch[0], touch[1], touch[2], c[0], c[1], c[2], &o, &r) <= 0) return 0;
    *centre = o;
    *radius = r;
    return 1;
}
