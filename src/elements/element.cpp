/*
 * Supplies the behaviour an element has when its class overrides nothing, the common stored
 * fields, the creation and destruction of elements, and the point arithmetic their transforms
 * share. Most defaults do nothing or report failure, so a caller can try an operation on any
 * element and must test the result before using an output. Some defaults build on other virtual
 * calls: IsNear rests on Distance, and MirrorLine on Rotate and FlipY, so a class gains them by
 * overriding those.
 */
#include "elements/element.h"
#include "elements/elemio.h"
#include "elements/veclist.h"

#include <cmath>
#include <new>

#include "elements/arc.h"
#include "elements/dimension.h"
#include "elements/fill.h"
#include "elements/line.h"
#include "elements/picktolerance.h"
#include "elements/polyline.h"
#include "elements/text.h"
#include "platform/cfile.h"

int CVecElement::GetDataSize() const { return 16; }

BOOL CVecElement::Write(CFile* f) const {
    if (!f) return FALSE;
    // Stops at the first failed write, so a failure can leave part of the record in the file.
    return f->WriteI32(m_nFlags) && f->WriteI32(m_nLayer) && f->WriteI32(m_nColor);
}

BOOL CVecElement::Read(CFile* f) {
    if (!f) return FALSE;
    // Reads into locals first, so a short read leaves the element unchanged, though the file
    // position has moved.
    LONG flags = 0, layer = 0, color = 0;
    if (!f->ReadI32(flags) || !f->ReadI32(layer) || !f->ReadI32(color)) return FALSE;
    m_nFlags = flags;
    m_nLayer = layer;
    m_nColor = color;
    return TRUE;
}

// Calls the virtual Write, so a class that overrides only Write uses its new form here too;
// ReadOld does the same with Read.
BOOL CVecElement::WriteOld(CFile* f) const { return Write(f); }
BOOL CVecElement::ReadOld(CFile* f) { return Read(f); }

// Every storable type's data part is laid out in one place (elemio.cpp); the base
// form, the flags alone, serves the types that have no stored record of their own.
BOOL CVecElement::WriteData(CFile* f) const {
    if (IsStorableType(GetType())) return WriteElementData(this, f);
    return f && f->WriteI32(m_nFlags);
}

BOOL CVecElement::ReadData(CFile* f) {
    if (IsStorableType(GetType())) return ReadElementData(this, f);
    LONG flags = 0;
    if (!f || !f->ReadI32(flags)) return FALSE;
    m_nFlags = flags;
    return TRUE;
}

void CVecElement::Move(double, double) {}
void CVecElement::Scale(const CDPoint*, double) {}
void CVecElement::Rotate(const CDPoint*, double, double) {}
void CVecElement::Mirror(int, int, int, double, double) {}
void CVecElement::FlipY(double) {}

void CVecElement::MirrorLine(const CDPoint* p, double s, double c) {
    if (!p) return;
    const CDPoint centre = *p;  // p may point into the element itself
    // The arguments are swapped on purpose: passing (-s, c) as cosine and sine turns the line's
    // direction (c, s) to (0, -1), upright instead of level. The flip makes that (0, 1), and the
    // second turn brings it back to (c, s). An offset across the line, (-s, c), becomes (1, 0),
    // survives the flip and returns as (s, -c), which is the mirror image.
    Rotate(&centre, -s, c);
    FlipY(centre.y);
    Rotate(&centre, s, c);
}

CVecElement* CVecElement::Clone() const { return nullptr; }

void CVecElement::SetFlags(int v) { m_nFlags = v; }
void CVecElement::OrFlags(int v) { m_nFlags |= v; }
// Takes the bits to keep, not those to clear: flags 0x18000 with the mask ~kElemSelected become
// 0x8000.
void CVecElement::AndFlags(int v) { m_nFlags &= v; }
int CVecElement::GetFlags() const { return m_nFlags; }
BOOL CVecElement::IsSelected() const { return (m_nFlags & kElemSelected) != 0; }

BOOL CVecElement::CrossesSegment(const CDPoint*, const CDPoint*) const { return FALSE; }
BOOL CVecElement::SetFromOcrText(const COcrTextRecord&) { return FALSE; }
BOOL CVecElement::SetFromVectorD(int, double, double, double, double, double) { return FALSE; }
BOOL CVecElement::SetFromVectorRec(int*, const void*) { return FALSE; }
BOOL CVecElement::Distance(const CDPoint&, int*, double*) const { return FALSE; }

BOOL CVecElement::IsNear(const CDPoint& p, int* segment, double* d2) const {
    double local = 0.0;
    // Distance gets a real place to write even when the caller wants no distance. Both sides of
    // the comparison are squared, and a caller's d2 may be filled although the answer is FALSE.
    double* out = d2 ? d2 : &local;
    return Distance(p, segment, out) && *out <= GetPickTolerance2();
}

BOOL CVecElement::NearestEnd(const CDPoint&, CVecElement**, CDPoint*, double*) { return FALSE; }
BOOL CVecElement::GetLineAttr(int*, int*) const { return FALSE; }
BOOL CVecElement::ContainsPoint(const CDPoint&, double) const { return FALSE; }
BOOL CVecElement::NearestPoint(const CDPoint&, CVecElement**, CDPoint*, double*) { return FALSE; }
BOOL CVecElement::SetLineAttr(int, int, int) { return FALSE; }
void CVecElement::FreeData() {}

BOOL CVecElement::NearestPointMode(const CDPoint&, CVecElement**, CDPoint*, double* d2, int) {
    // The zero is no hit at distance 0; only the return value tells.
    if (d2) *d2 = 0.0;
    return FALSE;
}

int CVecElement::GetSnapPoints(CDPoint*) const { return 0; }
// The count is left unset, so test the pointer before reading it.
CDPoint* CVecElement::GetVertices(int*) { return nullptr; }
BOOL CVecElement::PerpendicularFoot(const CDPoint&, CDPoint*) const { return FALSE; }
BOOL CVecElement::IsGuideline() const { return FALSE; }

CVecElement* CreateElement(int type) {
    switch (type) {
        case kVecLine:
            return new (std::nothrow) CVecLine;
        case kVecArc:
            return new (std::nothrow) CVecArc;
        case kVecCircle:
            return new (std::nothrow) CVecCircle;
        case kVecArrow:
            return new (std::nothrow) CVecArrow;
        case kVecText:
            return new (std::nothrow) CVecText;
        case kVecPolyline:
            return new (std::nothrow) CVecPolyline;
        case kVecOval:
            return new (std::nothrow) CVecOval;
        case kVecEArc:
            return new (std::nothrow) CVecEArc;
        case kVecFill:
            return new (std::nothrow) CVecFill;
        case kVecCLine:
            return new (std::nothrow) CVecCLine;
        case kVecList:
            return new (std::nothrow) CVecList;
        default:
            return nullptr;
    }
}

// FreeData runs while the object is still whole, so the virtual call reaches the class's own
// version. The caller must drop its other pointers to the element.
void DestroyElement(CVecElement* e) {
    if (!e) return;
    e->FreeData();
    delete e;
}

// Each coordinate is read before it is written and does not affect the other, so out may be p or
// centre. For example, centre 10, p 14 and k 0.5 give 12.
void ScalePoint(const CDPoint* centre, double k, const CDPoint* p, CDPoint* out) {
    out->x = centre->x + (p->x - centre->x) * k;
    out->y = centre->y + (p->y - centre->y) * k;
}

// Expects c and s of one angle; otherwise the distance from the centre changes too. With c = 0, s
// = 1 about the origin, (1, 0) goes to (0, -1).
void RotatePointCS(const CDPoint* centre, double c, double s, const CDPoint* p, CDPoint* out) {
    const double dx = p->x - centre->x;
    const double dy = p->y - centre->y;
    const double cx = centre->x, cy = centre->y;  // out may alias centre
    out->x = cx + (c * dx + s * dy);
    out->y = cy + (-s * dx + c * dy);
}

void RotateDirection(double c, double s, CDPoint* dir) {
    const double x = c * dir->x + s * dir->y;
    const double y = -s * dir->x + c * dir->y;
    // Dividing by the length keeps rounding errors from building up over repeated turns: (3, 4)
    // with c = 1, s = 0 becomes (0.6, 0.8). The limit below avoids dividing by zero.
    const double len = std::hypot(x, y);
    if (len < 1e-200) {
        dir->x = x;
        dir->y = y;
        return;
    }
    dir->x = x / len;
    dir->y = y / len;
}

// The box must already be ordered, for instance started at a first point. With x1 above x2, one
// point moves only one side.
void RectIncludePoint(CDRect* box, double x, double y) {
    if (x < box->x1)
        box->x1 = x;
    else if (x > box->x2)
        box->x2 = x;
    if (y < box->y1)
        box->y1 = y;
    else if (y > box->y2)
        box->y2 = y;
}

BOOL MirrorPointMode(int mode, int w, int h, double x, double y, CDPoint* p) {
    switch (mode) {
        case kMirrorPageV: {
            // Dividing by 2.0 keeps the half of an odd size: w = 297 gives 148.5, so x = 10 goes
            // to 287.
            const double a = w / 2.0;
            p->x = a + (a - p->x);
            return TRUE;
        }
        case kMirrorPageH: {
            const double a = h / 2.0;
            p->y = a + (a - p->y);
            return TRUE;
        }
        case kMirrorAtX:
            // Only the coordinate across the line changes: x = 50 takes a point at 30 to 70, and a
            // second call brings it back.
            p->x = x + (x - p->x);
            return TRUE;
        case kMirrorAtY:
            p->y = y + (y - p->y);
            return TRUE;
        default:
            return FALSE;
    }
}
