/*
 * Gathers two opposite corners, with an XOR rectangle following the mouse between them, and hands
 * the view an ordered rectangle to zoom to. Typed points are wrapped as events and pass through
 * OnPoint, so both kinds of input meet the same checks.
 */
#include "tools/framework/zoomrect.h"

#include <algorithm>

#include "tools/framework/cmdmanager.h"
#include "view/view.h"

namespace {
const CStepRow kSteps[] = {
    {"FirstCorner", {"1点目指定", "ゾーン1点目を指定してください。", kPointFrame}},
    {"SecondCorner", {"2点目指定", "ゾーン2点目を指定してください。", kPointFrame}},
};
}  // namespace

VCKOpZoomRect::VCKOpZoomRect() : VCKOperate("部分拡大", kSteps) {}

int VCKOpZoomRect::Draw(CDrawCtx* ctx) {
    if (!At(Step::SecondCorner) || !IsDisplay(ctx)) return 1;
    XorRect(ctx, m_ptFirst, m_ptSecond);
    return 1;
}

bool VCKOpZoomRect::OnPoint(const CToolEvent& e) {
    if (At(Step::FirstCorner)) {
        m_ptFirst = m_ptSecond = e.snapped;
        GoTo(Step::SecondCorner);
        return true;
    }
    m_ptSecond = e.snapped;
    // A rectangle without width or height is refused, and the second corner stays awaited.
    if (m_ptSecond.x == m_ptFirst.x || m_ptSecond.y == m_ptFirst.y) return true;
    const CDPoint lo(std::min(m_ptFirst.x, m_ptSecond.x), std::min(m_ptFirst.y, m_ptSecond.y));
    const CDPoint hi(std::max(m_ptFirst.x, m_ptSecond.x), std::max(m_ptFirst.y, m_ptSecond.y));
    GoTo(Step::FirstCorner);
    if (m_pView) m_pView->ZoomToRect(lo, hi);
    // Posted rather than called, so this tool is ended after the current event.
    if (CToolShell* shell = Shell()) shell->PostCommand(kCmdEndTemporary);
    return true;
}

bool VCKOpZoomRect::OnMove(const CToolEvent& e) {
    m_ptSecond = e.snapped;
    return true;
}

bool VCKOpZoomRect::OnTyped() {
    CDPoint p;
    const int code = GetTypedPoint(&p);
    if (code != 0) {
        ShowInputError(code);
        return false;
    }
    OnPoint(TypedEvent(p));
    return true;
}
