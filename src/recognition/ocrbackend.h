#pragma once
// The recognition engine behind COcrEngine: one interface with the engine's operations,
// implemented by the Tesseract engine (tessbackend.h) and by a scripted fake for tests
// (tests/support/fakebackend.h).
//
// Calls return nonzero for success and write an error code through err (never null);
// the adapter decides which codes it reads. The engine turns its loaded image and
// reports character boxes so that turning each line back about its centre by the
// skew angle lands every character where it stands in the loaded image.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "settings/ocrparams.h"

inline constexpr int kOcrModeJapanese = 1;
inline constexpr int kOcrModeAlnum = 2;
inline constexpr int kOcrModeMixed = 3;
inline constexpr int kOcrStyleHorizontal = 2;
inline constexpr int kOcrStyleVertical = 3;

// Error codes of the engines.
// no error
inline constexpr std::uint16_t kOcrErrNone = 0;
// a file could not be read or written
inline constexpr std::uint16_t kOcrErrIo = 1;
// the file is readable but is not a user dictionary
inline constexpr std::uint16_t kOcrErrDicFormat = 2;
// no image loaded, or the image could not be read
inline constexpr std::uint16_t kOcrErrNoImage = 3;
// the language data the settings need is missing
inline constexpr std::uint16_t kOcrErrNoData = 4;
// the recogniser failed
inline constexpr std::uint16_t kOcrErrRecognize = 5;
// a call out of order (not initialised, no dictionary loaded)
inline constexpr std::uint16_t kOcrErrState = 6;
// the user stopped the recognition
inline constexpr std::uint16_t kOcrErrStopped = 7;

class COcrBackend {
public:
    virtual ~COcrBackend() = default;

    virtual int Init(std::uint16_t* err) = 0;
    virtual void End() = 0;
    virtual int LoadImage(const char* path, std::uint16_t page, std::uint16_t* pages, int flags,
                          std::uint16_t* err) = 0;
    // Turns the loaded image by degrees, counter-clockwise as seen on the page.
    virtual int SkewImage(double degrees, int flags, std::uint16_t* err) = 0;
    virtual void FreeImage() = 0;
    virtual int Recog(int kind, const OcrParamBlock* params, int flags, std::uint16_t* err) = 0;
    // 1 and the result block (40-byte records) when there is a result, else 0.
    virtual int GetResult(int kind, std::vector<std::uint8_t>* block, std::uint16_t* err) = 0;
    virtual void FreeResult() = 0;
    virtual int CreateUsrDic(const char* path, int kind, std::uint16_t* err) = 0;
    // 0 with kOcrErrDicFormat only when the file was read and is not a dictionary.
    virtual int CheckUsrDic(const char* path, int kind, std::uint16_t* err) = 0;
    virtual int LoadUsrWrdDic(const char* path, std::uint16_t* err) = 0;
    virtual int AppendUsrWord(const char* word, std::uint32_t* out, std::uint16_t* err) = 0;
    virtual void UnloadUsrWrdDic() = 0;
};

// A long recognition asks this hook, with the percentage done, whether to go on; false
// stops it (the user pressed Esc) and the recognition fails with kOcrErrStopped. None
// installed: it always goes on.
using OcrProgressHook = std::function<bool(int percent)>;
void SetOcrProgressHook(OcrProgressHook hook);
bool OcrContinue(int percent);

// Makes the engine; nullptr when it is not installed. The adapter calls it at Init the
// way a library is loaded.
using OcrBackendFactory = std::function<std::unique_ptr<COcrBackend>()>;

// Installs the factory (tests install the fake); an empty one puts the Tesseract engine
// back.
void SetOcrBackendFactory(OcrBackendFactory factory);
std::unique_ptr<COcrBackend> MakeOcrBackend();
// Whether the installed factory can make an engine (for Tesseract: the library is
// linked and its Japanese data is found).
bool IsOcrEngineInstalled();
