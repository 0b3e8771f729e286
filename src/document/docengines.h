#pragma once
// The engines a document owns: the raster edit context its layers lend their images to,
// the conversion driver with its vectorizer, the display state of its paints (drag
// preview, run record) and the recogniser of its text commands. A call into the document
// binds them to the calling thread for its length, so that two documents work at once on
// two threads without sharing any.
#include <optional>

#include "document/convdriver.h"
#include "document/dococr.h"
#include "raster/reditctx.h"

class CQvelDoc;

struct CDocEngines {
    RasterEditEngine rasterEdit;
    CConversionEngine conversion;
    CRasterDisplay display;
    CRecognitionEngine recognition;
};

// Binds a document's engines while the scope lives; what was bound before comes back at
// its end. Scopes nest.
class CDocEngineScope {
public:
    explicit CDocEngineScope(CQvelDoc& doc);
    // Engines of no document's: a layer read on its own, a preview.
    explicit CDocEngineScope(CDocEngines& engines);
    CDocEngineScope(const CDocEngineScope&) = delete;
    CDocEngineScope& operator=(const CDocEngineScope&) = delete;

private:
    RasterEditScope m_rasterEdit;
    CConversionScope m_conversion;
    CRasterDisplayScope m_display;
    CRecognitionScope m_recognition;
};

// Binds the engines given, if any, while the scope lives.
class CDocEngineScopeIf {
public:
    explicit CDocEngineScopeIf(CDocEngines* engines) {
        if (engines) m_bound.emplace(*engines);
    }

private:
    std::optional<CDocEngineScope> m_bound;
};
