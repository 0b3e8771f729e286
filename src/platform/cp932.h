#pragma once
// CP932 <-> UTF-8 at the user-interface boundary, through iconv's "CP932" (which knows
// the NEC and IBM extensions and maps the user-defined area F040-F9FC, where the stored
// texts keep their F0 markup codes, to the private-use characters U+E000-U+E757).
//
// Every two-byte code of the code page survives a round trip, except the duplicate
// codes the code page defines twice (NEC row 13 and NEC-selected IBM extensions); they
// come back as the one code Windows itself writes for that character.
#include <string>
#include <string_view>

#include "platform/cstring.h"

namespace vq {

// Strict: FALSE (and an empty result) when the input holds a byte sequence that is not
// a character of the source encoding or has no counterpart in the target.
bool TryToUtf8(std::string_view cp932, std::string& utf8);
bool TryFromUtf8(std::string_view utf8, std::string& cp932);

// Lossy, for showing and taking text: a CP932 character that cannot be read becomes
// U+FFFD; a UTF-8 sequence that cannot be read or written in CP932 becomes '?'.
std::string ToUtf8(std::string_view cp932);
CString FromUtf8(std::string_view utf8);

}  // namespace vq
