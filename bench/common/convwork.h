#pragma once
// The set-up of the benchmarks that run the whole conversion through a document: a
// fresh work folder for the layer files and the settings of a quiet CAD conversion.
// Needs the document library linked.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/g4sheet.h"
#include "document/convdriver.h"
#include "document/docfile.h"
#include "document/rasterlayer.h"
#include "exchange/cnvparam.h"
#include "settings/settings.h"

namespace bench {

// The work folder (empty when none could be made), already in use by the layers.
inline std::string BeginConversionRun(const char* prefix) {
    std::string tmpl = std::string("/tmp/") + prefix + "_XXXXXX";
    if (!::mkdtemp(tmpl.data())) return std::string();
    SetLayerWorkFolder(tmpl.c_str());
    // The process starts with fresh settings; the conversion reads the application's record.
    AppSettings().m_ConvertSettings.m_nMode = 0;  // CAD
    CommandUi().newDocMode = 1;  // a conversion opens its documents quietly
    return tmpl;
}

// The drawing file a conversion benchmark runs on: the first argument, or else the
// generated A0 sheet at 400 dpi written into the work folder; empty (with a line saying
// so) when it cannot be written.
inline std::string InputDrawing(int argc, char** argv, const std::string& work) {
    if (argc > 1) return argv[1];
    const std::string path = work + "/a0_400dpi_g4.tif";
    if (WriteA0Sheet(path, 400.0, 42)) return path;
    std::printf("cannot write %s\n", path.c_str());
    return std::string();
}

inline void EndConversionRun(const std::string& work) {
    SetLayerWorkFolder(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(work, ec);
}

}  // namespace bench
