/*
 * Turns three clicks and a dialog into a vector text. Clicks and moves fill m_ptFrame; the third
 * click fixes the frame's pixel size, then runs the dialog inside OnPoint. While it is open, its
 * changes come back as a command through OnCmdMsg to OnTextChanged, which stores the string and
 * redraws, and Draw calls FitPreview. FitPreview writes the character height into the shared text
 * font setting, and MakeText reads it from there after fitting once more. MakeText then adds a
 * clone of the preview inside an undo step.
 */
#include "tools/dimensions/texttool.h"

#include <cmath>
#include <cstdlib>

#include "dialogs/fontdlg.h"
#include "dialogs/textedit.h"
#include "document/convdriver.h"
#include "document/document.h"
#include "document/undo.h"
#include "elements/drawctx.h"
#include "elements/drawtables.h"
#include "elements/fonttable.h"
#include "geometry/solvercurve.h"
#include "platform/cmdids.h"
#include "settings/settings.h"
#include "settings/textfont.h"
#include "view/view.h"

namespace {

// While the dialog is open the bar shows the first step's prompt again.
#define TEXT_START {"開始位置を指定", "開始位置を指定してください。"}
const CStepRow kSteps[] = {
    {"Start", TEXT_START},
    {"End", {"終了位置を指定", "終了位置を指定してください。"}},
    {"Height", {"高さを指定", "高さを指定してください。"}},
    {"Dialog", TEXT_START},
};
#undef TEXT_START

bool SamePoint(const CDPoint& a, const CDPoint& b) { return a.x == b.x && a.y == b.y; }

CDPoint UnitOf(double x, double y) {
    const double len = std::sqrt(x * x + y * y);
    // A zero vector falls back to the direction (1,0) instead of dividing by zero; (3,4) gives
    // (0.6,0.8).
    return len > 0 ? CDPoint(x / len, y / len) : CDPoint(1.0, 0.0);
}

}  // namespace

// Stays 0 until a dialog with a fixed size reports a change, and keeps its value from one use of
// the tool to the next.
int VCKOpText::s_nFixedHeightPx = 0;

CDPoint ProjectOnNormalRay(const CDPoint& a, const CDPoint& b, const CDPoint& p) {
    // The callers pass the baseline end as a and its start as b. For a baseline (0,0) to (10,0)
    // that makes n = (0,-10); p = (12,-5) gives c = 0.5 and the foot (10,-5), while p = (12,5)
    // gives c = -0.5, clamped to 0, and so (10,0).
    const CDPoint n(a.y - b.y, b.x - a.x);
    const double nn = n.x * n.x + n.y * n.y;
    // Equal points a and b leave no normal, and nn is the divisor below.
    if (nn <= 0) return a;
    double c = (n.x * (p.x - a.x) + n.y * (p.y - a.y)) / nn;
    if (c < 0) c = 0;
    return CDPoint(a.x + c * n.x, a.y + c * n.y);
}

VCKOpText::VCKOpText() : VCKOperate("文字", kSteps) {
    m_textPreview.m_nFont = -1;
    m_textPreview.m_dWidth = 0.0;
    m_textPreview.m_dHeight = 0.0;
}

VCKOpText::~VCKOpText() = default;

BOOL VCKOpText::Start(CQvelDoc* doc, int commandId) {
    // The size filter's speckle selection would be erased with the frame's raster.
    if (doc && doc->m_nFilterMode) {
        if (CRasterLayer* layer = doc->ActiveLayer()) {
            // 5 mm in raster pixels: at 16 dots per mm the size is 80.
            const double size = 5.0 * doc->m_dDotsPerMmX;
            layer->SelectSpeckles(FALSE, size, size);
        }
        // Cleared even without an active layer, so the mode does not outlive the start of this
        // tool.
        doc->m_nFilterMode = 0;
    }
    return VCKOperate::Start(doc, commandId);
}

CDRect VCKOpText::FrameBounds() const {
    CDRect box;
    // The box starts from a real corner, so no default extent can leak into the union. The fifth
    // point repeats the first and is left out.
    box.SetPoint(m_ptFrame[0]);
    for (int i = 1; i < 4; ++i) box.Union(CDRect().SetPoint(m_ptFrame[i]));
    return box;
}

void VCKOpText::RedrawFrame() {
    if (!m_pDoc) return;
    // A fixed size may run past the frame: then the whole view.
    if (Settings().m_bFixedTextSize) {
        RedrawAllViews(m_pDoc, 0, nullptr);
        return;
    }
    const CDRect area = FrameBounds();
    RedrawAllViews(m_pDoc, 1, &area);
}

bool VCKOpText::FitPreview(CDrawCtx* ctx) {
    CVecText& t = m_textPreview;
    t.m_ptDir = UnitOf(m_ptFrame[1].x - m_ptFrame[0].x, m_ptFrame[1].y - m_ptFrame[0].y);
    t.m_ptPos = m_ptFrame[0];
    InitElementAttributes(&t);
    const int lines = t.GetLineCount();
    // Leaves before the font setting is touched, so a text without lines does not change the
    // stored height.
    if (lines <= 0) return false;
    // The preview shows the current text font at the height it writes into it.
    CAppSettings& s = Settings();
    t.m_nFont = g_FontTable.AddFont(s.m_TextLogFont);
    // A reference into the settings: what is assigned here is what MakeText later reads as the
    // character height.
    LONG& lfHeight = s.m_TextLogFont.lfHeight;
    if (s.m_bFixedTextSize) {
        lfHeight = s_nFixedHeightPx;
        t.m_dHeight = ctx->DeviceToDocLength(std::abs(lfHeight));
        return true;
    }
    // The lines share the frame's height by integer division: 100 pixels and 3 lines give -33. The
    // negative sign makes it a character height rather than a cell height.
    lfHeight = lines > 1 ? -static_cast<LONG>(m_nFrameHeightPx / lines) : -m_nFrameHeightPx;
    t.m_dHeight = ctx->DeviceToDocLength(std::abs(lfHeight));
    int size[2] = {0, 0};
    t.GetTextExtent(ctx, size);
    // The text never runs past the frame's end: it shrinks instead.
    if (size[0] > m_nFrameLengthPx && size[0] > 0) {
        const double factor = static_cast<double>(m_nFrameLengthPx) / size[0];
        lfHeight = -static_cast<LONG>(std::abs(lfHeight) * factor + 0.5);
        t.m_dHeight = ctx->DeviceToDocLength(std::abs(lfHeight));
    }
    return true;
}

int VCKOpText::Draw(CDrawCtx* ctx) {
    if (At(Step::Start) || !IsDisplay(ctx)) return 1;
    CDC* dc = ctx->m_pDC;
    if (At(Step::End)) {
        XorLine(ctx, m_ptFrame[0], m_ptFrame[1]);
        return 1;
    }
    // The closing point lets the loop below draw four sides as i to i + 1. The fourth corner
    // completes the parallelogram: (0,0), (10,0), (10,-4) give (0,-4). Both are derived again at
    // each paint because OnMove changes only the corner being placed.
    m_ptFrame[4] = m_ptFrame[0];
    m_ptFrame[3] = CDPoint(m_ptFrame[0].x + m_ptFrame[2].x - m_ptFrame[1].x,
                           m_ptFrame[0].y + m_ptFrame[2].y - m_ptFrame[1].y);
    for (int i = 0; i < 4; ++i) XorLine(ctx, m_ptFrame[i], m_ptFrame[i + 1]);
    if (!At(Step::Dialog)) return 1;

    if (!FitPreview(ctx)) return 1;
    const CVecText& t = m_textPreview;
    const CColorTable& colors = Settings().m_ColorTable;
    // The previous colours and drawing mode are kept and put back after the text, as the context
    // belongs to the caller.
    const COLORREF bk = dc->SetBkColor(colors.m_Background);
    const COLORREF fg = dc->SetTextColor(colors.m_Colors[colors.m_nSelectColor]);
    const int rop = dc->SetROP2(R2_NOTXORPEN);
    const POINT at = ctx->DocToDevicePoint(m_ptFrame[0]);
    DrawTextBlock(dc, t.m_strText, at.x, at.y, t.m_ptDir, t.m_nFont,
                  m_pView ? m_pView->LengthToDevice(t.m_dHeight) : ctx->DocToDeviceLength(t.m_dHeight));
    dc->SetROP2(rop);
    dc->SetTextColor(fg);
    dc->SetBkColor(bk);
    return 1;
}

bool VCKOpText::OnPoint(const CToolEvent& e) {
    const CDPoint p = e.snapped;
    switch (StepIs<Step>()) {
        case Step::Start:
            TakeFirstPoint(p, &m_ptFrame[0], &m_ptFrame[1], Step::End);
            return true;
        case Step::End:
            m_ptFrame[1] = p;
            m_ptFrame[1] = CtrlAngleStep(e.flags, m_ptFrame[0], m_ptFrame[1]);
            // A baseline without length has no direction, so the step stays at End and waits for
            // another click.
            if (SamePoint(m_ptFrame[1], m_ptFrame[0])) return true;
            // The height starts at zero until the cursor moves.
            m_ptFrame[2] = m_ptFrame[1];
            SetLastPoint(m_ptFrame[1]);
            GoTo(Step::Height);
            return true;
        case Step::Height:
            break;
        // Clicks are swallowed while the dialog is open, so the frame under the preview stays as
        // it is.
        case Step::Dialog:
            return true;
    }
    m_ptFrame[2] = p;
    if (SamePoint(p, m_ptFrame[0]) || SamePoint(p, m_ptFrame[1])) return true;
    // Records the point as clicked, before it is projected onto the normal at the baseline end.
    SetLastPoint(m_ptFrame[2]);
    m_ptFrame[2] = ProjectOnNormalRay(m_ptFrame[1], m_ptFrame[0], m_ptFrame[2]);
    m_ptFrame[4] = m_ptFrame[0];
    m_ptFrame[3] = CDPoint(m_ptFrame[0].x + m_ptFrame[2].x - m_ptFrame[1].x,
                           m_ptFrame[0].y + m_ptFrame[2].y - m_ptFrame[1].y);
    const double len = std::hypot(m_ptFrame[1].x - m_ptFrame[0].x, m_ptFrame[1].y - m_ptFrame[0].y);
    const double height =
        std::hypot(m_ptFrame[2].x - m_ptFrame[1].x, m_ptFrame[2].y - m_ptFrame[1].y);
    // FitPreview works against these pixel sizes, so they must be set before the dialog can report
    // a change.
    m_nFrameLengthPx = m_pView ? m_pView->LengthToDevice(len) : 0;
    m_nFrameHeightPx = m_pView ? m_pView->LengthToDevice(height) : 0;
    constexpr double kTwoPi = 6.283185307179586;
    // Document y grows downwards, hence the minus sign. The angle is brought into one positive
    // turn and written in tenths of a degree, as LOGFONT expects: a quarter turn is 900.
    double a = std::atan2(-(m_ptFrame[1].y - m_ptFrame[0].y), m_ptFrame[1].x - m_ptFrame[0].x);
    if (a < 0) a += kTwoPi;
    Settings().m_TextLogFont.lfEscapement = static_cast<LONG>(a * 572.9577951308232);
    Settings().m_TextLogFont.lfHeight = -m_nFrameHeightPx;
    // A text placed earlier leaves its string in the preview; the new dialog starts empty.
    m_textPreview.m_strText = CString();
    GoTo(Step::Dialog);

    CQvelDoc* doc = m_pDoc;
    CDlgTextReplace dlg(AppSettings(), [doc] {
        if (doc) doc->OnCmdMsg(kCmdTextChanged, 0);
    });
    // Points to a local object, so it is valid only while this call runs and is reset below.
    // OnTextChanged uses it as the sign that a dialog is open.
    m_pTextDialog = &dlg;
    dlg.SetText(TextFromInternal(m_textPreview.m_strText));
    ToggleRubberBand();
    CDialogService* dialogs = Dialogs();
    // Without a dialog service the result counts as a cancel and no text is added.
    const int result = dialogs ? dialogs->Run(dlg) : IDCANCEL;
    dlg.Finish(result);

    GoTo(Step::Start);
    // Starts as the frame and is widened by MakeText, so the final redraw also covers a text that
    // runs past the frame.
    CDRect area = FrameBounds();
    if (result == kTextDlgPlace) {
        MakeText(FALSE, &area);
    } else if (result == kTextDlgReplace || result == IDOK) {
        MakeText(TRUE, &area);
    } else {
        m_textPreview.m_strText = CString();
    }
    m_pTextDialog = nullptr;
    if (m_pDoc) RedrawAllViews(m_pDoc, Settings().m_bFixedTextSize ? 0 : 1, &area);
    return true;
}

BOOL VCKOpText::OnCmdMsg(UINT id, int code) {
    if (code == 0 && id == kCmdTextChanged) {
        OnTextChanged();
        return TRUE;
    }
    return VCKOperate::OnCmdMsg(id, code);
}

void VCKOpText::OnTextChanged() {
    if (!m_pTextDialog) return;
    // Lines of the dialog are kept in the stored form, as the new text will hold them.
    m_textPreview.m_strText = TextToInternal(m_pTextDialog->GetText());
    if (m_pTextDialog->m_bFixed && m_pView) {
        // The dialog's size is a document length, so a prepared context of the view is needed to
        // turn it into pixels. Without a view or a device context the previous fixed height stays.
        std::unique_ptr<CDC> dc = m_pView->GetWindow()->GetClientDC();
        if (dc) {
            m_pView->OnPrepareDC(dc.get());
            CDrawCtx ctx;
            m_pView->PrepareDrawContext(dc.get(), &ctx);
            s_nFixedHeightPx = -std::abs(ctx.DocToDeviceLength(m_pTextDialog->m_dSize));
        }
    }
    RedrawFrame();
}

BOOL VCKOpText::MakeText(BOOL replace, CDRect* area) {
    const CAppSettings& s = Settings();
    // An empty text counts as done: nothing is added and no undo step is opened.
    if (m_textPreview.m_strText.IsEmpty()) return 1;
    if (!m_pDoc) return 0;
    // The height comes from the preview fitted here again, so that it does not depend on
    // whether the last change was painted before the dialog closed.
    double width = 0, height = 0;
    if (m_pView) {
        std::unique_ptr<CDC> dc = m_pView->GetWindow()->GetClientDC();
        if (dc) {
            m_pView->OnPrepareDC(dc.get());
            CDrawCtx ctx;
            m_pView->PrepareDrawContext(dc.get(), &ctx);
            if (FitPreview(&ctx)) {
                int size[2] = {0, 0};
                m_textPreview.GetTextExtent(&ctx, size);
                width = ctx.DeviceToDocLength(size[0]);
                height = ctx.DeviceToDocLength(std::abs(s.m_TextLogFont.lfHeight));
            }
        }
    }
    // Read after the fitting above, which may just have changed the setting.
    const int heightPx = std::abs(s.m_TextLogFont.lfHeight);
    std::unique_ptr<CVecText> owned(static_cast<CVecText*>(m_textPreview.Clone()));
    if (!owned) return 0;
    CVecText* t = owned.get();
    t->m_nFont = g_FontTable.AddFont(s.m_TextLogFont);
    InitElementAttributes(t);
    t->m_dWidth = width;
    t->m_dHeight = height;
    // A fitted height is at most the frame's, so a larger one comes from a fixed size.
    t->m_nReserved = heightPx > m_nFrameHeightPx ? 1 : 0;
    // The exact setting replaces the height that went through whole pixels.
    if (s.m_bFixedTextSize) t->m_dHeight = s.m_dFixedTextHeight;
    t->m_ptPos = m_ptFrame[0];
    t->m_ptDir = UnitOf(m_ptFrame[1].x - m_ptFrame[0].x, m_ptFrame[1].y - m_ptFrame[0].y);
    t->m_strText = m_textPreview.m_strText;

    m_pDoc->SetModifiedFlag(1);
    CWaitCursor wait;
    SetBusy(TRUE);
    int begun = 0;
    // Without replace, or without an active layer, the text is simply added.
    CRasterLayer* layer = replace ? m_pDoc->ActiveLayer() : nullptr;
    if (layer) {
        CUndoTextPolygon polygon;
        polygon.count = 5;
        // All five points are passed, the last equal to the first, so the outline is closed.
        m_pDoc->MmToPixels(5, m_ptFrame, polygon.points);
        layer->SelectPolygon(5, polygon.points, FALSE, FALSE);
        if (layer->HasSelection()) {
            // The undo step must be open before the raster is erased; if it cannot be opened, the
            // raster stays and no text is added. An empty selection takes the plain undo step for
            // an added element.
            begun = m_pDoc->m_undo.Begin(kUndoReplaceRasterText, &polygon, 1);
            if (begun) layer->DeleteSelection();
        } else {
            begun = m_pDoc->m_undo.Begin(kUndoAddElement, nullptr, 1);
        }
    } else {
        begun = m_pDoc->m_undo.Begin(kUndoAddElement, nullptr, 1);
    }
    BOOL ok = FALSE;
    if (begun) {
        CDRect box;
        // The bounds are taken before the move, after which t no longer belongs to this function.
        const bool bounded = t->GetBounds(&box);
        ok = m_pDoc->m_elements.Add(std::move(owned)) > 0;
        m_pDoc->m_undo.End(ok);
        if (ok && area && bounded) area->Union(box);
    }
    SetBusy(FALSE);
    return ok;
}

bool VCKOpText::OnBack(const CToolEvent&) {
    if (At(Step::Start)) return false;
    if (At(Step::End)) {
        GoTo(Step::Start);
        return true;
    }
    // From the height step the baseline end is placed again, with the cursor put back on it.
    GoTo(Step::End);
    WarpTo(m_ptFrame[1]);
    return true;
}

bool VCKOpText::OnMove(const CToolEvent& e) {
    if (StepIs<Step>() >= Step::Dialog) return true;
    // The step's number is the index of the corner it places: Start 0, End 1, Height 2. A change
    // to the order of Step or of the frame points breaks this.
    const int step = static_cast<int>(StepIs<Step>());
    m_ptFrame[step] = e.snapped;
    if (At(Step::End) && (e.flags & MK_CONTROL)) {
        SnapToAngleStep(m_ptFrame[0], &m_ptFrame[1], Settings().m_dLineDeg);
        FollowWithCursor(m_pView, m_ptFrame[1], e.client.x, e.client.y);
    } else if (At(Step::Height)) {
        m_ptFrame[2] = ProjectOnNormalRay(m_ptFrame[1], m_ptFrame[0], m_ptFrame[2]);
        FollowWithCursor(m_pView, m_ptFrame[2], e.client.x, e.client.y);
    }
    return true;
}

bool VCKOpText::OnTyped() {
    if (!At(Step::Height)) return TypedPointAsClick();
    double h = 0;
    const int code = GetTypedValue(&h, TRUE);
    if (code != 0) {
        ShowInputError(code);
        return false;
    }
    if (h == 0) return true;
    // The same side of the baseline as ProjectOnNormalRay uses: for (0,0) to (10,0) the unit is
    // (0,-1), and a typed 4 acts as a click at (10,-4).
    const CDPoint u = UnitOf(m_ptFrame[1].y - m_ptFrame[0].y, m_ptFrame[0].x - m_ptFrame[1].x);
    return OnPoint(TypedEvent(CDPoint(m_ptFrame[1].x + h * u.x, m_ptFrame[1].y + h * u.y)));
}
