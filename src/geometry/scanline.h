#pragma once
// Crossings of curves with a horizontal scan line, for the closed-loop contour finder
// and the point-in-region test. A crossing's direction is +1 or -1 (+2 or -2 for a
// touching point at the top or bottom of a circle or ellipse).
#include <vector>

#include "geometry/solvercurve.h"

struct ScanCrossing {
    double x = 0.0;
    double y = 0.0;
    int index = 0;      // element or group index; the curve routines leave it alone
    int direction = 0;  // +-1 crossing, +-2 touching point
};

// The crossing array of the contour finder, sorted by x.
class CScanCrossings {
public:
    // Adds the records of direction +-1 of buf[0 .. count-1], tagged with index; a new
    // record goes after those of equal x.
    void InsertSorted(int index, int count, const ScanCrossing* buf);
    int GetCount() const { return static_cast<int>(m_items.size()); }
    const ScanCrossing& GetAt(int i) const { return m_items[i]; }
    void RemoveAll() { m_items.clear(); }

private:
    std::vector<ScanCrossing> m_items;
};

// A segment from `from` to `to`: 1 with the record when the scan line meets it (both
// ends included; a horizontal segment never crosses).
int SegmentScanCrossing(double y, const CDPoint& from, const CDPoint& to, ScanCrossing* out);
// The crossings of one curve, written from buf[0]; buf holds at least 4 records.
// Polylines and other kinds give 0.
int CurveScanCrossings(const SolverCurve& c, double y, ScanCrossing* buf);
// The crossings of a group of curves joined by straight gaps (and the closing gap),
// merged where the boundary touches or passes the line at a vertex. out holds 3
// records per curve plus 3. Returns the number of records, 0 when fewer than 2.
int GroupScanCrossings(int group, int m, const SolverCurve* curves, double y, ScanCrossing* out);
int AppendCrossingsSorted(int n, ScanCrossing* recs, int count, const ScanCrossing* fresh);
int InsertCrossingSorted(int start, int n, ScanCrossing* recs, const ScanCrossing& rec);
int MergeScanCrossings(int n, ScanCrossing* recs);
// The line through p with direction u against the rotated ellipse: 0, 1 or 2 points.
int SolveLineDirEllipse(const CDPoint& p, const CDPoint& u, const CDPoint& centre, double a,
                        double b, double angle, CDPoint out[2]);
