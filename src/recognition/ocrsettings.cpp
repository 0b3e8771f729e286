// The engine's settings: loaded at start-up, saved at exit, kept in the registry key
// of the current user, which a new user gets from the machine-wide key.
#include <filesystem>

#include "platform/ini.h"
#include "recognition/ocrengine.h"
#include "settings/registry.h"
#include "settings/settings.h"

namespace fs = std::filesystem;

const char kOcrSettingsKey[] = "Software\\Pellandra\\Varnelquist\\Ver4.0\\JP_OCX";

const char* const kOcrSettingNames[kOcrSettingCount] = {
    "PRM_REGION",      "PRM_MODE",       "PRM_STYLE",     "PRM_DANGUMI",     "PRM_KASURE",
    "PRM_WORD_CHECK",  "PRM_CHAR_KIND",  "PRM_CHAR_ALL",  "PRM_CHAR_SYMBOL", "PRM_CHAR_ALPHA",
    "PRM_CHAR_NUMBER", "PRM_CHAR_HIRA",  "PRM_CHAR_KATA", "PRM_CHAR_KANJI1", "PRM_CHAR_KANJI2",
    "PRM_SPACE_CHAR",  "PRM_SPACE_LINE", "PRM_CR_INS",    "PRM_CR_DERIMIT",  "PRM_HALF_SYMBOL",
    "PRM_HALF_ALPHA",  "PRM_HALF_NUM",   "PRM_HALF_KATA"};

namespace {

constexpr int kCharAll = 7;             // index of PRM_CHAR_ALL; the seven kind bits follow
constexpr int kCopiedFromMachine = 21;  // all but PRM_HALF_NUM and PRM_HALF_KATA
constexpr char kDicFolder[] = "Dederu/DIC";
constexpr char kDicName[] = "UserWord.dic";

// The field of a value that is stored whole (not for the character kinds).
std::uint16_t* Field(OcrParamBlock& p, int index) {
    switch (index) {
        case 0:
            return &p.region;
        case 1:
            return &p.mode;
        case 2:
            return &p.style;
        case 3:
            return &p.dangumi;
        case 4:
            return &p.kasure;
        case 5:
            return &p.wordCheck;
        case 6:
            return &p.charKind;
        case 15:
            return &p.spaceChar;
        case 16:
            return &p.spaceLine;
        case 17:
            return &p.crIns;
        case 18:
            return &p.crDelimit;
        case 19:
            return &p.halfSymbol;
        case 20:
            return &p.halfAlpha;
        case 21:
            return &p.halfNum;
        case 22:
            return &p.halfKata;
        default:
            return nullptr;
    }
}

// The character-kind bits of a value: all seven for PRM_CHAR_ALL.
std::uint16_t KindBits(int index) {
    return index == kCharAll ? 127 : static_cast<std::uint16_t>(1u << (index - kCharAll - 1));
}

OcrParamBlock Defaults() {
    OcrParamBlock p;
    p.region = 1;
    p.mode = kOcrModeJapanese;
    p.style = kOcrStyleHorizontal;
    p.dangumi = 0;
    p.kasure = 0;
    p.wordCheck = 1;
    p.charKind = 1;
    p.charKinds = 127;
    p.crIns = 1;
    p.crDelimit = 1;
    p.spaceChar = 1;
    p.spaceLine = 1;
    p.halfSymbol = 0;
    p.halfAlpha = 1;
    p.halfNum = 1;
    p.halfKata = 0;
    return p;
}

}  // namespace

void COcrEngine::LoadSettings() {
    Params() = Defaults();
    CRegKey user;
    if (!user.Open(RegRoot::CurrentUser, kOcrSettingsKey)) {
        CRegKey machine;
        if (!machine.Open(RegRoot::LocalMachine, kOcrSettingsKey)) return;
        if (!user.Create(RegRoot::CurrentUser, kOcrSettingsKey)) return;
        for (int i = 0; i < kCopiedFromMachine; ++i) {
            std::uint32_t v = 0;
            if (machine.QueryDword(kOcrSettingNames[i], &v)) user.SetDword(kOcrSettingNames[i], v);
        }
        machine.Close();
    }
    for (int i = 0; i < kOcrSettingCount; ++i) {
        std::uint32_t v = 0;
        const bool found = user.QueryDword(kOcrSettingNames[i], &v);
        if (std::uint16_t* f = Field(Params(), i)) {
            if (found) *f = static_cast<std::uint16_t>(v & 0xFFFF);
        } else if (found && v) {
            // The stored kinds only add to the full set: the kinds stay complete.
            Params().charKinds |= KindBits(i);
        }
        if (i == 3) Params().dangumi = 1;
    }
    user.Close();
}

void COcrEngine::SaveSettings() {
    CRegKey user;
    if (!user.Open(RegRoot::CurrentUser, kOcrSettingsKey)) return;
    for (int i = 0; i < kOcrSettingCount; ++i) {
        std::uint32_t v = 0;
        if (const std::uint16_t* f = Field(Params(), i))
            v = *f & 0xFFu;
        else
            v = (Params().charKinds & KindBits(i)) ? 1 : 0;
        user.SetDword(kOcrSettingNames[i], v);
    }
    user.Close();
}

std::string OcrUserDicPath() {
    // No settings folder yet: no dictionary, rather than one beside the working folder.
    if (GetSettingsFolder().empty()) return std::string();
    return GetSettingsFolder() + kDicFolder + "/" + kDicName;
}

std::string OcrUserDicTemplatePath() { return GetProgramFolder() + kDicFolder + "/" + kDicName; }

int WriteOcrIniProgramDir(const char* iniPath, const char* folder) {
    if (iniPath && folder) vq::ProfileWriteString(iniPath, "General", "ProgramDir", folder);
    return 1;
}

void OcrEngineStartup() {
    const std::string& program = GetProgramFolder();
    WriteOcrIniProgramDir((program + "DedEru.ini").c_str(), (program + "Dederu/").c_str());
    // The settings are the application's, which every adapter reads and changes: an
    // adapter of this call's own loads them, with no document's bound at start-up.
    COcrEngine engine;
    engine.LoadSettings();
    const std::string dic = OcrUserDicPath();
    std::error_code ec;
    if (fs::exists(dic, ec)) return;
    // The same spelling as the dictionary's own path, so the folder made is the one read.
    fs::create_directories(fs::path(dic).parent_path(), ec);
    fs::copy_file(OcrUserDicTemplatePath(), dic, ec);
}

void OcrEngineExit() { COcrEngine().SaveSettings(); }
