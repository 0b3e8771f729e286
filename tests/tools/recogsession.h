#pragma once
// The session of the recognition tests: the document's engines bound for the whole test
// (the test reads the run state and the adapter the commands worked on), the recognition
// hooks and the recogniser choice fresh, the scripted recognition engine, the settings
// folder of the test's own and the text settings as the program loads them.
#include <cstdlib>
#include <memory>

#include "document/docengines.h"
#include "document/dococr.h"
#include "document/icrfilelist.h"
#include "document/rasterlayer.h"
#include "harness.h"
#include "rastkit/rastkit.h"
#include "settings/settings.h"
#include "support/fakebackend.h"

namespace toolharness {

class RecogSession : public ToolSession {
protected:
    void SetUp() override {
        ToolSession::SetUp();
        // The engine keeps its user dictionary in the settings folder.
        setenv("XDG_CONFIG_HOME", (work.path / "config").c_str(), 1);
        InitSettingsPaths(AppSettings());
        LoadTextConvertSettings(AppSettings());
        Settings().m_TextConvert.m_bDelete = 1;
        doc.m_nVectorMode = 0;
        layer = doc.ActiveLayer();
        ASSERT_NE(layer, nullptr);
        SetOcrBackendFactory(MakeOcrFakeFactory(fake));
    }
    void TearDown() override {
        SetOcrBackendFactory(nullptr);
        unsetenv("XDG_CONFIG_HOME");
        ToolSession::TearDown();
    }

    // Black pixels of the layer, in its raster or its selection.
    long Ink() const {
        long n = 0;
        for (int y = 0; y < TPictureRows(layer->m_hRaster); ++y)
            for (int x = 0; x < TPictureColumns(layer->m_hRaster); ++x)
                n += PixelIsBlackTPicture(layer->m_hRaster, x, y) ||
                     (layer->m_hSelection && PixelIsBlackTPicture(layer->m_hSelection, x, y));
        return n;
    }

    // A pattern-file list of the test's own stands in for the application's.
    CIcrFileListScope icrList;
    CDocEngineScope bound{doc};
    COcrHooksScope hooks;
    CRasterLayer* layer = nullptr;
    std::shared_ptr<COcrFakeScript> fake = std::make_shared<COcrFakeScript>();
};

}  // namespace toolharness
