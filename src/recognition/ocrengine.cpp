/*
 * Drives one recognition engine through a run and turns its raw records into lines of text.
 * Settings go into a parameter block shared with other adapters, the work image is loaded and
 * turned upright, and the records fetched after Recog are copied into a block that the parsed
 * result points into. Ending the engine leaves that parsed result in place, so it can still be
 * reviewed or kept when a later run fails. The free functions at the end wrap the call order of a
 * run, and a small class owns the temporary image file.
 */
#include "recognition/ocrengine.h"

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include "platform/bound.h"
#include "platform/cp932.h"
#include "platform/filereplace.h"
#include "platform/msgbox.h"
#include "platform/strings.h"
#include "settings/registry.h"
#include "settings/settings.h"

namespace fs = std::filesystem;

namespace {

constinit thread_local COcrEngine* t_boundEngine = nullptr;

// Lead bytes of double-byte CP932 characters. The gap from 0xA0 to 0xDF holds the single-byte
// half-width katakana, so 0x82 starts a pair and 0xB1 stands alone.
bool IsLeadByte(unsigned b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

}  // namespace

COcrEngine& GetOcrEngine() { return BoundOrStop(t_boundEngine, "character recogniser"); }

// The exchange binds the new engine and keeps the old pointer in one step. Nested scopes must end
// in reverse order, or a stale pointer is put back.
COcrEngineScope::COcrEngineScope(COcrEngine& engine)
    : m_previous(std::exchange(t_boundEngine, &engine)) {}
COcrEngineScope::~COcrEngineScope() { t_boundEngine = m_previous; }

COcrEngine::COcrEngine() : COcrEngine(AppSettings().m_OcrEngine) {}
COcrEngine::COcrEngine(COcrEngineSettings& settings) : m_settings(&settings) {}

// The result is cleared before the block because its characters point into the block.
COcrEngine::~COcrEngine() {
    if (m_bInitialised) End();
    m_result.Clear();
    m_block.clear();
    m_backend.reset();
}

int COcrEngine::EnsureBackend() {
    if (!m_backend) m_backend = MakeOcrBackend();
    return m_backend ? 1 : 0;
}

int COcrEngine::Init() {
    m_error = kOcrErrNone;
    if (!EnsureBackend()) {
        MessageBoxUtf8("DEDERU.DLLがありません。", MB_OK);
        return 0;
    }
    m_bInitialised = m_backend->Init(&m_error) ? 1 : 0;
    return m_bInitialised;
}

// FreeResult drops the engine's own copy; m_result and m_block stay, so the text outlives the
// engine session.
void COcrEngine::End() {
    if (m_backend) m_backend->End();
    FreeResult();
    m_bInitialised = 0;
}

int COcrEngine::LoadImage(const char* path, int page) {
    m_error = kOcrErrNone;
    if (!m_backend) return 0;
    std::uint16_t pages = 0;
    return m_backend->LoadImage(path, static_cast<std::uint16_t>(page), &pages, 0, &m_error);
}

int COcrEngine::SkewImage(double degrees) {
    m_error = kOcrErrNone;
    if (!m_backend) return 0;
    double angle = degrees;
    // Folds the upper half turn into negative angles, so 350 becomes -10 and takes one step of 10
    // instead of eight steps the other way.
    if (angle >= 180.0) angle -= 360.0;
    if (angle == 0.0) angle = m_dSkewAngle;
    if (angle == 0.0) return m_backend->SkewImage(0.0, 0, &m_error);
    // The engine turns the image back by the angle in whole degrees, 45 at most a call;
    // what is left shrinks by each step taken, so the steps add up to the angle.
    int n = -static_cast<int>(std::trunc(angle));
    // An angle under one degree truncates to n = 0: the loop makes no engine call and this 1 is
    // returned. An angle of 100 gives n = -100 and the steps -45, -45 and -10.
    int result = 1;
    while (n != 0) {
        const int step = std::clamp(n, -45, 45);
        n -= step;
        result = m_backend->SkewImage(step, 0, &m_error);
    }
    return result;
}

void COcrEngine::FreeImage() {
    if (m_backend) m_backend->FreeImage();
}

int COcrEngine::Recog() {
    m_error = kOcrErrNone;
    if (!m_backend) return 0;
    return m_backend->Recog(1, &Params(), 0, &m_error);
}

int COcrEngine::GetRecogResult() {
    m_error = kOcrErrNone;
    std::vector<std::uint8_t> bytes;
    const int got = m_backend && m_backend->GetResult(2, &bytes, &m_error) ? 1 : 0;
    if (got) {
        // The characters point into the block: clear them before it is replaced.
        m_result.Clear();
        // Counts whole records and drops a partial one at the end: 100 bytes of 40-byte records
        // give 2.
        const size_t count = std::min<size_t>(bytes.size() / sizeof(OcrEngineRecord), 65535);
        m_block.assign(count, OcrEngineRecord());
        if (count) std::memcpy(m_block.data(), bytes.data(), count * sizeof(OcrEngineRecord));
        m_result.AddLine();
        for (const OcrEngineRecord& r : m_block) {
            if (r.code == kOcrCodeEnd) break;
            // A tab opens a new line just as a line break does. Neighbouring separators leave
            // empty lines, which RemoveEmptyLines takes out below.
            if (r.code == kOcrCodeLineBreak || r.code == kOcrCodeTab)
                m_result.AddLine();
            else
                m_result.AddChar(m_result.GetLineCount() - 1, &r);
        }
    }
    m_result.TrimAllLines();
    m_result.RemoveEmptyLines();
    // The angle is cut to whole degrees because SkewImage turns the image in whole degrees.
    // Without a new block, these steps run again over the lines of the earlier result.
    m_result.PlaceAllLines(std::trunc(m_dSkewAngle), m_origin[0], m_origin[1]);
    m_result.BuildAllTexts();
    return got;
}

void COcrEngine::FreeResult() {
    if (m_backend) m_backend->FreeResult();
}

int COcrEngine::CreateUsrDic(const char* path) {
    m_error = kOcrErrNone;
    return m_backend ? m_backend->CreateUsrDic(path, 3, &m_error) : 0;
}

int COcrEngine::CheckUsrDic(const char* path) {
    m_error = kOcrErrNone;
    return m_backend ? m_backend->CheckUsrDic(path, 3, &m_error) : 0;
}

int COcrEngine::LoadUsrWrdDic(const char* path) {
    m_error = kOcrErrNone;
    // The path is stored before the load is tried, and a null path is stored as empty.
    // AppendResultWords names it in its message.
    m_userDic = path ? path : "";
    return m_backend ? m_backend->LoadUsrWrdDic(path, &m_error) : 0;
}

int COcrEngine::AppendUsrWord(const char* word) {
    m_error = kOcrErrNone;
    std::uint32_t out = 0;
    // Cleared first, so that a value found after a failure was set during this call and is not
    // left over from an earlier one.
    errno = 0;
    const int added = m_backend ? m_backend->AppendUsrWord(word, &out, &m_error) : 0;
    m_wordErrno = added ? 0 : errno;
    return added;
}

void COcrEngine::UnloadUsrWrdDic() {
    if (m_backend) m_backend->UnloadUsrWrdDic();
}

void COcrEngine::SetRegion(int left, int top, int right, int bottom) {
    Params().regionLeft = left;
    Params().regionTop = top;
    Params().regionRight = right;
    Params().regionBottom = bottom;
}

int COcrEngine::SetMode(int mode) {
    Params().mode = static_cast<std::uint16_t>(mode);
    return Params().mode;
}

// Writes the same three fields as SetAlnumChars, so either preset fully replaces the other. They
// lie in the shared settings and outlast this adapter.
void COcrEngine::SetJapaneseChars() {
    Params().charKind = 1;
    Params().charKinds = 127;
    Params().halfSymbol = 0;
}

void COcrEngine::SetAlnumChars() {
    Params().charKind = 2;
    Params().charKinds = 7;
    Params().halfSymbol = 1;
}

int COcrEngine::PrepareImage(rastImage raster, rastImage selection, const RECT& area) {
    const LONG w = area.right - area.left, h = area.bottom - area.top;
    if (!raster || w <= 0 || h <= 0) return 0;
    BITMAPINFOHEADER header;
    header.biWidth = w;
    header.biHeight = h;
    header.biBitCount = 1;
    const DWORD stride = DibRowStride(w, 1);
    header.biSizeImage = stride * static_cast<DWORD>(h);
    // Dots per inch become pixels per metre: 300 dpi gives 11811.02, stored as 11811.
    header.biXPelsPerMeter = static_cast<LONG>(rastGetImageColumnDPI(raster) * 1000.0 / 25.4);
    header.biYPelsPerMeter = static_cast<LONG>(rastGetImageRowDPI(raster) * 1000.0 / 25.4);
    // The picture starts all white, since a set bit is white in the palette below; black pixels
    // then clear their bits.
    std::vector<BYTE> bits(header.biSizeImage, 0xFF);
    for (LONG y = 0; y < h; ++y) {
        BYTE* row = bits.data() + static_cast<size_t>(h - 1 - y) * stride;  // bottom-up
        for (LONG x = 0; x < w; ++x) {
            const double px = area.left + x, py = area.top + y;
            // The leftmost pixel is the highest bit of a byte: x = 10 clears mask 0x20 in byte 1.
            // A pixel black in either image comes out black.
            if (rastPixelIsBlack(raster, px, py) ||
                (selection && rastPixelIsBlack(selection, px, py)))
                row[x / 8] &= static_cast<BYTE>(~(0x80 >> (x % 8)));
        }
    }
    m_preview = PackDib(header, {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}}, bits.data());
    m_previewSize = SIZE{w, h};
    SetImageOrigin(-area.left, -area.top);
    return 1;
}

int COcrEngine::PrepareUsrDic(const char* path, int create) {
    if (!path || !*path) return 0;
    std::error_code ec;
    const fs::path p(path);
    if (!fs::exists(p, ec) || fs::is_directory(p, ec)) {
        if (!create) return 0;
        // The error code is not read here, because a folder that could not be made shows up as a
        // failure of CreateUsrDic.
        if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
        return CreateUsrDic(path);
    }
    if (CheckUsrDic(path)) return 1;
    if (!create) return 1;
    // Only a file the engine read and found to be no dictionary is replaced, and never
    // before a copy of it is safe: it holds every word the user taught.
    if (m_error != kOcrErrDicFormat) return 0;
    const std::string backup = std::string(path) + ".bak";
    // Overwrites an earlier backup, so one generation is kept. The original is removed after the
    // copy has succeeded.
    fs::copy_file(p, backup, fs::copy_options::overwrite_existing, ec);
    if (ec) return 0;
    if (!fs::remove(p, ec) || ec) return 0;
    const int made = CreateUsrDic(path);
    MessageBoxUtf8(
        "ユーザー辞書が壊れていたため、新しく作り直しました。\n元のファイルは次の名前で保存しました"
        ":\n" +
            backup,
        MB_OK | MB_ICONWARNING);
    return made;
}

int COcrEngine::AppendResultWords(COcrResult& result) {
    std::vector<std::string> lost;
    int reason = 0;
    for (int i = 0; i < result.GetLineCount(); ++i) {
        if (!result.GetLearn(i)) continue;
        const char* text = result.GetLineText(i, nullptr);
        if (!text) continue;
        // In full-width text a space is the byte pair 0x81 0x40, the one separator the loop below
        // looks for.
        const std::string full = ToFullWidth(text).str();
        std::string word;
        size_t k = 0;
        // Runs one round past the last byte, so that the final word, which has no space after it,
        // is also handed over.
        while (k <= full.size()) {
            const bool atEnd = k == full.size();
            const bool space =
                !atEnd && k + 1 < full.size() && full[k] == '\x81' && full[k + 1] == '\x40';
            if (atEnd || space) {
                // Runs of spaces give empty pieces; the dictionary takes words only.
                if (!word.empty() && !AppendUsrWord(word.c_str())) {
                    // Keeps the reason of the first failure; later lost words join the list under
                    // that same reason.
                    if (lost.empty()) reason = m_wordErrno;
                    lost.push_back(word);
                }
                word.clear();
                k += atEnd ? 1 : 2;
                continue;
            }
            // Steps over whole characters. Going byte by byte, a trail byte 0x81 followed by 0x40
            // would be taken for a space.
            const size_t n =
                IsLeadByte(static_cast<unsigned char>(full[k])) && k + 1 < full.size() ? 2 : 1;
            word.append(full, k, n);
            k += n;
        }
    }
    if (lost.empty()) return 1;
    // The user confirmed these words to be taught: a word dropped is said to be dropped.
    std::string words;
    for (const std::string& w : lost) words += (words.empty() ? "" : "、") + vq::ToUtf8(w);
    const std::string format(LoadStringId(kMsgWordsNotTaught));
    const std::string dic = vq::ToUtf8(m_userDic), why = WriteFailureReason(reason);
    // The format and all three strings are counted in full, plus the terminator. The format must
    // take exactly three strings, in the order dictionary, reason, words.
    std::vector<char> text(format.size() + dic.size() + why.size() + words.size() + 1);
    std::snprintf(text.data(), text.size(), format.c_str(), dic.c_str(), why.c_str(),
                  words.c_str());
    MessageBoxUtf8(text.data(), MB_ICONERROR);
    return 0;
}

int COcrEngine::RecognizeFile(int japanese, int alphanumeric, int mixed, int horizontal,
                              int vertical) {
    // The Japanese preset is the starting point for each mode; the alphanumeric branch below
    // replaces it.
    SetJapaneseChars();
    CRegKey key;
    const bool keyOpen = key.Open(RegRoot::CurrentUser, kOcrSettingsKey);
    // Without an open key the value still applies in memory and is just not stored.
    auto store = [&](const char* name, std::uint16_t value) {
        if (keyOpen) key.SetDword(name, value);
    };
    if (horizontal == 1) {
        Params().style = kOcrStyleHorizontal;
        store("PRM_STYLE", Params().style);
    }
    // The flags are tested one after the other, so with both directions set the vertical style
    // wins.
    if (vertical == 1) {
        Params().style = kOcrStyleVertical;
        store("PRM_STYLE", Params().style);
    }
    if (japanese == 1) {
        Params().mode = kOcrModeJapanese;
        store("PRM_MODE", Params().mode);
    }
    if (alphanumeric == 1) {
        Params().mode = kOcrModeAlnum;
        SetAlnumChars();
        store("PRM_MODE", Params().mode);
    }
    if (mixed == 1) {
        Params().mode = kOcrModeMixed;
        store("PRM_MODE", Params().mode);
    }
    key.Close();

    // Ends the previous session before Init starts a new one. The parsed lines are untouched and
    // remain on display if the new run fails.
    FreeResult();
    FreeImage();
    End();
    const std::string dic = OcrUserDicPath();
    // The chain stops at the first step that fails, and the dictionary must exist before it is
    // loaded.
    const int ok = Init() && PrepareUsrDic(dic.c_str(), 1) && LoadUsrWrdDic(dic.c_str()) &&
                   LoadImage(m_workImage.c_str(), 1) && SkewImage(m_dSkewAngle);
    SetRegion(0, 0, 65535, 65535);
    // On success the image and dictionary stay loaded, so that OcrFinishRun can still teach words.
    if (ok && Recog() && GetRecogResult()) return 1;
    MessageBoxUtf8("文字認識に失敗しました。表示中の結果は前回の認識結果です。",
                   MB_OK | MB_ICONWARNING);
    return 0;
}

// ---- one run -------------------------------------------------------------------------------

int OcrRecognizeWorkImage(COcrEngine& engine, const std::string& workImage) {
    // Stored for RecognizeFile, which loads the same image again.
    engine.SetWorkImagePath(workImage);
    if (!engine.Init()) return 0;
    if (engine.GetMode() == kOcrModeAlnum)
        engine.SetAlnumChars();
    else
        engine.SetJapaneseChars();
    const std::string dic = OcrUserDicPath();
    int ok = engine.PrepareUsrDic(dic.c_str(), 1) && engine.LoadUsrWrdDic(dic.c_str()) &&
             engine.LoadImage(workImage.c_str(), 1) && engine.SkewImage(engine.GetSkewAngle());
    if (ok) {
        engine.SetRegion(0, 0, 65535, 65535);
        ok = engine.Recog() && engine.GetRecogResult();
    }
    // A failed run is closed down here; after a successful one the caller must call OcrFinishRun.
    if (!ok) {
        engine.FreeImage();
        engine.End();
        return 0;
    }
    return 1;
}

void OcrFinishRun(COcrEngine& engine, bool confirmed) {
    // Words are taught first, while the dictionary is still loaded and the engine is running.
    if (confirmed) engine.AppendResultWords(engine.GetResult());
    engine.UnloadUsrWrdDic();
    engine.FreeImage();
    engine.End();
}

COcrWorkImage::COcrWorkImage() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/OCRWORKXXXXXX.TIF";
    // mkstemps writes the unique part into its argument, so it needs a writable, terminated copy.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    // The 4 is the length of ".TIF", which must follow the six X characters directly.
    const int fd = ::mkstemps(buf.data(), 4);
    if (fd < 0) return;
    ::close(fd);
    m_path = buf.data();
}

COcrWorkImage::~COcrWorkImage() {
    // An empty path means that no file was made, so there is nothing to remove.
    if (!m_path.empty()) ::unlink(m_path.c_str());
}
