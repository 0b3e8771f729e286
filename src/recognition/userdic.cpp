#include "recognition/userdic.h"

#include <fstream>
#include <sstream>

#include "platform/filereplace.h"
#include "recognition/ocrbackend.h"

namespace vq::ocr {

namespace {

constexpr size_t kMaxWordBytes = 255;
constexpr std::streamoff kMaxDicBytes = 16 * 1024 * 1024;

bool ReadAll(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || size > kMaxDicBytes) return false;
    in.seekg(0);
    bytes.resize(static_cast<size_t>(size));
    in.read(bytes.data(), size);
    return static_cast<bool>(in) || in.eof();
}

}  // namespace

bool CreateUserDic(const std::string& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << kUserDicHeader << '\n';
    out.close();
    return static_cast<bool>(out);
}

std::uint16_t CheckUserDic(const std::string& path) {
    std::string bytes;
    if (!ReadAll(path, bytes)) return kOcrErrIo;
    const std::string header = std::string(kUserDicHeader) + '\n';
    return bytes.compare(0, header.size(), header) == 0 ? kOcrErrNone : kOcrErrDicFormat;
}

bool ReadUserDic(const std::string& path, std::vector<std::string>& words) {
    words.clear();
    std::string bytes;
    if (!ReadAll(path, bytes)) return false;
    std::istringstream in(bytes);
    std::string line;
    if (!std::getline(in, line) || line != kUserDicHeader) return false;
    while (std::getline(in, line))
        if (!line.empty()) words.push_back(line);
    return true;
}

bool AppendUserDicWord(const std::string& path, const std::string& word) {
    if (word.empty() || word.size() > kMaxWordBytes ||
        word.find_first_of("\r\n") != std::string::npos)
        return false;
    // The whole file is written anew and put in place in one step: a file that lost its last
    // line end (another writer, an append cut short) gets it back before the word, and an
    // append cut short now leaves the dictionary as it was.
    std::string bytes;
    if (!ReadAll(path, bytes) || bytes.size() + word.size() + 2 > static_cast<std::size_t>(kMaxDicBytes))
        return false;
    if (!bytes.empty() && bytes.back() != '\n') bytes += '\n';
    bytes += word;
    bytes += '\n';
    return WriteFileReplacing(path.c_str(), bytes.data(), bytes.size()) != FALSE;
}

}  // namespace vq::ocr
