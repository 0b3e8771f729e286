// The recogniser's pattern file reader, the word file reader and the reference file reader
// over the input as a file.
#include <cstdint>

#include "fuzz_common.h"
#include "recognition/icr/icr.h"
#include "recognition/icr/icrlexicon.h"
#include "recognition/icr/icrtouch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A recogniser of its own for every input.
    IcrEngine engine;
    IcrEngineScope bound(engine);
    const std::string path = fuzz::PutFile("in.icr", data, size);
    int id = -1, count = 0, code = 0;
    icrOpen(1, path.c_str(), &id, &count, &code);
    const char* names[1] = {path.c_str()};
    int flags[1] = {0};
    icrWordInit(1, names, flags, 0, path.c_str());
    std::string proposal;
    lexCorrectWord("0CT", &proposal);
    icrTouchInit(path.c_str(), path.c_str());
    return 0;
}
