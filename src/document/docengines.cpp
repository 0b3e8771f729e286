/*
 * Turns a document or a bare engine set into four member scopes, destroyed in reverse order.
 */
#include "document/docengines.h"

#include "document/document.h"

CDocEngineScope::CDocEngineScope(CQvelDoc& doc) : CDocEngineScope(doc.Engines()) {}

CDocEngineScope::CDocEngineScope(CDocEngines& engines)
    : m_rasterEdit(engines.rasterEdit),
      m_conversion(engines.conversion),
      m_display(engines.display),
      m_recognition(engines.recognition) {}
