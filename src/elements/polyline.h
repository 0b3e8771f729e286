#pragma once
// The polyline, open or closed. Its vertex array is owned by the element and
// released by FreeData (and by the destructor).
#include "elements/element.h"

class CVecPolyline : public CVecElement {
public:
    CVecPolyline() = default;
    ~CVecPolyline() override;
    CVecPolyline(const CVecPolyline&) = delete;
    CVecPolyline& operator=(const CVecPolyline&) = delete;

    int GetType() const override { return kVecPolyline; }
    int GetDataSize() const override { return 56 + 16 * m_nCount; }
    // FALSE, with nothing written, when there is no vertex.
    BOOL GetBounds(CDRect* box) const override;
    void Move(double dx, double dy) override;
    void Scale(const CDPoint* centre, double k) override;
    void Rotate(const CDPoint* centre, double c, double s) override;
    void Mirror(int mode, int w, int h, double x, double y) override;
    void FlipY(double y) override;
    int Draw(CDrawCtx* ctx) override;
    // One device segment stroked with the element's line type, the pattern starting
    // afresh at (x1, y1).
    void DrawDashed(CDrawCtx* ctx, int x1, int y1, int x2, int y2) const;
    // NULL when memory runs out.
    CVecElement* Clone() const override;
    BOOL GetLineAttr(int* lineType, int* widthClass) const override;
    BOOL SetLineAttr(int lineType, int widthClass, int mode) override;
    void FreeData() override;
    // The first and the last vertex; none without vertices.
    int GetSnapPoints(CDPoint* out) const override;
    CDPoint* GetVertices(int* count) override;
    // The foot on the line of the segment nearest p; FALSE without a segment.
    BOOL PerpendicularFoot(const CDPoint& p, CDPoint* out) const override;
    // Picking (pick_stroke.cpp); the part of Distance is the segment.
    BOOL CrossesSegment(const CDPoint* a, const CDPoint* b) const override;
    BOOL Distance(const CDPoint& p, int* segment, double* d2) const override;
    BOOL NearestEnd(const CDPoint& p, CVecElement** which, CDPoint* out, double* d2) override;
    BOOL NearestPoint(const CDPoint& p, CVecElement** which, CDPoint* out, double* d2) override;
    BOOL SetFromVectorRec(int* unused, const void* rec) override;  // fromvector.cpp

    // Vertex operations; each returns the vertex count afterwards. A refused call or
    // one that runs out of memory changes nothing.
    // Without force, a point equal to the last vertex is not added.
    int AddVertex(double x, double y, BOOL force);
    // Before index; index == count appends.
    int InsertVertex(int index, double x, double y);
    // Refused for an invalid index and when two or fewer vertices remain.
    int RemoveVertex(int index);
    int SetVertex(int index, double x, double y);
    // The ends of segment index: vertex index and the next one, or vertex 0 after the
    // last vertex (the closing segment).
    int GetSegment(int index, CDPoint* a, CDPoint* b) const;
    int GetOpenFlag() const { return m_bOpen; }
    void SetOpenFlag(int open) { m_bOpen = open; }
    // The contour height (mm: metres x 1000) and whether one was assigned. Both live in
    // the record's three spare words after the open flag, a double and then an int32, so
    // files of builds that leave them zero read as "no height".
    double GetHeight() const;
    void SetHeight(double mm);
    int GetHeightAssigned() const { return m_nReserved[2]; }
    void SetHeightAssigned(int assigned) { m_nReserved[2] = assigned; }

    int m_nLineType = 0;
    int m_nWidthClass = 0;
    int m_nCount = 0;
    CDPoint* m_pVertices = nullptr;
    double m_dWidth = 0.0;  // stroke width measured by the raster conversion; not scaled
    int m_bOpen = 1;        // 1 open (count - 1 segments), 0 closed (count segments)
    int m_nReserved[3] = {0, 0, 0};

private:
    // Resizes the vertex array to n vertices; FALSE (array unchanged) on failure.
    BOOL Resize(int n);
};
