#pragma once
// Drives tools headless: a document with one view in a fake window whose screen is a
// one-bit bitmap (so exclusive-or drawing behaves as on a display), a shell that records
// and queues posted commands, a dialog service that answers from a script and fails on
// any dialog it was not told of, and a command bar window that records what it shows.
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

#include "document/convdriver.h"
#include "document/dibdc.h"
#include "document/docengines.h"
#include "document/document.h"
#include "elements/arc.h"
#include "elements/line.h"
#include "platform/cfile.h"
#include "settings/settings.h"
#include "settings/units.h"
#include "tools/cmdbar.h"
#include "tools/cmdmanager.h"
#include "tools/measure.h"
#include "tools/operate.h"
#include "tools/tooldlgs.h"
#include "tools/transform.h"
#include "view/view.h"

namespace toolharness {

// The window: a client area of w x h pixels shown as a one-bit screen.
class FakeWindow : public CViewWindow {
public:
    FakeWindow(int w, int h) : client{w, h} {
        info = BITMAPINFO1{};
        info.bmiHeader.biSize = 40;
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 1;
        info.bmiHeader.biSizeImage = DibRowStride(w, 1) * static_cast<DWORD>(h);
        info.bmiColors[0] = RGBQUAD{0, 0, 0, 0};
        info.bmiColors[1] = RGBQUAD{255, 255, 255, 0};
        screen.assign(info.bmiHeader.biSizeImage, 0xFF);
    }
    SIZE GetClientSize() const override { return client; }
    void SetScrollBars(SIZE, SIZE, POINT) override {}
    void Invalidate(const RECT*) override { dirty = true; }
    void SetCursor(void* c) override { cursor = c; }
    POINT ClientToScreen(POINT p) const override { return POINT{p.x + 1000, p.y + 2000}; }
    void SetCursorPos(POINT s) override { warps.push_back(s); }
    std::unique_ptr<CDC> GetClientDC() override {
        return std::make_unique<CDibSectionDC>(info, screen.data());
    }
    // The screen as it shows now.
    BOOL CaptureClient(CPackedDib* out) override {
        BITMAPINFOHEADER h = info.bmiHeader;
        h.biClrUsed = 2;
        *out = PackDib(h, {info.bmiColors[0], info.bmiColors[1]}, screen.data());
        return TRUE;
    }
    // A DC on another buffer of the same shape.
    std::unique_ptr<CDC> DcOn(std::vector<BYTE>& bits) {
        bits.assign(info.bmiHeader.biSizeImage, 0xFF);
        return std::make_unique<CDibSectionDC>(info, bits.data());
    }

    SIZE client;
    BITMAPINFO1 info;
    std::vector<BYTE> screen;
    bool dirty = true;
    void* cursor = nullptr;
    std::vector<POINT> warps;
};

// Cursors as their ids.
inline void* CursorOf(UINT id) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(id)); }

class FakeShell : public CToolShell {
public:
    void SetStatusText(const std::string& s) override { status = s; }
    void SetMessageLine(const std::string& s) override { messageLine = s; }
    void TrackContextMenu(UINT id, POINT screen) override {
        menus.push_back(id);
        menuAt = screen;
    }
    void SetWaitCursor(BOOL on) override { waiting = on; }
    void Beep() override { ++beeps; }
    BOOL SetClipboardDib(const CPackedDib& d) override {
        clipboard = d;
        return TRUE;
    }
    UINT StartTimer(UINT ms, BOOL repeat, std::function<void()> fire) override {
        const UINT id = ++lastTimer;
        timers[id] = Timer{now + ms, ms, repeat, std::move(fire)};
        return id;
    }
    void KillTimer(UINT id) override { timers.erase(id); }
    DWORD GetTickCount() const override { return now; }
    UINT GetDoubleClickTime() const override { return 500; }
    BOOL IsKeyDown(int vk) const override { return keys.count(vk) ? keys.at(vk) : FALSE; }
    void PostCommand(UINT id) override { posted.push_back(id); }
    void* LoadCursor(UINT id) override { return CursorOf(id); }
    std::vector<CQvelDoc*> OpenDocuments() override { return documents; }
    // Lets the clock run on and fires the timers that are due.
    void Elapse(DWORD ms) {
        now += ms;
        std::vector<UINT> due;
        for (const auto& [id, t] : timers)
            if (t.due <= now) due.push_back(id);
        for (UINT id : due) {
            auto it = timers.find(id);
            if (it == timers.end()) continue;
            auto fire = it->second.fire;
            if (!it->second.repeat) timers.erase(it);
            fire();
        }
    }

    struct Timer {
        DWORD due;
        UINT period;
        BOOL repeat;
        std::function<void()> fire;
    };
    std::string status, messageLine;
    std::vector<UINT> menus;
    POINT menuAt{};
    BOOL waiting = FALSE;
    int beeps = 0;
    CPackedDib clipboard;
    std::map<UINT, Timer> timers;
    UINT lastTimer = 0;
    DWORD now = 0;
    std::map<int, BOOL> keys;
    std::deque<UINT> posted;
    std::vector<CQvelDoc*> documents;
};

// One expected dialog: its kind and a check of the values it was given; it answers.
struct DialogStep {
    std::string kind;  // "distance", "angle", "rotation", "magnification"
    std::function<void(const std::string& value, const std::string& unit)> check;
    int answer = IDOK;
    // What the user enters: the angle, or the percentages in x and y.
    double x = 0, y = 0;
    // For any other dialog model: what the user changes in it.
    std::function<void(CDialogModel&)> edit;
    // The DXF file chooser: the file and values chosen.
    tagVqDxf dxf;
};

class ScriptedDialogs : public CDialogService {
public:
    void ShowDistanceResult(const CDlgDistanceResult& d) override {
        Play("distance", d.m_strValue, d.m_strUnit);
    }
    void ShowAngleResult(const CDlgAngleResult& d) override { Play("angle", d.m_strValue, "DEG"); }
    std::optional<double> FixedRotation(double degrees) override {
        char shownValue[32];
        std::snprintf(shownValue, sizeof shownValue, "%g", degrees);
        const DialogStep* step = nullptr;
        const int r = Play("rotation", shownValue, "", &step);
        if (r != IDOK || !step) return {};
        return step->x;
    }
    std::optional<CMagnification> Magnification(bool separateY) override {
        CDlgMagnification d(separateY ? 1 : 0);
        const DialogStep* step = nullptr;
        int r = Play("magnification", d.m_bSeparateY ? "xy" : "x", "%", &step);
        if (step) {
            d.m_dX = step->x;
            d.m_dY = step->y;
        }
        // The form refuses OK while a value is out of range.
        if (r == IDOK && d.Confirm(IDOK)) r = IDCANCEL;
        d.Finish(r);
        if (r != IDOK) return {};
        return CMagnification{d.m_dX, d.m_dY};
    }
    // The font dialog a dialog's button opens: edits the font shown; false cancels.
    std::function<bool(LOGFONT*)> chooseFont;
    std::optional<LOGFONT> ChooseFont(const LOGFONT& now) override {
        LOGFONT font = now;
        if (!chooseFont || !chooseFont(&font)) return {};
        return font;
    }
    // The markup editor a text dialog's button opens; without one it is cancelled.
    std::function<int(CTextMarkupEditor&)> markupEditor;
    int RunMarkupEditor(CTextMarkupEditor& e) override {
        return markupEditor ? markupEditor(e) : IDCANCEL;
    }
    // A dialog model, known by its title ("model <title>").
    int RunForm(CDialogModel& m) override {
        const DialogStep* step = nullptr;
        const int r = Play("model " + m.Title(), "", "", &step);
        // A copy: the edit may open a dialog of its own, which plays the next step.
        const std::function<void(CDialogModel&)> edit = step ? step->edit : nullptr;
        if (edit) edit(m);
        if (r == IDOK && m.Confirm(IDOK)) return IDCANCEL;
        return r;
    }
    // The DXF file chooser ("dxffile"): answers with the file and values given, or cancels.
    std::optional<tagVqDxf> ChooseDxfFile() override {
        const DialogStep* step = nullptr;
        const int r = Play("dxffile", "", "", &step);
        if (r != IDOK || !step) return {};
        return step->dxf;
    }
    void ExpectDxfFile(tagVqDxf chosen, int answer = IDOK) {
        DialogStep step;
        step.kind = "dxffile";
        step.answer = answer;
        step.dxf = std::move(chosen);
        script.push_back(std::move(step));
    }
    void ExpectModel(const std::string& title, std::function<void(CDialogModel&)> edit,
                     int answer = IDOK) {
        DialogStep step;
        step.kind = "model " + title;
        step.answer = answer;
        step.edit = std::move(edit);
        script.push_back(std::move(step));
    }
    void Expect(std::string kind, std::function<void(const std::string&, const std::string&)> c,
                int answer = IDOK, double x = 0, double y = 0) {
        script.push_back(DialogStep{std::move(kind), std::move(c), answer, x, y, nullptr, {}});
    }
    std::deque<DialogStep> script;
    std::vector<std::string> shown;  // "kind value unit"

private:
    int Play(const std::string& kind, const std::string& value, const std::string& unit,
             const DialogStep** played = nullptr) {
        shown.push_back(kind + " " + value + " " + unit);
        if (script.empty()) {
            ADD_FAILURE() << "unexpected dialog " << kind << " " << value << " " << unit;
            return IDCANCEL;
        }
        last = std::move(script.front());
        script.pop_front();
        EXPECT_EQ(last.kind, kind) << "dialog out of order";
        if (last.check) last.check(value, unit);
        if (played) *played = &last;
        return last.answer;
    }
    DialogStep last;
};

class FakeBarWindow : public CCmdBarWindow {
public:
    void SetCaption(const std::string& s) override { caption = s; }
    void SetModeLabel(const std::string& s) override { mode = s; }
    std::string GetEditText() const override { return edit; }
    void ClearEdit() override { edit.clear(); }
    void EnableEdit(BOOL on) override { editEnabled = on; }
    void SetOptions(const std::vector<COptionControl>& c) override {
        options = c;
        ++optionRebuilds;
    }
    int GetOptionSel(int id) const override {
        for (const auto& c : options)
            if (c.id == id) return c.items.empty() ? -1 : c.selection;
        return -1;
    }
    void ShowOptions(BOOL on) override { optionsShown = on; }
    void EnableOptions(BOOL on) override { optionsEnabled = on; }
    void EnableCoordMode(BOOL on) override { coordEnabled = on; }
    void FocusEdit() override { ++focused; }
    BOOL ShowErrorPopup(const std::string& a, const std::string& b) override {
        popups.push_back(a + "|" + b);
        return TRUE;
    }
    void Select(int id, int sel) {
        for (auto& c : options)
            if (c.id == id) c.selection = sel;
    }

    std::string caption, mode, edit;
    BOOL editEnabled = FALSE, optionsShown = FALSE, optionsEnabled = TRUE, coordEnabled = FALSE;
    std::vector<COptionControl> options;
    int optionRebuilds = 0;
    int focused = 0;
    std::vector<std::string> popups;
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

// A document of one layer (200 dpi, A5 landscape: 210 x 148 mm) in a 420 x 300 window,
// with its command manager on the doubles above.
class ToolSession : public ::testing::Test {
protected:
    void SetUp() override {
        AppSettings() = DefaultAppSettings();
        SetElementSnapper(nullptr);
        prevBoxes = SetMessageBoxService(&boxes);
        ASSERT_TRUE(doc.InitNewDrawing(CNewDocumentValues{200, 0, 0, 0, 1, {0, 0, 0, 0}}));
        ActiveDocSlot() = &doc;
        SetActiveDocumentSource(&ActiveDoc);
        services.shell = &shell;
        services.dialogs = &dialogs;
        doc.SetDialogs(&dialogs);
        services.commandBar = &bar;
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
        SetActiveDocumentSource(nullptr);
        ActiveDocSlot() = nullptr;
        SetElementSnapper(nullptr);
        AppSettings() = DefaultAppSettings();
        EXPECT_TRUE(dialogs.script.empty()) << "dialogs expected but not shown";
        SetMessageBoxService(prevBoxes);
        EXPECT_TRUE(boxes.calls.empty()) << "unexpected message box";
    }

    // The document's drag preview, which its tools set and its paints read.
    CDragPreview& Preview() { return doc.Engines().display.preview; }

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
        const BOOL busy = t ? t->m_bBusy : 0;
        if (t) t->m_bBusy = 1;
        view->OnPaint(dc.get());
        if (t) t->m_bBusy = busy;
        return dc;
    }
    // The plain drawing with the running tool's feedback drawn on it once.
    std::vector<BYTE> Expected() {
        std::vector<BYTE> bits;
        auto dc = PlainPaint(bits);
        VCKOperate* t = mgr->GetCurrentOperation();
        if (t && t->m_pView) {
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
        view->OnCommand(33024);
        Pump();
    }
    // A line on layer 0, added to the element list.
    CVecLine* AddLine(double x1, double y1, double x2, double y2) {
        auto* l = new CVecLine;
        l->m_ptStart = CDPoint(x1, y1);
        l->m_ptEnd = CDPoint(x2, y2);
        l->m_nLayer = 0;
        EXPECT_GT(doc.m_elements.Add(l), 0);
        return l;
    }
    // A circle added to the element list.
    CVecCircle* AddCircle(double x, double y, double r) {
        auto* c = new CVecCircle;
        c->m_ptCenter = CDPoint(x, y);
        c->m_dRadius = r;
        EXPECT_GT(doc.m_elements.Add(c), 0);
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
