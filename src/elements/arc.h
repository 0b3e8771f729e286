#pragma once
// Curved elements: circular arc, circle, ellipse and elliptic arc.
//
// Arcs run counter-clockwise on the page from start to end, or from end to start when
// m_bReversed is set. The ellipse angle is measured in document coordinates: the
// ellipse's own x axis points along (cos angle, sin angle), which turns clockwise on
// the page as the angle grows. A point at parameter t is
// C + R(angle) (rx cos t, ry sin t).
#include "elements/element.h"

class CVecArc : public CVecElement {
public:
    CVecArc() = default;
    CVecArc(const CVecArc& src) = default;
    CVecArc& operator=(const CVecArc& src) = default;
    // Copies the common fields, the stored data and the direction flag.
    void Copy(const CVecArc& src) { *this = src; }

    int GetType() const override { return kVecArc; }
    int GetDataSize() const override { return 88; }
    BOOL GetBounds(CDRect* box) const override;
    void Move(double dx, double dy) override;
    void Scale(const CDPoint* centre, double k) override;
    void Rotate(const CDPoint* centre, double c, double s) override;
    void Mirror(int mode, int w, int h, double x, double y) override;
    void FlipY(double y) override;
    int Draw(CDrawCtx* ctx) override;
    CVecElement* Clone() const override;
    BOOL GetLineAttr(int* lineType, int* widthClass) const override;
    BOOL SetLineAttr(int lineType, int widthClass, int mode) override;
    // Inside the circle of radius r + tol and within the arc's sweep.
    BOOL ContainsPoint(const CDPoint& p, double tol) const override;
    int GetSnapPoints(CDPoint* out) const override;
    BOOL PerpendicularFoot(const CDPoint& p, CDPoint* out) const override;
    // Picking (pick_curve.cpp).
    BOOL CrossesSegment(const CDPoint* a, const CDPoint* b) const override;
    BOOL Distance(const CDPoint& p, int* segment, double* d2) const override;
    BOOL NearestEnd(const CDPoint& p, CVecElement** which, CDPoint* out, double* d2) override;
    BOOL NearestPoint(const CDPoint& p, CVecElement** which, CDPoint* out, double* d2) override;
    BOOL SetFromVectorRec(int* unused, const void* rec) override;  // fromvector.cpp

    int m_nLineType = 0;
    int m_nWidthClass = 0;
    CDPoint m_ptCenter;
    double m_dRadius = 0.0;
    CDPoint m_ptStart;
    CDPoint m_ptEnd;
    double m_dWidth = 0.0;
    int m_bReversed = 0;  // not stored
};

class CVecCircle : public CVecElement {
public:
    CVecCircle() = default;

    int GetType() const override { return kVecCircle; }
    int GetDataSize() const override { return 56; }
    BOOL GetBounds(CDRect* box) const override;
    void Move(double dx, double dy) override;
    void Scale(const CDPoint* centre, double k) override;
    void Rotate(const CDPoint* centre, double c, double s) override;
    void Mirror(int mode, int w, int h, double x, double y) override;
    void FlipY(double y) override;
    int Draw(CDrawCtx* ctx) override;
    CVecElement* Clone() const override;
    BOOL GetLineAttr(int* lineType, int* widthClass) const override;
    BOOL SetLineAttr(int lineType, int widthClass, int mode) override;
    BOOL ContainsPoint(const CDPoint& p, double tol) const override;
    int GetSnapPoints(CDPoint* out) const override;
    BOOL PerpendicularFoot(const CDPoint& p, CDPoint* out) const override;
    // Picking (pick_curve.cpp).
    BOOL CrossesSegment(const CDPoint* a, const CDPoint* b) const override;
    BOOL Distance(const CDPoint& p, int* segment, double* d2) const override;
    BOOL NearestEnd(const CDPoint& p, CVecElement** which, CDPoint* out, double* d2) override;
    BOOL NearestPoint(const CDPoint& p, CVecElement** which, CDPoint* out, double* d2) override;
    BOOL SetFromVectorRec(int* unused, const void* rec) override;  // fromvector.cpp

    int m_nLineType = 0;
    int m_nWidthClass = 0;
    CDPoint m_ptCenter;
    double m_dRadius = 0.0;
    double m_dWidth = 0.0;
};

class CVecOval : public CVecElement {
public:
    CVecOval() = default;

    int GetType() const override { return kVecOval; }
    int GetDataSize() const override { return 72; }
    BOOL GetBounds(CDRect* box) const override;
    void Move(double dx, double dy) override;
    void Scale(const CDPoint* centre, double k) override;
    void Rotate(const CDPoint* centre, double c, double s) override;
    // The angle is not brought back into [0, 2 pi) here.
    void Mirror(int mode, int w, int h, double x, double y) override;
    void FlipY(double y) override;
    int Draw(CDrawCtx* ctx) override;
    CVecElement* Clone() const override;
    BOOL SetFromVectorRec(int*, const void*) override { return TRUE; }
    BOOL GetLineAttr(int* lineType, int* widthClass) const override;
    BOOL SetLineAttr(int lineType, int widthClass, int mode) override;
    BOOL ContainsPoint(const CDPoint& p, double tol) const override;
    int GetSnapPoints(CDPoint* out) const override;
    BOOL PerpendicularFoot(const CDPoint& p, CDPoint* out) const override;
    // Picking (pick_curve.cpp).
    BOOL CrossesSegment(const CDPoint* a, const CDPoint* b) const override;
    BOOL Distance(const CDPoint& p, int* segment, double* d2) const override;
    BOOL NearestEnd(const CDPoint& p, CVecElement** which, CDPoint* out, double* d2) override;
    BOOL NearestPoint(const CDPoint& p, CVecElement** which, CDPoint* out, double* d2) override;

    int m_nLineType = 0;
    int m_nWidthClass = 0;
    CDPoint m_ptCenter;
    double m_dWidth = 0.0;  // reserved: stored, not otherwise used
    double m_dRadiusX = 0.0;
    double m_dRadiusY = 0.0;
    double m_dAngle = 0.0;  // radians
};

class CVecEArc : public CVecElement {
public:
    CVecEArc() = default;
    CVecEArc(const CVecEArc& src) = default;
    CVecEArc& operator=(const CVecEArc& src) = default;
    void Copy(const CVecEArc& src) { *this = src; }

    int GetType() const override { return kVecEArc; }
    int GetDataSize() const override { return 104; }
    BOOL GetBounds(CDRect* box) const override;
    void Move(double dx, double dy) override;
    void Scale(const CDPoint* centre, double k) override;
    void Rotate(const CDPoint* centre, double c, double s) override;
    void Mirror(int mode, int w, int h, double x, double y) override;
    void FlipY(double y) override;
    int Draw(CDrawCtx* ctx) override;
    CVecElement* Clone() const override;
    BOOL SetFromVectorRec(int*, const void*) override { return TRUE; }
    BOOL GetLineAttr(int* lineType, int* widthClass) const override;
    BOOL SetLineAttr(int lineType, int widthClass, int mode) override;
    BOOL ContainsPoint(const CDPoint& p, double tol) const override;
    int GetSnapPoints(CDPoint* out) const override;
    BOOL PerpendicularFoot(const CDPoint& p, CDPoint* out) const override;
    // Picking (pick_curve.cpp).
    BOOL CrossesSegment(const CDPoint* a, const CDPoint* b) const override;
    BOOL Distance(const CDPoint& p, int* segment, double* d2) const override;
    BOOL NearestEnd(const CDPoint& p, CVecElement** which, CDPoint* out, double* d2) override;
    BOOL NearestPoint(const CDPoint& p, CVecElement** which, CDPoint* out, double* d2) override;

    // The parameter of a point (growing clockwise on the page) and the point of the
    // full ellipse at a parameter.
    double ParamOf(const CDPoint& p) const;
    CDPoint PointAt(double t) const;
    // The curve as the parameter interval [tE, tS]: tE in [0, 2 pi), tS >= tE.
    void ParamRange(double* tE, double* tS) const;

    int m_nLineType = 0;
    int m_nWidthClass = 0;
    CDPoint m_ptCenter;
    double m_dWidth = 0.0;  // reserved, as in the ellipse
    CDPoint m_ptStart;
    CDPoint m_ptEnd;
    double m_dRadiusX = 0.0;
    double m_dRadiusY = 0.0;
    double m_dAngle = 0.0;
    int m_bReversed = 0;  // not stored
};

// Direction angle of p seen from c, counter-clockwise on the page, in [0, 2 pi).
double ArcDirectionAngle(const CDPoint& c, const CDPoint& p);
