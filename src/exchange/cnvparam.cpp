/*
 * Moves the conversion parameters between the settings' m_CnvParam and .cnv INI files, and runs
 * the open and save dialogs around that. OpenAndLoad and SaveAs ask the installed chooser for a
 * path, call Load or Save, and only then make that path the current parameter file. Load and Save
 * use the same sections and keys, so a key added to one belongs in the other too. The chooser is
 * the one piece of state kept here; everything else lives in the settings.
 */
#include "exchange/cnvparam.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/filepath.h"
#include "platform/ini.h"
#include "platform/msgbox.h"
#include "platform/numfmt.h"
#include "platform/strings.h"
#include "settings/settings.h"

namespace {

// A function-local static is built on first use, so a chooser can be installed even while other
// globals are still being constructed.
CnvFileChooser& Chooser() {
    static CnvFileChooser chooser;
    return chooser;
}

// Reals and colour numbers are read as strings of at most 29 characters.
constexpr int kValueBuffer = 30;

// A missing key gives an empty string. A longer value is cut to at most 29 bytes, at a length
// Cp932SafeLength picks.
CString ReadValue(const CIniFile& ini, const char* section, const char* key) {
    std::string v;
    if (!ini.Lookup(section, key, v)) return CString();
    v.resize(vq::Cp932SafeLength(v, kValueBuffer - 1));
    return CString(v);
}

// A missing key does not keep the field's old value here: the empty string goes through the same
// conversion.
double ReadReal(const CIniFile& ini, const char* section, const char* key) {
    return vq::AtoF(ReadValue(ini, section, key).str());
}

std::int32_t ReadIntString(const CIniFile& ini, const char* section, const char* key) {
    return static_cast<std::int32_t>(vq::AtoI(ReadValue(ini, section, key).str()));
}

// One-byte fields keep the low 8 bits of the integer read; a missing key keeps the field.
void ReadByteKeep(const CIniFile& ini, const char* section, const char* key, std::uint8_t* field) {
    *field =
        static_cast<std::uint8_t>(static_cast<unsigned>(ini.GetInt(section, key, *field)) & 0xFFu);
}

// long long takes the one-byte and the 32-bit fields alike, and a std::uint8_t is written as a
// number, not as a character.
void WriteInt(CIniFile& ini, const char* section, const char* key, long long v) {
    ini.Write(section, key, vq::FormatC("%lld", v).c_str());
}

// "%lf" keeps six decimals: 0.1234567 is stored as 0.123457.
void WriteReal(CIniFile& ini, const char* section, const char* key, double v) {
    ini.Write(section, key, vq::FormatC("%lf", v).c_str());
}

std::string NumberedKey(const char* stem, int n) { return vq::FormatC("%s%d", stem, n); }

BOOL CanOpenForReading(const char* path) {
    std::error_code ec;
    // Tested first because on some platforms fopen opens a directory for reading without an error.
    if (std::filesystem::is_directory(path, ec)) return FALSE;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return FALSE;
    std::fclose(f);
    return TRUE;
}

// chosen is written only when TRUE is returned; with no chooser installed, the answer is the same
// as Cancel.
BOOL AskFile(BOOL save, const CString& current, CString* chosen) {
    CnvFileChooser& chooser = Chooser();
    if (!chooser) return FALSE;
    CCnvFileDialogRequest req;
    req.save = save;
    req.initialPath = current;
    req.initialFolder = CString(GetSettingsFolder());
    CString path;
    if (!chooser(req, &path) || path.IsEmpty()) return FALSE;
    *chosen = CCnvParamFile::WithCnvExtension(path);
    return TRUE;
}

}  // namespace

CnvFileChooser SetCnvFileChooser(CnvFileChooser chooser) {
    // Hands back the chooser that was installed before, so that a caller can put it back.
    return std::exchange(Chooser(), std::move(chooser));
}

CString CCnvParamFile::WithCnvExtension(const CString& path) {
    const std::string& s = path.str();
    // The search starts at the file name, so a dot in a folder does not count: "a.b/plan" becomes
    // "a.b/plan.cnv", while "plan.v2" stays.
    if (s.find('.', PathNameStart(s, kAnySeparator)) != std::string::npos) return path;
    return path + ".cnv";
}

void CCnvParamFile::LoadDefault(CAppSettings& settings) {
    Load(settings.m_strParamFileName, settings.m_CnvParam);
}

void CCnvParamFile::Load(const char* path, tagCnvParam& p) {
    CIniFile ini;
    if (path) ini.Load(path);  // a missing file reads as empty
    const char* sec = kCnvSectionParam;
    // The current value goes in as the default, which is how a missing key leaves the field alone.
    ReadByteKeep(ini, sec, "SEPLAYER", &p.separateLayers);
    p.layerScheme = ini.GetInt(sec, "CNVTYPE", p.layerScheme);
    ReadByteKeep(ini, sec, "ENABLELAYER", &p.enableLayerNames);
    ReadByteKeep(ini, sec, "CNVUNIT", &p.unit);
    for (int n = 1; n <= 16; ++n) {
        p.layerWidth[n - 1] = ReadReal(ini, sec, NumberedKey("LAYERWIDTH", n).c_str());
        p.layerColor[n - 1] = ReadIntString(ini, sec, NumberedKey("LAYERCOL", n).c_str());
    }
    ReadByteKeep(ini, sec, "SEPARC", &p.separateArcs);
    ReadByteKeep(ini, sec, "SEPARROW", &p.separateArrows);
    // These keys fall back to fixed values, whatever the record held before.
    p.polylineCut = ini.GetInt(sec, "POLYCUT", 0);
    p.polylineCutCount = ini.GetInt(sec, "POLYCUTNUM", 2);
    p.outputRasterImage = ini.GetInt(sec, "OUTRASTIMAGE", 0);
    p.outputBlocks = ini.GetInt(sec, "OUTBLOCK", 0);
    ReadByteKeep(ini, kCnvSectionSingle, "VECTONLY", &p.vectorOnly);
    const char* multi = kCnvSectionMulti;
    ReadByteKeep(ini, multi, "USEFILLTER", &p.useFilter);
    p.filterHeight = ReadReal(ini, multi, "FILLTERHEIGHT");
    p.filterWidth = ReadReal(ini, multi, "FILLTERWIDTH");
    ReadByteKeep(ini, multi, "CNVMODE", &p.convertMode);
    p.smoothing = ini.GetInt(multi, "CNVSMOOTH", p.smoothing);
    p.maxLineWidth = ReadReal(ini, multi, "MAXLINEWIDTH");
    p.outputType = ini.GetInt(multi, "OUTTYPE", 0);
}

BOOL CCnvParamFile::Save(const char* path, const tagCnvParam& p) {
    if (!path || !*path) return FALSE;
    // Other sections and keys of an existing file are kept, as the profile calls do.
    CIniFile ini;
    // Read before anything is written; otherwise saving would drop what else the file holds.
    ini.Load(path);
    const char* sec = kCnvSectionParam;
    WriteInt(ini, sec, "SEPLAYER", p.separateLayers);
    WriteInt(ini, sec, "CNVTYPE", p.layerScheme);
    WriteInt(ini, sec, "ENABLELAYER", p.enableLayerNames);
    WriteInt(ini, sec, "CNVUNIT", p.unit);
    for (int n = 1; n <= 16; ++n)
        WriteReal(ini, sec, NumberedKey("LAYERWIDTH", n).c_str(), p.layerWidth[n - 1]);
    for (int n = 1; n <= 16; ++n)
        WriteInt(ini, sec, NumberedKey("LAYERCOL", n).c_str(), p.layerColor[n - 1]);
    WriteInt(ini, sec, "SEPARC", p.separateArcs);
    WriteInt(ini, sec, "SEPARROW", p.separateArrows);
    WriteInt(ini, sec, "POLYCUT", p.polylineCut);
    WriteInt(ini, sec, "POLYCUTNUM", p.polylineCutCount);
    WriteInt(ini, sec, "OUTRASTIMAGE", p.outputRasterImage);
    WriteInt(ini, sec, "OUTBLOCK", p.outputBlocks);
    WriteInt(ini, kCnvSectionSingle, "VECTONLY", p.vectorOnly);
    const char* multi = kCnvSectionMulti;
    WriteInt(ini, multi, "USEFILLTER", p.useFilter);
    WriteReal(ini, multi, "FILLTERHEIGHT", p.filterHeight);
    WriteReal(ini, multi, "FILLTERWIDTH", p.filterWidth);
    WriteInt(ini, multi, "CNVMODE", p.convertMode);
    WriteInt(ini, multi, "CNVSMOOTH", p.smoothing);
    WriteReal(ini, multi, "MAXLINEWIDTH", p.maxLineWidth);
    WriteInt(ini, multi, "OUTTYPE", p.outputType);
    return ini.Save(path);
}

BOOL CCnvParamFile::OpenAndLoad() {
    CAppSettings& settings = AppSettings();
    CString path;
    if (!AskFile(FALSE, settings.m_strParamFileName, &path)) return FALSE;
    // Checked before Load, which takes a missing file as empty and would reset part of the
    // parameters without a word.
    if (!CanOpenForReading(path)) {
        MessageBoxId(kMsgCannotRead, MB_ICONERROR);
        return FALSE;
    }
    Load(path, settings.m_CnvParam);
    settings.m_strParamFileName = path;
    return TRUE;
}

BOOL CCnvParamFile::SaveAs() {
    CAppSettings& settings = AppSettings();
    CString path;
    if (!AskFile(TRUE, settings.m_strParamFileName, &path)) return FALSE;
    // Only a file that was written becomes the current parameter file.
    if (!Save(path, settings.m_CnvParam)) {
        MessageBoxId(kMsgCannotSave, MB_ICONERROR);
        return FALSE;
    }
    settings.m_strParamFileName = path;
    return TRUE;
}
