#pragma once
// The recognition engine's settings: its recognition parameter block, kept in the user's
// registry key (loaded at start-up, saved at exit), and the fixed character size of the
// recognised text. They belong to the application, not to one recognition: every
// recognition of every drawing reads and changes the same values.
#include <cstdint>

// The recognition parameter block (48 bytes, little-endian, no padding).
struct OcrParamBlock {
    std::int32_t regionLeft = 0;
    std::int32_t regionTop = 0;
    std::int32_t regionRight = 0;
    std::int32_t regionBottom = 0;
    std::uint16_t region = 0;      // PRM_REGION
    std::uint16_t mode = 0;        // PRM_MODE: 1 Japanese, 2 alphanumeric, 3 mixed
    std::uint16_t style = 0;       // PRM_STYLE: 2 horizontal, 3 vertical
    std::uint16_t dangumi = 0;     // PRM_DANGUMI
    std::uint16_t kasure = 0;      // PRM_KASURE
    std::uint16_t wordCheck = 0;   // PRM_WORD_CHECK
    std::uint16_t charKind = 0;    // PRM_CHAR_KIND: 1 Japanese set, 2 alphanumeric set
    std::uint16_t charKinds = 0;   // bits: 1 symbols, 2 alphabet, 4 numbers, 8 hiragana,
                                   // 16 katakana, 32 kanji level 1, 64 kanji level 2
    std::uint16_t crIns = 0;       // PRM_CR_INS
    std::uint16_t crDelimit = 0;   // PRM_CR_DERIMIT
    std::uint16_t spaceChar = 0;   // PRM_SPACE_CHAR
    std::uint16_t spaceLine = 0;   // PRM_SPACE_LINE
    std::uint16_t halfSymbol = 0;  // PRM_HALF_SYMBOL
    std::uint16_t halfAlpha = 0;   // PRM_HALF_ALPHA
    std::uint16_t halfNum = 0;     // PRM_HALF_NUM
    std::uint16_t halfKata = 0;    // PRM_HALF_KATA
};
static_assert(sizeof(OcrParamBlock) == 48, "the parameter block is 48 bytes");

struct COcrEngineSettings {
    // All zero until the settings are loaded.
    OcrParamBlock params;
    // Whether recognised text takes the fixed size, and that size in millimetres.
    int fixedSize = 0;
    double fixedSizeMm = 3.0;
};
