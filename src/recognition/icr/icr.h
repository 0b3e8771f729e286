#pragma once
// The trainable character recogniser of the raster kit: grey-level patterns grouped in
// pattern sets (pattern files, .icr), the text-angle list with its rotation maps, the
// matcher, the recognition run over a bilevel image with its per-character and string
// callbacks, the assembly of characters into text lines at any angle, and the review of
// stored patterns that trains corrections.
//
// Its state (the angle list, the open sets, the word lexicon, the reference patterns and
// the run in progress) is an IcrEngine of its owner, bound to the calling thread with an
// IcrEngineScope for the length of a call; with none bound the program stops. An engine serves one call at a time.
#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <new>
#include <vector>

#include "rastkit/rastkit.h"

inline constexpr int kIcrCells = 20;

struct IcrPattern {
    std::uint8_t cells[kIcrCells][kIcrCells] = {};  // [x][y]; 255 = stroke cell
    char id[8] = {};
    std::int16_t orient = 0;
    std::int16_t size = 0;
    std::int16_t gorient = 0;
    std::int16_t gsize = 0;
    std::int32_t sumsqrs = 0;
};

struct IcrPatternSet {
    std::list<IcrPattern> patterns;  // newest first
    int training = 0;
    int id = -1;
};

// Character pixels live in the kit's memory, so that a run short of memory fails the way
// the kit's other routines do.
template <class T>
struct IcrKitAllocator {
    using value_type = T;
    IcrKitAllocator() = default;
    template <class U>
    IcrKitAllocator(const IcrKitAllocator<U>&) {}
    T* allocate(std::size_t n) {
        void* p = AllocMemory(n * sizeof(T));
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) { FreeMemory(p); }
    template <class U>
    bool operator==(const IcrKitAllocator<U>&) const {
        return true;
    }
};

// One extracted character: its pixels (x = column, y = row) and its centre.
struct IcrCharacter {
    unsigned cx = 0;
    unsigned cy = 0;
    std::vector<double, IcrKitAllocator<double>> points;  // x0, y0, x1, y1, ...
    int count() const { return static_cast<int>(points.size() / 2); }
};

struct IcrCharResult {
    int code[8] = {};  // one byte per int; code[0] == 0: no character
    int confidence = 0;
    int angle = 0;
    int size = 0;
    int height = 0;
    double origin[2] = {};
    double box[4] = {};  // min x, max x, min y, max y in the frame of a text angle
};

// Display: run function (x1, x2, row) and the drawers handed to the callbacks.
using IcrRunFunc = void (*)(int x1, int x2, int y);
using IcrDrawFunc = void (*)(int w, int h, IcrRunFunc run);
// Per-character (and per-pattern) callback: mode, code (in/out), buffer length, height
// (in/out), angle (in/out), confidence, context drawer, glyph drawer, changed (out).
// 0 cancels, negative ignores, positive accepts.
using IcrVerifyFunc = int (*)(int mode, char* code, int length, double* height, double* angle,
                              int confidence, IcrDrawFunc context, IcrDrawFunc glyph, int* changed);
// Word callback of the word review: the word as recognised, the lexicon's proposal, the
// candidate, the confirmed text (out, `capacity` bytes), the angle, the lexicon score, the
// drawers and the learn flag (out). 0 cancels, negative ignores the word, positive
// confirms the text.
using IcrWordVerifyFunc = int (*)(const char* word, const char* proposal, const char* candidate,
                                  char* text, int capacity, double* angle, int score,
                                  IcrDrawFunc context, IcrDrawFunc glyph, int* learn);
// String callback of one text angle: n strings with their heights and origins (pixels).
using IcrStringFunc = void (*)(int n, char** strings, double* heights, double (*origins)[2],
                               int angle, int first);

// Status codes of the pattern commands and the reader.
inline constexpr int kIcrLoadCannotOpen = 16;
inline constexpr int kIcrLoadShortRecord = 32;
inline constexpr int kIcrLoadBadHeader = 64;

// ---- Pattern commands (RasterEdit 90 .. 94) ----------------------------------------------
// Builds the tables on first use and replaces the angle list; 0 for lack of memory.
int icrInit(const std::int16_t* angles, int n);
// Opens a set from a pattern file: 0 (id and count set), 19 (loadCode 16, 32 or 64), 27.
int icrOpen(int loadAnyFile, const char* path, int* id, int* count, int* loadCode);
// Training flag of a set; with on == 1 every other set loses it. Returns 1.
int icrTrain(int id, int on);
// Writes a set that holds patterns: 0, 19 (target missing or not writable), 6 (write).
int icrSave(const char* path, int id, int* count);
// Frees a set; *id becomes -1. 0 when no set has that id, else 1.
int icrClose(int* id);

// ---- Patterns ----------------------------------------------------------------------------
enum IcrMakeResult { kIcrMade = 0, kIcrOutOfRange = 1, kIcrNoMemory = 2 };
// The pattern of a character's points; also reports its integer box and centre.
IcrMakeResult icrMakePattern(const IcrCharacter& character, int minSize, int maxSize,
                             IcrPattern* out, int box[4] = nullptr, int centre[2] = nullptr);
void icrSpreadPattern(IcrPattern* pattern);
struct IcrMatch {
    char code[8] = {};
    int confidence = 0;
    int angle = 0;
    int size = 0;
    IcrPattern* best = nullptr;
};
IcrMatch icrMatchPattern(const IcrPattern& query);
// The rotation map entry of cell (i, j) at an angle: false when it maps outside.
bool icrRotateCell(int angleDegrees, int i, int j, int* io, int* jo);
// File reader and writer: the codes of the command table (0, 16, 32, 64 / 0, 19, 6).
int icrLoadPatternFile(const char* path, int loadAnyFile, IcrPatternSet* set);
int icrSavePatternFile(const char* path, const IcrPatternSet& set, int* count);

// The open sets, newest first; the angle list as given.
std::list<IcrPatternSet>& icrOpenSets();
IcrPatternSet* icrFindSet(int id);
IcrPatternSet* icrTrainingSet();
const std::vector<std::int16_t>& icrAngles();

// ---- The recognition run (REDIT_CONVERT_TEXT) ----------------------------------------------
struct IcrConvertParams {
    int alignment = 0;  // percent (already truncated)
    double spacesize = 1.0;
    int threshold = 100;
    const char* const* ambiguous = nullptr;
    int numAmbiguous = 0;
    IcrStringFunc callback = nullptr;
    int icrflag = 0;
    int maxSpaces = 1;
    int minCharSize = 0;
    int maxCharSize = 0;
    IcrVerifyFunc verify = nullptr;
    int wordflag = 0;
    int wordlowsim = 0;
    int wordhighsim = 0;
    IcrWordVerifyFunc wordVerify = nullptr;
    int touchflag = 0;
};
// Recognises the characters of `image` (made white). 1 on success, 0 on failure or
// cancellation; failures set the kit's last error (19 no memory, 18 failure, 7, 5).
int icrConvertText(rastImage image, const IcrConvertParams& params);
// The layer and selection images that the context drawer shows (not owned; may be null).
void icrSetDisplayImages(rastImage layer, rastImage selection);

// Extraction of the 8-connected black components (the image is left white). 0 when the
// image is missing or a character cannot be stored.
int icrExtractCharacters(rastImage image, std::vector<IcrCharacter>* out);

// The drawers handed to the per-character callback.
void icrGlyphContextDraw(int w, int h, IcrRunFunc run);
void icrGlyphRunsDraw(int w, int h, IcrRunFunc run);

// ---- Text line assembly --------------------------------------------------------------------
void icrMeasureCharacters(std::vector<IcrCharacter>& characters,
                          std::vector<IcrCharResult>& results);
struct IcrStrings {
    std::vector<std::vector<char>> strings;  // NUL-terminated
    std::vector<double> heights;
    std::vector<std::array<double, 2>> origins;
    // Per string, per byte: the character's box corners in image pixels (x1, x2, y1, y2);
    // spaces have none (all 0).
    std::vector<std::vector<std::array<double, 4>>> boxes;
};
struct IcrWordReviewParams {
    int highsim = 0;
    int lowsim = 0;
    IcrWordVerifyFunc callback = nullptr;
};
// One pass for one text angle; reorders both lists. With `review` the word review runs
// over the strings before the pass returns. 1, or 0 for lack of memory.
int icrAssembleStrings(std::vector<IcrCharacter>& characters, std::vector<IcrCharResult>& results,
                       IcrStrings* out, int alignment, double spacesize, int angle, int maxSpaces,
                       const IcrWordReviewParams* review = nullptr);
// The word review of one pass: the words of the strings checked against the lexicon, the
// doubtful ones confirmed through the callback, corrected words learnt into the user
// dictionary. Changes the strings in place; 0 when it ran out of memory.
int icrWordReview(IcrStrings& strings, int angle, const IcrWordReviewParams& review);
// The ink box of string i of those the string callback is being handed, in image pixels
// (left, top, right, bottom, the last pixel's far edge included): the characters' boxes
// together. false outside the callback, for no such string or one without ink.
bool icrDeliveredInkBox(int i, double box[4]);
void icrRotatePoint(double c, double s, double cx, double cy, double x, double y, double* xo,
                    double* yo);

// ---- Pattern review (command 89) ------------------------------------------------------------
int icrApplyCorrections(int n, const std::int16_t* angles, int count, const char* const* names,
                        IcrVerifyFunc callback);
int icrReviewPatterns(IcrPatternSet& set, int n, const std::int16_t* angles, int count,
                      const char* const* names, IcrVerifyFunc callback);
void icrNoDraw(int w, int h, IcrRunFunc run);
void icrPatternDraw(int w, int h, IcrRunFunc run);

// ---- The engine ------------------------------------------------------------------------------
namespace icrimpl {
struct IcrState;
}

// A recogniser of the caller's own: no set open, no angle, an empty lexicon, no reference
// pattern. What it holds is freed with it.
class IcrEngine {
public:
    IcrEngine();
    ~IcrEngine();
    IcrEngine(const IcrEngine&) = delete;
    IcrEngine& operator=(const IcrEngine&) = delete;
    icrimpl::IcrState& state() { return *state_; }

private:
    std::unique_ptr<icrimpl::IcrState> state_;
};

// Binds an engine to the calling thread while the scope lives; the one bound before
// comes back at its end. Scopes nest.
class IcrEngineScope {
public:
    explicit IcrEngineScope(IcrEngine& engine);
    ~IcrEngineScope();
    IcrEngineScope(const IcrEngineScope&) = delete;
    IcrEngineScope& operator=(const IcrEngineScope&) = delete;

private:
    icrimpl::IcrState* previous_;
};
