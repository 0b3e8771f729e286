#pragma once
// Drives tools headless: a document with one view on the doubles of support/tooldoubles.h
// (a fake window, shell and command bar window), with a dialog service that answers from a
// script and fails on any dialog it was not told of.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/tooldlgs.h"
#include "document/convdriver.h"
#include "document/dibdc.h"
#include "document/docengines.h"
#include "document/document.h"
#include "elements/arc.h"
#include "elements/line.h"
#include "platform/cfile.h"
#include "settings/settings.h"
#include "settings/units.h"
#include "support/tooldoubles.h"
#include "tools/dimensions/measure.h"
#include "tools/framework/cmdbar.h"
#include "tools/framework/cmdmanager.h"
#include "tools/framework/operate.h"
#include "tools/selection/transform.h"
#include "view/view.h"

namespace toolharness {

// The event a tool takes for an exact document point: nothing snapped, the key state given.
inline CToolEvent EventAt(const CDPoint& p, UINT flags = 0) {
    CToolEvent e = VCKOperate::TypedEvent(p);
    e.flags = flags;
    return e;
}

// The scripted dialogs of a test: a dialog the script did not hold, or one out of order,
// fails the test.
class ScriptedDialogs : public ScriptedDialogService {
protected:
    void Mismatch(const std::string& what) override { ADD_FAILURE() << what; }
};

inline CQvelDoc*& ActiveDocSlot() {
    static CQvelDoc* doc = nullptr;
    return doc;
}
inline CQvelDoc* ActiveDoc() { return ActiveDocSlot(); }

// The layer and undo files of one test, removed after everything that uses them.
struct WorkDir {
    WorkDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path = std::filesystem::path(::testing::TempDir()) /
               (std::string("tools_") + info->test_suite_name() + "_" + info->name());
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
        SetLayerWorkFolder(path.string().c_str());
    }
    ~WorkDir() {
        SetLayerWorkFolder(nullptr);
        std::filesystem::remove_all(path);
    }
    std::filesystem::path path;
};

// A document of one layer (by default 200 dpi, A5 landscape: 210 x 148 mm) in a 420 x 300
// window, with its command manager on the doubles above.
class ToolSession : public ::testing::Test {
protected:
    // The code under test reads the application's settings deep down: fresh ones for
    // each test, and the ones before put back after it.
    CAppSettingsScope m_settings;
    // The new drawing the session works on.
    virtual CNewDocumentValues NewDrawing() const { return {200, 0, 0, 0, 1, {0, 0, 0, 0}}; }
    void SetUp() override {
        prevBoxes = SetMessageBoxService(&boxes);
        ASSERT_TRUE(doc.InitNewDrawing(NewDrawing()));
        ActiveDocSlot() = &doc;
        commandUi.Ui().activeDocument = &ActiveDoc;
        services.shell = &shell;
        services.dialogs = &dialogs;
        doc.SetDialogs(&dialogs);
        services.commandBar = &bar;
        services.settings = &AppSettings();
        auto m = std::make_unique<COpCmdManager>(&doc, &services);
        mgr = m.get();
        doc.SetCommandManager(std::move(m));
        view = std::make_unique<CQvelView>(&doc, &win);
        view->OnInitialUpdate();
        Pump();
    }
    void TearDown() override {
        doc.SetCommandManager(nullptr);
        view.reset();
        ActiveDocSlot() = nullptr;
        EXPECT_TRUE(dialogs.script.empty()) << "dialogs expected but not shown";
        SetMessageBoxService(prevBoxes);
        EXPECT_TRUE(boxes.calls.empty()) << "unexpected message box";
    }

    // The settings the tools of the test are handed.
    CAppSettings& Settings() { return *services.settings; }
    // The document's drag preview, which its tools set and its paints read.
    CDragPreview& Preview() { return doc.Engines().display.preview; }
    // The name of the step the running tool waits at: "" for a tool whose steps have no
    // names yet, "(no tool)" when none runs.
    std::string StepName() const {
        const VCKOperate* t = mgr->GetCurrentOperation();
        return t ? t->StepName() : "(no tool)";
    }

    // Repaints what was invalidated (the whole screen, as a window does on its first
    // paint), then delivers the posted commands, until nothing is left to do.
    void Pump() {
        for (int round = 0; round < 20; ++round) {
            if (win.dirty) {
                win.dirty = false;
                std::fill(win.screen.begin(), win.screen.end(), 0xFF);
                auto dc = win.GetClientDC();
                view->OnPaint(dc.get());
                continue;
            }
            if (shell.posted.empty()) return;
            const UINT id = shell.posted.front();
            shell.posted.pop_front();
            doc.OnCmdMsg(id, 0);
        }
        ADD_FAILURE() << "the session does not settle";
    }
    // The screen as the document paints it without any tool feedback (a busy tool is
    // left out of the paint), into a new buffer.
    std::unique_ptr<CDC> PlainPaint(std::vector<BYTE>& bits) {
        auto dc = win.DcOn(bits);
        VCKOperate* t = mgr->GetCurrentOperation();
        std::optional<VCKOperate::BusyScope> busy;
        if (t) busy.emplace(*t);
        view->OnPaint(dc.get());
        return dc;
    }
    // The plain drawing with the running tool's feedback drawn on it once.
    std::vector<BYTE> Expected() {
        std::vector<BYTE> bits;
        auto dc = PlainPaint(bits);
        VCKOperate* t = mgr->GetCurrentOperation();
        if (t && t->GetView()) {
            view->OnPrepareDC(dc.get());
            CDrawCtx ctx;
            view->PrepareDrawContext(dc.get(), &ctx);
            t->Draw(&ctx);
        }
        return bits;
    }
    // The screen holds the drawing and exactly the current feedback.
    void CheckOverlay(const char* when) {
        SCOPED_TRACE(when);
        const std::vector<BYTE> want = Expected();
        ASSERT_EQ(want.size(), win.screen.size());
        int diff = 0;
        for (std::size_t i = 0; i < want.size(); ++i)
            diff += __builtin_popcount(static_cast<unsigned>(want[i] ^ win.screen[i]));
        EXPECT_EQ(diff, 0) << "pixels differ from the drawing plus the current band";
    }
    // Pixels of the screen that differ from the plain drawing (the feedback on screen).
    int BandPixels() {
        std::vector<BYTE> bits;
        PlainPaint(bits);
        int diff = 0;
        for (std::size_t i = 0; i < bits.size(); ++i)
            diff += __builtin_popcount(static_cast<unsigned>(bits[i] ^ win.screen[i]));
        return diff;
    }

    // The screen differs from `plain` (the drawing without feedback) at the client point or
    // a pixel next to it.
    bool MarkedNear(const std::vector<BYTE>& plain, POINT c) const {
        const int stride = static_cast<int>(DibRowStride(win.client.cx, 1));
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int x = c.x + dx, y = win.client.cy - 1 - (c.y + dy);
                if (x < 0 || y < 0 || x >= win.client.cx || y >= win.client.cy) continue;
                const std::size_t i = static_cast<std::size_t>(y * stride + x / 8);
                if (((plain[i] ^ win.screen[i]) >> (7 - x % 8)) & 1) return true;
            }
        return false;
    }

    void Move(int x, int y, UINT flags = 0) {
        view->OnMouse(ViewMouse::MouseMove, flags, x, y);
        Pump();
    }
    void Click(int x, int y, UINT flags = 0) {
        view->OnMouse(ViewMouse::LButtonDown, flags | MK_LBUTTON, x, y);
        Pump();
        view->OnMouse(ViewMouse::LButtonUp, flags, x, y);
        Pump();
    }
    void MoveClick(int x, int y, UINT flags = 0) {
        Move(x, y, flags);
        Click(x, y, flags);
    }
    void RightClick(int x, int y) {
        view->OnMouse(ViewMouse::RButtonDown, MK_RBUTTON, x, y);
        Pump();
        view->OnMouse(ViewMouse::RButtonUp, 0, x, y);
        Pump();
    }
    void Type(const std::string& text) {
        barWindow.edit = text;
        view->OnCommand(kCmdEnter);
        Pump();
    }
    // A line on layer 0, added to the element list.
    CVecLine* AddLine(double x1, double y1, double x2, double y2) {
        auto* l = new CVecLine;
        l->m_ptStart = CDPoint(x1, y1);
        l->m_ptEnd = CDPoint(x2, y2);
        l->m_nLayer = 0;
        EXPECT_GT(doc.m_elements.Add(std::unique_ptr<CVecElement>(l)), 0);
        return l;
    }
    // A circle added to the element list.
    CVecCircle* AddCircle(double x, double y, double r) {
        auto* c = new CVecCircle;
        c->m_ptCenter = CDPoint(x, y);
        c->m_dRadius = r;
        EXPECT_GT(doc.m_elements.Add(std::unique_ptr<CVecElement>(c)), 0);
        return c;
    }
    // The client point of a raster pixel of the document.
    POINT AtPixel(double x, double y) {
        CDPoint mm;
        doc.PixelToMm(CDPoint(x, y), &mm);
        POINT c{};
        view->DocToClient(mm, &c);
        return c;
    }
    // The element list as the document file stores it.
    std::vector<char> Stored() {
        const std::string path = (work.path / "list.bin").string();
        {
            CFile f;
            EXPECT_TRUE(f.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
            EXPECT_TRUE(doc.m_elements.WriteData(&f));
        }
        std::ifstream in(path, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), {});
    }
    CDPoint DocAt(int x, int y) {
        CDPoint p;
        view->ClientToDoc(POINT{x, y}, &p);
        return p;
    }

    WorkDir work;
    // The main window's print and paint switches and command services of this test.
    CViewFlagsScope frameFlags;
    CCommandUiScope commandUi;
    CMessageBoxRecorder boxes;
    CMessageBoxService* prevBoxes = nullptr;
    CQvelDoc doc;
    // The test's calls into tools and layers run on the document's engines.
    CDocEngineScope engines{doc};
    FakeWindow win{420, 300};
    FakeShell shell;
    ScriptedDialogs dialogs;
    FakeBarWindow barWindow;
    COpCmdLineBar bar{&barWindow, &shell};
    CToolServices services;
    COpCmdManager* mgr = nullptr;
    std::unique_ptr<CQvelView> view;
};

}  // namespace toolharness
