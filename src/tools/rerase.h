#pragma once
// The raster eraser (33388), a temporary tool on top of the running one: a drag over the
// raster erases the pixels under a square of the eraser size along the path. A quick
// click (released within half the double-click time) erases nothing.
#include <vector>

#include "tools/operate.h"

class CToolFactory;

class VCKOpRasterErase : public VCKOperate {
public:
    ~VCKOpRasterErase() override;
    const char* GetName() const override { return "消去"; }
    const char* GetPrompt() const override { return "消去実行"; }
    const char* GetStatusText() const override { return "ラスタ図形上をドラッグしてください。"; }
    BOOL Start(CQvelDoc* doc, int commandId) override;
    int End() override;
    int OnHover(UINT flags, int x, int y, CQvelView* view) override;
    int OnLButtonDblClk(UINT flags, int x, int y, CQvelView* view) override;
    int OnLButtonDown(UINT flags, int x, int y, CQvelView* view) override;
    int OnLButtonUp(UINT flags, int x, int y, CQvelView* view) override;
    int GetPointKind() const override { return kPointFrame; }
    // Selects the squares along the path (client points) and erases them in one undo step.
    void EraseAlongPath();
    // The timer's end: the press has been held long enough to be a drag.
    void ClickTimerProc();

    std::vector<POINT> m_path;
    BOOL m_bTracking = FALSE;
    BOOL m_bClickPending = FALSE;
    UINT m_nTimer = 0;

private:
    void KillClickTimer();
};

void AddRasterEraseTool(CToolFactory& f);
