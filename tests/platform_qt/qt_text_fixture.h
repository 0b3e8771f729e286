#pragma once
// A document test that draws text through the Qt text engine, with an empty font table,
// and puts the previous engine back afterwards.
#include <QImage>

#include <functional>

#include "../document/docfile_fixture.h"
#include "elements/drawctx.h"
#include "elements/fonttable.h"
#include "platform/dc.h"
#include "platform/qt/qtdc.h"
#include "qt_app.h"

class QtTextDocTest : public dftest::DocFileTest {
protected:
    void SetUp() override {
        dftest::DocFileTest::SetUp();
        EnsureQtApp();
        g_FontTable.RemoveAll();
        m_oldEngine = SetTextEngine(nullptr);
        InstallQtTextEngine();
    }
    void TearDown() override {
        SetTextEngine(m_oldEngine);
        g_FontTable.RemoveAll();
        dftest::DocFileTest::TearDown();
    }

    // The document's elements painted through the Qt device context on a white image of
    // w x h pixels at the raster's scale; `before` sees the context first.
    QImage Paint(CQvelDoc& doc, int w, int h, const std::function<void(CDrawCtx*)>& before = {}) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::white);
        CQtDC dc(&image);
        CDrawCtx ctx;
        ctx.m_pDC = &dc;
        // Regions are made only for a view; the drawing never looks into it.
        ctx.m_pView = reinterpret_cast<CQvelView*>(&m_viewStandIn);
        ctx.m_rcDevice = RECT{0, 0, w, h};
        ctx.m_dScaleX = doc.m_dDotsPerMmX;
        ctx.m_dScaleY = doc.m_dDotsPerMmY;
        if (before) before(&ctx);
        doc.Draw(&ctx, TRUE);
        dc.End();
        return image;
    }

private:
    CTextEngine* m_oldEngine = nullptr;
    int m_viewStandIn = 0;
};
