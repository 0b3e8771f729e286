#pragma once
// The session the vector editing tool tests share: generated drawings of lines, arcs,
// circles and polylines, and the check that a change is one undo step whose undo and redo
// give the stored vector block back byte for byte.
#include "drawsession.h"
#include "elements/arc.h"
#include "elements/line.h"
#include "elements/polyline.h"
#include "platform/cmdids.h"
#include "rastkit/rastkit.h"
#include "settings/settings.h"
#include "settings/units.h"
#include "tools/editing/corner.h"

namespace toolharness {

class VectorEdit : public DrawToolSession {
protected:
    using Bytes = std::vector<char>;

    VCKOperate* Tool() { return mgr->GetCurrentOperation(); }
    void SetUp() override {
        DrawToolSession::SetUp();
        Settings().m_ConvertSettings = CConvertSettings{};
        Settings().m_nPointMode = 0;
        Settings().m_nCurLineType = 2;
        Settings().m_nCurLineWidth = 3;
        doc.ActiveLayer()->m_nColor = 5;
        doc.m_nVectorMode = 1;
    }
    void TearDown() override {
        Settings().m_ConvertSettings = CConvertSettings{};
        DrawToolSession::TearDown();
    }
    CVecLine* AddLine(double x1, double y1, double x2, double y2, int lineType = 1) {
        auto* l = new CVecLine;
        l->m_ptStart = CDPoint(x1, y1);
        l->m_ptEnd = CDPoint(x2, y2);
        l->m_nLineType = lineType;
        l->m_nWidthClass = 1;
        EXPECT_GT(doc.m_elements.Add(std::unique_ptr<CVecElement>(l)), 0);
        return l;
    }
    void AddCircle(double cx, double cy, double r) {
        auto* c = new CVecCircle;
        c->m_ptCenter = CDPoint(cx, cy);
        c->m_dRadius = r;
        EXPECT_GT(doc.m_elements.Add(std::unique_ptr<CVecElement>(c)), 0);
    }
    CVecPolyline* AddPolyline(std::initializer_list<CDPoint> pts, int open = 1) {
        auto* p = new CVecPolyline;
        for (const CDPoint& v : pts) p->AddVertex(v.x, v.y, TRUE);
        p->SetOpenFlag(open);
        EXPECT_GT(doc.m_elements.Add(std::unique_ptr<CVecElement>(p)), 0);
        return p;
    }
    // Strokes of `width` pixels inked into the raster layer, then the whole page converted
    // in CAD mode; the session is left in vector mode for the tools.
    struct Stroke {
        double x1, y1, x2, y2;
    };
    void ConvertStrokes(std::initializer_list<Stroke> strokes, int width) {
        Settings().m_ConvertSettings.m_nMode = 0;
        doc.m_nVectorMode = 0;
        CRasterLayer* layer = doc.ActiveLayer();
        ASSERT_NE(layer, nullptr);
        for (const Stroke& s : strokes) {
            rastGCRec pen{1, width};
            G_LINE l{s.x1, s.y1, s.x2, s.y2};
            ASSERT_EQ(rastLine(layer->m_hRaster, &pen, &l), 1);
            layer->m_bRasterBlank = 0;
        }
        doc.OnCmdMsg(kCmdVectorizeAll, 0);
        Pump();
        doc.m_nVectorMode = 1;
    }
    CVecPolyline& PolylineAt(int i) {
        EXPECT_EQ(At(i)->GetType(), kVecPolyline);
        return *static_cast<CVecPolyline*>(At(i));
    }
    CVecLine& LineAt(int i) {
        EXPECT_EQ(At(i)->GetType(), kVecLine);
        return *static_cast<CVecLine*>(At(i));
    }
    // One undo step of the kind: undo gives `before` back, redo the state after.
    void ExpectOneStep(int kind, const Bytes& before) {
        EXPECT_EQ(UndoKind(), kind);
        EXPECT_TRUE(doc.IsModified());
        ExpectUndoRedo(before);
    }
    // The corner dialog answered with a method and a size in the display unit.
    void AnswerCorner(int method, double size, int answer = IDOK, double* shown = nullptr) {
        dialogs.ExpectModel(
            "角処理",
            [=](CDialogModel& m) {
                auto& d = static_cast<CDlgCorner&>(m);
                if (shown) *shown = d.m_dValue;
                d.m_nMethod = method;
                d.m_dValue = size;
            },
            answer);
    }
    // A press at one document point and the release at another, as real mouse events.
    void Drag(const CDPoint& a, const CDPoint& b) {
        POINT ca{}, cb{};
        view->DocToClient(a, &ca);
        view->DocToClient(b, &cb);
        Move(ca.x, ca.y);
        view->OnMouse(ViewMouse::LButtonDown, MK_LBUTTON, ca.x, ca.y);
        Pump();
        Move(cb.x, cb.y, MK_LBUTTON);
        view->OnMouse(ViewMouse::LButtonUp, 0, cb.x, cb.y);
        Pump();
    }
    void ClickDoc(const CDPoint& p) {
        POINT c{};
        view->DocToClient(p, &c);
        MoveClick(c.x, c.y);
    }
    void RightClickDoc(const CDPoint& p) {
        POINT c{};
        view->DocToClient(p, &c);
        RightClick(c.x, c.y);
    }
    static CDPoint Mid(const CDPoint& a, const CDPoint& b) {
        return CDPoint((a.x + b.x) / 2, (a.y + b.y) / 2);
    }
    static constexpr double kTol = 1e-6;
};

}  // namespace toolharness
