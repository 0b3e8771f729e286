/*
 * Gives heights to the polylines crossed by a line between two points, or to the one polyline
 * under a click. Pressing, releasing and typing all lead to Assign, which clears the selection,
 * lets Gather fill m_records, runs the dialog and has Apply write heights and layers. The order of
 * m_records decides which polyline gets which height, so Gather sorts it before Apply reads it.
 * The dialog works in metres, the elements hold 1000 times that value. The records last for one
 * Assign, while base height, increment and index text stay for the next dialog.
 */
#include "tools/editing/polyheight.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "document/document.h"
#include "elements/polyline.h"
#include "geometry/geometry.h"
#include "geometry/intersect.h"
#include "platform/cmdids.h"
#include "platform/cp932.h"
#include "tools/editing/endpoint.h"
#include "tools/framework/vertexmarks.h"
#include "view/view.h"

namespace {

const CStepRow kHeightSteps[] = {
    {"Start", {"開始点を指定", "開始点を指定してください。", kPointFree}},
    {"End", {"終了点を指定", "終了点を指定してください。", kPointFree}},
    {"Height", {"高さを指定", "高さを指定してください。", kPointFree}},
};

// In metres. Multiplied by 1000, as Apply does, one height at the limit becomes 3.4e38, just
// within the range of a float.
constexpr double kHeightLimit = 3.4e35;

}  // namespace

// ---- dialog -------------------------------------------------------------------------------

CDlgHeight::CDlgHeight(int mode, double height, double increment, const CString& indexText,
                       int indexEnabled)
    : m_dHeight(height),
      m_dIncrement(increment),
      m_strIndex(indexText),
      m_nMode(mode),
      m_bIndexEnabled(indexEnabled) {
    // The fields are bound to the members by address, so RunDialog reads the user's entries from
    // those members after OK. The increment counts only for several polylines and is disabled
    // otherwise.
    AddReal(3311, mode == 1 ? "基準高さ" : "高さ", &m_dHeight, -kHeightLimit, kHeightLimit).unit =
        "ｍ";
    AddReal(3312, "増分高さ", &m_dIncrement, -kHeightLimit, kHeightLimit).unit = "ｍ";
    AddText(3490, "計曲線高さ", &m_strIndex).unit = "ｍ";
    Enable(3312, mode == 1);
    Enable(3490, indexEnabled != 0);
}

// ---- helpers ------------------------------------------------------------------------------

double CrossingDistance(const CDPoint& a, const CDPoint& b, const CVecPolyline& poly, CDPoint* at) {
    // An open polyline of n vertices has n - 1 segments, a closed one n, the last of them leading
    // from vertex n - 1 back to vertex 0 through the modulo. Without vertices the loop does not
    // run and the result is -1. The point is written only when a crossing is found.
    const int n = poly.m_nCount;
    const int segments = poly.GetOpenFlag() ? n - 1 : n;
    double best = 3.4e38;
    bool found = false;
    for (int s = 0; s < segments; ++s) {
        CDPoint c;
        if (!IntersectSegments(a, b, poly.m_pVertices[s], poly.m_pVertices[(s + 1) % n], &c))
            continue;
        const double d = PointDistance(a, c);
        if (d < best) {
            best = d;
            if (at) *at = c;
            found = true;
        }
    }
    return found ? best : -1.0;
}

double RemainderToMultiple(double a, double b) {
    if (b == 0.0) return a;
    a = std::fabs(a);
    b = std::fabs(b);
    // Beyond a million steps (a tiny interval typed, or an endless height) the subtraction
    // would hold the program for ever: the remainder is taken at once instead.
    if (!(a / b <= 1e6)) {
        // fmod measures up from the multiple below, so it is turned round: a remainder of 2 for b
        // = 5 gives 3. The negated test above also sends NaN here, and a NaN result never equals
        // 0, so such a height does not count as a multiple.
        const double r = std::fmod(a, b);
        return r == 0.0 || std::isnan(r) ? r : b - r;
    }
    // With a = 7 and b = 5, r runs 7, 2, -3 and the result is 3; with a = 10 it runs 10, 5, 0 and
    // the result compares equal to 0.
    double r = a;
    while (r > 0) r -= b;
    return -r;
}

// ---- tool ---------------------------------------------------------------------------------

VCKOpPolylineHeight::VCKOpPolylineHeight() : VCKOperate("ポリライン高さ", kHeightSteps) {}

int VCKOpPolylineHeight::Draw(CDrawCtx* ctx) {
    if (At(Step::Start) || !IsDisplay(ctx)) return 1;
    XorLine(ctx, m_ptStart, m_ptEnd);
    // The vertex marks belong to the Height step alone, which RunDialog enters for a redraw before
    // it opens the dialog.
    if (!At(Step::Height) || !m_pDoc) return 1;
    for (const Record& r : m_records) {
        const CVecElement* e = m_pDoc->m_elements.GetAt(r.index);
        if (e && e->GetType() == kVecPolyline) {
            const auto* p = static_cast<const CVecPolyline*>(e);
            DrawVertexMarks(ctx, Settings().m_ColorTable.m_DottedPen, p->m_pVertices, p->m_nCount);
        }
    }
    return 1;
}

bool VCKOpPolylineHeight::OnPoint(const CToolEvent& ev) {
    if (!m_pDoc) return false;
    const CDPoint p = ev.snapped;
    if (!At(Step::Start)) {
        // The release was missed: the press completes the line here.
        Assign(p);
        return true;
    }
    TakeFirstPoint(p, &m_ptStart, &m_ptEnd, Step::End);
    m_pDoc->m_undo.Reset();
    return true;
}

bool VCKOpPolylineHeight::OnMove(const CToolEvent& ev) {
    if (At(Step::End)) m_ptEnd = ev.snapped;
    return true;
}

// Ends the line begun by OnPoint. A press and release at the same place give identical points,
// which Gather takes as a click on a single polyline.
bool VCKOpPolylineHeight::OnRelease(const CToolEvent& ev) {
    if (!m_pDoc || !At(Step::End)) return false;
    Assign(ev.snapped);
    Refresh(TRUE);
    return true;
}

bool VCKOpPolylineHeight::OnBack(const CToolEvent& /*ev*/) {
    if (At(Step::Start)) return false;
    GoTo(Step::Start);
    return true;
}

bool VCKOpPolylineHeight::OnTyped() {
    CDPoint p;
    if (!TakeTypedPoint(&p)) return false;
    // The first typed point takes the way of a mouse press, so it resets the undo state as well;
    // the second completes the line without waiting for a release.
    if (At(Step::Start)) {
        return OnPoint(TypedEvent(p));
    }
    Assign(p);
    return true;
}

void VCKOpPolylineHeight::Gather() {
    CVecList& list = m_pDoc->m_elements;
    CVecSelInfo& stats = m_pDoc->m_selInfo;
    m_records.clear();
    if (PointsIdentical(m_ptStart, m_ptEnd)) {
        m_nPickMode = 0;
        int index = -1;
        if (GetElementTypeAt(m_ptStart, &index) == kVecPolyline &&
            list.PickToggle(m_ptStart, FALSE, &stats)) {
            m_records.push_back({index, 0.0});
            // The dialog starts from the polyline's present height, converted to metres: a stored
            // 12500 is shown as 12.5.
            m_dSingle = static_cast<const CVecPolyline*>(list.GetAt(index))->GetHeight() / 1000.0;
        }
        return;
    }
    m_nPickMode = 1;
    for (int i = 0; i < list.GetCount(); ++i) {
        const CVecElement* e = list.GetAt(i);
        if (e->GetType() != kVecPolyline) continue;
        const int layer = e->m_nLayer;
        // Polylines on hidden layers are left out. A layer number outside the table has no
        // visibility to ask for, so its polyline takes part.
        if (m_pDoc->m_pLayers && layer >= 0 && layer < m_pDoc->m_nLayerCount &&
            !m_pDoc->m_pLayers[layer].m_bVisible)
            continue;
        CDPoint at;
        const double d =
            CrossingDistance(m_ptStart, m_ptEnd, *static_cast<const CVecPolyline*>(e), &at);
        if (d < 0) continue;
        // The polyline itself is selected, whatever else lies at the crossing.
        m_pDoc->SelectElement(i);
        m_records.push_back({i, d});
    }
    // The place in this order becomes the factor k of the increment in Apply. The sort is stable,
    // so polylines crossed at equal distances keep their order in the list.
    std::stable_sort(m_records.begin(), m_records.end(),
                     [](const Record& a, const Record& b) { return a.distance < b.distance; });
}

bool VCKOpPolylineHeight::RunDialog() {
    GoTo(Step::Height);
    Refresh(FALSE);
    GoTo(Step::End);
    // MakeLayers needs room for two new layers to set up an index-contour layer. With 63 or more
    // layers and none assigned yet that is impossible, so the index height cannot be entered.
    const int indexEnabled =
        m_pDoc->m_nLayerCount >= 63 && m_pDoc->m_nIndexContourLayer < 0 ? 0 : 1;
    CDlgHeight dlg(m_nPickMode, m_nPickMode == 1 ? m_dBase : m_dSingle, m_dIncrement, m_strIndex,
                   indexEnabled);
    CDialogService* dialogs = Dialogs();
    if (!dialogs || dialogs->Run(dlg) != IDOK) return false;
    if (m_nPickMode == 1) {
        m_dBase = dlg.m_dHeight;
        m_dIncrement = dlg.m_dIncrement;
        m_strIndex = dlg.m_strIndex;
    } else {
        m_dSingle = dlg.m_dHeight;
    }
    return true;
}

void VCKOpPolylineHeight::MakeLayers() {
    CQvelDoc& d = *m_pDoc;
    if (d.m_nMainContourLayer >= 0) return;
    // A layer that could not be added shows only in the unchanged count; the role then keeps its
    // old value instead of pointing at some other layer.
    const auto add = [&d](const char* utf8, int* role) {
        const int before = d.m_nLayerCount;
        d.AddLayer(vq::FromUtf8(utf8), 0, FALSE);
        if (d.m_nLayerCount == before) return;
        *role = d.m_nLayerCount - 1;
        d.m_pLayers[*role].m_bVisible = 1;
    };
    // Without an index height one new layer is enough, so 63 existing layers still leave room;
    // with one, both are made, which brings 62 layers to 64.
    if (d.m_nLayerCount < 64 && m_strIndex.IsEmpty()) {
        add("主曲線レイヤ", &d.m_nMainContourLayer);
    } else if (d.m_nLayerCount < 63) {
        add("主曲線レイヤ", &d.m_nMainContourLayer);
        if (d.m_nIndexContourLayer < 0) add("計曲線レイヤ", &d.m_nIndexContourLayer);
    }
}

void VCKOpPolylineHeight::Apply() {
    CQvelDoc& d = *m_pDoc;
    MakeLayers();
    d.SetModifiedFlag(kDocModified);
    const BOOL recorded = d.m_undo.Begin(kUndoPolylineHeights);
    // The index-contour height as far as its text forms a number.
    const double interval = std::strtod(m_strIndex.c_str(), nullptr);
    for (size_t k = 0; k < m_records.size(); ++k) {
        CVecElement* e = d.m_elements.GetAt(m_records[k].index);
        if (!e || e->GetType() != kVecPolyline) continue;
        auto* poly = static_cast<CVecPolyline*>(e);
        // A base of 10 m and an increment of 5 m give 10000, 15000 and 20000 for k = 0, 1 and 2.
        const double h = m_nPickMode == 0
                             ? m_dSingle * 1000.0
                             : m_dBase * 1000.0 + m_dIncrement * 1000.0 * static_cast<double>(k);
        poly->SetHeight(h);
        poly->SetHeightAssigned(1);
        int layer = -1;
        // With an index height of 10 m, 10000 and 20000 go to the index-contour layer and 15000,
        // being 5000 short of a multiple, to the main one. Text that forms no number gives an
        // interval of 0, for which only a height of 0 passes. If neither layer exists, the
        // polyline keeps its layer and colour but still gets the height.
        if (!m_strIndex.IsEmpty() && RemainderToMultiple(h, interval * 1000.0) == 0.0 &&
            d.m_nIndexContourLayer >= 0)
            layer = d.m_nIndexContourLayer;
        else if (d.m_nMainContourLayer >= 0)
            layer = d.m_nMainContourLayer;
        if (layer >= 0 && layer < d.m_nLayerCount) {
            poly->m_nLayer = layer;
            poly->m_nColor = d.m_pLayers[layer].m_nColor;
        }
    }
    if (recorded) d.m_undo.End(1);
}

void VCKOpPolylineHeight::Assign(const CDPoint& p) {
    m_ptEnd = p;
    SetLastPoint(p);
    if (m_pView && m_pView->GetWindow()) m_pView->GetWindow()->ClipCursor(nullptr);
    // Gather builds the selection anew, so the old one has to go first. Cancelling the dialog
    // skips Apply, yet the records are cleared and the tool returns to Start in either case.
    m_pDoc->ClearSelection(FALSE);
    Gather();
    m_pDoc->UpdateAllViews();
    if (!m_records.empty() && RunDialog()) Apply();
    m_records.clear();
    m_pDoc->UpdateAllViews();
    GoTo(Step::Start);
}
