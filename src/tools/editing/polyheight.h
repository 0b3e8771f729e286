#pragma once
// Contour heights (33752, "ポリライン高さ"): one polyline clicked takes the height typed;
// a line dragged across several gives them a base height and then one increment more per
// polyline, in the order the line meets them. The polylines go to the main-contour layer,
// those at a multiple of the index-contour height to the index-contour layer; both layers
// are made when the document lacks them.
#include <vector>

#include "dialogs/dlgmodel.h"
#include "tools/framework/operate.h"

class CVecPolyline;

// "高さ付け" (372): heights in metres.
class CDlgHeight : public CDialogModel {
public:
    // mode 0: one polyline (the increment is disabled); 1: several, from a base height.
    CDlgHeight(int mode, double height, double increment, const CString& indexText,
               int indexEnabled);
    std::string Title() const override { return "高さ付け"; }
    bool HasSave() const override { return false; }
    void Finish(int) override {}

    double m_dHeight = 0.0;
    double m_dIncrement = 0.0;
    CString m_strIndex;
    int m_nMode = 0;
    int m_bIndexEnabled = 1;
};

// The distance from a to where segment a-b first crosses the polyline, with that point;
// -1 when it crosses none of its segments.
double CrossingDistance(const CDPoint& a, const CDPoint& b, const CVecPolyline& poly, CDPoint* at);
// How far a lies below the next multiple of b (absolute values; 0 when a is one); a for
// b = 0. Repeated subtraction, so that the test against 0 is exact as users expect it;
// the remainder at once where that would take more than a million steps.
double RemainderToMultiple(double a, double b);

class VCKOpPolylineHeight : public VCKOperate {
public:
    VCKOpPolylineHeight();
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;
    bool OnRelease(const CToolEvent& e) override;
    bool OnBack(const CToolEvent& e) override;
    bool OnTyped() override;

    struct Record {
        int index;
        double distance;
    };

private:
    enum class Step { Start, End, Height };
    void Assign(const CDPoint& p);
    void Gather();
    bool RunDialog();
    void MakeLayers();
    void Apply();

    CDPoint m_ptStart, m_ptEnd;
    double m_dBase = 0.0;
    double m_dSingle = 0.0;
    double m_dIncrement = 1.0;
    CString m_strIndex;
    int m_nPickMode = 0;
    std::vector<Record> m_records;
};
