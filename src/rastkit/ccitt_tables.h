/*
 * Turns the textual fax code lists into constants that are ready for use at run time. Each
 * CodeText row goes through parse, which yields a right-aligned value with its length. The encode
 * side stores these values in arrays indexed by run length. The decode side spreads each code over
 * all the table slots that begin with it, so a reader can peek at a fixed number of bits, index
 * once and learn both the meaning and the number of bits to consume. The static_asserts stop the
 * build when two codes of one table overlap.
 */
#pragma once
// Code tables of the CCITT fax codings (ITU-T T.4 and T.6), written out as bit strings
// so that they can be checked against the recommendation by eye, and the lookup
// tables the codec derives from them at compile time.
#include <array>
#include <cstdint>

namespace rastkit::ccitt::tables {

// One row of a code list. The bits are text with the first transmitted bit on the left, so leading
// zeros are part of the code and must be kept when a row is edited.
struct CodeText {
    int run;
    const char* bits;
};

// Terminating codes, runs 0 to 63.
inline constexpr CodeText kWhiteTerminating[64] = {
    {0, "00110101"},  {1, "000111"},    {2, "0111"},      {3, "1000"},      {4, "1011"},
    {5, "1100"},      {6, "1110"},      {7, "1111"},      {8, "10011"},     {9, "10100"},
    {10, "00111"},    {11, "01000"},    {12, "001000"},   {13, "000011"},   {14, "110100"},
    {15, "110101"},   {16, "101010"},   {17, "101011"},   {18, "0100111"},  {19, "0001100"},
    {20, "0001000"},  {21, "0010111"},  {22, "0000011"},  {23, "0000100"},  {24, "0101000"},
    {25, "0101011"},  {26, "0010011"},  {27, "0100100"},  {28, "0011000"},  {29, "00000010"},
    {30, "00000011"}, {31, "00011010"}, {32, "00011011"}, {33, "00010010"}, {34, "00010011"},
    {35, "00010100"}, {36, "00010101"}, {37, "00010110"}, {38, "00010111"}, {39, "00101000"},
    {40, "00101001"}, {41, "00101010"}, {42, "00101011"}, {43, "00101100"}, {44, "00101101"},
    {45, "00000100"}, {46, "00000101"}, {47, "00001010"}, {48, "00001011"}, {49, "01010010"},
    {50, "01010011"}, {51, "01010100"}, {52, "01010101"}, {53, "00100100"}, {54, "00100101"},
    {55, "01011000"}, {56, "01011001"}, {57, "01011010"}, {58, "01011011"}, {59, "01001010"},
    {60, "01001011"}, {61, "00110010"}, {62, "00110011"}, {63, "00110100"},
};

// The lengths vary far more than in the white list, from 2 bits for runs 2 and 3 up to 12 bits, so
// no length can be inferred from the run.
inline constexpr CodeText kBlackTerminating[64] = {
    {0, "0000110111"},
    {1, "010"},
    {2, "11"},
    {3, "10"},
    {4, "011"},
    {5, "0011"},
    {6, "0010"},
    {7, "00011"},
    {8, "000101"},
    {9, "000100"},
    {10, "0000100"},
    {11, "0000101"},
    {12, "0000111"},
    {13, "00000100"},
    {14, "00000111"},
    {15, "000011000"},
    {16, "0000010111"},
    {17, "0000011000"},
    {18, "0000001000"},
    {19, "00001100111"},
    {20, "00001101000"},
    {21, "00001101100"},
    {22, "00000110111"},
    {23, "00000101000"},
    {24, "00000010111"},
    {25, "00000011000"},
    {26, "000011001010"},
    {27, "000011001011"},
    {28, "000011001100"},
    {29, "000011001101"},
    {30, "000001101000"},
    {31, "000001101001"},
    {32, "000001101010"},
    {33, "000001101011"},
    {34, "000011010010"},
    {35, "000011010011"},
    {36, "000011010100"},
    {37, "000011010101"},
    {38, "000011010110"},
    {39, "000011010111"},
    {40, "000001101100"},
    {41, "000001101101"},
    {42, "000011011010"},
    {43, "000011011011"},
    {44, "000001010100"},
    {45, "000001010101"},
    {46, "000001010110"},
    {47, "000001010111"},
    {48, "000001100100"},
    {49, "000001100101"},
    {50, "000001010010"},
    {51, "000001010011"},
    {52, "000000100100"},
    {53, "000000110111"},
    {54, "000000111000"},
    {55, "000000100111"},
    {56, "000000101000"},
    {57, "000001011000"},
    {58, "000001011001"},
    {59, "000000101011"},
    {60, "000000101100"},
    {61, "000001011010"},
    {62, "000001100110"},
    {63, "000001100111"},
};

// Make-up codes, runs 64 to 1728 in steps of 64.
inline constexpr CodeText kWhiteMakeup[27] = {
    {64, "11011"},       {128, "10010"},      {192, "010111"},     {256, "0110111"},
    {320, "00110110"},   {384, "00110111"},   {448, "01100100"},   {512, "01100101"},
    {576, "01101000"},   {640, "01100111"},   {704, "011001100"},  {768, "011001101"},
    {832, "011010010"},  {896, "011010011"},  {960, "011010100"},  {1024, "011010101"},
    {1088, "011010110"}, {1152, "011010111"}, {1216, "011011000"}, {1280, "011011001"},
    {1344, "011011010"}, {1408, "011011011"}, {1472, "010011000"}, {1536, "010011001"},
    {1600, "010011010"}, {1664, "011000"},    {1728, "010011011"},
};

// The 13-bit codes in this list are the longest of all and set the value of kBlackBits.
inline constexpr CodeText kBlackMakeup[27] = {
    {64, "0000001111"},      {128, "000011001000"},   {192, "000011001001"},
    {256, "000001011011"},   {320, "000000110011"},   {384, "000000110100"},
    {448, "000000110101"},   {512, "0000001101100"},  {576, "0000001101101"},
    {640, "0000001001010"},  {704, "0000001001011"},  {768, "0000001001100"},
    {832, "0000001001101"},  {896, "0000001110010"},  {960, "0000001110011"},
    {1024, "0000001110100"}, {1088, "0000001110101"}, {1152, "0000001110110"},
    {1216, "0000001110111"}, {1280, "0000001010010"}, {1344, "0000001010011"},
    {1408, "0000001010100"}, {1472, "0000001010101"}, {1536, "0000001011010"},
    {1600, "0000001011011"}, {1664, "0000001100100"}, {1728, "0000001100101"},
};

// Make-up codes shared by both colours, runs 1792 to 2560.
inline constexpr CodeText kExtendedMakeup[13] = {
    {1792, "00000001000"},  {1856, "00000001100"},  {1920, "00000001101"},  {1984, "000000010010"},
    {2048, "000000010011"}, {2112, "000000010100"}, {2176, "000000010101"}, {2240, "000000010110"},
    {2304, "000000010111"}, {2368, "000000011100"}, {2432, "000000011101"}, {2496, "000000011110"},
    {2560, "000000011111"},
};

// Eleven zeros and a one. It is placed in both run tables next to the run codes, so no run code
// may be a prefix of it.
inline constexpr const char* kEol = "000000000001";

// Two-dimensional mode codes.
inline constexpr const char* kPass = "0001";
// In T.4 and T.6 this mode is followed by two run codes, which are looked up in the run tables and
// not in the mode table.
inline constexpr const char* kHorizontal = "001";
// Vertical modes by a1 - b1 = -3 .. 3.
inline constexpr const char* kVertical[7] = {"0000010", "000010", "010",    "1",
                                             "011",     "000011", "0000011"};

// ---------------------------------------------------------------------------------
// Derived tables.

struct Code {
    // Leading zeros vanish in the number, so bits means nothing without len. White run 2 (0111)
    // and white run 10 (00111) both give 7, and only the lengths 4 and 5 tell them apart.
    std::uint16_t bits = 0;  // right-aligned
    std::uint8_t len = 0;
};

// Shifts the characters in from the left, so the first character ends up as the highest of the len
// bits. Any character other than '1' counts as 0, and text longer than 16 characters would lose
// its leading bits.
constexpr Code parse(const char* s) {
    Code c;
    for (; *s; ++s) {
        c.bits = static_cast<std::uint16_t>((c.bits << 1) | (*s == '1' ? 1 : 0));
        ++c.len;
    }
    return c;
}

// Encoding: terminating codes 0..63, make-up codes by run / 64 (1..40).
struct EncodeTable {
    Code terminating[64];
    // Index 0 is never filled and keeps length 0, because a run below 64 has no make-up part. A
    // run of 200 splits into makeup[3] for 192 and terminating[8].
    Code makeup[41];
};

// The colour's own make-up rows fill indices 1 to 27 and the shared rows fill 28 to 40 (1792 / 64
// to 2560 / 64), so the two loops never write the same slot.
constexpr EncodeTable buildEncode(const CodeText (&term)[64], const CodeText (&makeup)[27]) {
    EncodeTable t{};
    for (const auto& c : term) t.terminating[c.run] = parse(c.bits);
    for (const auto& c : makeup) t.makeup[c.run / 64] = parse(c.bits);
    for (const auto& c : kExtendedMakeup) t.makeup[c.run / 64] = parse(c.bits);
    return t;
}

inline constexpr EncodeTable kWhiteEncode = buildEncode(kWhiteTerminating, kWhiteMakeup);
inline constexpr EncodeTable kBlackEncode = buildEncode(kBlackTerminating, kBlackMakeup);

// Decoding of one run code from the next `Bits` bits of the stream.
enum RunKind : std::uint8_t { kInvalid = 0, kTerminating = 1, kMakeup = 2, kEolCode = 3 };

// The result of one lookup: len is the number of bits to consume, which is usually less than the
// number peeked at. A slot that no code reaches stays all zero, which reads as kInvalid with
// length 0, so kind has to be tested before the position is advanced by len.
struct RunEntry {
    std::uint16_t run;
    std::uint8_t len;
    std::uint8_t kind;
};

// Indexed by the next Bits bits of the stream taken as a number, first bit highest. This gives
// 4096 entries for white and 8192 for black.
template <int Bits>
struct RunTable {
    std::array<RunEntry, (1u << Bits)> e{};
    bool conflict = false;  // two codes share a prefix: the code text is wrong
};

// Fills every slot whose leading bits equal the code. For white run 2, 0111 has value 7 and length
// 4, so with Bits = 12 it starts at 7 << 8 = 1792 and takes 256 slots, 1792 to 2047. A code longer
// than Bits would give a negative shift, which is not allowed in a constant expression and
// therefore fails the build.
template <int Bits>
constexpr void place(RunTable<Bits>& t, const char* text, int run, RunKind kind) {
    const Code c = parse(text);
    const unsigned first = static_cast<unsigned>(c.bits) << (Bits - c.len);
    const unsigned count = 1u << (Bits - c.len);
    for (unsigned i = 0; i < count; ++i) {
        auto& e = t.e[first + i];
        // An occupied slot means that one code is a prefix of the other or equal to it. The test
        // works in whichever order the two are placed.
        if (e.kind != kInvalid) t.conflict = true;
        e = RunEntry{static_cast<std::uint16_t>(run), c.len, static_cast<std::uint8_t>(kind)};
    }
}

// All the codes that may appear where a run is expected share one table, so a single lookup tells
// a terminating code, a make-up code and kEol apart. The kind matters to the caller: a make-up
// code has to be followed by further codes until a terminating one ends the run.
template <int Bits>
constexpr RunTable<Bits> buildDecode(const CodeText (&term)[64], const CodeText (&makeup)[27]) {
    RunTable<Bits> t{};
    for (const auto& c : term) place(t, c.bits, c.run, kTerminating);
    for (const auto& c : makeup) place(t, c.bits, c.run, kMakeup);
    for (const auto& c : kExtendedMakeup) place(t, c.bits, c.run, kMakeup);
    place(t, kEol, 0, kEolCode);
    return t;
}

// Must be at least the length of the longest code placed in the table, which includes the 12-bit
// shared make-up codes and kEol.
inline constexpr int kWhiteBits = 12;  // longest white code
inline constexpr int kBlackBits = 13;  // longest black code
inline constexpr auto kWhiteDecode = buildDecode<kWhiteBits>(kWhiteTerminating, kWhiteMakeup);
inline constexpr auto kBlackDecode = buildDecode<kBlackBits>(kBlackTerminating, kBlackMakeup);
// Reading the flags here also forces both tables to be built at compile time, so a mistyped code
// that collides with another cannot reach a running program.
static_assert(!kWhiteDecode.conflict && !kBlackDecode.conflict,
              "run code tables are not prefix-free");

// Decoding of one two-dimensional mode code from the next 7 bits.
enum ModeKind : std::uint8_t {
    kModeInvalid = 0,
    kModePass,
    kModeHorizontal,
    kModeVertical,
    kModeExtension,
    kModeZeros
};

// Has the same role as RunEntry for the mode codes: kind says what was read and len how many bits
// it used.
struct ModeEntry {
    std::uint8_t kind;
    std::uint8_t len;
    // Signed, because the vertical codes reach from -3 to 3. It is 0 for the other kinds and has
    // no meaning there.
    std::int8_t delta;  // vertical: a1 - b1
};

struct ModeTable {
    std::array<ModeEntry, 128> e{};
    bool conflict = false;
};

// Works like place with a fixed width of 7 bits. For kHorizontal, 001 starts at 1 << 4 = 16 and
// fills the 16 slots 16 to 31.
constexpr void placeMode(ModeTable& t, const char* text, ModeKind kind, int delta) {
    const Code c = parse(text);
    const unsigned first = static_cast<unsigned>(c.bits) << (7 - c.len);
    for (unsigned i = 0; i < (1u << (7 - c.len)); ++i) {
        if (t.e[first + i].kind != kModeInvalid) t.conflict = true;
        t.e[first + i] =
            ModeEntry{static_cast<std::uint8_t>(kind), c.len, static_cast<std::int8_t>(delta)};
    }
}

constexpr ModeTable buildModes() {
    ModeTable t{};
    placeMode(t, kPass, kModePass, 0);
    placeMode(t, kHorizontal, kModeHorizontal, 0);
    for (int d = -3; d <= 3; ++d) placeMode(t, kVertical[d + 3], kModeVertical, d);
    // Together with the next row this takes up the last two free slots, 1 and 0. The codes then
    // cover all 128 slots, so kModeInvalid does not occur in the finished table. Seven zeros are
    // also how kEol begins, so kModeZeros tells a reader to look at more bits before deciding.
    placeMode(t, "0000001", kModeExtension, 0);
    placeMode(t, "0000000", kModeZeros, 0);
    return t;
}

inline constexpr ModeTable kModes = buildModes();
static_assert(!kModes.conflict, "mode code table is not prefix-free");

}  // namespace rastkit::ccitt::tables
