#pragma once
// Polyline editing (33750) and decomposition (33751). The edit tool lets the user choose a
// polyline, drag its vertices, delete one by a double click, and through its context menu
// (109) move, add or delete a vertex, open or close the polyline, or split it at a vertex.
// The decomposition replaces a polyline by one line per segment after a confirmation.
#include "tools/framework/operate.h"

class CToolFactory;
class CVecPolyline;


class VCKOpPolylineEdit : public VCKOperate {
public:
    VCKOpPolylineEdit();
    ~VCKOpPolylineEdit() override;
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override;
    bool OnRelease(const CToolEvent& e) override;
    bool OnDoubleClick(const CToolEvent& e) override;
    bool OnBack(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;
    bool OnTyped() override;
    BOOL OnCmdMsg(UINT id, int code) override;
    BOOL OnUpdateCommand(UINT id, BOOL* enabled, BOOL* checked) override;

    // Splits the chosen polyline at vertex k into two open polylines appended to the list
    // (the split one is left where it is); FALSE when memory runs out.
    BOOL SplitPolyline(int k);
    // Undo and redo of a split hand the tool the polyline at index (the restored whole or
    // the second part) to go on with.
    void FollowPolyline(int index);
    // The chosen polyline's position in the list (-1: none).
    int ChosenIndex() const;

private:
    enum class Step { Choose, Chosen, Drag, MenuMove };
    CVecPolyline* Polyline() const;
    void Choose(int index);
    void OnHeldVanished(int pickStep) override;
    // One change of the chosen polyline in an undo step of its own; the document is marked
    // modified.
    template <class F>
    void Change(F change);
    void ArmDoubleClick();
    void StopTimer();
    void AfterChange();

    // The chosen polyline's position when it was last looked up (-1: none). The tool
    // holds the polyline itself by its id.
    mutable int m_nPolyline = -1;
    int m_nVertex = 0;
    CDPoint m_ptCurrent;
    CDPoint m_ptPress;
    int m_bDragging = 0;
    // Set once the double-click time since choosing the polyline has passed.
    int m_bTimerFired = 0;
    UINT m_nTimer = 0;
};

class VCKOpPolylineExplode : public VCKOperate {
public:
    VCKOpPolylineExplode();
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override;
    bool OnTyped() override { return TypedPointAsClick() != 0; }

private:
    enum class Step { Choose, Confirm };

    int m_nPolyline = -1;
};

void AddPolylineEditTools(CToolFactory& f);
