#pragma once
// A scripted recognition engine for tests: it records every call and answers from a
// script that the test keeps (the adapter owns the engine, the test the script).
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "recognition/ocrbackend.h"
#include "recognition/ocrresult.h"

struct COcrFakeScript {
    // Every call in order, e.g. "Init", "SkewImage -45", "AppendUsrWord <bytes>".
    std::vector<std::string> calls;
    // The angles of the SkewImage calls, the words appended, the last parameter block.
    std::vector<double> skewSteps;
    std::vector<std::string> words;
    OcrParamBlock lastParams;
    // Answers by operation name ("Init", "LoadImage", ...): the front one is used and
    // dropped; an empty queue answers 1.
    std::map<std::string, std::deque<int>> answers;
    // The error code written by a failing call of that name (else kOcrErrIo).
    std::map<std::string, std::uint16_t> errors;
    // Result blocks handed out by GetResult, front first; none left: no block.
    std::deque<std::vector<OcrEngineRecord>> results;
    // Makes the factory return no engine (the engine is not installed).
    bool missing = false;

    int Answer(const std::string& name, std::uint16_t* err);
    bool Called(const std::string& call) const;
    int Count(const std::string& prefix) const;
};

// A factory that makes fake engines over the script.
OcrBackendFactory MakeOcrFakeFactory(std::shared_ptr<COcrFakeScript> script);

// Result blocks for the script: one record per CP932 character of each text (double-byte
// characters as one code), boxes of w x h side by side from (x, y), 0x0D0A after each line
// and 0 at the end.
std::vector<OcrEngineRecord> OcrFakeLines(const std::vector<std::string>& lines, int x = 0,
                                          int y = 0, int w = 10, int h = 20);
