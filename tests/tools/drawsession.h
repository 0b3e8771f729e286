#pragma once
// What the sessions of the drawing tools share: a drawing with current settings that
// differ from every default, exact points handed to the running tool, the element list
// as it is stored, and the centre-and-radius dialog answered from the test.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/drawshapedlg.h"
#include "document/undo.h"
#include "elements/arc.h"
#include "harness.h"

namespace toolharness {

// The document's dialogs: the centre-and-radius dialog answers through `answer`; any
// other dialog of the script fails as the harness's does.
class CentreDialogs : public ScriptedDialogs {
public:
    std::optional<CQvelDoc::CCenterValue> CenterValue(const CQvelDoc::CCenterValue& v) override {
        ++opened;
        shownValue = v.value;
        if (!answer) {
            ADD_FAILURE() << "unexpected centre-and-radius dialog";
            return {};
        }
        return answer(v);
    }
    std::function<std::optional<CQvelDoc::CCenterValue>(const CQvelDoc::CCenterValue&)> answer;
    int opened = 0;
    double shownValue = 0;
};

// What every drawing tool's session reads and does alike: the running tool and its step,
// a click handed to it at an exact document point, the last undo step's kind and the
// client pixel of a document point.
class DrawingToolSession : public ToolSession {
protected:
    VCKOperate* Tool() const { return mgr->GetCurrentOperation(); }
    int Step() const { return Tool() ? Tool()->GetStep() : -1; }
    // A click at an exact document point with its key state, as the view hands the tool a
    // tracked point.
    void ClickAt(double x, double y, UINT flags) {
        VCKOperate* t = Tool();
        ASSERT_NE(t, nullptr);
        CDPoint p(x, y);
        t->ToggleRubberBand();
        t->OnPoint(EventAt(p, flags));
        t->ToggleRubberBand();
    }
    // The radius dialog the radius tools open as they start: answered with the radius its
    // field is given (in the display unit and the drawing's scale), or cancelled, which
    // leaves the radius to be typed.
    void AnswerRadius(double shown) {
        dialogs.ExpectModel("円－半径", [shown](CDialogModel& m) {
            dynamic_cast<CDlgCircleRadius&>(m).m_dRadius = shown;
        });
    }
    void CancelRadius() { dialogs.ExpectModel("円－半径", nullptr, IDCANCEL); }
    int UndoKind() const {
        const CUndoRecord* r = doc.m_undo.GetRecord();
        return r ? r->GetKind() : 0;
    }
    POINT ClientOf(double x, double y) {
        POINT c{};
        view->DocToClient(CDPoint(x, y), &c);
        return c;
    }
    // Undo gives the stored list `before` back, redo the one there is now.
    void ExpectUndoRedo(const std::vector<char>& before) {
        const std::vector<char> after = Stored();
        EXPECT_NE(after, before);
        doc.OnEditUndo();
        EXPECT_EQ(Stored(), before) << "undo";
        ASSERT_TRUE(doc.CanEditRedo());
        doc.OnEditRedo();
        EXPECT_EQ(Stored(), after) << "redo";
    }
};

class DrawSession : public DrawingToolSession {
protected:
    using Bytes = std::vector<char>;

    void SetUp() override {
        ToolSession::SetUp();
        doc.SetDialogs(&centre);
        // Settings no default matches, so that the attributes show where they come from.
        Settings().m_nCurLineType = 2;
        Settings().m_nCurLineWidth = 3;
        doc.ActiveLayer()->m_nColor = 5;
        CDPoint size;
        doc.GetLayerSizeMm(&size);
        sheetHeight = size.y;
        // The views repaint what the document changed, as the program's do.
        Current() = this;
        commandUi.Ui().redraw = [](CQvelDoc*, int hint, const CDRect* rect) {
            if (Current()) Current()->view->OnUpdate(hint, rect);
        };
    }
    void TearDown() override {
        Current() = nullptr;
        doc.SetDialogs(&dialogs);
        ToolSession::TearDown();
    }

    void Run(UINT id) {
        doc.OnCmdMsg(id, 0);
        Pump();
        ASSERT_NE(Tool(), nullptr);
        ASSERT_EQ(Tool()->GetCommandId(), static_cast<int>(id));
    }
    // A click at an exact document point, with its key state, as the view delivers it.
    void PointAt(double x, double y, UINT flags = 0) {
        ClickAt(x, y, flags);
        Pump();
    }
    // A typed point in sheet coordinates (y up from the sheet's lower edge, millimetres).
    void TypePoint(double x, double y) {
        char text[64];
        std::snprintf(text, sizeof text, "%.9g,%.9g", x, sheetHeight - y);
        Type(text);
    }
    // The last element added as the type asked for; null when it is not one.
    template <class T>
    T* Last(int type) {
        const int n = doc.m_elements.GetCount();
        if (n == 0) return nullptr;
        CVecElement* e = doc.m_elements.GetAt(n - 1);
        return e->GetType() == type ? static_cast<T*>(e) : nullptr;
    }
    // The element just added carries the current settings, sits in one undo step of the
    // default kind, and undo and redo give back the stored list before and after it.
    void ExpectAddedOnce(const Bytes& before) {
        ASSERT_GT(doc.m_elements.GetCount(), 0);
        const CVecElement* e = doc.m_elements.GetAt(doc.m_elements.GetCount() - 1);
        EXPECT_EQ(e->m_nLayer, 0);
        EXPECT_EQ(e->m_nColor, 5);
        int type = -1, width = -1;
        EXPECT_TRUE(e->GetLineAttr(&type, &width));
        EXPECT_EQ(type, 2);
        EXPECT_EQ(width, 3);
        EXPECT_TRUE(doc.IsModified());
        EXPECT_EQ(UndoKind(), 25);
        ExpectUndoRedo(before);
    }
    // The popups the command bar showed, then none.
    std::vector<std::string> TakePopups() {
        std::vector<std::string> out;
        out.swap(barWindow.popups);
        return out;
    }
    // The screen point the mouse was last moved to by the tool.
    POINT LastWarp() const { return win.warps.empty() ? POINT{-1, -1} : win.warps.back(); }

    static DrawSession*& Current() {
        static DrawSession* session = nullptr;
        return session;
    }

    static constexpr double kTol = 1e-6;
    CentreDialogs centre;
    double sheetHeight = 0;
};

class DrawToolSession : public DrawingToolSession {
protected:
    // The running tool of the command. Scripted inputs draw in the view; a mouse session
    // (scripted false) lets the events give the tool its view.
    VCKOperate* StartTool(int id, bool scripted = true) {
        doc.OnCmdMsg(id, 0);
        Pump();
        VCKOperate* t = mgr->GetCurrentOperation();
        EXPECT_NE(t, nullptr);
        if (t && scripted) t->SetView(view.get());
        return t;
    }
    void Feed(const CDPoint& p, UINT flags = 0) {
        VCKOperate* t = mgr->GetCurrentOperation();
        t->UpdatePickTolerance(view.get());  // as a tracked click sets it
        t->ToggleRubberBand();
        t->OnPoint(EventAt(p, flags));
        t->ToggleRubberBand();
        Pump();
    }
    CVecElement* At(int i) { return doc.m_elements.GetAt(i); }
    CVecElement* Last() { return At(doc.m_elements.GetCount() - 1); }
};

inline double Dist(const CDPoint& a, const CDPoint& b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace toolharness
