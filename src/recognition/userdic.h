#pragma once
// The engine's user word dictionary file: a first line naming the format, then one
// word per line in CP932.
#include <cstdint>
#include <string>
#include <vector>

namespace vq::ocr {

inline constexpr char kUserDicHeader[] = "VQ-OCR-USERDIC 1";

// Writes an empty dictionary; false when the file cannot be written.
bool CreateUserDic(const std::string& path);
// kOcrErrNone when path holds a dictionary, kOcrErrIo when it cannot be read,
// kOcrErrDicFormat when it can be read and is something else.
std::uint16_t CheckUserDic(const std::string& path);
// The words of a dictionary; false when the file is not a readable dictionary.
bool ReadUserDic(const std::string& path, std::vector<std::string>& words);
// Appends one word (at most 255 bytes, no line breaks) on a line of its own, replacing the
// file in one step; false, the file as it was, when it cannot be read or written.
bool AppendUserDicWord(const std::string& path, const std::string& word);

}  // namespace vq::ocr
