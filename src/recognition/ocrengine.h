#pragma once
// COcrEngine: the adapter over the recognition engine. It holds the engine, the skew
// angle, the origin of the area being recognised and the parsed result of the last run;
// the recognition parameter block and the fixed character size are the application's
// (COcrEngineSettings), handed to the adapter when it is made, so that every adapter of
// the program reads and changes the same values.
//
// An adapter belongs to whoever recognises (a document's recogniser, a test) and is bound
// to the calling thread with a COcrEngineScope for the length of a call; GetOcrEngine()
// reaches the bound one; with none bound the program stops.
//
// One recognition, as the text commands run it:
//   write the work image; SetSkewAngle; SetImageOrigin (minus the area's top-left);
//   Init; the character preset of the mode; PrepareUsrDic(create) and LoadUsrWrdDic;
//   LoadImage(work image, 1); SkewImage(GetSkewAngle()); SetRegion(0, 0, 65535, 65535);
//   Recog; GetRecogResult; review; AppendResultWords; UnloadUsrWrdDic, FreeImage, End.
// OcrRecognizeWorkImage and OcrFinishRun run these steps.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/cstring.h"
#include "platform/dib.h"
#include "rastkit/rastkit.h"
#include "recognition/ocrbackend.h"
#include "recognition/ocrresult.h"

class COcrEngine {
public:
    // Handed the application's settings (AppSettings()), or the caller's own.
    COcrEngine();
    explicit COcrEngine(COcrEngineSettings& settings);
    virtual ~COcrEngine();
    COcrEngine(const COcrEngine&) = delete;
    COcrEngine& operator=(const COcrEngine&) = delete;

    // ---- engine calls: 0 when the engine is not loaded ----------------------------------
    // Loads the engine (once made it stays) and initialises it; shows the not-installed
    // message when it cannot be made.
    int Init();
    void End();
    int LoadImage(const char* path, int page);
    // Turns the loaded image back by degrees (0: the stored skew angle), in whole
    // degrees, at most 45 per engine call.
    int SkewImage(double degrees);
    void FreeImage();
    int Recog();
    // Fetches and parses the engine's result, then post-processes it; 1 after a block.
    int GetRecogResult();
    void FreeResult();
    int CreateUsrDic(const char* path);
    int CheckUsrDic(const char* path);
    int LoadUsrWrdDic(const char* path);
    int AppendUsrWord(const char* word);
    void UnloadUsrWrdDic();

    // ---- parameters and state -----------------------------------------------------------
    void SetRegion(int left, int top, int right, int bottom);
    int GetMode() const { return Params().mode; }
    int SetMode(int mode);
    int GetStyle() const { return Params().style; }
    int GetCharKind() const { return Params().charKind; }
    void SetJapaneseChars();
    void SetAlnumChars();
    int GetFixedSize() const { return m_settings->fixedSize; }
    void SetFixedSizeFlag(int v) { m_settings->fixedSize = v == 1 ? 1 : 0; }
    double GetFixedSizeMm() const { return m_settings->fixedSizeMm; }
    void SetFixedSize(double mm) { m_settings->fixedSizeMm = mm; }
    double GetSkewAngle() const { return m_dSkewAngle; }
    void SetSkewAngle(double degrees) { m_dSkewAngle = degrees; }
    COcrResult& GetResult() { return m_result; }
    const int* GetImageOrigin() const { return m_origin; }
    void SetImageOrigin(int x, int y) {
        m_origin[0] = x;
        m_origin[1] = y;
    }
    OcrParamBlock& Params() { return m_settings->params; }
    const OcrParamBlock& Params() const { return m_settings->params; }
    int IsInitialised() const { return m_bInitialised; }
    // The last error code the engine reported.
    std::uint16_t LastError() const { return m_error; }

    // The work image the last run recognised (RecognizeFile reads it again).
    void SetWorkImagePath(const std::string& path) { m_workImage = path; }
    const std::string& GetWorkImagePath() const { return m_workImage; }

    // ---- sequences ----------------------------------------------------------------------
    // Renders the area (layer pixels, right and bottom edges excluded from the size) of a
    // layer's raster and selection images into a 1-bit DIB (black 0, white 1), which
    // serves as the preview of the review, and sets the image origin to minus the area's
    // top-left corner. 0 for an empty area or no raster; the previous picture and origin
    // then stay.
    int PrepareImage(rastImage raster, rastImage selection, const RECT& area);
    const CPackedDib& GetPreviewBitmap() const { return m_preview; }
    void GetImageSize(SIZE* size) const {
        if (size) *size = m_previewSize;
    }
    // Makes sure a usable user dictionary exists at path; nonzero when one does. A file
    // the engine reads as something else is kept as path + ".bak" before a new one is
    // made, and the user is told; a file that cannot be read is left alone.
    int PrepareUsrDic(const char* path, int create);
    // Teaches the user dictionary the words of the lines marked for learning. 0 when a
    // word could not be written: the user is told the dictionary, the reason and the
    // words that were not taught; the others are.
    int AppendResultWords(COcrResult& result);
    // Recognises the work image again with another mode and writing direction (each flag
    // counts when exactly 1). 0, with a message to the user, when the new run failed; the
    // result then still holds the previous run's lines.
    int RecognizeFile(int japanese, int alphanumeric, int mixed, int horizontal, int vertical);

    // ---- settings -----------------------------------------------------------------------
    void LoadSettings();
    void SaveSettings();

private:
    int EnsureBackend();

    std::unique_ptr<COcrBackend> m_backend;
    std::vector<OcrEngineRecord> m_block;
    double m_dSkewAngle = 0.0;
    int m_origin[2] = {0, 0};
    COcrResult m_result;
    int m_bInitialised = 0;
    COcrEngineSettings* m_settings;
    std::uint16_t m_error = 0;
    // The system's error number of the last word the dictionary did not take.
    int m_wordErrno = 0;
    // The dictionary LoadUsrWrdDic loaded, named when it cannot take a word.
    std::string m_userDic;
    std::string m_workImage;
    CPackedDib m_preview;
    SIZE m_previewSize{0, 0};
};

// Binds an adapter to the calling thread while the scope lives; the one bound before
// comes back at its end. Scopes nest.
class COcrEngineScope {
public:
    explicit COcrEngineScope(COcrEngine& engine);
    ~COcrEngineScope();
    COcrEngineScope(const COcrEngineScope&) = delete;
    COcrEngineScope& operator=(const COcrEngineScope&) = delete;

private:
    COcrEngine* m_previous;
};

// The adapter bound to the calling thread; with none bound the program stops.
COcrEngine& GetOcrEngine();

// The settings key, the value names in their stored order, the user dictionary.
extern const char kOcrSettingsKey[];
inline constexpr int kOcrSettingCount = 23;
extern const char* const kOcrSettingNames[kOcrSettingCount];
// settings folder + "Dederu/DIC/UserWord.dic"; the template is the program folder's.
std::string OcrUserDicPath();
std::string OcrUserDicTemplatePath();

// Writes "ProgramDir" in section "General" of the engine's ini file; returns 1.
int WriteOcrIniProgramDir(const char* iniPath, const char* folder);
// The last step of start-up when the engine is installed: the engine's ini file, the
// settings, the user dictionary copied from its template when missing.
void OcrEngineStartup();
// At exit, when the engine is installed: the settings.
void OcrEngineExit();

// Steps Init to GetRecogResult of one recognition of workImage; on failure the engine is
// cleaned up and 0 returned.
int OcrRecognizeWorkImage(COcrEngine& engine, const std::string& workImage);
// The end of a run: with confirmed, the words of the lines marked for learning; then the
// dictionary is unloaded, the image freed and the engine ended.
void OcrFinishRun(COcrEngine& engine, bool confirmed);

// A unique work image path in the temporary folder ("OCRWORK" + a unique part + ".TIF"),
// made empty and removed when the object goes.
class COcrWorkImage {
public:
    COcrWorkImage();
    ~COcrWorkImage();
    COcrWorkImage(const COcrWorkImage&) = delete;
    COcrWorkImage& operator=(const COcrWorkImage&) = delete;
    // Empty when no file could be made in the temporary folder.
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};
