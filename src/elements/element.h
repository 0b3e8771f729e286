#pragma once
// The vector element family: the abstract root CVecObject, the element base
// CVecElement with its forty virtual operations, the type codes and the factory.
//
// Ownership: an element owns its variable-length data (polyline vertices, fill
// edges) and its text. Whoever destroys an element calls FreeData and then deletes
// it. Our destructors also release what FreeData would, so an element deleted
// without FreeData does not leak.
#include "geometry/point.h"
#include "platform/types.h"

class CFile;
class CDrawCtx;
struct COcrTextRecord;  // a recognised text: filled in by character recognition

// Type codes returned by GetType and used by the factory and the stored forms.
enum : int {
    kVecLine = 1,
    kVecArc = 2,
    kVecCircle = 3,
    kVecArrow = 4,
    kVecText = 5,
    kVecPolyline = 6,
    kVecOval = 7,
    kVecEArc = 8,
    kVecFill = 9,
    kVecDimension = 17,
    kVecCLine = 101,
    kVecList = 199604,
};

// Bits of m_nFlags. All other bits are carried unchanged.
enum : int {
    kElemSelected = 0x10000,
    kElemGroupHead = 0x8000,
    kElemGroupMember = 0x4000,
};

// Mirror modes: 0 vertical line at w/2, 1 horizontal line at h/2, 2 vertical line at
// x, 3 horizontal line at y; any other mode leaves the element unchanged.
enum : int { kMirrorPageV = 0, kMirrorPageH = 1, kMirrorAtX = 2, kMirrorAtY = 3 };

class CVecObject {
public:
    virtual ~CVecObject() = default;
    virtual int GetType() const = 0;
    virtual int GetDataSize() const = 0;
};

class CVecElement : public CVecObject {
public:
    CVecElement() = default;
    ~CVecElement() override = default;

    int GetDataSize() const override;  // 16: the common part of a stored record

    // The common part of the stored record: flags, layer, colour as three int32.
    // These return FALSE when the file fails (a short read or a failed write).
    virtual BOOL Write(CFile* f) const;
    virtual BOOL Read(CFile* f);
    virtual BOOL WriteOld(CFile* f) const;
    virtual BOOL ReadOld(CFile* f);
    // The data part of the record: int32 flags, then the type's own data.
    virtual BOOL WriteData(CFile* f) const;
    virtual BOOL ReadData(CFile* f);

    // TRUE when a box was written.
    virtual BOOL GetBounds(CDRect* box) const = 0;

    virtual void Move(double dx, double dy);
    virtual void Scale(const CDPoint* centre, double k);
    // Every point p becomes centre + (c dx + s dy, -s dx + c dy), (dx, dy) = p - centre:
    // counter-clockwise on the page for c = cos, s = sin of a positive angle.
    virtual void Rotate(const CDPoint* centre, double c, double s);
    virtual void Mirror(int mode, int w, int h, double x, double y);
    virtual void FlipY(double y);
    // Mirror in the line through p with unit direction (c, s).
    virtual void MirrorLine(const CDPoint* p, double s, double c);

    virtual int Draw(CDrawCtx* ctx) = 0;
    // A deep copy with every common field (m_nId and m_bDrawn included); NULL for the
    // classes that cannot be copied and when memory runs out.
    virtual CVecElement* Clone() const;

    virtual void SetFlags(int v);
    virtual void OrFlags(int v);
    virtual void AndFlags(int v);
    virtual int GetFlags() const;
    virtual BOOL IsSelected() const;

    virtual BOOL CrossesSegment(const CDPoint* a, const CDPoint* b) const;
    virtual BOOL SetFromOcrText(const COcrTextRecord& rec);
    virtual BOOL SetFromVectorD(int unused, double x1, double y1, double x2, double y2, double w);
    virtual BOOL SetFromVectorRec(int* unused, const void* rec);
    // Squared distances throughout.
    virtual BOOL Distance(const CDPoint& p, int* segment, double* d2) const;
    virtual BOOL IsNear(const CDPoint& p, int* segment, double* d2) const;
    virtual BOOL NearestEnd(const CDPoint& p, CVecElement** which, CDPoint* out, double* d2);
    virtual BOOL GetLineAttr(int* lineType, int* widthClass) const;
    virtual BOOL ContainsPoint(const CDPoint& p, double tol) const;
    virtual BOOL NearestPoint(const CDPoint& p, CVecElement** which, CDPoint* out, double* d2);
    // mode 0 both, 1 only the line type, 2 only the width class.
    virtual BOOL SetLineAttr(int lineType, int widthClass, int mode);
    virtual void FreeData();
    virtual BOOL NearestPointMode(const CDPoint& p, CVecElement** which, CDPoint* out, double* d2,
                                  int mode);
    // Characteristic points; with out == NULL only their number.
    virtual int GetSnapPoints(CDPoint* out) const;
    virtual CDPoint* GetVertices(int* count);
    virtual BOOL PerpendicularFoot(const CDPoint& p, CDPoint* out) const;
    virtual BOOL IsGuideline() const;
    // The characteristic point (mode bit 2) or vertex (bit 8) nearest p within the
    // squared aperture, a vertex winning a tie: 2, 8, or 0 (guidelines always 0).
    int SnapOnElement(int mode, const CDPoint& p, double aperture2, CDPoint* out, double* d2);

    // Group bits.
    BOOL IsGroupStart() const { return (m_nFlags & kElemGroupHead) != 0; }
    BOOL IsGroupMember() const { return (m_nFlags & kElemGroupMember) != 0; }
    BOOL IsGrouped() const { return (m_nFlags & (kElemGroupHead | kElemGroupMember)) != 0; }
    void SetGroupHead() {
        m_nFlags = (m_nFlags & ~(kElemGroupHead | kElemGroupMember)) | kElemGroupHead;
    }
    void SetGroupMember() {
        m_nFlags = (m_nFlags & ~(kElemGroupHead | kElemGroupMember)) | kElemGroupMember;
    }
    void ClearGroupBits() { m_nFlags &= ~(kElemGroupHead | kElemGroupMember); }

    // The colour an element's drawing strokes it with (a COLORREF value).
    DWORD GetDrawColor(CDrawCtx* ctx) const;
    // The same, with the paling of elements off the active layer (when the settings ask
    // for it) allowed or not.
    DWORD GetDrawColor(CDrawCtx* ctx, bool paleOtherLayers) const;

    int m_nFlags = 0;
    int m_bDrawn = 0;  // kept by the list's paint; not stored
    int m_nId = 0;     // serial number given by the owning list; not stored
    int m_nLayer = 0;
    int m_nColor = 0;

protected:
    CVecElement(const CVecElement&) = default;
    CVecElement& operator=(const CVecElement&) = default;
    void CopyCommon(const CVecElement& src) { *this = src; }
};

// A new element of the class with the given type code, or NULL for any code the
// factory does not make (the dimension's 17 included) and when memory runs out.
CVecElement* CreateElement(int type);

// Destroys an element the way its owners must: FreeData, then delete.
void DestroyElement(CVecElement* e);

// ---- geometry shared by the element classes ----
// out = centre + (p - centre) k, per coordinate c + (p - c) k.
void ScalePoint(const CDPoint* centre, double k, const CDPoint* p, CDPoint* out);
// The rotation of CVecElement::Rotate.
void RotatePointCS(const CDPoint* centre, double c, double s, const CDPoint* p, CDPoint* out);
// Turns dir in place as RotatePointCS does and makes it a unit vector again; a
// zero-length result is left as it is.
void RotateDirection(double c, double s, CDPoint* dir);
// Widens a box to contain (x, y): x below x1 moves x1, otherwise x above x2 moves x2;
// the same for y.
void RectIncludePoint(CDRect* box, double x, double y);
// Mirrors one point in the way of CVecElement::Mirror (modes 0 to 3); FALSE for any
// other mode, leaving the point unchanged.
BOOL MirrorPointMode(int mode, int w, int h, double x, double y, CDPoint* p);
