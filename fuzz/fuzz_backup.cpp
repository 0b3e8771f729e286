// "Backup.dat" and its restore: the input is the list, restored as it stands; then once more
// with every saved path that begins with "%B" pointing into this process's backup folder,
// which holds two saved drawings of our own, so that entries reach the open and the state
// they carry.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/backup.h"
#include "document/docengines.h"
#include "document/docfile.h"
#include "document/document.h"
#include "document/rasterlayer.h"
#include "fuzz_common.h"
#include "platform/msgbox.h"
#include "rastkit/rastkit.h"
#include "settings/settings.h"

namespace {

struct Host : CBackupHost {
    std::vector<std::unique_ptr<CQvelDoc>> docs;
    std::vector<CQvelDoc*> OpenDocuments() override {
        std::vector<CQvelDoc*> v;
        for (auto& d : docs) v.push_back(d.get());
        return v;
    }
    std::unique_ptr<CQvelDoc> MakeDocument() override { return std::make_unique<CQvelDoc>(); }
    void ShowDocument(std::unique_ptr<CQvelDoc> doc) override {
        // A restored drawing must be whole.
        if (doc->m_nLayerCount < 1 || doc->m_nActiveLayer < 0 ||
            doc->m_nActiveLayer >= doc->m_nLayerCount)
            std::abort();
        docs.push_back(std::move(doc));
    }
};

void SaveDrawing(int number, int layers) {
    CQvelDoc doc;
    CDocEngineScope engines{doc};
    doc.m_pLayers = std::make_unique<CRasterLayer[]>(static_cast<std::size_t>(layers));
    doc.m_nLayerCount = layers;
    doc.m_dDpiX = doc.m_dDpiY = 200;
    doc.UpdateDotsPerMm();
    for (int i = 0; i < layers; ++i) {
        doc.m_pLayers[i].CreateRaster(40, 30, 200, 200);
        FillRectangleTPicture(doc.m_pLayers[i].m_hRaster, 2 + i, 2, 10, 8, 1);
        doc.m_pLayers[i].m_bRasterBlank = 0;
    }
    if (!doc.SaveRvx(BackupFilePath(number).c_str())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static CMessageBoxRecorder boxes;
    static const bool once = [] {
        SetMessageBoxService(&boxes);
        setenv("XDG_CONFIG_HOME", fuzz::ScratchFolder().c_str(), 1);
        InitSettingsPaths(AppSettings());
        SetLayerWorkFolder(fuzz::ScratchFolder().c_str());
        std::filesystem::create_directories(GetBackupFolder());
        SaveDrawing(0, 1);
        SaveDrawing(1, 3);
        return true;
    }();
    (void)once;
    // The kit's hooks and last error of one input never reach the next.
    RastKitScope kit;
    boxes.calls.clear();
    fuzz::PutFileAt(GetBackupListPath(), data, size);
    CBackupList list;
    const bool read = list.Read(GetBackupListPath().c_str()) != FALSE;
    {
        Host host;
        OnBackupRestore(host);
    }
    if (read) {
        bool any = false;
        for (int i = 0; i < list.GetCount(); ++i) {
            char* p = list[i].szSavedPath;
            if (p[0] != '%' || p[1] != 'B') continue;
            const std::string path = GetBackupFolder() + (p + 2);
            std::snprintf(p, kBackupPathSize, "%s", path.c_str());
            any = true;
        }
        if (any && list.Write(GetBackupListPath().c_str())) {
            Host host;
            OnBackupRestore(host);
        }
    }
    return 0;
}
