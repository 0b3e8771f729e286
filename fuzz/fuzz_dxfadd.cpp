// The DXF add layer over the input as a file, read the way the add tool reads it: the
// header, then every entity through its reader with its layer and line type looked up.
// The first byte: bit 0 the text-width option, bit 1 a file named .dwg, bit 2 a stop
// check that stops at its third question.
#include <cstdint>

#include "exchange/dxfimport.h"
#include "fuzz_common.h"
#include "platform/msgbox.h"

namespace {

void LookUp(const CString& layer, const CString& lineType) {
    CDxfLayer l;
    DxfCnvGetLayer(layer, &l);
    CDxfLineType t;
    DxfCnvGetLineType(lineType, &t);
}

// An entity through its reader, then its layer and line type as the add tool looks them up.
template <class Record>
void Take(int i, int (*read)(int, Record*)) {
    Record e;
    if (read(i, &e)) LookUp(e.m_strLayer, e.m_strLineType);
}

void ReadAll() {
    CDxfHeader header;
    DxfCnvReadHeader(&header);
    const int n = DxfCnvGetEntityCount();
    for (int i = -1; i <= n; ++i) {
        switch (DxfCnvGetEntityType(i)) {
            case DXFCNV_LINE:
                Take(i, DxfCnvGetLine);
                break;
            case DXFCNV_CIRCLE:
                Take(i, DxfCnvGetCircle);
                break;
            case DXFCNV_ARC:
                Take(i, DxfCnvGetArc);
                break;
            case DXFCNV_TEXT:
                Take(i, DxfCnvGetText);
                break;
            case DXFCNV_POLYLINE: {
                CDxfPolyline e;
                if (DxfCnvGetPolyline(i, &e)) {
                    LookUp(e.m_strLayer, e.m_strLineType);
                    for (const CDxfVertex& v : e.m_vertices) LookUp(v.m_strLayer, v.m_strLineType);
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
    if (flags & 4)
        DxfCnvSetStopCheck([&asked] { return ++asked >= 3 ? TRUE : FALSE; });
    else
        DxfCnvSetStopCheck(nullptr);
    DxfCnvReadFile(path.c_str(), "", "", flags & 1, 0);
    ReadAll();  // after a failed read too: the readers must find no drawing
    DxfCnvFreeDrawing();
    DxfCnvSetStopCheck(nullptr);
    return 0;
}
