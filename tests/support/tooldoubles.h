#pragma once
// The doubles a headless tool session runs on, shared by the tool tests and the editing
// fuzzer: a fake window whose screen is a one-bit bitmap (so exclusive-or drawing behaves
// as on a display), a shell that records and queues posted commands, a dialog service
// that answers from a script, and a command bar window that records what it shows. No
// test framework here: the tests' harness reports what goes wrong.
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/editdlg.h"
#include "dialogs/measuredlg.h"
#include "dialogs/tooldlgs.h"
#include "document/dibdc.h"
#include "document/dlgservice.h"
#include "document/document.h"
#include "tools/dimensions/measure.h"
#include "tools/framework/cmdbar.h"
#include "tools/framework/services.h"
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

// Plays the dialogs a session shows from a script. What the script did not foresee goes
// to Unscripted, which may make up a step (the fuzzer draws it from its input); a dialog
// without a step, or out of order, goes to Mismatch (a test fails there).
class ScriptedDialogService : public CDialogService {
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

protected:
    virtual std::optional<DialogStep> Unscripted(const std::string& /*kind*/) { return {}; }
    virtual void Mismatch(const std::string& /*what*/) {}

private:
    int Play(const std::string& kind, const std::string& value, const std::string& unit,
             const DialogStep** played = nullptr) {
        shown.push_back(kind + " " + value + " " + unit);
        if (script.empty()) {
            std::optional<DialogStep> made = Unscripted(kind);
            if (!made) {
                Mismatch("unexpected dialog " + kind + " " + value + " " + unit);
                return IDCANCEL;
            }
            script.push_back(std::move(*made));
        }
        last = std::move(script.front());
        script.pop_front();
        if (last.kind != kind) Mismatch("dialog out of order: " + kind + ", expected " + last.kind);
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

}  // namespace toolharness
