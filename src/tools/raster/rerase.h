#pragma once
// The raster eraser (33388), a temporary tool on top of the running one: a drag over the
// raster erases the pixels under a square of the eraser size along the path. A quick
// click (released within half the double-click time) erases nothing. While it runs, the
// eraser bitmap editor shows the pixels about a point, which a double click chooses; the
// outline of those pixels is the tool's feedback in the editor's view.
#include <memory>
#include <vector>

#include "dialogs/eraserdlg.h"
#include "tools/framework/operate.h"


class VCKOpRasterErase : public VCKOperate, public CEraserEditorHost {
public:
    VCKOpRasterErase();
    ~VCKOpRasterErase() override;
    BOOL Start(CQvelDoc* doc, int commandId) override;
    int End() override;
    int Draw(CDrawCtx* ctx) override;
    // The tool has no steps: a drag is a hover with the button held.
    bool OnHover(const CToolEvent& e) override;
    bool OnDoubleClick(const CToolEvent& e) override;
    bool OnPoint(const CToolEvent& e) override;
    bool OnRelease(const CToolEvent& e) override;
    // Selects the squares along the path (client points) and erases them in one undo step.
    void EraseAlongPath();
    // The timer's end: the press has been held long enough to be a drag.
    void ClickTimerProc();
    // Opens the editor on the document's eraser settings, its outline in the document's
    // first view.
    void OpenEditor();

    // The editor's requests.
    void XorViewFrame() override;
    void UpdateViews() override;
    void EndEditor() override;

private:
    void KillClickTimer();
    void CloseEditor();
    void DrawFrame(CDrawCtx* ctx);

    std::vector<POINT> m_path;
    BOOL m_bTracking = FALSE;
    BOOL m_bClickPending = FALSE;
    UINT m_nTimer = 0;
    CDlgEraserEditor m_editor;
    BOOL m_bEditorOpen = FALSE;
    CQvelView* m_pFrameView = nullptr;  // the view the outline is drawn in
    std::unique_ptr<CToolWindow> m_pEditorWindow;
};
