// The recognition user dictionary: the input is the file; it is checked, read, and a word
// is added to it.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "recognition/userdic.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::PutFile("user.dic", data, size);
    using namespace vq::ocr;
    CheckUserDic(path);
    std::vector<std::string> words;
    ReadUserDic(path, words);
    AppendUserDicWord(path, "\x90\x7d\x96\xca");
    words.clear();
    ReadUserDic(path, words);
    return 0;
}
