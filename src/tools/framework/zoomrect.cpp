#include "tools/framework/zoomrect.h"

#include <algorithm>

#include "tools/framework/cmdmanager.h"
#include "tools/framework/factory.h"
#include "view/view.h"

namespace {
const CStepRow kSteps[] = {
    {"FirstCorner", {"1点目指定", "ゾーン1点目を指定してください。", kPointFrame}},
    {"SecondCorner", {"2点目指定", "ゾーン2点目を指定してください。", kPointFrame}},
};
}  // namespace

void AddZoomRectTool(CToolFactory& f) { f.Add<VCKOpZoomRect>(kCmdZoomRect, 3332); }

VCKOpZoomRect::VCKOpZoomRect() : VCKOperate("部分拡大", kSteps) {}

int VCKOpZoomRect::Draw(CDrawCtx* ctx) {
    if (!At(Step::SecondCorner) || !IsDisplay(ctx)) return 1;
    XorRect(ctx, m_ptFirst, m_ptSecond);
    return 1;
}

int VCKOpZoomRect::OnPoint(UINT, int, int, CDPoint*, CDPoint* snapped) {
    if (At(Step::FirstCorner)) {
        m_ptFirst = m_ptSecond = *snapped;
        GoTo(Step::SecondCorner);
        return 1;
    }
    m_ptSecond = *snapped;
    if (m_ptSecond.x == m_ptFirst.x || m_ptSecond.y == m_ptFirst.y) return 1;
    const CDPoint lo(std::min(m_ptFirst.x, m_ptSecond.x), std::min(m_ptFirst.y, m_ptSecond.y));
    const CDPoint hi(std::max(m_ptFirst.x, m_ptSecond.x), std::max(m_ptFirst.y, m_ptSecond.y));
    GoTo(Step::FirstCorner);
    if (m_pView) m_pView->ZoomToRect(lo, hi);
    if (CToolShell* shell = Shell()) shell->PostCommand(kCmdEndTemporary);
    return 1;
}

int VCKOpZoomRect::OnMovePoint(UINT, int, int, CDPoint*, CDPoint* snapped) {
    m_ptSecond = *snapped;
    return 1;
}

int VCKOpZoomRect::OnEnter() {
    CDPoint p;
    const int code = GetTypedPoint(&p);
    if (code != 0) {
        ShowInputError(code);
        return 0;
    }
    OnPoint(0, 0, 0, &p, &p);
    return 1;
}
