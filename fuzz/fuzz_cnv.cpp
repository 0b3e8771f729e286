// The .cnv conversion-parameter loader over the input as a file.
#include <cstdint>

#include "exchange/cnvparam.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::PutFile("in.cnv", data, size);
    tagCnvParam params{};
    CCnvParamFile::Load(path.c_str(), params);
    return 0;
}
