// 文字の編集: the selected texts change their string (one text alone), font and size where
// they stand.
#include <cstdlib>
#include <memory>
#include <vector>

#include "dialogs/fontdlg.h"
#include "dialogs/textedit.h"
#include "document/dlgservice.h"
#include "document/document.h"
#include "elements/drawctx.h"
#include "elements/fonttable.h"
#include "elements/text.h"
#include "view/view.h"
#include "view/viewwindow.h"

// Editing is allowed only when the selection is not empty and each selected index names an
// existing text element; OnEditText relies on that check for its unchecked casts. The dialog opens
// with the first text's font, and its result is written to all the selected texts. One prepared
// draw context converts heights and widths between document units and device pixels in both
// directions.
BOOL CQvelView::CanEditText() const {
    if (!m_pDoc) return FALSE;
    const CVecSelInfo& sel = m_pDoc->m_selInfo;
    if (sel.GetSize() == 0) return FALSE;
    for (int i = 0; i < sel.GetSize(); ++i) {
        const int index = static_cast<int>(sel[i]);
        if (index < 0 || index >= m_pDoc->m_elements.GetCount()) return FALSE;
        const CVecElement* e = m_pDoc->m_elements.GetAt(index);
        if (!e || e->GetType() != kVecText) return FALSE;
    }
    return TRUE;
}

void CQvelView::OnEditText() {
    if (!CanEditText()) return;
    CDialogService* dialogs = m_pDoc->Dialogs();
    if (!dialogs) return;
    const CVecSelInfo& sel = m_pDoc->m_selInfo;
    // A copy, so that undo and the write loop use the same list whatever happens to the selection
    // while the dialog runs.
    std::vector<int> indexes;
    for (int i = 0; i < sel.GetSize(); ++i) indexes.push_back(static_cast<int>(sel[i]));
    auto* first = static_cast<CVecText*>(m_pDoc->m_elements.GetAt(indexes[0]));

    std::unique_ptr<CDC> dc = m_pWindow->GetClientDC();
    if (!dc) return;
    OnPrepareDC(dc.get());
    CDrawCtx ctx;
    PrepareDrawContext(dc.get(), &ctx);
    LOGFONT font;
    g_FontTable.MakeLogFont(first->m_nFont, ctx.DocToDeviceLength(first->m_dHeight),
                            first->m_ptDir.x, first->m_ptDir.y, &font);
    CDlgTextEdit dlg(AppSettings());
    const bool one = indexes.size() == 1;
    // With several texts the string starts empty and is not written back; only font and size
    // apply.
    dlg.SetTextAndFont(one ? TextFromInternal(first->m_strText) : CString(), font);
    const int result = dialogs->Run(dlg);
    dlg.Finish(result);
    if (result != IDOK) return;

    m_pDoc->SetModifiedFlag(1);
    // Recorded before the loop below overwrites the elements.
    if (m_pDoc->m_undo.Begin(kUndoEditTexts, indexes.data(), static_cast<int>(indexes.size())))
        m_pDoc->m_undo.End(1);
    LOGFONT lf = dlg.m_font;
    // A LOGFONT height may be negative (character height) or positive (cell height); only its
    // magnitude is a length.
    int heightPx = std::abs(lf.lfHeight);
    const CAppSettings& settings = AppSettings();
    if (settings.m_bFixedTextSize) {
        heightPx = ctx.DocToDeviceLength(settings.m_dFixedTextHeight);
        lf.lfHeight = -heightPx;
    }
    const int fontIndex = g_FontTable.AddFont(lf);
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        auto* t = static_cast<CVecText*>(m_pDoc->m_elements.GetAt(indexes[i]));
        // The stored form joins the lines by F0 C5.
        if (i == 0 && one) t->m_strText = TextToInternal(dlg.m_strText);
        if (fontIndex >= 0) t->m_nFont = fontIndex;
        // The fixed height is stored directly, without the rounding of a trip through whole
        // pixels.
        t->m_dHeight = settings.m_bFixedTextSize ? settings.m_dFixedTextHeight
                                                 : ctx.DeviceToDocLength(heightPx);
        int size[2] = {0, 0};
        // Measured after string, font and height are set; if measuring fails, the old width stays.
        if (t->GetTextExtent(&ctx, size) > 0) t->m_dWidth = ctx.DeviceToDocLength(size[0]);
    }
    if (CDocCommandManager* cm = m_pDoc->GetCommandManager()) cm->SyncMoveResizeFrame();
    m_pDoc->UpdateAllViews();
}
