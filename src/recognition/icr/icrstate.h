#pragma once
// The state of one recogniser engine, shared by its source files.
#include <cstdint>
#include <list>
#include <memory>
#include <random>
#include <vector>

#include "recognition/icr/icr.h"

namespace icrimpl {

// The word lexicon (icrlexicon.cpp) and the reference patterns (icrtouch.cpp) of an
// engine, made and freed by their own files.
struct IcrLexiconState;
struct IcrTouchState;
struct IcrLexiconDeleter {
    void operator()(IcrLexiconState* lexicon) const;
};
struct IcrTouchDeleter {
    void operator()(IcrTouchState* touch) const;
};
IcrLexiconState* newLexicon();
IcrTouchState* newTouchState();

struct IcrAngleEntry {
    std::int16_t angle = 0;
    // For each cell of an upright pattern, the cell of the query there (-1: outside).
    std::int16_t map[kIcrCells][kIcrCells][2];
};

struct IcrState {
    std::list<IcrPatternSet> sets;  // newest first
    // The angle list as given, and the rotation maps made from it.
    std::vector<IcrAngleEntry> angles;
    std::vector<std::int16_t> angleValues;
    int idCounter = 0;
    // The filler words of the pattern files this engine writes.
    std::minstd_rand filler{12345};
    std::unique_ptr<IcrLexiconState, IcrLexiconDeleter> lexicon{newLexicon()};
    std::unique_ptr<IcrTouchState, IcrTouchDeleter> touch{newTouchState()};

    // The glyph published for the drawers while a per-character callback runs.
    bool glyphPublished = false;
    int glyphCx = 0;
    int glyphCy = 0;
    int glyphSize = 0;
    std::vector<double> glyphPoints;
    rastImage displayLayer = nullptr;
    rastImage displaySelection = nullptr;
    // The pattern published for icrPatternDraw during a review.
    const IcrPattern* reviewPattern = nullptr;
    // The strings being handed to the string callback, while it runs.
    const IcrStrings* delivered = nullptr;
};

// The engine bound to the calling thread; with none bound the program stops.
IcrState& state();

}  // namespace icrimpl
