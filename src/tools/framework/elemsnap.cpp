/*
 * Packs a tool's snap query into one request for the document's element list and hands back that
 * list's result code.
 */
#include "tools/framework/elemsnap.h"

#include "document/document.h"
#include "elements/snap.h"

int SnapToElementList(CQvelDoc* doc, int mode, const CDPoint& p, CDPoint* out,
                      const BYTE* layerVisible, int showGuides, CVecElement* extra,
                      int searchArea) {
    // Without a document the point passes through unchanged; mode 5 answers 1.
    if (!doc) {
        *out = p;
        return mode & 1;
    }
    CSnapRequest req;
    req.mode = mode;
    req.point = p;
    req.out = out;
    req.layerVisible = layerVisible;
    req.guidelinesShown = showGuides ? TRUE : FALSE;
    req.extra = extra;
    req.searchArea = searchArea;
    return doc->m_elements.SnapPoint(req);
}
