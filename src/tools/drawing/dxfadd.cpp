#include "tools/drawing/dxfadd.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dialogs/dxfadddlg.h"
#include "document/convdriver.h"
#include "document/dlgservice.h"
#include "document/document.h"
#include "elements/arc.h"
#include "elements/drawctx.h"
#include "elements/fonttable.h"
#include "elements/line.h"
#include "elements/polyline.h"
#include "elements/text.h"
#include "exchange/dxfimport.h"
#include "platform/cmdids.h"
#include "platform/strings.h"
#include "settings/settings.h"
#include "settings/textfont.h"
#include "view/view.h"

namespace {

constexpr double kDegToRad = 0.017453292519943295;
// The step of the arcs that a polyline's bulges become: ten degrees.
constexpr double kBulgeStep = 0.17453292519943295;

const CStepRow kSteps[] = {
    {"File", {"", "DXF/DWGファイルを指定してください。"}},
    {"Place", {"配置点を指定", "配置点を指定してください。"}},
};

// Line-type names of the drawing and the element line type each stands for.
struct LineTypeName {
    const char* name;
    int type;
};
const LineTypeName kLineTypes[] = {
    {"PHANTOM", 4}, {"PHANTOM2", 4}, {"PHANTOMX2", 4}, {"DIVIDE", 4},    {"DIVIDE2", 4},
    {"DIVIDEX2", 4}, {"BORDER", 3},  {"BORDER2", 3},   {"BORDERX2", 3},  {"CENTER", 3},
    {"CENTER2", 3},  {"CENTERX2", 3}, {"DASHDOT", 3},  {"DASHDOT2", 3},  {"DASHDOTX2", 3},
    {"DOT", 2},      {"DOT2", 2},     {"DOTX2", 2},    {"DASHED", 2},    {"DASHED2", 2},
    {"DASHEDX2", 2}, {"HIDDEN", 1},   {"HIDDEN2", 1},  {"HIDDENX2", 1},
};

CDPoint Turned(const CDPoint& v, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return CDPoint(c * v.x - s * v.y, s * v.x + c * v.y);
}

}  // namespace

void VCKOpDxfAdd::FreeElement::operator()(CVecElement* e) const {
    if (!e) return;
    e->FreeData();
    delete e;
}

VCKOpDxfAdd::VCKOpDxfAdd() : VCKOperate("DXF追加", kSteps) { Preview().m_bActive = 0; }

VCKOpDxfAdd::~VCKOpDxfAdd() {
    m_preview.clear();
    Preview().m_bActive = 0;
}

BOOL VCKOpDxfAdd::Start(CQvelDoc* doc, int commandId) {
    VCKOperate::Start(doc, commandId);
    // The extents show at once, before the mouse moves: the tool draws into the
    // document's view from the start.
    if (!m_pView) m_pView = FirstViewOf(doc);
    // A cancelled choice or a file that cannot be read leaves the tool at its first step,
    // where the next click opens the file dialog again.
    OnPoint(TypedEvent(CDPoint(0, 0)));
    if (At(Step::Place)) ToggleRubberBand();
    Refresh(TRUE);
    return TRUE;
}

int VCKOpDxfAdd::End() {
    // The band goes with the state of the switch it was drawn with.
    const int result = VCKOperate::End();
    Preview().m_bActive = 0;
    return result;
}

// ---- placing ----------------------------------------------------------------------------------

CDPoint VCKOpDxfAdd::Placed(double x, double y) const {
    const CDPoint p = Turned(CDPoint(x - m_ptInsBase.x, y - m_ptInsBase.y),
                             m_dDxfRotation * kDegToRad);
    return CDPoint(p.x * m_dDxfScale, p.y * m_dDxfScale);
}

CDPoint VCKOpDxfAdd::ToDoc(double x, double y) const {
    const CDPoint p = Placed(x, y);
    return CDPoint(p.x, -p.y);
}

bool VCKOpDxfAdd::OnPoint(const CToolEvent& ev) {
    const CDPoint p = ev.snapped;
    if (At(Step::File) && (!LoadDrawing() || !PrepareExtents())) return true;
    {
        CWaitCursor wait;
        BuildElements();
    }
    MoveElements(p.x, p.y);
    m_ptPlace = p;
    // The click that ends the file choice only places the preview; each later click
    // inserts one copy, and the tool keeps its own elements for the next.
    if (At(Step::Place) && !m_preview.empty()) {
        std::vector<const CVecElement*> items;
        items.reserve(m_preview.size());
        for (const Owned& e : m_preview) items.push_back(e.get());
        int count = static_cast<int>(items.size());
        AddCopies(items.data(), count, kUndoAddElements, &count);
    }
    GoTo(Step::Place);
    return true;
}

bool VCKOpDxfAdd::OnMove(const CToolEvent& e) {
    if (At(Step::File)) return true;
    MoveElements(e.snapped.x - m_ptPlace.x, e.snapped.y - m_ptPlace.y);
    m_ptPlace = e.snapped;
    return true;
}

bool VCKOpDxfAdd::OnTyped() {
    if (At(Step::File)) return true;
    return TypedPointAsClick();
}

bool VCKOpDxfAdd::OnBack(const CToolEvent&) {
    if (At(Step::File)) return false;
    CDlgDxfAddParam dlg;
    dlg.SetValues(m_dDxfRotation, m_dDxfScale);
    CDialogService* dialogs = Dialogs();
    const int result = dialogs ? dialogs->Run(dlg) : IDCANCEL;
    if (result != IDOK && result != kDxfAddOpenFile) {
        GoTo(Step::File);
        return true;
    }
    // ファイルを開く takes nothing of what was typed: another file brings its own values,
    // and a cancelled file choice keeps the drawing there is with the values it had. A file
    // that cannot be read leaves no drawing: back to the first step, its reason shown.
    if (result == IDOK) {
        m_dDxfRotation = dlg.m_dRotation;
        m_dDxfScale = dlg.m_dScale;
    } else {
        LoadDrawing();
    }
    if (!m_bLoaded || !PrepareExtents()) {
        GoTo(Step::File);
        return !m_bLoaded;
    }
    m_ptPlace = CDPoint(0, 0);
    CWaitCursor wait;
    BuildElements();
    return true;
}

void VCKOpDxfAdd::MoveElements(double dx, double dy) {
    if (dx == 0 && dy == 0) return;
    for (const Owned& e : m_preview) e->Move(dx, dy);
}

int VCKOpDxfAdd::Draw(CDrawCtx* ctx) {
    if (At(Step::File) || !IsDisplay(ctx)) return 1;
    for (int i = 0; i < 4; ++i) {
        const CDPoint& a = m_ptBoxCorner[i];
        const CDPoint& b = m_ptBoxCorner[(i + 1) % 4];
        XorLine(ctx, CDPoint(m_ptPlace.x + a.x, m_ptPlace.y - a.y),
                CDPoint(m_ptPlace.x + b.x, m_ptPlace.y - b.y));
    }
    if (Preview().m_bActive) {
        const CPen pen(PS_SOLID, 1, RGB(128, 64, 255));
        for (const Owned& e : m_preview) DrawElementWithPen(ctx, e.get(), R2_NOTXORPEN, &pen, FALSE);
    }
    return 1;
}

// ---- the drawing --------------------------------------------------------------------------------

BOOL VCKOpDxfAdd::LoadDrawing() {
    CDialogService* dialogs = Dialogs();
    const std::optional<tagVqDxf> chosen = dialogs ? dialogs->ChooseDxfFile() : std::nullopt;
    if (!chosen) return FALSE;
    m_dDxfRotation = chosen->rotation;
    m_dDxfScale = chosen->scale;
    m_bAdjustTextLen = chosen->adjustTextWidth ? 1 : 0;
    int read = 0;
    {
        CWaitCursor wait;
        read = m_import.ReadFile(chosen->fileName.c_str(), m_bAdjustTextLen);
    }
    // A read replaces the drawing there was, whether it succeeds or not.
    m_bLoaded = read != 0;
    if (read) return TRUE;
    m_preview.clear();
    // A DWG file has said why already; a stopped read has only said that it stopped.
    if (m_import.LastError() != DXFCNV_ERR_DWG) {
        if (CToolShell* shell = Shell())
            shell->MessageBox(kMsgCannotRead, MB_ICONERROR);
        else
            MessageBoxId(kMsgCannotRead, MB_ICONERROR);
    }
    return FALSE;
}

BOOL VCKOpDxfAdd::PrepareExtents() {
    if (!m_bLoaded) return FALSE;
    CDxfHeader header;
    if (!m_import.ReadHeader(&header)) return FALSE;
    m_ptInsBase = CDPoint(header.insbase[0], header.insbase[1]);
    const double x1 = header.extmin[0], y1 = header.extmin[1];
    const double x2 = header.extmax[0], y2 = header.extmax[1];
    const CDPoint corners[4] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
    // The reader gives the extents from the insertion base already.
    for (int i = 0; i < 4; ++i) {
        const CDPoint p = Turned(corners[i], m_dDxfRotation * kDegToRad);
        m_ptBoxCorner[i] = CDPoint(p.x * m_dDxfScale, p.y * m_dDxfScale);
    }
    return TRUE;
}

int VCKOpDxfAdd::BuildElements() {
    m_preview.clear();
    if (!m_pView) m_pView = FirstViewOf(m_pDoc);
    if (!m_bLoaded) return 0;
    int made = 0;
    const int n = m_import.GetEntityCount();
    for (int i = 0; i < n; ++i) {
        BOOL ok = FALSE;
        switch (m_import.GetEntityType(i)) {
            case DXFCNV_LINE:
                ok = ConvertLine(i);
                break;
            case DXFCNV_POLYLINE:
                ok = ConvertPolyline(i);
                break;
            case DXFCNV_ARC:
                ok = ConvertArc(i);
                break;
            case DXFCNV_CIRCLE:
                ok = ConvertCircle(i);
                break;
            case DXFCNV_TEXT:
                ok = ConvertText(i);
                break;
            default:
                break;
        }
        if (ok) ++made;
    }
    return made;
}

int VCKOpDxfAdd::LineTypeOf(const CString& name) const {
    CDxfLineType entry;
    if (!m_import.GetLineType(name, &entry)) return Settings().m_nCurLineType;
    // Compared as spelled: "center" in lower case is none of these.
    for (const LineTypeName& t : kLineTypes)
        if (std::strcmp(entry.m_strName.c_str(), t.name) == 0) return t.type;
    return 0;
}

BOOL VCKOpDxfAdd::Append(Owned e, const CString& lineType) {
    InitElementAttributes(e.get());
    // The entity's own colour and layer stay behind: the element takes the document's.
    if (e->GetType() != kVecText) e->SetLineAttr(LineTypeOf(lineType), 0, 0);
    m_preview.push_back(std::move(e));
    return TRUE;
}

BOOL VCKOpDxfAdd::ConvertLine(int i) {
    CDxfLine rec;
    if (!m_import.GetLine(i, &rec)) return FALSE;
    Owned line(new CVecLine);
    auto* l = static_cast<CVecLine*>(line.get());
    l->m_ptStart = ToDoc(rec.m_dStart[0], rec.m_dStart[1]);
    l->m_ptEnd = ToDoc(rec.m_dEnd[0], rec.m_dEnd[1]);
    return Append(std::move(line), rec.m_strLineType);
}

BOOL VCKOpDxfAdd::ConvertCircle(int i) {
    CDxfCircle rec;
    if (!m_import.GetCircle(i, &rec)) return FALSE;
    Owned circle(new CVecCircle);
    auto* c = static_cast<CVecCircle*>(circle.get());
    c->m_ptCenter = ToDoc(rec.m_dCenter[0], rec.m_dCenter[1]);
    c->m_dRadius = rec.m_dRadius * m_dDxfScale;
    return Append(std::move(circle), rec.m_strLineType);
}

BOOL VCKOpDxfAdd::ConvertArc(int i) {
    CDxfArc rec;
    if (!m_import.GetArc(i, &rec)) return FALSE;
    Owned arc(new CVecArc);
    auto* a = static_cast<CVecArc*>(arc.get());
    const CDPoint c = ToDoc(rec.m_dCenter[0], rec.m_dCenter[1]);
    const double r = rec.m_dRadius * m_dDxfScale;
    const double turn = m_dDxfRotation * kDegToRad;
    const double a1 = rec.m_dStartAngle * kDegToRad + turn;
    const double a2 = rec.m_dEndAngle * kDegToRad + turn;
    a->m_ptCenter = c;
    a->m_dRadius = r;
    a->m_ptStart = CDPoint(c.x + r * std::cos(a1), c.y - r * std::sin(a1));
    a->m_ptEnd = CDPoint(c.x + r * std::cos(a2), c.y - r * std::sin(a2));
    return Append(std::move(arc), rec.m_strLineType);
}

BOOL VCKOpDxfAdd::ConvertText(int i) {
    CDxfText rec;
    if (!m_import.GetText(i, &rec)) return FALSE;
    Owned text(new CVecText);
    auto* t = static_cast<CVecText*>(text.get());
    t->m_ptPos = ToDoc(rec.m_dInsert[0], rec.m_dInsert[1]);
    const double a = rec.m_dRotation * kDegToRad + m_dDxfRotation * kDegToRad;
    t->m_ptDir = CDPoint(std::cos(a), -std::sin(a));
    t->m_dHeight = rec.m_dHeight * (m_bAdjustTextLen ? rec.m_dWidthFactor : 1.0) * m_dDxfScale;
    t->m_strText = rec.m_strText;
    t->m_nReserved = 0;
    // The current text font in the Japanese gothic face the drawing's texts are shown in.
    LOGFONT font = Settings().m_TextLogFont;
    const LOGFONT gothic = DefaultTextLogFont();
    std::memcpy(font.lfFaceName, gothic.lfFaceName, sizeof font.lfFaceName);
    font.lfCharSet = kShiftJisCharset;
    t->m_nFont = g_FontTable.AddFont(font);
    // The text's length along its baseline, as the view measures it.
    t->m_dWidth = 0;
    if (m_pView && m_pView->GetWindow()) {
        std::unique_ptr<CDC> dc = m_pView->GetWindow()->GetClientDC();
        if (dc) {
            m_pView->OnPrepareDC(dc.get());
            CDrawCtx ctx;
            m_pView->PrepareDrawContext(dc.get(), &ctx);
            int size[2] = {0, 0};
            t->MeasureText(dc.get(), m_pView->LengthToDevice(std::min(t->m_dHeight, 10000.0)),
                           size);
            t->m_dWidth = ctx.DeviceToDocLength(size[0]);
        }
    }
    return Append(std::move(text), CString());
}

BOOL VCKOpDxfAdd::ConvertPolyline(int i) {
    CDxfPolyline rec;
    if (!m_import.GetPolyline(i, &rec)) return FALSE;
    const int n = static_cast<int>(rec.m_vertices.size());
    if (n < 2) return FALSE;
    Owned poly(new CVecPolyline);
    auto* pl = static_cast<CVecPolyline*>(poly.get());
    // Vertices go in as they are, repeated ones too: the element keeps the drawing's.
    auto add = [pl](const CDPoint& drawing) { pl->AddVertex(drawing.x, -drawing.y, TRUE); };
    for (int k = 0; k < n; ++k) {
        const CDxfVertex& v = rec.m_vertices[static_cast<size_t>(k)];
        const CDPoint p = Placed(v.m_dLocation[0], v.m_dLocation[1]);
        const double b = v.m_dBulge;
        if (k + 1 < n && b != 0) {
            // The arc to the next vertex as points ten degrees apart, turned and scaled
            // already (a bulge is the tangent of a quarter of the included angle).
            const CDxfVertex& w = rec.m_vertices[static_cast<size_t>(k + 1)];
            const CDPoint q = Placed(w.m_dLocation[0], w.m_dLocation[1]);
            double theta = 4.0 * std::atan(std::fabs(b));
            const double dx = q.x - p.x, dy = q.y - p.y;
            const double chord = std::hypot(dx, dy);
            if (chord > 0) {
                const double half = chord / 2.0;
                const double r = half / std::sin(theta / 2.0);
                const CDPoint u(dx / chord, dy / chord);
                const CDPoint normal = b > 0 ? CDPoint(-u.y, u.x) : CDPoint(u.y, -u.x);
                const double k2 = r * std::cos(theta / 2.0);
                const CDPoint m((p.x + q.x) / 2.0 + normal.x * k2, (p.y + q.y) / 2.0 + normal.y * k2);
                CDPoint arm(p.x - m.x, p.y - m.y);
                const double step = b > 0 ? kBulgeStep : -kBulgeStep;
                add(p);
                while (theta > kBulgeStep) {
                    arm = Turned(arm, step);
                    add(CDPoint(m.x + arm.x, m.y + arm.y));
                    theta -= kBulgeStep;
                }
                continue;
            }
        }
        add(p);
    }
    pl->SetOpenFlag((rec.m_nFlags & 1) ? 0 : 1);
    Append(std::move(poly), rec.m_strLineType);
    auto* placed = static_cast<CVecPolyline*>(m_preview.back().get());
    // The drawing's width, as drawn; the flag tells a polyline that has one.
    placed->m_dWidth = rec.m_dStartWidth;
    placed->m_nReserved[0] = rec.m_dStartWidth != 0 ? 1 : 0;
    return TRUE;
}
