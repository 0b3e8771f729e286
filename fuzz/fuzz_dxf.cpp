// The DXF importer over the input; the first byte sets the text-width option.
#include <cstdint>
#include <string_view>

#include "exchange/dxfdrawing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    vq::dxf::LoadOptions options;
    options.adjustTextWidth = data[0] & 1;
    vq::dxf::Drawing drawing;
    vq::dxf::LoadDxf(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1), options,
                     &drawing);
    return 0;
}
