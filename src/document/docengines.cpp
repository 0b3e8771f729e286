#include "document/docengines.h"

#include "document/document.h"

CDocEngineScope::CDocEngineScope(CQvelDoc& doc)
    : m_rasterEdit(doc.Engines().rasterEdit),
      m_conversion(doc.Engines().conversion),
      m_display(doc.Engines().display) {}
