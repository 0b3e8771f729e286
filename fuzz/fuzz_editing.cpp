// Whole editing sessions: the input builds a small drawing (lines, arcs, circles,
// polylines, texts, a fill, a group and a few raster objects) and then plays a sequence
// of user events through the headless command manager: any command of the registry,
// clicks at element points, intersections and free points, typed values, Enter, Esc,
// right and Ctrl clicks, undo, redo, the selection and clipboard commands and mode
// switches. Dialogs and message boxes answer from the input.
//
// After every event the element list must be whole (no element held twice, ids unique,
// the selection statistics counting the selected elements); after every step a command
// records, undo then redo must give the stored vector block back byte for byte; at the
// end the native file must give the same block back when it is opened again.
//
// VQ_EDITFUZZ_LOG=1 prints each event to stderr; VQ_EDITFUZZ_REACHED=path appends the id
// of every registry command an input started, for counting what a corpus reaches.
// Commands the sessions leave out: fuzz_editing.h (IsLeftOut).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "dialogs/dlgmodel.h"
#include "dialogs/layerdlg.h"
#include "document/convdriver.h"
#include "document/docengines.h"
#include "document/document.h"
#include "document/rasterlayer.h"
#include "elements/arc.h"
#include "elements/fill.h"
#include "elements/fonttable.h"
#include "elements/line.h"
#include "elements/polyline.h"
#include "elements/solveelements.h"
#include "elements/text.h"
#include "fuzz_common.h"
#include "fuzz_editing.h"
#include "platform/cfile.h"
#include "platform/cmdids.h"
#include "platform/msgbox.h"
#include "rastkit/rastkit.h"
#include "recognition/ocrbackend.h"
#include "settings/appsettings.h"
#include "settings/settings.h"
#include "support/fakebackend.h"
#include "support/tooldoubles.h"
#include "tools/framework/cmdmanager.h"
#include "tools/framework/operate.h"
#include "view/frame.h"
#include "view/view.h"

namespace {

using namespace toolharness;

// The menus and dispatch the sessions go through read the program's command rows.
[[maybe_unused]] const bool kRowsInstalled = (UseStandardCommands(), true);
using editfuzz::Commands;
using editfuzz::Op;

// The input read from the front, one byte at a time; 0 once it is used up.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : m_p(data), m_end(data + size) {}
    bool Empty() const { return m_p >= m_end; }
    int Byte() { return Empty() ? 0 : *m_p++; }
    int Word() { return Byte() | (Byte() << 8); }
    // 0 .. n - 1.
    int Below(int n) { return n <= 0 ? 0 : Byte() % n; }
    bool Chance(int outOf) { return Below(outOf) == 0; }

private:
    const std::uint8_t* m_p;
    const std::uint8_t* m_end;
};

// A finding: the input is printed by libFuzzer after the abort.
[[noreturn]] void Fail(const char* what, int detail = 0) {
    std::fprintf(stderr, "editing: %s (%d)\n", what, detail);
    std::abort();
}

bool g_log = false;
void Log(const char* fmt, int a = 0, int b = 0, int c = 0) {
    if (!g_log) return;
    static auto start = std::chrono::steady_clock::now();
    const auto now = std::chrono::steady_clock::now();
    std::fprintf(stderr, "%6lld ",
                 static_cast<long long>(
                     std::chrono::duration_cast<std::chrono::microseconds>(now - start).count()));
    start = now;
    std::fprintf(stderr, fmt, a, b, c);
    std::fprintf(stderr, "\n");
}

// ---- answers ------------------------------------------------------------------------------

// A message box answers with one of its buttons.
class InputBoxes : public CMessageBoxService {
public:
    Input* in = nullptr;
    int Show(const MessageBoxRequest& r) override {
        const std::vector<int> buttons = ButtonsOf(r.flags);
        if (buttons.empty() || !in) return IDOK;
        return buttons[static_cast<std::size_t>(in->Below(static_cast<int>(buttons.size())))];
    }
};

// A new value for a number field: mostly near the one shown, now and then a bound.
double Nudge(Input& in, double now, const CDlgField& f) {
    double v = now;
    switch (in.Below(6)) {
        case 0:
            v = now * 2;
            break;
        case 1:
            v = now / 2;
            break;
        case 2:
            v = -now;
            break;
        case 3:
            v = in.Below(16);
            break;
        case 4:
            v = f.ranged ? f.min : 0;
            break;
        default:
            v = f.ranged ? std::min(f.max, now + 10) : now + 1;
            break;
    }
    return v;
}

// Edits the shown fields of any dialog model the way a user may: numbers, switches and
// choices; texts are left alone, so that no path the user could type leads out of the
// scratch folder.
void EditModel(Input& in, CDialogModel& m) {
    const int edits = in.Below(4);
    for (int k = 0; k < edits; ++k) {
        std::vector<CDlgField>& fields = m.Fields();
        if (fields.empty()) return;
        CDlgField& f = fields[static_cast<std::size_t>(in.Below(static_cast<int>(fields.size())))];
        if (!f.visible || !f.enabled || f.readOnly) continue;
        const int id = f.id;
        switch (f.kind) {
            case CDlgField::Real:
                if (f.real) *f.real = Nudge(in, *f.real, f);
                break;
            case CDlgField::Integer:
                if (f.integer) *f.integer = static_cast<int>(Nudge(in, *f.integer, f));
                break;
            case CDlgField::Check:
                if (f.integer) *f.integer = !*f.integer;
                m.OnChanged(id);
                break;
            case CDlgField::Choice:
            case CDlgField::Radio:
                if (f.integer && !f.items.empty())
                    *f.integer = in.Below(static_cast<int>(f.items.size()));
                m.OnChanged(id);
                break;
            case CDlgField::Button:
                if (f.closeCode == 0) m.OnChanged(id);
                break;
            default:
                break;
        }
    }
}

class InputDialogs : public ScriptedDialogService {
public:
    Input* in = nullptr;
    std::string scratch;

    std::optional<CLineTypeChoice> LineType(CLineTypeChoice now) override {
        if (Cancel()) return {};
        now.lineType = in->Below(5);
        now.widthClass = in->Below(16);
        return now;
    }
    std::optional<CResizeAllValues> ResizeAll(const CResizeAllValues& v) override {
        if (Cancel()) return {};
        CResizeAllValues out = v;
        out.dpi = 50 + in->Below(4) * 25;
        out.paper = in->Below(13);
        out.orientation = in->Below(2);
        out.width = 20 + in->Below(200);
        out.height = 20 + in->Below(200);
        return out;
    }
    std::optional<CArrayCopyValues> ArrayCopy(const CArrayCopyValues& v) override {
        if (Cancel()) return {};
        CArrayCopyValues out = v;
        out.columns = 1 + in->Below(3);
        out.rows = 1 + in->Below(3);
        out.dx = in->Below(60) - 20;
        out.dy = in->Below(60) - 20;
        return out;
    }
    std::optional<CQvelDoc::CCenterValue> CenterValue(const CQvelDoc::CCenterValue& v) override {
        if (Cancel()) return {};
        CQvelDoc::CCenterValue out = v;
        out.value = in->Below(50);
        out.x = in->Below(200);
        out.y = in->Below(140);
        return out;
    }
    std::optional<CSaveAsChoice> SaveAs(const CSaveAsDialogRequest& request) override {
        if (Cancel()) return {};
        static const char* const kNames[] = {"saved.rvx", "saved.rvz", "saved.rvd", "saved.tif"};
        CSaveAsChoice c;
        c.filterIndex = request.filterIndex;
        c.path = (scratch + "/" + kNames[in->Below(4)]).c_str();
        return c;
    }
    std::optional<CString> ChooseDirectory(const CString&) override {
        if (Cancel()) return {};
        return CString((scratch + "/").c_str());
    }
    std::optional<int> ChooseOpenPage(const char*, int pages) override {
        return pages > 0 ? in->Below(pages) : 0;
    }
    std::optional<tagVqDxf> ChooseDxfFile() override {
        if (Cancel()) return {};
        tagVqDxf d;
        d.fileName = (scratch + "/add.dxf").c_str();
        d.rotation = in->Below(4) * 45.0;
        d.scale = 0.5 + in->Below(3) * 0.5;
        return d;
    }
    std::optional<LOGFONT> ChooseFont(const LOGFONT& now) override {
        if (Cancel()) return {};
        LOGFONT f = now;
        f.lfHeight = -(8 + in->Below(30));
        return f;
    }
    int RunMarkupEditor(CTextMarkupEditor&) override { return Cancel() ? IDCANCEL : IDOK; }
    int RunLayerSettings(CLayerSettingsModel&) override { return Cancel() ? IDCANCEL : IDOK; }

protected:
    std::optional<DialogStep> Unscripted(const std::string& kind) override {
        DialogStep step;
        step.kind = kind;
        step.answer = Cancel() ? IDCANCEL : IDOK;
        step.x = in->Below(400) - 100;
        step.y = in->Below(400) - 100;
        Input* input = in;
        step.edit = [input](CDialogModel& m) { EditModel(*input, m); };
        return step;
    }

private:
    // One answer in four cancels.
    bool Cancel() { return in->Chance(4); }
};

// The main window of a headless run: every request is refused or done nowhere.
class NoFrame : public CFrameHost {
public:
    CDialogService* dialogs = nullptr;
    void FileNew() override {}
    void FileOpen() override {}
    void OpenRecentFile(int) override {}
    void FileClose() override {}
    void CloseAll() override {}
    void Print(BOOL) override {}
    void PrintSetup() override {}
    void PageSetup() override {}
    void BackupSave() override {}
    void BackupRestore() override {}
    BOOL CanBackupSave() override { return FALSE; }
    void Exit() override {}
    void CascadeWindows() override {}
    void TileWindows() override {}
    void About() override {}
    BOOL IsStatusBarVisible() const override { return TRUE; }
    void ToggleStatusBar() override {}
    void RefreshFrame() override {}
    CDialogService* Dialogs() override { return dialogs; }
};

// ---- the session -------------------------------------------------------------------------

CQvelDoc*& ActiveSlot() {
    static CQvelDoc* doc = nullptr;
    return doc;
}
CQvelDoc* Active() { return ActiveSlot(); }

struct Session* g_current = nullptr;

// The window: small, so that a paint costs little (the one-bit screen is painted pixel by
// pixel), with still about a pixel for every millimetre of the sheet.
constexpr int kWidth = 168, kHeight = 120;

struct Session {
    explicit Session(Input& input) : in(input) {
        boxes.in = &in;
        dialogs.in = &in;
        dialogs.scratch = fuzz::ScratchFolder();
        host.dialogs = &dialogs;
        prevBoxes = SetMessageBoxService(&boxes);
    }
    ~Session() {
        g_current = nullptr;
        doc.SetCommandManager(nullptr);
        view.reset();
        ActiveSlot() = nullptr;
        SetMessageBoxService(prevBoxes);
    }

    bool Start(int dpi) {
        if (!doc.InitNewDrawing(CNewDocumentValues{static_cast<double>(dpi), 0, 0, 0, 1, {}}))
            return false;
        ActiveSlot() = &doc;
        commandUi.Ui().activeDocument = &Active;
        doc.SetDialogs(&dialogs);
        services.shell = &shell;
        services.dialogs = &dialogs;
        services.commandBar = &bar;
        services.session = &toolSession;
        auto m = std::make_unique<COpCmdManager>(&doc, &services);
        mgr = m.get();
        doc.SetCommandManager(std::move(m));
        // The paint records the raster runs it draws; a small window needs far fewer than
        // the million the record starts with, and the growth path is exercised too.
        doc.Engines().display.runs.capacity = 4096;
        view = std::make_unique<CQvelView>(&doc, &win);
        view->OnInitialUpdate();
        Paint();
        shell.documents = {&doc};
        g_current = this;
        commandUi.Ui().redraw = [](CQvelDoc*, int hint, const CDRect* rect) {
            if (g_current && g_current->view) g_current->view->OnUpdate(hint, rect);
        };
        Pump();
        return true;
    }

    // Delivers posted commands and answers context menus, as the event loop does; a
    // session that never settles is cut short (the tools may post for ever).
    void Pump() {
        for (int round = 0; round < 20; ++round) {
            if (!shell.menus.empty()) {
                // The context menu: an entry of it, or dismissed.
                const std::vector<UINT> items = ContextMenuCommands(shell.menus.back());
                shell.menus.clear();
                const int pick = in.Below(static_cast<int>(items.size()) + 1);
                if (pick < static_cast<int>(items.size()) && items[pick]) {
                    Log("menu %d", static_cast<int>(items[pick]));
                    Reached(items[pick]);
                    RunCommand(items[pick], Context());
                }
                continue;
            }
            if (shell.posted.empty()) return;
            const UINT id = shell.posted.front();
            shell.posted.pop_front();
            doc.OnCmdMsg(id, 0);
        }
        shell.posted.clear();
    }

    // Repaints what was invalidated; once an event, which is when a window repaints
    // (the paint reads every element, so a freed one shows here).
    void Paint() {
        if (!win.dirty) return;
        win.dirty = false;
        std::fill(win.screen.begin(), win.screen.end(), 0xFF);
        auto dc = win.GetClientDC();
        view->OnPaint(dc.get());
        Pump();
    }

    CCmdContext& Context() {
        ctx = CCmdContext{&host, view.get(), &doc};
        return ctx;
    }
    void Reached(UINT id) { reached.insert(id); }

    Input& in;
    InputBoxes boxes;
    CMessageBoxService* prevBoxes = nullptr;
    CViewFlagsScope frameFlags;
    CCommandUiScope commandUi;
    InputDialogs dialogs;
    NoFrame host;
    CQvelDoc doc;
    FakeWindow win{kWidth, kHeight};
    FakeShell shell;
    FakeBarWindow barWindow;
    COpCmdLineBar bar{&barWindow, &shell};
    CToolServices services;
    CToolSession toolSession;
    COpCmdManager* mgr = nullptr;
    std::unique_ptr<CQvelView> view;
    CCmdContext ctx;
    std::set<UINT> reached;
};

// ---- the drawing -------------------------------------------------------------------------

CDPoint PointOf(Input& in, double w, double h) {
    return CDPoint(in.Byte() * w / 256.0, in.Byte() * h / 256.0);
}

void AddTo(CQvelDoc& doc, std::unique_ptr<CVecElement> e, int layer, int color) {
    e->m_nLayer = layer;
    e->m_nColor = color;
    // A drawing of a dozen elements is never refused.
    if (!doc.m_elements.Add(std::move(e))) Fail("the list refused an element");
}

// The drawing the session starts from: a second layer now and then, up to 12 elements of
// the kinds the input asks for, one group, and a few strokes on the raster layer.
void BuildDrawing(Session& s, Input& in) {
    CQvelDoc& doc = s.doc;
    CDPoint size;
    doc.GetLayerSizeMm(&size);
    const double w = size.x, h = size.y;
    // A second layer now and then, which elements may lie on.
    const bool twoLayers = in.Below(4) == 0 && doc.AddLayer("LAYER2", 3, FALSE);
    const int count = in.Below(13);
    for (int i = 0; i < count; ++i) {
        const int kind = in.Below(7);
        const int color = 1 + in.Below(8);
        switch (kind) {
            case 0: {
                auto l = std::make_unique<CVecLine>();
                l->m_ptStart = PointOf(in, w, h);
                l->m_ptEnd = PointOf(in, w, h);
                l->m_nLineType = in.Below(5);
                l->m_nWidthClass = in.Below(4);
                AddTo(doc, std::move(l), 0, color);
                break;
            }
            case 1: {
                auto a = std::make_unique<CVecArc>();
                a->m_ptCenter = PointOf(in, w, h);
                a->m_dRadius = 2 + in.Below(60);
                const double t0 = in.Byte() * 2 * M_PI / 256, t1 = in.Byte() * 2 * M_PI / 256;
                a->m_ptStart = CDPoint(a->m_ptCenter.x + a->m_dRadius * std::cos(t0),
                                       a->m_ptCenter.y + a->m_dRadius * std::sin(t0));
                a->m_ptEnd = CDPoint(a->m_ptCenter.x + a->m_dRadius * std::cos(t1),
                                     a->m_ptCenter.y + a->m_dRadius * std::sin(t1));
                AddTo(doc, std::move(a), 0, color);
                break;
            }
            case 2: {
                auto c = std::make_unique<CVecCircle>();
                c->m_ptCenter = PointOf(in, w, h);
                c->m_dRadius = 2 + in.Below(60);
                AddTo(doc, std::move(c), 0, color);
                break;
            }
            case 3: {
                auto p = std::make_unique<CVecPolyline>();
                const int n = 2 + in.Below(4);
                for (int k = 0; k < n; ++k) {
                    const CDPoint v = PointOf(in, w, h);
                    p->AddVertex(v.x, v.y, TRUE);
                }
                p->SetOpenFlag(in.Below(2));
                AddTo(doc, std::move(p), 0, color);
                break;
            }
            case 4: {
                auto t = std::make_unique<CVecText>();
                t->m_ptPos = PointOf(in, w, h);
                const double a = in.Below(8) * M_PI / 4;
                t->m_ptDir = CDPoint(std::cos(a), std::sin(a));
                t->m_dHeight = 2 + in.Below(10);
                static const char* const kTexts[] = {"A1", "ABC", "12.5", "X"};
                t->m_strText = kTexts[in.Below(4)];
                t->m_dWidth = t->m_dHeight * t->m_strText.GetLength();
                t->m_nFont = g_FontTable.AddFont(AppSettings().m_TextLogFont);
                AddTo(doc, std::move(t), 0, color);
                break;
            }
            case 5: {
                auto f = std::make_unique<CVecFill>();
                auto* edge = new CFillEdge;
                const CDPoint o = PointOf(in, w, h);
                const double d = 5 + in.Below(40);
                for (const CDPoint& q : {o, CDPoint(o.x + d, o.y), CDPoint(o.x + d, o.y + d),
                                         CDPoint(o.x, o.y + d), o})
                    edge->AddPoint(q.x, q.y);
                edge->SetKind(in.Below(4));
                if (f->AddEdge(edge) == 0) delete edge;
                AddTo(doc, std::move(f), 0, color);
                break;
            }
            default: {
                // A line on the second layer when there is one.
                auto l = std::make_unique<CVecLine>();
                l->m_ptStart = PointOf(in, w, h);
                l->m_ptEnd = PointOf(in, w, h);
                AddTo(doc, std::move(l), twoLayers ? in.Below(2) : 0, color);
                break;
            }
        }
    }
    // A group of a run of consecutive elements.
    const int n = doc.m_elements.GetCount();
    if (n >= 2 && in.Below(2)) {
        const int first = in.Below(n - 1);
        const int last = std::min(n - 1, first + 1 + in.Below(3));
        doc.m_elements.MakeGroup(first, last);
    }
    // A few raster objects: strokes and a blot.
    CRasterLayer* layer = doc.ActiveLayer();
    double pw = 0, ph = 0;
    layer->GetSize(&pw, &ph);
    const int strokes = in.Below(4);
    for (int i = 0; i < strokes; ++i) {
        rastGCRec pen{1, 1 + in.Below(4)};
        G_LINE l{in.Byte() * pw / 256, in.Byte() * ph / 256, in.Byte() * pw / 256,
                 in.Byte() * ph / 256};
        if (rastLine(layer->m_hRaster, &pen, &l) == 1) layer->m_bRasterBlank = 0;
    }
}

// ---- checks --------------------------------------------------------------------------------

// The element list as its current form stores it, the selection bits left out (undo and
// redo may deselect, which the block must not hold against them).
std::vector<char> Stored(CVecList& list) {
    static const std::string path = fuzz::ScratchFolder() + "/block.bin";
    std::vector<int> flags;
    flags.reserve(static_cast<std::size_t>(list.GetCount()));
    for (int i = 0; i < list.GetCount(); ++i) {
        CVecElement* e = list.GetAt(i);
        flags.push_back(e->m_nFlags);
        e->m_nFlags &= ~kElemSelected;
    }
    {
        CFile f;
        if (!f.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite)) Fail("scratch file");
        if (!list.Write(&f)) Fail("the block cannot be written");
    }
    for (int i = 0; i < list.GetCount(); ++i) list.GetAt(i)->m_nFlags = flags[i];
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// The list in one line of the log: type, layer, colour and flags of each element.
void LogList(const char* when, const CVecList& list) {
    if (!g_log) return;
    std::fprintf(stderr, "  %s:", when);
    for (int i = 0; i < list.GetCount(); ++i) {
        const CVecElement* e = list.GetAt(i);
        std::fprintf(stderr, " %d/%d/%d/%x#%d", e->GetType(), e->m_nLayer, e->m_nColor,
                     static_cast<unsigned>(e->m_nFlags), e->m_nId);
    }
    std::fprintf(stderr, "\n");
}

void CollectOwned(const CVecList& list, std::set<const CVecElement*>* seen) {
    for (int i = 0; i < list.GetCount(); ++i) {
        const CVecElement* e = list.GetAt(i);
        if (!e) Fail("an empty entry in the list", i);
        if (!seen->insert(e).second) Fail("an element held twice", i);
        if (e->GetType() == kVecList) CollectOwned(*static_cast<const CVecList*>(e), seen);
    }
}

// Every element once, every id once, and the statistics count what is selected.
void CheckList(CQvelDoc& doc) {
    const CVecList& list = doc.m_elements;
    std::set<const CVecElement*> seen;
    CollectOwned(list, &seen);
    std::set<int> ids;
    // Elements on hidden layers keep their selected bit through a deselection of the whole
    // list and stay out of the count; a selection of hidden layers too counts them.
    int selected = 0, shown = 0;
    for (int i = 0; i < list.GetCount(); ++i) {
        const CVecElement* e = list.GetAt(i);
        if (!ids.insert(e->m_nId).second) Fail("an id given twice", e->m_nId);
        if (!e->IsSelected() || e->GetType() == kVecDimension) continue;
        ++selected;
        if (list.IsVisible(*e)) ++shown;
    }
    if (doc.m_selInfo.m_nSelTotal != selected && doc.m_selInfo.m_nSelTotal != shown) {
        LogList("list", list);
        Fail("selection statistics differ from the selected elements",
             doc.m_selInfo.m_nSelTotal * 1000 + selected);
    }
}

// ---- events --------------------------------------------------------------------------------

// Points of an element a user clicks: its characteristic points and vertices and one point
// on it near the middle of its box.
std::vector<CDPoint> ClickPoints(CVecElement* e) {
    std::vector<CDPoint> pts;
    const int n = e->GetSnapPoints(nullptr);
    if (n > 0 && n < 1000) {
        pts.resize(static_cast<std::size_t>(n));
        e->GetSnapPoints(pts.data());
    }
    int nv = 0;
    if (CDPoint* v = e->GetVertices(&nv))
        for (int i = 0; i < nv && i < 64; ++i) pts.push_back(v[i]);
    CDRect box;
    if (e->GetBounds(&box)) {
        const CDPoint mid((box.x1 + box.x2) / 2, (box.y1 + box.y2) / 2);
        CVecElement* which = nullptr;
        CDPoint on;
        double d2 = 0;
        if (e->NearestPoint(mid, &which, &on, &d2)) pts.push_back(on);
        pts.push_back(mid);
    }
    return pts;
}

UINT KeyFlags(int bits) {
    UINT f = 0;
    if (bits & 1) f |= MK_CONTROL;
    if (bits & 2) f |= MK_SHIFT;
    return f;
}

void ClickAt(Session& s, POINT c, UINT flags, bool dbl = false) {
    // The keys are held for the click, as the shell tells a tool that asks.
    s.shell.keys[VK_CONTROL] = (flags & MK_CONTROL) != 0;
    s.shell.keys[VK_SHIFT] = (flags & MK_SHIFT) != 0;
    s.view->OnMouse(ViewMouse::MouseMove, flags, c.x, c.y);
    s.Pump();
    s.view->OnMouse(ViewMouse::LButtonDown, flags | MK_LBUTTON, c.x, c.y);
    s.Pump();
    s.view->OnMouse(ViewMouse::LButtonUp, flags, c.x, c.y);
    s.Pump();
    if (dbl) {
        s.view->OnMouse(ViewMouse::LButtonDblClk, flags | MK_LBUTTON, c.x, c.y);
        s.Pump();
        s.view->OnMouse(ViewMouse::LButtonUp, flags, c.x, c.y);
        s.Pump();
    }
    s.shell.keys.clear();
}

// A client point, now and then just outside the window.
POINT FreePoint(Input& in) { return POINT{in.Below(kWidth + 20) - 10, in.Below(kHeight + 20) - 10}; }

bool ElementPoint(Session& s, Input& in, CDPoint* out) {
    const int n = s.doc.m_elements.GetCount();
    if (n == 0) return false;
    CVecElement* e = s.doc.m_elements.GetAt(in.Below(n));
    const std::vector<CDPoint> pts = ClickPoints(e);
    if (pts.empty()) return false;
    *out = pts[static_cast<std::size_t>(in.Below(static_cast<int>(pts.size())))];
    return true;
}

bool Intersection(Session& s, Input& in, CDPoint* out) {
    const int n = s.doc.m_elements.GetCount();
    if (n < 2) return false;
    const CVecElement* a = s.doc.m_elements.GetAt(in.Below(n));
    const CVecElement* b = s.doc.m_elements.GetAt(in.Below(n));
    CDPoint pts[4];
    const int k = IntersectTwoElements(a, b, pts, 1);
    if (k <= 0) return false;
    *out = pts[in.Below(std::min(k, 4))];
    return true;
}

// A typed entry: a value, a pair of values, or an expression the bar evaluates.
std::string TypedText(Input& in) {
    static const char* const kTexts[] = {"0", "10", "25.5", "-5", "90", "45", "3",
                                         "100,50", "30,30", "0,0", "10*2", "1/2", "",
                                         "abc", "1e9", "200,140"};
    const int i = in.Below(20);
    if (i < 16) return kTexts[i];
    char buf[48];
    if (i < 18)
        std::snprintf(buf, sizeof buf, "%d", in.Byte() - 64);
    else
        std::snprintf(buf, sizeof buf, "%d,%d", in.Below(220), in.Below(160));
    return buf;
}

void RunId(Session& s, UINT id) {
    Log("command %d", static_cast<int>(id));
    s.Reached(id);
    RunCommand(id, s.Context());
    s.Pump();
}

// One event of the sequence.
Op PlayEvent(Session& s, Input& in) {
    const Op op = static_cast<Op>(in.Byte() % editfuzz::kOpCount);
    switch (op) {
        case Op::Command: {
            const std::vector<UINT>& ids = Commands();
            const UINT id = ids[static_cast<std::size_t>(in.Word() % ids.size())];
            RunId(s, id);
            break;
        }
        case Op::ClickElement: {
            CDPoint p;
            const UINT flags = KeyFlags(in.Byte());
            if (!ElementPoint(s, in, &p)) break;
            POINT c{};
            s.view->DocToClient(p, &c);
            Log("click element point %d,%d flags %d", c.x, c.y, static_cast<int>(flags));
            ClickAt(s, c, flags);
            break;
        }
        case Op::ClickIntersection: {
            CDPoint p;
            if (!Intersection(s, in, &p)) break;
            POINT c{};
            s.view->DocToClient(p, &c);
            Log("click intersection %d,%d", c.x, c.y);
            ClickAt(s, c, 0);
            break;
        }
        case Op::ClickFree: {
            const UINT flags = KeyFlags(in.Byte());
            const POINT c = FreePoint(in);
            Log("click %d,%d flags %d", c.x, c.y, static_cast<int>(flags));
            ClickAt(s, c, flags);
            break;
        }
        case Op::Drag: {
            const POINT a = FreePoint(in), b = FreePoint(in);
            Log("drag %d,%d to %d,%d", a.x, a.y, b.x * 1000 + b.y);
            s.view->OnMouse(ViewMouse::MouseMove, 0, a.x, a.y);
            s.Pump();
            s.view->OnMouse(ViewMouse::LButtonDown, MK_LBUTTON, a.x, a.y);
            s.Pump();
            s.view->OnMouse(ViewMouse::MouseMove, MK_LBUTTON, (a.x + b.x) / 2, (a.y + b.y) / 2);
            s.Pump();
            s.view->OnMouse(ViewMouse::MouseMove, MK_LBUTTON, b.x, b.y);
            s.Pump();
            s.view->OnMouse(ViewMouse::LButtonUp, 0, b.x, b.y);
            s.Pump();
            break;
        }
        case Op::Move: {
            const POINT c = FreePoint(in);
            s.view->OnMouse(ViewMouse::MouseMove, 0, c.x, c.y);
            s.Pump();
            break;
        }
        case Op::Type: {
            s.barWindow.edit = TypedText(in);
            Log("type %d chars", static_cast<int>(s.barWindow.edit.size()));
            s.view->OnCommand(kCmdEnter);
            s.Pump();
            break;
        }
        case Op::Enter:
            Log("enter");
            s.view->OnCommand(kCmdEnter);
            s.Pump();
            break;
        case Op::Escape:
            RunId(s, kCmdEscape);
            break;
        case Op::RightClick: {
            const POINT c = FreePoint(in);
            Log("right click %d,%d", c.x, c.y);
            s.view->OnMouse(ViewMouse::RButtonDown, MK_RBUTTON, c.x, c.y);
            s.Pump();
            s.view->OnMouse(ViewMouse::RButtonUp, 0, c.x, c.y);
            s.Pump();
            break;
        }
        case Op::DoubleClick: {
            CDPoint p;
            POINT c = FreePoint(in);
            if (ElementPoint(s, in, &p)) s.view->DocToClient(p, &c);
            Log("double click %d,%d", c.x, c.y);
            ClickAt(s, c, 0, true);
            break;
        }
        case Op::Undo:
            RunId(s, kCmdUndo);
            break;
        case Op::Redo:
            RunId(s, kCmdRedo);
            break;
        case Op::SelectAll:
            RunId(s, kCmdSelectAll);
            break;
        case Op::Deselect:
            RunId(s, kCmdDeselectAll);
            break;
        case Op::Delete:
            RunId(s, kCmdDelete);
            break;
        case Op::Cut:
            RunId(s, kCmdCut);
            break;
        case Op::Copy:
            RunId(s, kCmdCopy);
            break;
        case Op::Paste:
            RunId(s, kCmdPaste);
            break;
        case Op::Mode: {
            static const UINT kModes[] = {kCmdVectorSelectMode, kCmdRasterSelectMode,
                                          kCmdPointMode,        kCmdPointModeStep,
                                          kCmdAddSelect,        kCmdRemoveSelect,
                                          kCmdFilterSelect,     kCmdToggleGuides};
            RunId(s, kModes[in.Below(8)]);
            break;
        }
        case Op::Option: {
            // A control of the command bar set to another of its items.
            auto& options = s.barWindow.options;
            if (options.empty()) break;
            COptionControl& o = options[static_cast<std::size_t>(in.Below(static_cast<int>(options.size())))];
            if (!o.items.empty()) o.selection = in.Below(static_cast<int>(o.items.size()));
            Log("option %d item %d", o.id, o.selection);
            s.bar.OnOptionChanged(o.id);
            s.Pump();
            break;
        }
        case Op::Arrow: {
            static const UINT kKeys[] = {kCmdCtrlUp, kCmdCtrlDown, kCmdCtrlLeft, kCmdCtrlRight};
            RunId(s, kKeys[in.Below(4)]);
            break;
        }
        case Op::Time:
            s.shell.Elapse(static_cast<DWORD>(100 + in.Below(8) * 100));
            s.Pump();
            break;
        default:
            break;
    }
    return op;
}

// Where two blocks part, for the log of a finding.
void DumpDifference(const std::vector<char>& a, const std::vector<char>& b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    std::fprintf(stderr, "  blocks of %zu and %zu bytes part at %zu:", a.size(), b.size(), i);
    for (std::size_t k = i; k < i + 24 && k < a.size(); ++k)
        std::fprintf(stderr, " %02x", static_cast<unsigned char>(a[k]));
    std::fprintf(stderr, " /");
    for (std::size_t k = i; k < i + 24 && k < b.size(); ++k)
        std::fprintf(stderr, " %02x", static_cast<unsigned char>(b[k]));
    std::fprintf(stderr, "\n");
}

std::string Reachedpath() {
    const char* p = std::getenv("VQ_EDITFUZZ_REACHED");
    return p ? p : "";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Every step writes undo files and every session a whole native file, which the file
    // replacement flushes to the disk: in memory that costs nothing.
    if (!std::getenv("TMPDIR") && access("/dev/shm", W_OK) == 0) setenv("TMPDIR", "/dev/shm", 1);
    const std::string& scratch = fuzz::ScratchFolder();
    std::atexit([] { std::filesystem::remove_all(fuzz::ScratchFolder()); });
    setenv("XDG_CONFIG_HOME", scratch.c_str(), 1);
    InitSettingsPaths(AppSettings());
    SetLayerWorkFolder(scratch.c_str());
    g_log = std::getenv("VQ_EDITFUZZ_LOG") != nullptr;
    // The DXF file the add tool is given.
    std::FILE* f = std::fopen((scratch + "/add.dxf").c_str(), "wb");
    if (f) {
        std::fputs(
            "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n10\n20\n10\n11\n60\n21\n40\n"
            "0\nCIRCLE\n8\n0\n10\n40\n20\n40\n40\n12\n0\nENDSEC\n0\nEOF\n",
            f);
        std::fclose(f);
    }
    // The recognition engine is the scripted fake: no engine outside the process runs.
    static auto script = std::make_shared<COcrFakeScript>();
    SetOcrBackendFactory(MakeOcrFakeFactory(script));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    Input in(data, size);
    // What one input changes in the process never reaches the next: it runs on settings of
    // its own, which the code still reading the application's record sees as well.
    g_FontTable.RemoveAll();
    g_clipboard.list.RemoveAll();
    g_clipboard.kind = 0;
    RastKitScope kit;

    const int header = in.Byte();
    CAppSettings settings = DefaultAppSettings();
    settings.m_strWorkDirectory = (fuzz::ScratchFolder() + "/").c_str();
    settings.m_nPointMode = header & 1;
    settings.m_nCurLineType = (header >> 1) & 3;
    const CAppSettingsScope appSettings(std::move(settings));
    {
        Session s(in);
        if (!s.Start(50 + 25 * ((header >> 3) & 3))) return 0;
        Log("started");
        BuildDrawing(s, in);
        s.doc.m_nVectorMode = (header >> 5) & 1 ? 0 : 1;
        s.win.dirty = true;
        s.Paint();
        CheckList(s.doc);
        Log("drawing built");

        int events = 0;
        while (!in.Empty() && events++ < editfuzz::kMaxEvents) {
            const CUndoRecord* rec = s.doc.m_undo.GetRecord();
            const BOOL couldUndo = s.doc.CanEditUndo();
            PlayEvent(s, in);
            s.Paint();
            Log("tool %d, %d selected by the statistics", s.mgr->GetCurrentCommandId(),
                s.doc.m_selInfo.m_nSelTotal);
            CheckList(s.doc);
            // A step this event recorded: undo then redo gives the block back.
            const BOOL stepped = s.doc.CanEditUndo() && (s.doc.m_undo.GetRecord() != rec || !couldUndo);
            if (!stepped) continue;
            const std::vector<char> after = Stored(s.doc.m_elements);
            const int kind = s.doc.m_undo.GetRecord()->GetKind();
            Log("step of kind %d", kind);
            LogList("after", s.doc.m_elements);
            RunCommand(kCmdUndo, s.Context());
            s.Pump();
            s.Paint();
            LogList("undone", s.doc.m_elements);
            CheckList(s.doc);
            if (!s.doc.CanEditRedo()) continue;
            RunCommand(kCmdRedo, s.Context());
            s.Pump();
            s.Paint();
            CheckList(s.doc);
            LogList("redone", s.doc.m_elements);
            const std::vector<char> again = Stored(s.doc.m_elements);
            if (again != after) {
                if (g_log) DumpDifference(after, again);
                Fail("undo then redo changed the block", kind);
            }
        }

        Log("events done");
        // The native file gives the same block back.
        const std::string path = fuzz::ScratchFolder() + "/end.rvx";
        const std::vector<char> block = Stored(s.doc.m_elements);
        if (s.doc.SaveRvx(path.c_str())) {
            CQvelDoc back;
            back.m_pLayers = std::make_unique<CRasterLayer[]>(1);
            back.m_nLayerCount = 1;
            back.m_nActiveLayer = 0;
            if (!back.LoadRvx(path.c_str())) Fail("the saved drawing does not open");
            const std::vector<char> read = Stored(back.m_elements);
            if (read != block) {
                if (g_log) DumpDifference(block, read);
                Fail("the saved drawing opens with another block");
            }
        }

        Log("reopened");
        const std::string out = Reachedpath();
        if (!out.empty()) {
            if (std::FILE* f = std::fopen(out.c_str(), "a")) {
                for (UINT id : s.reached) std::fprintf(f, "%u\n", id);
                std::fclose(f);
            }
        }
    }
    g_clipboard.list.RemoveAll();
    g_clipboard.kind = 0;
    rastClearError();
    return 0;
}
