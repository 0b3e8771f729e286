#pragma once
// A document test that draws text through the Qt text engine, with an empty font table,
// and puts the previous engine back afterwards.
#include "../document/docfile_fixture.h"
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

private:
    CTextEngine* m_oldEngine = nullptr;
};
