// The clipboard block that another program (or another copy of this one) offers for a
// paste: decoded as the paste does, and a raster that arrived read back from the cut
// buffer.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "document/clipboard.h"
#include "document/document.h"
#include "document/rasterlayer.h"
#include "fuzz_common.h"
#include "platform/msgbox.h"
#include "rastkit/rastfile.h"
#include "rastkit/rastkit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static CMessageBoxRecorder boxes;
    static const bool once = [] {
        SetMessageBoxService(&boxes);
        SetLayerWorkFolder(fuzz::ScratchFolder().c_str());
        return true;
    }();
    (void)once;
    // The kit's hooks and last error of one input never reach the next.
    RastKitScope kit;
    boxes.calls.clear();
    g_clipboard.kind = 0;
    const std::vector<unsigned char> block(data, data + size);
    if (DecodeClipboard(block) && g_clipboard.kind == 1) {
        if (std::FILE* f = std::fopen(GetCutBufferPath().c_str(), "rb")) {
            int detected = 0;
            void* info = nullptr;
            rastImage image = rastImportImage(f, RAST_FMT_DETECT, 0, &detected, &info);
            std::fclose(f);
            if (info) FreeMemory(info);
            if (image) rastFreeImage(image);
        }
    }
    g_clipboard.list.RemoveAll();
    g_clipboard.kind = 0;
    return 0;
}
