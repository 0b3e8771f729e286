/*
 * Strokes an X over the given document points, converting them to device pixels first, so the
 * marks keep their size at any zoom; a missing context, device or point array draws nothing.
 */
#include "tools/framework/vertexmarks.h"

#include "elements/drawctx.h"
#include "elements/drawtables.h"
#include "tools/framework/operate.h"

void DrawVertexMarks(CDrawCtx* ctx, const CPen& dotted, const CDPoint* pts, int count) {
    if (!ctx || !ctx->m_pDC || !pts) return;
    CDC* dc = ctx->m_pDC;
    CPenRop keep(dc, dotted, R2_COPYPEN);
    for (int i = 0; i < count; ++i) {
        const POINT c = ctx->DocToDevicePoint(pts[i]);
        for (const int dx : {-3, 3}) {
            for (const int dy : {-3, 3}) {
                dc->MoveTo(c.x, c.y);
                dc->LineTo(c.x + dx, c.y + dy);
            }
        }
    }
}
