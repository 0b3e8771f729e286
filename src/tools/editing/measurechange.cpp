/*
 * Moves marked points so that a measured distance takes a typed value. The clicks lead to a
 * temporary dimension in the document's list; RunDialog then applies the change, ends the round or
 * sends the user to pick a range, after which OnPoint calls it again. Marks gather in m_entries
 * across those rounds and hold their elements by id, so DropVanishedEntries has to refresh the
 * positions before an entry's index is used. ApplyChange takes its offset from the dimension,
 * which therefore stays in the list until the marks have been used or given up.
 */
#include "tools/editing/measurechange.h"

#include <cmath>

#include "document/document.h"
#include "elements/arc.h"
#include "elements/dimension.h"
#include "elements/drawctx.h"
#include "elements/fill.h"
#include "elements/line.h"
#include "elements/polyline.h"
#include "elements/text.h"
#include "geometry/geometry.h"
#include "geometry/solvercurve.h"
#include "platform/cmdids.h"
#include "settings/settings.h"
#include "view/view.h"

namespace {

// The rows stand in the order of the Step enum, because StepView turns a step straight into a row
// number: Step::Apply is 5 and gives the sixth row. A step added to one needs its row at the same
// position in the other.
const CStepRow kMeasureSteps[] = {
    {"Point1", {"測定点１を指定", "測定点１を指定してください。", kPointFree}},
    {"Point2", {"測定点２を指定", "測定点２を指定してください。", kPointFree}},
    {"Place", {"表示位置を指定", "表示位置を指定してください。", kPointFree}},
    {"Range1", {"影響範囲(1点目)を指定", "影響範囲(1点目)を指定してください。", kPointFree}},
    {"Range2", {"影響範囲(2点目)を指定", "影響範囲(2点目)を指定してください。", kPointFree}},
    {"Apply", {"測定変更を設定", "測定変更を設定してください。", kPointFree}},
};

// The border counts as inside. The corners must be sorted (x1 <= x2, y1 <= y2), since a rectangle
// with swapped corners contains nothing; both callers sort the two clicked points first.
bool Inside(const CDRect& r, const CDPoint& p) {
    return p.x >= r.x1 && p.x <= r.x2 && p.y >= r.y1 && p.y <= r.y2;
}

// The four points of a circle or ellipse at the ends of its (turned) axes.
void AxisPoints(const CDPoint& c, double a, double b, double angle, CDPoint out[4]) {
    // The angle is in radians. With centre (0, 0), a = 5 and b = 2, angle 0 gives (5, 0), (0, 2),
    // (-5, 0), (0, -2); a quarter turn gives (0, 5), (-2, 0), (0, -5), (2, 0).
    const double ca = std::cos(angle), sa = std::sin(angle);
    out[0] = CDPoint(c.x + a * ca, c.y + a * sa);
    out[1] = CDPoint(c.x - b * sa, c.y + b * ca);
    out[2] = CDPoint(c.x - a * ca, c.y - a * sa);
    out[3] = CDPoint(c.x + b * sa, c.y - b * ca);
}

void Shift(CDPoint* p, const CDPoint& d) {
    p->x += d.x;
    p->y += d.y;
}

}  // namespace

// ---- dialog -------------------------------------------------------------------------------

CDlgMeasureChange::CDlgMeasureChange(double value, int hasPoints)
    : m_bHasPoints(hasPoints), m_dValue(value) {
    AddReal(3509, "測定値変更(&D):", &m_dValue, 1, 0);
    for (const auto& [id, label] :
         {std::pair{kMeasureMark, "影響点指定"}, std::pair{kMeasureRelease, "影響点解除"}}) {
        CDlgField b;
        b.id = id;
        b.kind = CDlgField::Button;
        b.label = label;
        // The button's own id comes back as the dialog's result, and RunDialog tells marking from
        // releasing by it.
        b.closeCode = id;
        Add(b);
    }
}

// The two range buttons pass even with no marks, as they are the way to make the first ones.
CDlgFailure CDlgMeasureChange::Check(int code) {
    // "実行" does nothing until some point is marked: the value keeps the focus.
    if (code == IDOK && !m_bHasPoints) return CDlgFailure{3509, 0, {}, 0};
    return {};
}

// ---- affected points ------------------------------------------------------------------------

void CAffectedEntry::AddPoint(int id, const CDPoint& p) {
    // The position is compared as well as the id because the four axis points of a circle or
    // ellipse share id 0; by id alone three of them would be lost. Picking the same range twice
    // adds nothing.
    for (const CAffectedPoint& a : points)
        if (a.id == id && a.point.x == p.x && a.point.y == p.y) return;
    points.push_back({id, p});
}

// Looks the dimension up by its id at every call instead of keeping a pointer, since the list may
// change between two events. Callers must be ready for null.
CVecDimension* VCKOpMeasureChange::Dimension() const {
    CVecElement* e = m_pDoc ? m_dimension.Resolve(m_pDoc->m_elements) : nullptr;
    return e && e->GetType() == kVecDimension ? static_cast<CVecDimension*>(e) : nullptr;
}

void VCKOpMeasureChange::DropVanishedEntries() {
    if (!m_pDoc) return;
    // The test does two jobs: it tells which entries go, and Resolve writes the present list
    // position into the index of those that stay. ClearAffectedInRect and ApplyChange pass that
    // index to GetAt, so they call this first.
    std::erase_if(m_entries, [this](CAffectedEntry& e) {
        return e.element.Resolve(m_pDoc->m_elements, &e.index) == nullptr;
    });
}

// The dimension the marks are measured against, or an element with marks, may have left
// the list (a delete, an undo) while the tool waits for a range. Without its dimension the
// tool asks for the place again and the marks go; marks of a vanished element go alone.
void VCKOpMeasureChange::OnDocumentChanged() {
    VCKOperate::OnDocumentChanged();
    // An empty reference is tested first, so that a tool that has not placed a dimension yet keeps
    // its step.
    if (m_dimension && !Dimension()) {
        m_dimension.Clear();
        m_entries.clear();
        if (WaitsForRange()) GoTo(Step::Place);
    }
    DropVanishedEntries();
}

VCKOpMeasureChange::VCKOpMeasureChange() : VCKOperate("測定変更", kMeasureSteps) {}

// The temporary dimension sits in the document's own list, so it has to be taken out when the tool
// ends; otherwise it would stay in the drawing.
VCKOpMeasureChange::~VCKOpMeasureChange() {
    RemoveMeasureDimension();
    if (m_pDoc) m_pDoc->UpdateAllViews();
}

int VCKOpMeasureChange::Mode() const {
    if (m_nCommandId == kCmdMeasureChangeHorizontal) return 0;
    if (m_nCommandId == kCmdMeasureChangeVertical) return 1;
    return 2;
}

bool VCKOpMeasureChange::WaitsForRange() const {
    return At(Step::Range1) || At(Step::Range2) || At(Step::Apply);
}

const CStepView& VCKOpMeasureChange::StepView() const {
    // The setting's prompt shows while its dialog is open, and only then.
    auto row = [](Step s) -> const CStepView& {
        return kMeasureSteps[static_cast<size_t>(s)].view;
    };
    // The flag decides here and not the step: while the dialog is open the step is already Point1
    // (after placing) or Range1 (after a range).
    if (m_bDialogOpen) return row(Step::Apply);
    if (At(Step::Apply)) return row(Step::Range1);
    return VCKOperate::StepView();
}

int VCKOpMeasureChange::Draw(CDrawCtx* ctx) {
    if (!IsDisplay(ctx)) return 1;
    if (At(Step::Point2) || At(Step::Place)) {
        CDPoint end = m_ptMeasure2;
        // The preview shows the distance that counts, not the slanted line between the points. For
        // (0, 0) and (30, 10) it runs to (30, 0) in horizontal mode and to (0, 10) in vertical
        // mode.
        if (Mode() == 0) end.y = m_ptMeasure1.y;
        if (Mode() == 1) end.x = m_ptMeasure1.x;
        XorLine(ctx, m_ptMeasure1, At(Step::Point2) ? end : m_ptMeasure2);
        if (At(Step::Place)) {
            // The extension lines to the dimension line through the cursor.
            CDPoint a = m_ptMeasure1, b = m_ptMeasure2;
            if (Mode() == 0) a.y = b.y = m_ptPlace.y;
            if (Mode() == 1) a.x = b.x = m_ptPlace.x;
            if (Mode() == 2) {
                // Both ends move by the vector from the foot of the perpendicular to the cursor.
                // For points (0, 0) and (10, 0) with the cursor at (4, 3) the foot is (4, 0), the
                // vector (0, 3), and the extension lines end at (0, 3) and (10, 3).
                CDPoint foot;
                PointLineDistance(m_ptMeasure1, m_ptMeasure2, m_ptPlace, &foot);
                const CDPoint d(m_ptPlace.x - foot.x, m_ptPlace.y - foot.y);
                Shift(&a, d);
                Shift(&b, d);
            }
            XorLine(ctx, m_ptMeasure1, a);
            XorLine(ctx, m_ptMeasure2, b);
        }
    }
    if (At(Step::Range2) || At(Step::Apply)) XorRect(ctx, m_ptRange1, m_ptRange2);
    return 1;
}

void VCKOpMeasureChange::DrawAffectedPoints(CDrawCtx* ctx) {
    if (!IsDisplay(ctx) || m_entries.empty() || !m_pDoc) return;
    // The half width is converted from 5 device units, so the marks keep their size on screen at
    // any zoom.
    const double h = ctx->DeviceToDocLength(5);
    CVecLine stroke;
    InitElementAttributes(&stroke);
    stroke.m_nColor = 3;
    for (const CAffectedEntry& e : m_entries)
        for (const CAffectedPoint& a : e.points) {
            const CDPoint& p = a.point;
            stroke.m_ptStart = CDPoint(p.x + h, p.y + h);
            stroke.m_ptEnd = CDPoint(p.x - h, p.y - h);
            stroke.Draw(ctx);
            stroke.m_ptStart = CDPoint(p.x + h, p.y - h);
            stroke.m_ptEnd = CDPoint(p.x - h, p.y + h);
            stroke.Draw(ctx);
        }
}

bool VCKOpMeasureChange::OnMove(const CToolEvent& ev) {
    CDPoint p = ev.snapped;
    switch (StepIs<Step>()) {
        case Step::Point1:
        case Step::Point2:
        case Step::Place: {
            const bool second = At(Step::Point2);
            if ((ev.flags & MK_CONTROL) && Mode() != 0)
                SnapToAngleStep(second ? m_ptMeasure1 : m_ptMeasure2, &p, Settings().m_dLineDeg);
            (second ? m_ptMeasure2 : m_ptPlace) = p;
            break;
        }
        case Step::Range1:
            m_ptRange1 = p;
            break;
        case Step::Range2:
            m_ptRange2 = p;
            break;
        case Step::Apply:
            break;
    }
    return true;
}

bool VCKOpMeasureChange::OnPoint(const CToolEvent& ev) {
    if (!m_pDoc) return true;
    CDPoint p = ev.snapped;
    switch (StepIs<Step>()) {
        case Step::Point1:
            m_ptMeasure1 = m_ptMeasure2 = p;
            GoTo(Step::Point2);
            return true;
        case Step::Point2:
            p = CtrlAngleStep(ev.flags, m_ptMeasure1, p);
            m_ptMeasure2 = p;
            // A second click exactly on the first point is not taken: the step stays at Point2
            // until the two points differ.
            if (p.x != m_ptMeasure1.x || p.y != m_ptMeasure1.y) {
                m_ptPlace = p;
                GoTo(Step::Place);
            }
            return true;
        case Step::Place: {
            // The step is left before the dialog runs, because RunDialog sets the one that
            // follows: Range1 for a range button, Point1 otherwise.
            GoTo(Step::Point1);
            if (Mode() == 2 && (ev.flags & MK_CONTROL))
                SnapToAngleStep(m_ptMeasure2, &p, Settings().m_dLineDeg);
            m_ptPlace = p;
            auto owned = std::make_unique<CVecDimension>();
            CVecDimension* dim = owned.get();
            InitElementAttributes(dim);
            dim->m_nMode = Mode();
            dim->m_ptMeasure1 = m_ptMeasure1;
            dim->m_ptMeasure2 = m_ptMeasure2;
            dim->m_ptPlace = m_ptPlace;
            // The reference is taken only when the list accepted the element; dim must not be used
            // after a refusal.
            if (m_pDoc->m_elements.Add(std::move(owned)) > 0) m_dimension = CElemRef(dim);
            m_bRemeasure = 1;
            m_pDoc->UpdateAllViews();
            RunDialog();
            return true;
        }
        case Step::Range1:
            m_ptRange1 = m_ptRange2 = p;
            GoTo(Step::Range2);
            return true;
        case Step::Range2:
            m_ptRange2 = p;
            GoTo(Step::Apply);
            // RunDialog set the mode from the button pressed: 1 marks the points in the range, 0
            // releases them.
            if (m_nRangeMode == 1)
                CollectAffected();
            else
                ClearAffectedInRect();
            GoTo(Step::Range1);
            m_pDoc->UpdateAllViews();
            RunDialog();
            return true;
        case Step::Apply:
            return true;
    }
    return true;
}

void VCKOpMeasureChange::RunDialog() {
    // The length is measured once per placed dimension. When the dialog opens again after a range
    // pick, the flag is clear and the value typed so far is shown instead.
    if (m_bRemeasure) {
        if (CVecDimension* dim = Dimension()) {
            CDrawCtx ctx;
            if (m_pView) m_pView->PrepareDrawContext(nullptr, &ctx);
            // m_dLength is read after the dimension has been drawn with a prepared context; keep
            // this order.
            dim->DrawInWindow(&ctx);
            m_dValue = dim->m_dLength;
        }
        m_bRemeasure = 0;
    }
    CDlgMeasureChange dlg(m_dValue, m_entries.empty() ? 0 : 1);
    CDialogService* dialogs = Dialogs();
    m_bDialogOpen = 1;
    Refresh(FALSE);
    // Without a dialog service the result counts as a cancel, so the temporary dimension does not
    // stay behind.
    const int code = dialogs ? dialogs->Run(dlg) : IDCANCEL;
    m_bDialogOpen = 0;
    // Kept whatever button closed the dialog, so that a value typed before "影響点指定" is still there
    // when the dialog comes back.
    m_dValue = dlg.m_dValue;
    if (code == IDCANCEL) {
        GoTo(Step::Point1);
        RemoveMeasureDimension();
    } else if (code == IDOK) {
        ApplyChange(m_dValue);
        GoTo(Step::Point1);
    } else {
        m_nRangeMode = code == kMeasureRelease ? 0 : 1;
        GoTo(Step::Range1);
    }
    m_pDoc->UpdateAllViews();
}

void VCKOpMeasureChange::CollectAffected() {
    // The two corners may be clicked in any order: (50, 10) and (20, 40) give x from 20 to 50 and
    // y from 10 to 40.
    const CDRect r(std::fmin(m_ptRange1.x, m_ptRange2.x), std::fmin(m_ptRange1.y, m_ptRange2.y),
                   std::fmax(m_ptRange1.x, m_ptRange2.x), std::fmax(m_ptRange1.y, m_ptRange2.y));
    CVecList& list = m_pDoc->m_elements;
    for (int i = 0; i < list.GetCount(); ++i) {
        CVecElement* e = list.GetAt(i);
        const int type = e->GetType();
        // Ends the whole scan, not just this element: what stands behind the first dimension in
        // the list is not looked at.
        if (type == kVecDimension) break;
        if (type == kVecCLine) continue;
        const int layer = e->m_nLayer;
        // An element is skipped only when its layer is known and hidden; a layer number outside
        // the table counts as visible.
        if (m_pDoc->m_pLayers && layer >= 0 && layer < m_pDoc->m_nLayerCount &&
            !m_pDoc->m_pLayers[layer].m_bVisible)
            continue;
        std::vector<CAffectedPoint> found;
        switch (type) {
            case kVecLine: {
                const auto* l = static_cast<const CVecLine*>(e);
                if (Inside(r, l->m_ptStart)) found.push_back({0, l->m_ptStart});
                if (Inside(r, l->m_ptEnd)) found.push_back({1, l->m_ptEnd});
                break;
            }
            case kVecArc: {
                const auto* a = static_cast<const CVecArc*>(e);
                // Arcs are taken whole or not at all, since ApplyChange shifts centre, start and
                // end together. The centre must lie in the range too, but it is not recorded as a
                // mark.
                if (Inside(r, a->m_ptCenter) && Inside(r, a->m_ptStart) && Inside(r, a->m_ptEnd))
                    found = {{0, a->m_ptStart}, {1, a->m_ptEnd}};
                break;
            }
            case kVecEArc: {
                const auto* a = static_cast<const CVecEArc*>(e);
                if (Inside(r, a->m_ptCenter) && Inside(r, a->m_ptStart) && Inside(r, a->m_ptEnd))
                    found = {{0, a->m_ptStart}, {1, a->m_ptEnd}};
                break;
            }
            case kVecCircle:
            case kVecOval: {
                CDPoint axis[4];
                if (type == kVecCircle) {
                    const auto* c = static_cast<const CVecCircle*>(e);
                    AxisPoints(c->m_ptCenter, c->m_dRadius, c->m_dRadius, 0, axis);
                } else {
                    const auto* o = static_cast<const CVecOval*>(e);
                    AxisPoints(o->m_ptCenter, o->m_dRadiusX, o->m_dRadiusY, o->m_dAngle, axis);
                }
                bool all = true;
                // One axis point outside the range leaves the circle or ellipse unmarked. The ids
                // are all 0 because ApplyChange moves the centre and does not look at them.
                for (const CDPoint& q : axis) all = all && Inside(r, q);
                if (all)
                    for (const CDPoint& q : axis) found.push_back({0, q});
                break;
            }
            case kVecText: {
                const auto* t = static_cast<const CVecText*>(e);
                if (Inside(r, t->m_ptPos)) found.push_back({0, t->m_ptPos});
                break;
            }
            case kVecPolyline: {
                const auto* p = static_cast<const CVecPolyline*>(e);
                for (int v = 0; v < p->m_nCount; ++v)
                    if (Inside(r, p->m_pVertices[v])) found.push_back({v, p->m_pVertices[v]});
                break;
            }
            case kVecFill: {
                const auto* f = static_cast<const CVecFill*>(e);
                // Numbers the boundary points through all edges, with a missing edge counting
                // none. With edges of 4 and 3 points, the second point of the second edge gets 5.
                // ApplyChange undoes this numbering, so the two must count alike.
                int running = 0;
                for (int k = 0; k < f->m_nEdgeCount; ++k) {
                    const CFillEdge* edge = f->m_ppEdges[k];
                    for (int j = 0; edge && j < edge->m_nCount; ++j, ++running)
                        if (Inside(r, edge->m_pPoints[j]))
                            found.push_back({running, edge->m_pPoints[j]});
                }
                break;
            }
            default:
                break;
        }
        if (found.empty()) continue;
        CAffectedEntry* entry = nullptr;
        // An element marked by an earlier range gets its new points in the same entry, so that
        // ApplyChange visits it once; a second entry would shift an arc or circle twice.
        for (CAffectedEntry& x : m_entries)
            if (x.element == CElemRef(e)) entry = &x;
        if (!entry) {
            m_entries.push_back({i, CElemRef(e), {}});
            entry = &m_entries.back();
        }
        for (const CAffectedPoint& a : found) entry->AddPoint(a.id, a.point);
    }
}

void VCKOpMeasureChange::ClearAffectedInRect() {
    const CDRect r(std::fmin(m_ptRange1.x, m_ptRange2.x), std::fmin(m_ptRange1.y, m_ptRange2.y),
                   std::fmax(m_ptRange1.x, m_ptRange2.x), std::fmax(m_ptRange1.y, m_ptRange2.y));
    DropVanishedEntries();
    // Runs backwards, because erasing entry k moves the later ones down and would make a forward
    // loop skip one.
    for (int k = static_cast<int>(m_entries.size()) - 1; k >= 0; --k) {
        CAffectedEntry& e = m_entries[static_cast<size_t>(k)];
        const int type = m_pDoc->m_elements.GetAt(e.index)->GetType();
        const bool whole =
            type == kVecArc || type == kVecCircle || type == kVecOval || type == kVecEArc;
        if (whole) {
            bool all = true;
            // Released only when all its recorded points lie in the range, as a part of such an
            // element cannot move alone. Other elements lose single points: a line marked at both
            // ends keeps its end mark when the range covers just its start.
            for (const CAffectedPoint& a : e.points) all = all && Inside(r, a.point);
            if (all) m_entries.erase(m_entries.begin() + k);
            continue;
        }
        std::erase_if(e.points, [&r](const CAffectedPoint& a) { return Inside(r, a.point); });
        if (e.points.empty()) m_entries.erase(m_entries.begin() + k);
    }
}

void VCKOpMeasureChange::ApplyChange(double value) {
    CDPoint d(0, 0);
    // Without a dimension the offset stays (0, 0) and the marked points keep their recorded
    // positions.
    if (CVecDimension* dim = Dimension()) dim->GetResizeOffset(&d, value);
    DropVanishedEntries();
    std::vector<int> indexes;
    for (const CAffectedEntry& e : m_entries) indexes.push_back(e.index);
    // The -1 closes the list of positions handed to the undo step, which gets no count.
    indexes.push_back(-1);
    const BOOL recorded = m_pDoc->m_undo.Begin(kUndoMeasureChange, indexes.data());
    for (CAffectedEntry& entry : m_entries) {
        CVecElement* e = m_pDoc->m_elements.GetAt(entry.index);
        // The new position comes from the recorded point, not from the present one, so two marks
        // with the same id cannot add the offset twice.
        const auto moved = [&d](const CAffectedPoint& a) {
            return CDPoint(a.point.x + d.x, a.point.y + d.y);
        };
        // An arc, circular or elliptic, moves whole.
        const auto shiftArc = [&d](auto* a) {
            Shift(&a->m_ptCenter, d);
            Shift(&a->m_ptStart, d);
            Shift(&a->m_ptEnd, d);
        };
        switch (e->GetType()) {
            case kVecLine: {
                auto* l = static_cast<CVecLine*>(e);
                for (const CAffectedPoint& a : entry.points)
                    (a.id == 0 ? l->m_ptStart : l->m_ptEnd) = moved(a);
                break;
            }
            case kVecArc:
                shiftArc(static_cast<CVecArc*>(e));
                break;
            case kVecEArc:
                shiftArc(static_cast<CVecEArc*>(e));
                break;
            case kVecCircle:
                Shift(&static_cast<CVecCircle*>(e)->m_ptCenter, d);
                break;
            case kVecOval:
                Shift(&static_cast<CVecOval*>(e)->m_ptCenter, d);
                break;
            case kVecText:
                for (const CAffectedPoint& a : entry.points)
                    static_cast<CVecText*>(e)->m_ptPos = moved(a);
                break;
            case kVecPolyline: {
                auto* p = static_cast<CVecPolyline*>(e);
                // The range is tested again because the polyline may have changed since the vertex
                // was marked.
                for (const CAffectedPoint& a : entry.points)
                    if (a.id >= 0 && a.id < p->m_nCount) p->m_pVertices[a.id] = moved(a);
                break;
            }
            case kVecFill: {
                auto* f = static_cast<CVecFill*>(e);
                for (const CAffectedPoint& a : entry.points) {
                    // Turns the running number back into edge and point. With edges of 4 and 3
                    // points, 5 is not below 4, so 4 is taken off, and the remaining 1 is the
                    // second point of the second edge.
                    int running = a.id;
                    for (int k = 0; k < f->m_nEdgeCount && running >= 0; ++k) {
                        CFillEdge* edge = f->m_ppEdges[k];
                        if (edge && running < edge->m_nCount) {
                            edge->m_pPoints[running] = moved(a);
                            break;
                        }
                        running -= edge ? edge->m_nCount : 0;
                    }
                }
                break;
            }
            default:
                break;
        }
    }
    // Has to follow the loop, since it empties m_entries too.
    RemoveMeasureDimension();
    m_pDoc->SetModifiedFlag(kDocModified);
    // The step is closed only if it was opened; the points move in either case.
    if (recorded) m_pDoc->m_undo.End(1);
}

void VCKOpMeasureChange::RemoveMeasureDimension() {
    int at = -1;
    if (m_pDoc && m_dimension.Resolve(m_pDoc->m_elements, &at))
        m_pDoc->m_elements.RemoveAt(at);  // releases it
    m_dimension.Clear();
    m_entries.clear();
}

bool VCKOpMeasureChange::OnBack(const CToolEvent& /*ev*/) {
    if (!GoBack()) return false;
    // Back at the place the dimension placed there goes with its marks.
    if (At(Step::Place)) {
        RemoveMeasureDimension();
        m_pDoc->UpdateAllViews();
    }
    // Back at the first point the mouse cursor is freed from any area it was confined to.
    if (At(Step::Point1) && m_pView && m_pView->GetWindow())
        m_pView->GetWindow()->ClipCursor(nullptr);
    return true;
}
