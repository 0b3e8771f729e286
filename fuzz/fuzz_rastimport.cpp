// Raster import: the first byte picks the format (0 detects it, else one of the table's
// format numbers) and the TIFF page; the rest is the file. What comes back is written again
// in the same format and read back, so that the writers see what the readers accept.
#include <cstdint>
#include <cstdio>

#include "fuzz_common.h"
#include "rastformats.h"
#include "rastkit/rastfile.h"
#include "rastkit/rastkit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int format = fuzz::kRasterFormats[(data[0] & 0x1f) % fuzz::kRasterFormatCount];
    const int page = data[0] >> 5;
    std::FILE* f = fuzz::OpenBytes(data + 1, size - 1);
    if (!f) return 0;
    int detected = 0;
    void* info = nullptr;
    rastImage image = rastImportImage(f, format, page, &detected, &info);
    std::fclose(f);
    if (image && detected > 0 && TPictureRows(image) <= 4096 && TPictureColumns(image) <= 4096) {
        if (std::FILE* out = std::tmpfile()) {
            if (rastExportImage(image, out, detected, info, nullptr) == 1) {
                std::rewind(out);
                int again = 0;
                if (rastImage back = rastImportImage(out, detected, 0, &again, nullptr))
                    rastFreeImage(back);
            }
            std::fclose(out);
        }
    }
    rastFreeImage(image);
    if (info) FreeMemory(info);
    rastClearError();
    return 0;
}
