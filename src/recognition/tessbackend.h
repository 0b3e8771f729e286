#pragma once
// The recognition engine on Tesseract 5 (LSTM only) with its Japanese, vertical
// Japanese and English data.
#include <memory>
#include <string>

#include "recognition/ocrbackend.h"

// The folder that holds the Tesseract language data: $TESSDATA_PREFIX, else the first
// standard folder holding "jpn.traineddata". Empty when none is found.
std::string TesseractDataFolder();

// nullptr when the Japanese data is not found.
std::unique_ptr<COcrBackend> MakeTesseractBackend();
