#pragma once
// The measuring tools: the distance of two points (33700, "２点距離") and the angle at a
// vertex between two legs (33701, "３点角度"). Each shows its result in a dialog and
// starts over; neither changes the document.
#include "tools/framework/operate.h"


class VCKOpMeasureDistance : public VCKOperate {
public:
    VCKOpMeasureDistance();
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;
    bool OnTyped() override;

    // The feedback: the measured line as it stands.
    const CDPoint& StartPoint() const { return m_ptStart; }
    const CDPoint& EndPoint() const { return m_ptEnd; }

private:
    enum class Step { Start, End };

    CDPoint m_ptStart;
    CDPoint m_ptEnd;
};

class VCKOpMeasureAngle : public VCKOperate {
public:
    VCKOpMeasureAngle();
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override;
    bool OnBack(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;
    bool OnTyped() override;

    // The feedback: the vertex and the ends of the two legs as they stand.
    const CDPoint& Vertex() const { return m_ptVertex; }
    const CDPoint& FirstLeg() const { return m_ptLeg1; }
    const CDPoint& SecondLeg() const { return m_ptLeg2; }

private:
    enum class Step { Vertex, FirstLeg, SecondLeg };

    CDPoint m_ptVertex;
    CDPoint m_ptLeg1;
    CDPoint m_ptLeg2;
};
