/*
 * Maps command ids to makers of tools and their cursors. Each tool group enters its rows through
 * AddStandardTools, and Standard keeps the finished table for the whole program. Make then builds
 * a new tool from the row of the id asked for.
 */
#include "tools/factory.h"

#include "tools/charrecog.h"
#include "tools/contourtools.h"
#include "tools/corner.h"
#include "tools/dimension.h"
#include "tools/drawarc.h"
#include "tools/drawcircle.h"
#include "tools/drawellipse.h"
#include "tools/drawline.h"
#include "tools/drawshape.h"
#include "tools/drawtangent.h"
#include "tools/dxfadd.h"
#include "tools/endpoint.h"
#include "tools/extend.h"
#include "tools/guideline.h"
#include "tools/join.h"
#include "tools/measure.h"
#include "tools/measurechange.h"
#include "tools/operate.h"
#include "tools/polyedit.h"
#include "tools/polyheight.h"
#include "tools/rastcorr.h"
#include "tools/rerase.h"
#include "tools/select.h"
#include "tools/seledit.h"
#include "tools/texttool.h"
#include "tools/transform.h"
#include "tools/zoomrect.h"

void CToolFactory::Add(int id, UINT cursor, Maker make) {
    // A second Add for the same id replaces the earlier row.
    m_rows[id] = Row{std::move(make), cursor};
}

std::unique_ptr<VCKOperate> CToolFactory::Make(int id, UINT* cursor) const {
    *cursor = 0;
    // An unknown id, an empty maker or a maker returning null all end in nullptr with the cursor
    // left at 0, so a cursor is reported only together with a tool. The caller owns the tool.
    auto it = m_rows.find(id);
    if (it == m_rows.end() || !it->second.make) return nullptr;
    std::unique_ptr<VCKOperate> tool = it->second.make();
    if (tool) *cursor = it->second.cursor;
    return tool;
}

const CToolFactory& CToolFactory::Standard() {
    // Built at the first call and constant from then on.
    static const CToolFactory table = [] {
        CToolFactory f;
        AddStandardTools(f);
        return f;
    }();
    return table;
}

void AddStandardTools(CToolFactory& f) {
    AddZoomRectTool(f);
    AddMeasureTools(f);
    AddSelectionTools(f);
    AddTransformTools(f);
    AddSelectionEditTools(f);
    AddRasterEraseTool(f);
    AddEllipseTools(f);
    AddDimensionTools(f);
    AddGuidelineTools(f);
    AddTextTools(f);
    AddContourTools(f);
    AddCircleTools(f);
    AddArcTools(f);
    AddLineTools(f);
    AddShapeTools(f);
    AddTangentDrawTools(f);
    AddRasterCorrectionTools(f);
    AddDxfAddTools(f);
    AddCornerTool(f);
    AddExtendTools(f);
    AddJoinTool(f);
    AddEndPointTools(f);
    AddPolylineEditTools(f);
    AddPolylineHeightTool(f);
    AddMeasureChangeTools(f);
    AddCharRecogTools(f);
}
