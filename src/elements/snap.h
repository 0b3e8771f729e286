#pragma once
// Point snapping: the cursor point of a tool turned into a point of the drawing (an end
// or characteristic point, a vertex, an intersection of two elements, the foot on an
// element, or the free point) within the snap aperture around it.
#include <vector>

#include "elements/element.h"

class CVecList;

// Point kinds, the bits of a request's mode and the result kinds (0: nothing found).
enum : int {
    kSnapFree = 1,
    kSnapEnd = 2,
    kSnapCross = 4,
    kSnapVertex = 8,
    kSnapOnElement = 16,
};

// One snap search: saves the pick tolerance and puts the aperture in its place, which
// the point search-area setting given to Begin derives from it: 0 twice the tolerance,
// 2 half of it, anything else the tolerance itself. End (or the destructor) puts the
// saved tolerance back. While the search runs, the pick tolerance is the aperture: the
// searches below measure against it.
class CSnapAperture {
public:
    CSnapAperture() = default;
    ~CSnapAperture() { End(); }
    CSnapAperture(const CSnapAperture&) = delete;
    CSnapAperture& operator=(const CSnapAperture&) = delete;

    void Begin(int searchArea);
    void End();
    bool Active() const { return m_bActive; }
    // The aperture of the search (set by Begin).
    double Aperture() const { return m_dAperture; }

private:
    double m_dSaved = 0.0;
    double m_dAperture = 0.0;
    bool m_bActive = false;
};

struct CSnapRequest {
    int mode = 0;                        // point-kind bits
    CDPoint point;                       // the cursor, document mm
    CDPoint* out = nullptr;              // receives the result
    const BYTE* layerVisible = nullptr;  // 64 entries, non-zero visible; NULL: no document
    BOOL guidelinesShown = FALSE;
    CVecElement* extra = nullptr;  // the tool's rubber-band element, not in the list
    int searchArea = 1;            // the point search-area setting (CSnapAperture)
};

// Lines, arcs, circles, polylines, ellipses, elliptic arcs and guidelines.
BOOL IsIntersectableType(int type);
// The index of the point nearest p within the aperture (the first of equal ones), or -1.
int NearestPointInAperture(const CDPoint& p, int n, const CDPoint* pts, double* d2);
// The intersection nearest p within the aperture over every pair of hit elements (-1
// names the extra element; a polyline takes part with its hit segment only).
BOOL SnapIntersections(const CVecList& list, const std::vector<int>& hits,
                       const std::vector<int>& parts, const CDPoint& p, CDPoint* out, double* d2,
                       CVecElement* extra);
