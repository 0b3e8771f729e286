#pragma once
// VCKOpZoomRect (33854, "部分拡大"): zooms the view onto a rectangle of two corners. It
// runs as the temporary tool on top of whatever runs and, once zoomed, asks the manager
// to end it (33101), so the interrupted tool resumes with its input intact.
#include "tools/framework/operate.h"


class VCKOpZoomRect : public VCKOperate {
public:
    VCKOpZoomRect();
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;
    bool OnTyped() override;

private:
    enum class Step { FirstCorner, SecondCorner };

    CDPoint m_ptFirst;
    CDPoint m_ptSecond;
};
