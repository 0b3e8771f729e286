// Opening a document: the first byte picks the extension (every native and raster one the
// open takes); the rest is the file.
#include <cstdint>
#include <string>

#include "document/dlgservice.h"
#include "document/docfile.h"
#include "document/document.h"
#include "document/rasterlayer.h"
#include "fuzz_common.h"
#include "platform/msgbox.h"
#include "rastkit/rastkit.h"

namespace {

const char* const kExtensions[] = {".rvx", ".rvz", ".rvd", ".tif", ".tiff", ".cg4", ".g4",
                                   ".g3",  ".b4",  ".rnl", ".dsi", ".c4",   ".img", ".pcx",
                                   ".rlc", ".mmr", ".cit", ".cal", ".bmp",  ".dib"};
constexpr int kCount = sizeof kExtensions / sizeof kExtensions[0];

// The page-specified reading of a multi-page TIFF takes its second page.
class SecondPage : public CDialogService {
public:
    std::optional<int> ChooseOpenPage(const char*, int pages) override { return pages > 1 ? 1 : 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static CMessageBoxRecorder boxes;
    static bool once = [] {
        SetMessageBoxService(&boxes);
        SetLayerWorkFolder(fuzz::ScratchFolder().c_str());
        return true;
    }();
    (void)once;
    boxes.calls.clear();
    const std::string name = std::string("in") + kExtensions[data[0] % kCount];
    const std::string path = fuzz::PutFile(name.c_str(), data + 1, size - 1);
    {
        SecondPage pages;
        CQvelDoc doc;
        doc.SetDialogs(&pages);
        doc.OnOpenDocument(path.c_str());
    }
    rastClearError();
    return 0;
}
