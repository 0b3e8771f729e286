#include "recognition/userdic.h"

#include <fstream>
#include <sstream>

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
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << word << '\n';
    out.close();
    return static_cast<bool>(out);
}

}  // namespace vq::ocr
