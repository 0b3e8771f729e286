#pragma once
// Element makers and the reset of the process-wide pick, snap and layer state for the
// picking, snapping and selection tests.
#include "element_fixture.h"
#include "elements/arc.h"
#include "elements/fill.h"
#include "elements/line.h"
#include "elements/picktolerance.h"
#include "elements/polyline.h"
#include "elements/text.h"
#include "elements/veclist.h"
#include "geometry/geometry.h"
#include "settings/settings.h"

namespace pick {

inline CVecLine* Line(double x1, double y1, double x2, double y2, int layer = 0) {
    auto* l = new CVecLine;
    l->m_ptStart = {x1, y1};
    l->m_ptEnd = {x2, y2};
    l->m_nLayer = layer;
    return l;
}

inline CVecCLine* Guide(double x1, double y1, double x2, double y2, int layer = 0) {
    auto* g = new CVecCLine;
    g->m_ptStart = {x1, y1};
    g->m_ptEnd = {x2, y2};
    g->m_nLayer = layer;
    return g;
}

// Counter-clockwise on the page from start to end.
inline CVecArc* Arc(CDPoint c, double r, CDPoint s, CDPoint e) {
    auto* a = new CVecArc;
    a->m_ptCenter = c;
    a->m_dRadius = r;
    a->m_ptStart = s;
    a->m_ptEnd = e;
    return a;
}

inline CVecCircle* Circle(CDPoint c, double r, int layer = 0) {
    auto* k = new CVecCircle;
    k->m_ptCenter = c;
    k->m_dRadius = r;
    k->m_nLayer = layer;
    return k;
}

inline CVecOval* Oval(CDPoint c, double a, double b, double angle = 0.0) {
    auto* o = new CVecOval;
    o->m_ptCenter = c;
    o->m_dRadiusX = a;
    o->m_dRadiusY = b;
    o->m_dAngle = angle;
    return o;
}

inline CVecEArc* EArc(CDPoint c, double a, double b, CDPoint s, CDPoint e) {
    auto* o = new CVecEArc;
    o->m_ptCenter = c;
    o->m_dRadiusX = a;
    o->m_dRadiusY = b;
    o->m_ptStart = s;
    o->m_ptEnd = e;
    return o;
}

inline CVecPolyline* Poly(std::initializer_list<CDPoint> pts, bool closed = false) {
    auto* p = new CVecPolyline;
    for (const CDPoint& q : pts) p->AddVertex(q.x, q.y, TRUE);
    p->m_bOpen = closed ? 0 : 1;
    return p;
}

inline CVecArrow* Arrow(CDPoint barb1, CDPoint tip, CDPoint barb2) {
    auto* a = new CVecArrow;
    a->m_ptBarb1 = barb1;
    a->m_ptTip = tip;
    a->m_ptBarb2 = barb2;
    return a;
}

// One line of text along +x: the box runs from pos to pos + (w, -h).
inline CVecText* Text(CDPoint pos, double w, double h, CDPoint dir = {1, 0}) {
    auto* t = new CVecText;
    t->m_ptPos = pos;
    t->m_ptDir = dir;
    t->m_dWidth = w;
    t->m_dHeight = h;
    t->m_strText = "AB";
    return t;
}

inline CVecFill* Fill(double x0, double y0, double size) {
    auto* f = new CVecFill;
    f->AddEdge(SquareEdge(x0, y0, size));
    return f;
}


// Puts back the process-wide values these tests change.
class PickState : public ::testing::Test {
protected:
    void SetUp() override {
        SetPickTolerance(1.0);
    }
    void TearDown() override {
        SetPickTolerance(0.0);
    }
};

}  // namespace pick
