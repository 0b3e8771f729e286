/*
 * Turns the characters inside a slanted rectangle of the active raster into document elements. Two
 * clicks give the base line and a third the height; Complete then derives the fourth corner, the
 * text angle and the upright bounds. SelectFrame selects the raster within those bounds and cuts
 * away the corners outside the slanted outline, and either the external engine or the built-in
 * recogniser reads what remains, inside one undo step. Both paths depend on Complete having run,
 * and both return a result that OnPoint uses to decide whether the selection stays.
 */
#include "tools/recognition/charrecog.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "dialogs/ocrimageexdlg.h"
#include "document/convdriver.h"
#include "document/docengines.h"
#include "document/dlgservice.h"
#include "document/dococr.h"
#include "document/document.h"
#include "document/rasterlayer.h"
#include "document/undo.h"
#include "geometry/geometry.h"
#include "geometry/solvercurve.h"
#include "rastkit/rastkit.h"
#include "recognition/ocrengine.h"
#include "settings/settings.h"
#include "tools/drawing/drawcircle.h"
#include "tools/recognition/charrecogkit.h"
#include "view/view.h"

namespace {

// Compares exactly, with no tolerance, which suits points that were copied or snapped to the same
// place.
bool SamePoint(const CDPoint& a, const CDPoint& b) { return a.x == b.x && a.y == b.y; }

const CStepRow kSteps[] = {
    {"First", {"文字選択1点目", "文字選択1点目を指定してください。"}},
    {"Second", {"文字選択2点目", "文字選択2点目を指定してください。"}},
    {"Height", {"文字認識範囲", "文字認識範囲を指定してください。"}},
    {"Place", {"認識文字を確認、配置", "認識した文字を確認、配置します。"}},
};

}  // namespace

VCKOpCharRecog::VCKOpCharRecog() : VCKOperate("文字認識変換", kSteps) {}

// Drops p3 onto the line through p2 square to the base line, so the area is always a rectangle.
// The factor t counts in base line lengths and is held at 0 or above, so the height grows to one
// side only. With p1 = (0, 0) and p2 = (10, 0), d is (0, -10): p3 = (7, -4) gives t = 0.4 and the
// point (10, -4), while p3 = (7, 4) gives p2 itself. A base line without length also gives p2.
CDPoint VCKOpCharRecog::ProjectHeightPoint(const CDPoint& p1, const CDPoint& p2,
                                           const CDPoint& p3) {
    const CDPoint d(p2.y - p1.y, p1.x - p2.x);
    const double dd = d.x * d.x + d.y * d.y;
    if (dd == 0) return p2;
    const double t = std::max(0.0, ((p3.x - p2.x) * d.x + (p3.y - p2.y) * d.y) / dd);
    return CDPoint(p2.x + t * d.x, p2.y + t * d.y);
}

// Builds, for each corner of the bounds b (min x, min y, max x, max y), the closed triangle
// between that corner and the outline, and returns how many were written. The outline (2, 0), (10,
// 4), (8, 8), (0, 4) has the bounds 0, 0, 10, 8; at corner (0, 0) it yields (0, 0), (2, 0), (0,
// 4), (0, 0), a count of 4. The exact comparisons work because the bounds are copies of the
// outline's own coordinates.
int VCKOpCharRecog::CornerTriangles(const CDPoint pts[4], const double b[4], CDPoint out[4][6],
                                    int counts[4]) {
    const CDPoint corners[4] = {CDPoint(b[0], b[1]), CDPoint(b[0], b[3]), CDPoint(b[2], b[1]),
                                CDPoint(b[2], b[3])};
    int n = 0;
    for (const CDPoint& c : corners) {
        // An outline whose sides lie on the bounds leaves nothing to cut. Counted before
        // anything is written: a flat outline along an axis meets a corner up to eight
        // times, more than a triangle's row holds.
        int sides = 0;
        for (int i = 0; i < 4; ++i) sides += (pts[i].x == c.x) + (pts[i].y == c.y);
        // Ends the whole search, not just this corner. Below three matches a row takes at most the
        // corner twice and two points, which fits its six places.
        if (sides >= 3) break;
        int k = 0;
        out[n][k++] = c;
        for (int i = 0; i < 4; ++i) {
            if (pts[i].x == c.x) out[n][k++] = pts[i];
            if (pts[i].y == c.y) out[n][k++] = pts[i];
        }
        out[n][k++] = c;
        counts[n++] = k;
    }
    return n;
}

int VCKOpCharRecog::Draw(CDrawCtx* ctx) {
    if (IsDisplay(ctx) && (At(Step::Second) || At(Step::Height)))
        XorParallelogram(ctx, m_pt, At(Step::Height));
    return 1;
}

bool VCKOpCharRecog::OnPoint(const CToolEvent& e) {
    if (!m_pDoc) return false;
    switch (StepIs<Step>()) {
        case Step::First:
        case Step::Place:
            if (CRasterLayer* layer = m_pDoc->ActiveLayer()) layer->DeselectAll();
            // Both ends start at the click, so the outline has no length until the mouse moves.
            m_pt[0] = m_pt[1] = e.snapped;
            GoTo(Step::Second);
            return true;
        case Step::Second:
            m_pt[1] = e.snapped;
            // Equal points have no direction to snap, so the angle step is applied only once they
            // differ.
            if ((e.flags & MK_CONTROL) && !SamePoint(m_pt[0], m_pt[1]))
                SnapToAngleStep(m_pt[0], &m_pt[1], Settings().m_dLineDeg);
            // A second click on the first point is ignored and the step stays, since a base line
            // without length gives neither an angle nor a height direction.
            if (!SamePoint(m_pt[0], m_pt[1])) {
                m_pt[2] = m_pt[1];
                GoTo(Step::Height);
            }
            return true;
        case Step::Height:
            break;
    }
    if (SamePoint(e.snapped, m_pt[0]) || SamePoint(e.snapped, m_pt[1])) return true;
    m_pt[2] = ProjectHeightPoint(m_pt[0], m_pt[1], e.snapped);
    Complete();
    // Entered before recognition starts, so that the command bar shows this step's prompt and Draw
    // no longer paints the outline if the view repaints meanwhile.
    GoTo(Step::Place);
    RefreshCommandBar(FALSE);
    CRasterLayer* layer = m_pDoc->ActiveLayer();
    const bool engine = OcrUsesExternalEngine();
    const int placed = engine ? RecognizeWithEngine() : RecognizeWithKit();
    if (layer) {
        layer->UpdateSelectionFlag();
        // With the delete setting on, the engine leaves the recognised raster selected
        // for the user to delete; otherwise nothing stays selected.
        if (!(engine && placed == 1 && Settings().m_TextConvert.m_bDelete)) layer->DeselectAll();
        layer->UpdateSelectionFlag();
    }
    GoTo(Step::First);
    m_pDoc->UpdateAllViews();
    return true;
}

// The parallelogram is closed first because the bounds run over all of m_pt. The y difference is
// negated as document y grows downward, and the angle is brought to 0 up to 2 pi: from (0, 0) to
// (10, -10) it is pi / 4, and to (10, 10) it is -pi / 4, stored as 7 pi / 4.
void VCKOpCharRecog::Complete() {
    CloseParallelogram(m_pt);
    m_dAngle = std::atan2(-(m_pt[1].y - m_pt[0].y), m_pt[1].x - m_pt[0].x);
    if (m_dAngle < 0) m_dAngle += 2 * kPi;
    m_dBounds[0] = m_dBounds[2] = m_pt[0].x;
    m_dBounds[1] = m_dBounds[3] = m_pt[0].y;
    for (const CDPoint& p : m_pt) {
        m_dBounds[0] = std::min(m_dBounds[0], p.x);
        m_dBounds[1] = std::min(m_dBounds[1], p.y);
        m_dBounds[2] = std::max(m_dBounds[2], p.x);
        m_dBounds[3] = std::max(m_dBounds[3], p.y);
    }
}

// Takes the corner triangles out of the selection. A level base line is skipped because its
// rectangle already fills the bounds; a plumb one is caught by CornerTriangles, which then returns
// no triangle.
void VCKOpCharRecog::CutCorners() {
    CRasterLayer* layer = m_pDoc->ActiveLayer();
    if (!layer || m_pt[0].y == m_pt[1].y) return;
    CDPoint tri[4][6];
    int counts[4] = {};
    const int n = CornerTriangles(m_pt, m_dBounds, tri, counts);
    for (int i = 0; i < n; ++i) {
        CDPoint px[6];
        m_pDoc->MmToPixels(counts[i], tri[i], px);
        layer->SelectPolygon(counts[i], px, FALSE, TRUE);
    }
}

// Selects the upright bounds, as characters or as plain raster, and then trims them to the slanted
// outline; the cut has to come second, as it removes from an existing selection. The bounds' pixel
// corners go to a and b so that the caller can select them again. Without an active layer it
// returns null and leaves both untouched.
CRasterLayer* VCKOpCharRecog::SelectFrame(bool textOnly, CDPoint* a, CDPoint* b) {
    CRasterLayer* layer = m_pDoc->ActiveLayer();
    if (!layer) return nullptr;
    m_pDoc->MmToPixel(CDPoint(m_dBounds[0], m_dBounds[1]), a);
    m_pDoc->MmToPixel(CDPoint(m_dBounds[2], m_dBounds[3]), b);
    if (textOnly)
        layer->SelectTextInWindow(*a, *b, FALSE);
    else
        layer->SelectWindow(*a, *b, FALSE);
    CutCorners();
    layer->UpdateSelectionFlag();
    return layer;
}

// Reads the selection with the built-in recogniser and returns its result, or 0 when there is no
// layer, nothing to read, no undo step or a run that was taken back.
int VCKOpCharRecog::RecognizeWithKit() {
    CDPoint a, b;
    CRasterLayer* layer = SelectFrame(true, &a, &b);
    if (!layer) return 0;
    // The review shows the area as the screen showed it, and while the recogniser holds
    // the layer's images the view shows that picture in place of the layer.
    CQvelView* view = m_pView ? m_pView : FirstViewOf(m_pDoc);
    COcrPreviewFrame frame;
    CCapturedView capture;
    const bool captured = view && CaptureWindowBitmap(view, &capture);
    if (view) {
        view->DocToClient(CDPoint(m_dBounds[0], m_dBounds[1]), &frame.origin);
        const SIZE size{view->LengthToDevice(m_dBounds[2] - m_dBounds[0]),
                        view->LengthToDevice(m_dBounds[3] - m_dBounds[1])};
        if (captured) frame.before = CropCapture(capture.dib, frame.origin, size);
    }
    // The corners took everything: the characters of the bounds, uncut.
    if (!layer->HasSelection()) {
        layer->SelectTextInWindow(a, b, FALSE);
        layer->UpdateSelectionFlag();
    }
    int r = 0;
    if (layer->HasSelection()) {
        // A reference to the document's own pointer, which is set to a local capture here. It must
        // be cleared before this method returns, or the display would keep a dangling pointer.
        const CCapturedView*& shown = m_pDoc->Engines().display.captured;
        if (captured) shown = &capture;
        COcrRunState& run = OcrRunState();
        run.textAngle = m_dAngle;
        // Cleared for each run, because it is tested after recognition and a stop left from an
        // earlier run would revert this one.
        run.stop = 0;
        m_pDoc->SetModifiedFlag(1);
        if (m_pDoc->m_undo.Begin(kUndoVectorizeText, nullptr, 1)) {
            r = RecognizeTextInSelectionEx(*layer, &m_pDoc->m_elements, view, frame, Dialogs(),
                                               Settings().m_TextConvert);
            m_pDoc->m_undo.End(1);
            // A stopped run is taken back whatever its result, and so is one with result 0 while
            // the delete setting is on. The undo step is ended before it is reverted.
            if ((r == 0 && !run.stop && Settings().m_TextConvert.m_bDelete) || run.stop) {
                m_pDoc->m_undo.Revert();
                r = 0;
            }
        }
        if (captured) shown = nullptr;
    }
    RedrawAllViews(m_pDoc, 0, nullptr);
    return r;
}

int VCKOpCharRecog::RecognizeWithEngine() {
    CDPoint a, b;
    CRasterLayer* layer = SelectFrame(false, &a, &b);
    if (!layer) return 0;
    m_pDoc->SetModifiedFlag(1);
    if (!m_pDoc->m_undo.Begin(kUndoVectorizeText, nullptr, 1)) return 0;
    // The engine takes the angle in degrees and the shared run state in radians: pi / 4 goes out
    // as 45 and is stored unchanged.
    GetOcrEngine().SetSkewAngle(m_dAngle * 180.0 / kPi);
    OcrRunState().textAngle = m_dAngle;
    // The engine's lines are reviewed over the picture of the area before they are placed.
    OcrResultReviewHook& review = OcrUi().resultReview;
    // The hook is shared, so its former value is kept and put back after the run; the function
    // installed here captures this tool and must not remain. A hook already present is left in
    // place, and without a dialog service none is added.
    const OcrResultReviewHook before = review;
    if (!before && Dialogs())
        review = [this](COcrEngine& engine) {
            CDlgOcrImageEx dlg(engine);
            return Dialogs()->Run(dlg) == IDOK;
        };
    const int r = layer->OcrSelectionSquare(&m_pDoc->m_elements);
    review = before;
    // With 削除 on the recognised raster stays selected, for the user to delete.
    EndOcrStep(m_pDoc->m_undo, layer, r, r == 1 && Settings().m_TextConvert.m_bDelete);
    RedrawAllViews(m_pDoc, 0, nullptr);
    return r;
}

// From the first step the event is left unhandled. From the height the tool returns to the second
// point and moves the cursor there, so that the user corrects the base line from where it ended.
bool VCKOpCharRecog::OnBack(const CToolEvent&) {
    switch (StepIs<Step>()) {
        case Step::First:
            return false;
        case Step::Second:
            GoTo(Step::First);
            return true;
        case Step::Height:
        case Step::Place:
            GoTo(Step::Second);
            WarpTo(m_pt[1]);
            return true;
    }
    return true;
}

// Applies the same constraints as OnPoint, so the outline shows what a click would take. During
// Place nothing changes, which keeps the corners fixed while recognition uses them.
bool VCKOpCharRecog::OnMove(const CToolEvent& e) {
    const CDPoint* constrained = nullptr;
    switch (StepIs<Step>()) {
        case Step::First:
            m_pt[0] = e.snapped;
            break;
        case Step::Second:
            m_pt[1] = e.snapped;
            if ((e.flags & MK_CONTROL) && !SamePoint(m_pt[0], m_pt[1])) {
                SnapToAngleStep(m_pt[0], &m_pt[1], Settings().m_dLineDeg);
                constrained = &m_pt[1];
            }
            break;
        case Step::Height:
            m_pt[2] = ProjectHeightPoint(m_pt[0], m_pt[1], e.snapped);
            constrained = &m_pt[2];
            break;
        case Step::Place:
            break;
    }
    // The mouse follows a constrained point that left it behind.
    if (constrained) FollowWithCursor(m_pView, *constrained, e.client.x, e.client.y);
    return true;
}

