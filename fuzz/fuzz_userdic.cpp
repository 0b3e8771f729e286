// The recognition user dictionary: the input is the file; it is checked, read, and words
// are added to it. A dictionary that reads keeps its words, each added word comes back on
// a line of its own after them, and nothing is glued to the last word.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "recognition/userdic.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::PutFile("user.dic", data, size);
    using namespace vq::ocr;
    CheckUserDic(path);
    std::vector<std::string> words;
    const bool read = ReadUserDic(path, words);
    for (const char* word : {"\x90\x7d\x96\xca", "A-001"}) {
        if (!AppendUserDicWord(path, word)) std::abort();  // the file was written just now
        std::vector<std::string> after;
        if (ReadUserDic(path, after) != read) std::abort();
        if (!read) continue;
        words.push_back(word);
        if (after != words) std::abort();
    }
    return 0;
}
