#pragma once
// The selection tools: a pick or a window (object), a pick or a fence line (crossing) and
// a two-click rectangle. They follow the document's selection mode: vector elements or
// the raster of the active layer. They take the mouse buttons themselves rather than
// the click protocol of the base, so that a press and a release can span a window.
#include "tools/operate.h"

class CToolFactory;

class VCKOpSelectObject : public VCKOperate {
public:
    const char* GetName() const override { return "オブジェクト選択"; }
    const char* GetPrompt() const override;
    const char* GetStatusText() const override;
    int Draw(CDrawCtx* ctx) override;
    int OnLButtonDown(UINT flags, int x, int y, CQvelView* view) override;
    int OnLButtonUp(UINT flags, int x, int y, CQvelView* view) override;
    int OnRButtonDown(UINT flags, int x, int y, CQvelView* view) override;
    int OnMouseMoveTracking(UINT flags, int x, int y, CQvelView* view) override;
    int GetPointKind() const override { return kPointSelect; }
    int OnEnterKey(CQvelView* view) override;

    CDPoint m_ptFirst;
    CDPoint m_ptSecond;

protected:
    // The pick or window between the two points; the crossing tool takes a fence.
    virtual void SelectBetween(UINT flags, BOOL click, BOOL typed);
    virtual BOOL PressEndsTracking() const { return TRUE; }
};

class VCKOpSelectCross : public VCKOpSelectObject {
public:
    const char* GetName() const override { return "クロス選択"; }
    const char* GetPrompt() const override;
    const char* GetStatusText() const override;
    int Draw(CDrawCtx* ctx) override;

protected:
    void SelectBetween(UINT flags, BOOL click, BOOL typed) override;
    BOOL PressEndsTracking() const override { return FALSE; }
};

class VCKOpSelectRect : public VCKOperate {
public:
    const char* GetName() const override;
    const char* GetPrompt() const override;
    const char* GetStatusText() const override;
    int Draw(CDrawCtx* ctx) override;
    int OnLButtonDown(UINT flags, int x, int y, CQvelView* view) override;
    int OnRButtonDown(UINT flags, int x, int y, CQvelView* view) override;
    int OnMouseMoveTracking(UINT flags, int x, int y, CQvelView* view) override;
    int GetPointKind() const override { return kPointSelect; }
    int OnEnterKey(CQvelView* view) override;

    CDPoint m_ptFirst;
    CDPoint m_ptSecond;

private:
    void TakePoint(UINT flags, const CDPoint& p, BOOL typed);
};

// After a raster selection in vectorize-on-select mode: the new selection becomes
// elements in one undo step.
void VectorizeOnSelect(CQvelDoc* doc, BOOL remove);

void AddSelectionTools(CToolFactory& f);
