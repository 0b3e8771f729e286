#include "tools/framework/factory.h"

#include "tools/dimensions/dimension.h"
#include "tools/dimensions/measure.h"
#include "tools/dimensions/texttool.h"
#include "tools/drawing/drawarc.h"
#include "tools/drawing/drawcircle.h"
#include "tools/drawing/drawellipse.h"
#include "tools/drawing/drawline.h"
#include "tools/drawing/drawshape.h"
#include "tools/drawing/drawtangent.h"
#include "tools/drawing/dxfadd.h"
#include "tools/drawing/guideline.h"
#include "tools/editing/contourtools.h"
#include "tools/editing/corner.h"
#include "tools/editing/endpoint.h"
#include "tools/editing/extend.h"
#include "tools/editing/join.h"
#include "tools/editing/measurechange.h"
#include "tools/editing/polyedit.h"
#include "tools/editing/polyheight.h"
#include "tools/framework/operate.h"
#include "tools/framework/zoomrect.h"
#include "tools/raster/rastcorr.h"
#include "tools/raster/rerase.h"
#include "tools/recognition/charrecog.h"
#include "tools/selection/select.h"
#include "tools/selection/seledit.h"
#include "tools/selection/transform.h"

void CToolFactory::Add(int id, UINT cursor, Maker make) {
    m_rows[id] = Row{std::move(make), cursor};
}

std::unique_ptr<VCKOperate> CToolFactory::Make(int id, UINT* cursor) const {
    *cursor = 0;
    auto it = m_rows.find(id);
    if (it == m_rows.end() || !it->second.make) return nullptr;
    std::unique_ptr<VCKOperate> tool = it->second.make();
    if (tool) *cursor = it->second.cursor;
    return tool;
}

const CToolFactory& CToolFactory::Standard() {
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
