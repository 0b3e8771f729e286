#pragma once
// The engines a document owns: the raster edit context its layers lend their images to,
// the conversion driver with its vectorizer, and the display state of its paints (drag
// preview, run record). A call into the document binds them to the calling thread for
// its length, so that two documents work at once on two threads without sharing any.
#include "document/convdriver.h"
#include "raster/reditctx.h"

class CQvelDoc;

struct CDocEngines {
    RasterEditEngine rasterEdit;
    CConversionEngine conversion;
    CRasterDisplay display;
};

// Binds a document's engines while the scope lives; what was bound before comes back at
// its end. Scopes nest.
class CDocEngineScope {
public:
    explicit CDocEngineScope(CQvelDoc& doc);
    CDocEngineScope(const CDocEngineScope&) = delete;
    CDocEngineScope& operator=(const CDocEngineScope&) = delete;

private:
    RasterEditScope m_rasterEdit;
    CConversionScope m_conversion;
    CRasterDisplayScope m_display;
};
