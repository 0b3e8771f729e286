/*
 * Works out the value of a dimension and builds the lines, arcs, circles and text that draw it.
 * MeasureDimension and BuildDimension each choose by the kind of the input and share the point
 * helpers at the end, so that the value and the drawing rest on the same construction.
 * BuildDimension gives an empty set of parts to a Builder, which appends the elements in the order
 * they are made; the leader's mark depends on that order. The text comes after the line and marks
 * it belongs to, because placing it may turn the line round. The caller receives the parts only
 * when the whole build succeeds.
 */
#include "elements/construct/dimensionparts.h"

#include <cmath>
#include <utility>

#include "elements/arc.h"
#include "elements/line.h"
#include "elements/text.h"
#include "geometry/geometry.h"
#include "geometry/intersect.h"
#include "settings/appsettings.h"

namespace {

// An exact comparison, without tolerance.
bool Same(const CDPoint& a, const CDPoint& b) { return a.x == b.x && a.y == b.y; }
CDPoint Add(const CDPoint& a, const CDPoint& b) { return CDPoint(a.x + b.x, a.y + b.y); }
CDPoint Sub(const CDPoint& a, const CDPoint& b) { return CDPoint(a.x - b.x, a.y - b.y); }
CDPoint Mul(const CDPoint& a, double k) { return CDPoint(a.x * k, a.y * k); }
CDPoint Mid(const CDPoint& a, const CDPoint& b) {
    return CDPoint((a.x + b.x) / 2, (a.y + b.y) / 2);
}
CDPoint Unit(const CDPoint& v) {
    CDPoint u;
    UnitVector(&u, v);
    return u;
}
// The angle is in radians; the style's angles are in degrees and are converted by the callers.
CDPoint Rotated(const CDPoint& v, double angle) {
    CDPoint r;
    RotateVector(&r, v.x, v.y, angle);
    return r;
}

// The shape index of the undo code.
constexpr int kShapeLinear = 0, kShapeRadius = 1, kShapeDiameter = 2, kShapeLeader = 3,
              kShapeBalloon = 4;

std::unique_ptr<CVecLine> MakeLine(const CDPoint& a, const CDPoint& b) {
    auto l = std::make_unique<CVecLine>();
    l->m_ptStart = a;
    l->m_ptEnd = b;
    return l;
}

std::unique_ptr<CVecCircle> MakeCircle(const CDPoint& c, double r) {
    auto k = std::make_unique<CVecCircle>();
    k->m_ptCenter = c;
    k->m_dRadius = r;
    return k;
}

// The chamfer's dimension line: from the foot of the place on the normal through the
// middle of the chamfer's line, to that middle. FALSE for a line of no length.
bool ChamferLine(const CDimensionInput& in, CDPoint* foot, CDPoint* middle) {
    const CDPoint e0 = in.lineStart, e1 = in.lineEnd;
    *middle = Mid(e0, e1);
    // The second point is the middle plus the line's direction turned by a quarter. For a line
    // (0,0)-(4,4) that is (2,2) and (-2,6), and a place at (0,5) has its foot at (-0.5,4.5).
    return PerpendicularFoot(in.place, *middle,
                             Add(*middle, CDPoint(-(e1.y - e0.y), e1.x - e0.x)), foot) != 0;
}

// The elements of one dimension as they are made, with the style and text they take.
class Builder {
public:
    // Style and text are held by reference and the output by pointer, so all three must outlive
    // the builder.
    Builder(const CDimensionStyle& style, const CDimensionText& text, CDimensionParts* out)
        : m_style(style), m_text(text), m_out(out) {}

    bool Build(const CDimensionInput& in);

private:
    template <class T>
    T* Put(std::unique_ptr<T> e) {
        // The pointer stays good after the move, since only ownership passes to items. LineText
        // uses it to change a line that is already in the list.
        T* p = e.get();
        if (p) m_out->items.push_back(std::move(e));
        return p;
    }
    void Text(std::unique_ptr<CVecElement> t) {
        if (t)
            m_out->items.push_back(std::move(t));
        else
            ++m_out->omitted;
    }

    void Straight(int kind, const CDPoint& s, const CDPoint& e);
    void Balloon(const CDimensionInput& in);
    void Angle(const CDimensionInput& in);
    void ArcLength(const CDimensionInput& in);
    void Chamfer(const CDimensionInput& in);

    // The gap between a measured point and its extension line: the dimension distance and
    // the distance to the dimension line, both cut to whole millimetres, whichever is less.
    int Gap(double e) const;
    // The extension line from a measured point toward the dimension line along u; e is the
    // signed way to the dimension line.
    void ExtensionLine(const CDPoint& from, const CDPoint& to, const CDPoint& u, double e);
    void LineEndMarks(int kind, const CDPoint& s, const CDPoint& e);
    void ArcEndMarks(const CDPoint& c, const CDPoint& q1, const CDPoint& q2);
    void EndMark(const CDPoint& from, const CDPoint& at);

    // The text along a line, null when the text is empty; the line is turned to run left to
    // right (or upward) first, as the text reads.
    std::unique_ptr<CVecElement> LineText(int kind, CVecLine* line);
    std::unique_ptr<CVecElement> BalloonText(const CDPoint& centre, double r);
    std::unique_ptr<CVecElement> ArcText(const CDPoint& c, const CDPoint& pa, const CDPoint& pb,
                                         double r);
    void SizeText(CVecText* t) const;

    const CDimensionStyle& m_style;
    const CDimensionText& m_text;
    CDimensionParts* m_out;
};

bool Builder::Build(const CDimensionInput& in) {
    const CDPoint& p0 = in.first;
    const CDPoint& p1 = in.second;
    const CDPoint& p2 = in.place;
    switch (in.kind) {
        case kDimHorizontal: {
            const CDPoint d0(p0.x, p2.y), d1(p1.x, p2.y);
            // The direction is the fixed axis, so the way to the dimension line is signed: it is
            // negative when the place lies at a smaller y than the measured point.
            ExtensionLine(p0, d0, CDPoint(0, 1), p2.y - p0.y);
            ExtensionLine(p1, d1, CDPoint(0, 1), p2.y - p1.y);
            Straight(kDimHorizontal, d0, d1);
            return true;
        }
        case kDimVertical: {
            const CDPoint d0(p2.x, p0.y), d1(p2.x, p1.y);
            ExtensionLine(p0, d0, CDPoint(1, 0), p2.x - p0.x);
            ExtensionLine(p1, d1, CDPoint(1, 0), p2.x - p1.x);
            Straight(kDimVertical, d0, d1);
            return true;
        }
        case kDimAligned: {
            CDPoint out[4];
            AlignedDimensionPoints(p0, p1, p2, out);
            // Here the direction already points from the measured point to the dimension line, so
            // the plain distance serves as the way.
            ExtensionLine(out[0], out[1], Unit(Sub(out[1], out[0])), PointDistance(out[1], out[0]));
            ExtensionLine(out[3], out[2], Unit(Sub(out[2], out[3])), PointDistance(out[2], out[3]));
            Straight(kDimAligned, out[1], out[2]);
            return true;
        }
        case kDimRadius: {
            const CDPoint& c = in.centre;
            // The place gives only the direction; the line ends on the measured circle, however
            // far away the place is.
            Straight(kDimRadius, c, Add(c, Mul(Unit(Sub(p2, c)), in.radius)));
            return true;
        }
        case kDimDiameter: {
            const CDPoint& c = in.centre;
            const CDPoint u = Unit(Sub(p2, c));
            Straight(kDimDiameter, Sub(c, Mul(u, in.radius)), Add(c, Mul(u, in.radius)));
            return true;
        }
        case kDimLeader: {
            // This has to be the first element made, because Straight takes the front of items as
            // the line that carries the mark.
            Put(MakeLine(p0, p1));
            Straight(kDimLeader, p1, p2);
            return true;
        }
        case kDimBalloon:
        case kDimMarker:
            Balloon(in);
            return true;
        case kDimAngle:
            Angle(in);
            return true;
        case kDimArcLength:
            ArcLength(in);
            return true;
        case kDimChamfer: {
            CDPoint f, m;
            // Failing before anything is put keeps the parts empty for a chamfer line of no
            // length.
            if (!ChamferLine(in, &f, &m)) return false;
            CVecLine* l = Put(MakeLine(f, m));
            LineEndMarks(kDimChamfer, f, m);
            Text(LineText(kDimChamfer, l));
            m_out->shape = kShapeRadius;
            return true;
        }
        default:
            return false;
    }
}

void Builder::Straight(int kind, const CDPoint& s, const CDPoint& e) {
    // The marks below use s and e rather than this line, since LineText may exchange the line's
    // ends.
    CVecLine* l = Put(MakeLine(s, e));
    // The leader's mark sits at its start, on the first line.
    if (kind == kDimLeader) {
        auto* lead = static_cast<CVecLine*>(m_out->items.front().get());
        LineEndMarks(kind, lead->m_ptStart, lead->m_ptEnd);
    } else {
        LineEndMarks(kind, s, e);
    }
    Text(LineText(kind, l));
    m_out->shape = kind == kDimRadius     ? kShapeRadius
                   : kind == kDimDiameter ? kShapeDiameter
                   : kind == kDimLeader   ? kShapeLeader
                                          : kShapeLinear;
}

void Builder::Balloon(const CDimensionInput& in) {
    // A marker is a balloon whose start is its centre: no leader.
    const CDPoint start = in.kind == kDimMarker ? in.place : in.first;
    const CDPoint& centre = in.place;
    const double r = m_style.m_dMarkerSize / 2;
    const double d = PointDistance(centre, start);
    if (d - r > 0) {
        // The leader stops at the circle: with a marker size of 10 and a start 20 from the centre
        // it is 15 long.
        const CDPoint end = Add(start, Mul(Unit(Sub(centre, start)), d - r));
        Put(MakeLine(start, end));
        LineEndMarks(in.kind, start, end);
    } else {
        // Counts what a leader would have added: the line and two barbs for an arrow, or the line
        // and a single element for a slash or a dot. A start on or inside the circle ends up here,
        // and so does a marker, whose distance is 0.
        m_out->omitted += m_style.m_nEndMark == 0 ? 3 : 2;
    }
    Put(MakeCircle(centre, r));
    Text(BalloonText(centre, r));
    m_out->shape = kShapeBalloon;
}

void Builder::Angle(const CDimensionInput& in) {
    const CDPoint c = in.centre;
    CDPoint a = in.first, b = in.second;
    // May exchange a and b, so everything after it must use these copies and not the input's
    // points.
    AngleDimensionRays(c, &a, &b, in.place);
    // The place lies on the dimension arc and so sets its radius; its angle only decides which of
    // the two arcs is drawn.
    const double r = PointDistance(in.place, c);
    const CDPoint u1 = Unit(Sub(a, c)), u2 = Unit(Sub(b, c));
    const CDPoint q1 = Add(c, Mul(u1, r)), q2 = Add(c, Mul(u2, r));
    ExtensionLine(a, q1, u1, PointDistance(a, q1));
    ExtensionLine(b, q2, u2, PointDistance(b, q2));
    Put(DimensionArc(c, r, q1, q2));
    ArcEndMarks(c, q1, q2);
    Text(ArcText(c, a, b, r));
    m_out->shape = kShapeLinear;
}

void Builder::ArcLength(const CDimensionInput& in) {
    const CDPoint c = in.centre;
    const double r = PointDistance(in.place, c);
    CDPoint out[4];
    bool swapped = false;
    // out[0] and out[3] are the measured points, out[1] and out[2] their partners on the arc. The
    // points are already in the right order, so swapped is not needed here.
    ArcLengthDimensionPoints(in.first, in.second, in.place, c, out, &swapped);
    ExtensionLine(out[0], out[1], Unit(Sub(out[1], out[0])), PointDistance(out[0], out[1]));
    ExtensionLine(out[3], out[2], Unit(Sub(out[2], out[3])), PointDistance(out[3], out[2]));
    Put(DimensionArc(c, r, out[2], out[1]));
    ArcEndMarks(c, out[2], out[1]);
    Text(ArcText(c, out[2], out[1], r));
    m_out->shape = kShapeLinear;
}

int Builder::Gap(double e) const {
    const int g = static_cast<int>(m_style.m_dDistance);
    const int whole = static_cast<int>(std::fabs(e));
    // Keeps the gap from passing the dimension line: a distance of 3.7 and a way of 2.9 give 3 and
    // 2, so the gap is 2.
    return g < whole ? g : whole;
}

void Builder::ExtensionLine(const CDPoint& from, const CDPoint& to, const CDPoint& u, double e) {
    double g = Gap(e), o = m_style.m_dOvershoot;
    // For a dimension line on the negative side, gap and overshoot both change sign. From y = 10
    // to y = 0 with distance 2 and overshoot 1, the line runs from y = 8 to y = -1.
    if (e <= 0) {
        g = -g;
        o = -o;
    }
    Put(MakeLine(Add(from, Mul(u, g)), Add(to, Mul(u, o))));
}

void Builder::EndMark(const CDPoint& from, const CDPoint& at) {
    switch (m_style.m_nEndMark) {
        case 0: {  // an open arrow: two barbs from the tip
            // Points back from the tip along the line. Each barb is turned by the full arrow
            // angle, so 15 degrees gives an arrow 30 degrees wide.
            const CDPoint v = Mul(Unit(Sub(from, at)), m_style.m_dEndMarkLength);
            const double a = m_style.m_dArrowAngle * kPi / 180.0;
            for (double angle : {a, -a}) Put(MakeLine(at, Add(at, Rotated(v, angle))));
            break;
        }
        case 1: {  // a slash through the end
            // Half of the slash: the line runs to the same length on the other side of the end, so
            // the whole slash is twice the mark length.
            const CDPoint w = Rotated(Mul(Unit(Sub(at, from)), m_style.m_dEndMarkLength),
                                      -m_style.m_dSlashAngle * kPi / 180.0);
            Put(MakeLine(Add(at, w), Add(at, Rotated(w, kPi))));
            break;
        }
        default:  // a dot
            Put(MakeCircle(at, m_style.m_dEndMarkLength / 6));
            break;
    }
}

// The first point given to EndMark is where the mark comes from, the second its tip. Radius and
// chamfer are marked at the end of the line, leader and balloon at the start.
void Builder::LineEndMarks(int kind, const CDPoint& s, const CDPoint& e) {
    switch (kind) {
        case kDimRadius:
        case kDimChamfer:
            EndMark(s, e);
            break;
        case kDimLeader:
        case kDimBalloon:
        case kDimMarker:
            EndMark(e, s);
            break;
        default:  // both ends
            EndMark(s, e);
            EndMark(e, s);
            break;
    }
}

void Builder::ArcEndMarks(const CDPoint& c, const CDPoint& q1, const CDPoint& q2) {
    // Points on the tangents, so that each mark lies along the arc at its end.
    EndMark(Add(q1, CDPoint(q1.y - c.y, -(q1.x - c.x))), q1);
    // The two tangents turn opposite ways: from q1 toward falling angle, from q2 toward growing
    // angle. Both thus lead into the arc that DimensionArc draws from q1 to q2, and the arrows
    // point outward.
    EndMark(Add(q2, CDPoint(-(q2.y - c.y), q2.x - c.x)), q2);
}

void Builder::SizeText(CVecText* t) const {
    t->m_strText = m_text.text;
    t->m_nFont = m_text.font;
    t->m_dHeight = m_text.height;
    // A first estimate of half the height per character: height 5 and 8 characters give 20. The
    // fit callback runs last and may replace it, and the callers place the text by the width that
    // then stands.
    t->m_dWidth = t->m_dHeight * 0.5 * m_text.text.GetLength();
    if (m_text.fit) m_text.fit(*t);
}

// Changes the caller's line itself, by the small extension and the exchange of ends below. With an
// empty text the line is left as it was drawn.
std::unique_ptr<CVecElement> Builder::LineText(int kind, CVecLine* line) {
    if (m_text.text.IsEmpty()) return nullptr;
    CDPoint& s = line->m_ptStart;
    CDPoint& e = line->m_ptEnd;
    bool reversed = false;
    if (kind == kDimLeader || kind == kDimAligned) {
        // A text needs a direction: a line of no length gets a hundredth to the right.
        if (std::fabs(s.x - e.x) < 1e-5 && std::fabs(s.y - e.y) < 1e-5) e.x = s.x + 0.01;
    }
    switch (kind) {
        case kDimHorizontal:
        case kDimRadius:
        case kDimDiameter:
        case kDimChamfer:
        case kDimLeader:
        case kDimAligned:
            // Left to right, or upward on the page.
            reversed = std::fabs(s.x - e.x) >= 1e-5 ? e.x < s.x : s.y < e.y;
            break;
        case kDimVertical:
            reversed = s.y < e.y;
            break;
        default:
            break;
    }
    if (reversed) std::swap(s, e);
    auto t = std::make_unique<CVecText>();
    const double d = PointDistance(s, e);
    const CDPoint u = Unit(Sub(e, s));
    t->m_ptDir = u;
    SizeText(t.get());
    const double w = t->m_dWidth;
    // Centres the text: a line of 100 and a width of 20 start it at 40. A text wider than the line
    // gives a negative start and overhangs both ends equally.
    double along = d / 2 - w / 2;
    // A chamfer's text sits at the foot, the end away from the chamfer. Unturned, the line starts
    // there, so the text begins at 0; turned, it ends there, so the text begins at d - w, or at
    // the start of the line when it is too wide.
    if (kind == kDimChamfer) along = reversed ? (d - w > 0 ? d - w : 0) : 0;
    t->m_ptPos = Add(s, Mul(u, along));
    return t;
}

std::unique_ptr<CVecElement> Builder::BalloonText(const CDPoint& centre, double r) {
    // A helper line across the circle that only places the text and is never put into items. With
    // r = 5 and a text 6 wide, the text starts 3 left of the centre.
    CVecLine across;
    across.m_ptStart = CDPoint(centre.x - r, centre.y);
    across.m_ptEnd = CDPoint(centre.x + r, centre.y);
    auto t = LineText(kDimBalloon, &across);
    if (t) {
        auto* text = static_cast<CVecText*>(t.get());
        // LineText places the text on the horizontal through the centre; half the height is added
        // because it centres along the line only.
        text->m_ptPos.y += text->m_dHeight / 2;
    }
    return t;
}

std::unique_ptr<CVecElement> Builder::ArcText(const CDPoint& c, const CDPoint& pa,
                                              const CDPoint& pb, double r) {
    if (m_text.text.IsEmpty()) return nullptr;
    const double a1 = AngleOfLine(c, pb);
    double a2 = AngleOfLine(c, pa);
    // The middle is wanted on the growing sweep from pb to pa. With 350 and 10 degrees the second
    // becomes 370 and the middle 360, not 180 on the far side.
    if (a1 > a2) a2 += 2 * kPi;
    const CDPoint t = Add(c, Rotated(CDPoint(r, 0), (a1 + a2) / 2));
    CDPoint dir(c.y - t.y, t.x - c.x);
    // The tangent is turned to run left to right, so that the text is not upside down.
    if (dir.x < 0) dir = Mul(dir, -1);
    auto text = std::make_unique<CVecText>();
    text->m_ptDir = Unit(dir);
    SizeText(text.get());
    // The vector it multiplies below has length r, so this factor moves the text back by half its
    // width: r = 10 and width 6 give 0.3, a way of 3.
    double k = text->m_dWidth / 2 / r;
    // The same condition as the turning of the direction above. Both must change together, or the
    // text would start at the middle's wrong side.
    if (c.y - t.y < 0) k = -k;
    text->m_ptPos = Add(t, Mul(CDPoint(t.y - c.y, -(t.x - c.x)), k));
    return text;
}

}  // namespace

// Writes *value only on success. The result is a length, except for an angle, which is in radians.
bool MeasureDimension(const CDimensionInput& in, double* value) {
    const CDPoint& p0 = in.first;
    const CDPoint& p1 = in.second;
    const CDPoint& p2 = in.place;
    const CDPoint& c = in.centre;
    double v = 0;
    switch (in.kind) {
        case kDimHorizontal:
            v = PointDistance(CDPoint(p0.x, p2.y), CDPoint(p1.x, p2.y));
            break;
        case kDimVertical:
            v = PointDistance(CDPoint(p2.x, p0.y), CDPoint(p2.x, p1.y));
            break;
        case kDimAligned: {
            CDPoint out[4];
            AlignedDimensionPoints(p0, p1, p2, out);
            v = PointDistance(out[1], out[2]);
            break;
        }
        case kDimRadius:
            v = PointDistance(c, Add(c, Mul(Unit(Sub(p2, c)), in.radius)));
            break;
        case kDimDiameter: {
            const CDPoint u = Unit(Sub(p2, c));
            v = PointDistance(Sub(c, Mul(u, in.radius)), Add(c, Mul(u, in.radius)));
            break;
        }
        case kDimAngle: {
            CDPoint a = p0, b = p1;
            AngleDimensionRays(c, &a, &b, p2);
            // Measured from b to a with the rays as AngleDimensionRays leaves them, so the value
            // belongs to the arc on the side of the place.
            v = ArcSweepAngle(c, b, a);
            break;
        }
        case kDimArcLength: {
            CDPoint out[4];
            bool swapped = false;
            ArcLengthDimensionPoints(p0, p1, p2, c, out, &swapped);
            CDPoint a = p0, b = p1;
            // Follows the exchange made for the drawn points; without it the value could be that
            // of the rest of the circle.
            if (swapped) std::swap(a, b);
            // Uses the radius of the measured arc, not that of the dimension arc through the
            // place.
            v = ArcSweepAngle(c, a, b) * in.radius;
            break;
        }
        case kDimChamfer: {
            CDPoint f, m;
            if (!ChamferLine(in, &f, &m)) return false;
            // Half the line times the root of 2 is the leg of a chamfer at 45 degrees: for
            // (0,0)-(3,3) half is 2.121 and the value 3.
            v = PointDistance(m, in.lineStart) * std::sqrt(2.0);
            break;
        }
        // These kinds measure nothing; they succeed with the value 0.
        default:  // leader, balloon and marker
            break;
    }
    *value = v;
    return true;
}

bool BuildDimension(const CDimensionInput& in, const CDimensionStyle& style,
                    const CDimensionText& text, CDimensionParts* out) {
    *out = CDimensionParts();
    // Built apart from *out, which is cleared first, so a failed build leaves the caller with
    // empty parts rather than a half-made dimension.
    CDimensionParts parts;
    Builder b(style, text, &parts);
    if (!b.Build(in)) return false;
    *out = std::move(parts);
    return true;
}

void AlignedDimensionPoints(const CDPoint& p0, const CDPoint& p1, const CDPoint& place,
                            CDPoint out[4]) {
    CDPoint foot;
    const double d = PointLineDistance(p0, p1, place, &foot);
    // From the line toward the place, so both points move to its side. With (0,0), (10,0) and a
    // place at (4,3), the foot is (4,0) and the dimension line runs from (0,3) to (10,3).
    const CDPoint n = Unit(Sub(place, foot));
    out[0] = p0;
    out[1] = Add(p0, Mul(n, d));
    out[2] = Add(p1, Mul(n, d));
    out[3] = p1;
}

void AngleDimensionRays(const CDPoint& c, CDPoint* a, CDPoint* b, const CDPoint& place) {
    const double start = AngleOfLine(c, *b);
    const double sweep = ArcSweepAngle(c, *b, *a);
    // A quarter turn before the bisector of the sweep from b to a. With b at 0 and a at 90 degrees
    // it is -45: a place at 45 is 90 past it and keeps the rays, one at 225 is 270 past it and
    // exchanges them.
    const double mid = start - (kPi - sweep) / 2;
    double side = AngleOfLine(c, place) - mid;
    if (side < 0) side += 2 * kPi;
    // After the exchange the sweep from b to a covers the rest of the turn.
    if (side > kPi || side < 0) std::swap(*a, *b);
}

void ArcLengthDimensionPoints(const CDPoint& p0, const CDPoint& p1, const CDPoint& p2,
                              const CDPoint& c, CDPoint out[4], bool* swapped) {
    // The dimension arc is concentric with the measured one and passes through the place.
    const double r = PointDistance(p2, c);
    const CDPoint m = Mid(p0, p1);
    CDPoint n;
    if (Same(m, c))
        n = Add(c, Mul(Unit(Sub(p1, p0)), 100));  // a diameter: the chord gives the side
    else
        OffsetPerpendicular(m, c, 100, &n);
    CDPoint a = p0, b = p1;
    *swapped = !(ArcSweepAngle(c, n, p2) < kPi);
    // The default order is the exchanged one, so swapped set means that a and b stay p0 and p1.
    // MeasureDimension relies on this meaning of the flag.
    if (!*swapped) std::swap(a, b);  // A = p1, B = p0
    out[0] = b;
    out[3] = a;
    auto cut = [&](const CDPoint& through, const CDPoint& other) {
        const CDPoint line[2] = {through, other};
        CDPoint pts[2];
        // When the line misses the circle the measured point itself is used, and the extension
        // line then has no way to cover.
        if (IntersectLineCircle(line, c, r, pts) == 0) return through;
        // The line crosses the circle twice; the crossing nearer to the measured point keeps the
        // extension line short.
        return PickNearerOrFarther(through, pts[0], pts[1], 0);
    };
    CDPoint t;
    OffsetPerpendicular(a, b, -100, &t);
    out[1] = cut(b, t);
    // Exchanging the points reverses the chord's direction, so the sign changes with them and both
    // extension lines leave the chord on the same side.
    OffsetPerpendicular(b, a, 100, &t);
    out[2] = cut(a, t);
}

// The order of s and e decides which part of the circle is drawn, since the direction flag is left
// at its default; exchanging them would give the rest of the circle.
std::unique_ptr<CVecArc> DimensionArc(const CDPoint& c, double r, const CDPoint& s,
                                      const CDPoint& e) {
    auto a = std::make_unique<CVecArc>();
    a->m_ptCenter = c;
    a->m_dRadius = r;
    a->m_ptStart = s;
    a->m_ptEnd = e;
    return a;
}

CDPoint PickNearerOrFarther(const CDPoint& ref, const CDPoint& a, const CDPoint& b, int farther) {
    const double da = PointDistance(ref, a), db = PointDistance(ref, b);
    // At equal distances a is taken, whichever of the two was asked for.
    if (da == db) return a;
    return (farther ? da > db : da < db) ? a : b;
}
