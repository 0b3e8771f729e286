#pragma once
// "文字認識変換": a rectangle, turned at any angle, drawn around a piece of raster text by
// the two ends of its base line and a point giving its height; the text inside is
// recognised and replaced by text elements along the base line, in one undo step.
#include "geometry/point.h"
#include "platform/cmdids.h"
#include "tools/framework/operate.h"

class CRasterLayer;

inline constexpr UINT kCursorCharRecog = 3372;

class VCKOpCharRecog : public VCKOperate {
public:
    VCKOpCharRecog();
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override;
    bool OnBack(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;
    bool OnTyped() override { return TypedPointAsClick(); }

    // P3 moved square onto the side of the base line the text stands on (left of it as
    // seen looking from P1 to P2); a point on the other side gives no height.
    static CDPoint ProjectHeightPoint(const CDPoint& p1, const CDPoint& p2, const CDPoint& p3);
    // The triangles between the bounds' corners and a turned rectangle P1..P4; none when
    // the rectangle lies along the axes.
    static int CornerTriangles(const CDPoint pts[4], const double bounds[4],
                               CDPoint out[4][6], int counts[4]);

private:
    enum class Step { First, Second, Height, Place };
    void Complete();
    int RecognizeWithKit();
    int RecognizeWithEngine();
    void CutCorners();
    // Selects the frame's area of the active layer (its characters only, with textOnly),
    // less the corners outside the turned frame; a and b are the bounds in pixels. Null
    // without an active layer.
    CRasterLayer* SelectFrame(bool textOnly, CDPoint* a, CDPoint* b);

    // P1 and P2 the base line, P3 the height point, P4 the fourth corner, P5 = P1.
    CDPoint m_pt[5];
    // Of the base line from P1 to P2, counter-clockwise as seen, 0 to 2 pi.
    double m_dAngle = 0.0;
    // min x, min y, max x, max y of the corners (mm).
    double m_dBounds[4] = {};
};
