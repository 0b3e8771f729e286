#pragma once
// Lengthening and shortening lines to an indicated element (33747 along the line, 33748
// horizontally, 33749 vertically): the user indicates the target, then the lines (or the
// end segments of polylines) to change, one by one or, for a line or guideline target,
// several at once by dragging a fence across them. The end of each line nearer the
// indication moves onto the target; the other end stays.
#include <vector>

#include "platform/arrays.h"
#include "tools/editing/endpoint.h"
#include "tools/framework/operate.h"

class CVecElement;

// Where the working line from p1 toward p2 (mode 0), horizontal (1) or vertical (2)
// through p1 meets the target, taken as unbounded; polyline targets give one point per
// segment whose line is not parallel. The points in *out; returns their number.
int ExtensionPoints(const CDPoint& p1, const CDPoint& p2, const CVecElement* target, int mode,
                    std::vector<CDPoint>* out);

class VCKOpEndPointToElement : public VCKOperate {
public:
    VCKOpEndPointToElement();
    BOOL Start(CQvelDoc* doc, int commandId) override;
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override;
    bool OnRelease(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;
    bool OnBack(const CToolEvent& e) override;
    bool OnTyped() override { return TypedPointAsClick() != 0; }

    // The target is held by its id (slot 0), the lines to change by their places until the
    // change is made; a change of the list under the tool drops what no longer holds.
    void OnDocumentChanged() override;

    // The points on the target the moving end may take, offered for a click to choose.
    const std::vector<CDPoint>& Candidates() const { return m_candidates; }

private:
    enum class Step { Target, Element, Destination };
    CVecElement* Target() const { return HeldElement(0); }
    void OnHeldVanished(int pickStep) override;
    int Mode() const;
    int TakeTarget(const CDPoint& p);
    int TakeElement(const CDPoint& p);
    int ApplyCandidate(const CDPoint& q);
    void ApplyFence();
    void AfterChange();
    void BackTo(Step step);

    int m_nTargetType = -1;
    CUIntArray m_indexes;
    std::vector<CDPoint> m_candidates;
    CDPoint m_ptFixed;
    CDPoint m_ptMoving;
    int m_bFence = 0;
    // A polyline's last vertex moves (else its first).
    bool m_bMovesLast = false;
    CDPoint m_ptFenceStart, m_ptFenceEnd;
};
