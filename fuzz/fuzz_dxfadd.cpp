// The DXF add layer over the input as a file, read the way the add tool reads it: the
// header, then every entity through its reader with its layer and line type looked up.
// The first byte: bit 0 the text-width option, bit 1 a file named .dwg, bit 2 a stop
// check that stops at its third question.
#include <cstdint>

#include "exchange/dxfimport.h"
#include "fuzz_common.h"
#include "platform/msgbox.h"

namespace {

void LookUp(const CDxfImport& dxf, const CString& layer, const CString& lineType) {
    CDxfLayer l;
    dxf.GetLayer(layer, &l);
    CDxfLineType t;
    dxf.GetLineType(lineType, &t);
}

// An entity through its reader, then its layer and line type as the add tool looks them up.
template <class Record>
void Take(const CDxfImport& dxf, int i, int (CDxfImport::*read)(int, Record*) const) {
    Record e;
    if ((dxf.*read)(i, &e)) LookUp(dxf, e.m_strLayer, e.m_strLineType);
}

void ReadAll(const CDxfImport& dxf) {
    CDxfHeader header;
    dxf.ReadHeader(&header);
    const int n = dxf.GetEntityCount();
    for (int i = -1; i <= n; ++i) {
        switch (dxf.GetEntityType(i)) {
            case DXFCNV_LINE:
                Take(dxf, i, &CDxfImport::GetLine);
                break;
            case DXFCNV_CIRCLE:
                Take(dxf, i, &CDxfImport::GetCircle);
                break;
            case DXFCNV_ARC:
                Take(dxf, i, &CDxfImport::GetArc);
                break;
            case DXFCNV_TEXT:
                Take(dxf, i, &CDxfImport::GetText);
                break;
            case DXFCNV_POLYLINE: {
                CDxfPolyline e;
                if (dxf.GetPolyline(i, &e)) {
                    LookUp(dxf, e.m_strLayer, e.m_strLineType);
                    for (const CDxfVertex& v : e.m_vertices)
                        LookUp(dxf, v.m_strLayer, v.m_strLineType);
                }
                break;
            }
            default:
                break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static CMessageBoxRecorder boxes;
    static CScopedMessageBoxService scope(&boxes);
    boxes.calls.clear();
    const std::uint8_t flags = data[0];
    const std::string path = fuzz::PutFile(flags & 2 ? "in.dwg" : "in.dxf", data + 1, size - 1);
    int asked = 0;
    CDxfImport dxf;
    if (flags & 4) dxf.SetStopCheck([&asked] { return ++asked >= 3 ? TRUE : FALSE; });
    dxf.ReadFile(path.c_str(), flags & 1);
    ReadAll(dxf);  // after a failed read too: the readers must find no drawing
    return 0;
}
