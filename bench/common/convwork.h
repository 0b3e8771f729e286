#pragma once
// The set-up of the benchmarks that run the whole conversion through a document: a
// fresh work folder for the layer files and the settings of a quiet CAD conversion.
// Needs the document library linked.
#include <cstdlib>
#include <filesystem>
#include <string>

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
    ResetSettings();
    ResetCnvParam();
    g_ConvertSettings.m_nMode = 0;  // CAD
    g_nNewDocMode = 1;              // a conversion opens its documents quietly
    return tmpl;
}

inline void EndConversionRun(const std::string& work) {
    SetLayerWorkFolder(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(work, ec);
}

}  // namespace bench
