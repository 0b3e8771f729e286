#pragma once
// Sessions of the line and shape tools: exact points typed into the command bar, the
// stored element list, and the checks every drawing tool shares (attributes from the
// current settings, the undo step, undo and redo giving the stored list back byte for
// byte).
#include <cstdio>
#include <string>
#include <vector>

#include "document/undo.h"
#include "elements/drawtables.h"
#include "elements/line.h"
#include "drawsession.h"
#include "harness.h"
#include "platform/cmdids.h"

namespace toolharness {

using Bytes = std::vector<char>;

class LineShapeSession : public DrawingToolSession {
protected:
    void SetUp() override {
        ToolSession::SetUp();
        // Settings the new elements must carry: line type, width class, layer colour.
        Settings().m_nCurLineType = 2;
        Settings().m_nCurLineWidth = 3;
        if (CRasterLayer* layer = doc.ActiveLayer()) layer->m_nColor = 5;
        doc.m_nVectorMode = 1;
        doc.GetLayerSizeMm(&sheet);
    }

    void Run(UINT id) {
        doc.OnCmdMsg(id, 0);
        Pump();
    }

    // The document point typed as absolute coordinates (y counts up from the sheet's
    // bottom on the command line).
    void TypePoint(double x, double y) {
        // Typed lengths are the drawing's: the scale turns them into paper millimetres.
        const double k = doc.m_nScaleDen ? double(doc.m_nScaleNum) / doc.m_nScaleDen : 1.0;
        char text[96];
        std::snprintf(text, sizeof text, "%.12g,%.12g", x / k, (sheet.y - y) / k);
        Type(text);
    }
    // A click at an exact document point with the given key flags, as the view hands
    // the tool a tracked point.
    void PointAt(double x, double y, UINT flags = 0) { ClickAt(x, y, flags); }
    // The window repaints as the program's views do after a document change.
    void Repaint() {
        win.dirty = true;
        Pump();
    }

    int Count() const { return doc.m_elements.GetCount(); }
    CVecElement* Element(int i) { return doc.m_elements.GetAt(i); }
    CVecLine* Line(int i) {
        CVecElement* e = Element(i);
        EXPECT_TRUE(e && e->GetType() == kVecLine);
        return e && e->GetType() == kVecLine ? static_cast<CVecLine*>(e) : nullptr;
    }

    void ExpectPoint(const CDPoint& p, double x, double y, double tol = 1e-6) {
        EXPECT_NEAR(p.x, x, tol);
        EXPECT_NEAR(p.y, y, tol);
    }
    void ExpectLine(int i, double x1, double y1, double x2, double y2) {
        SCOPED_TRACE(i);
        const CVecLine* l = Line(i);
        if (!l) return;
        ExpectPoint(l->m_ptStart, x1, y1);
        ExpectPoint(l->m_ptEnd, x2, y2);
    }
    // Elements from..Count()-1 carry the current settings.
    void ExpectCurrentAttributes(int from) {
        for (int i = from; i < Count(); ++i) {
            SCOPED_TRACE(i);
            CVecElement* e = Element(i);
            int type = -1, width = -1;
            ASSERT_TRUE(e->GetLineAttr(&type, &width));
            EXPECT_EQ(type, 2);
            EXPECT_EQ(width, 3);
            EXPECT_EQ(e->m_nLayer, doc.m_nActiveLayer);
            EXPECT_EQ(e->m_nColor, 5);
        }
    }
    // The last change was one undo step of the kind; undo gives `before` back and redo
    // what the tool made, both byte for byte, and the document is marked modified.
    void ExpectUndoRoundTrip(const Bytes& before, int kind) {
        EXPECT_EQ(UndoKind(), kind);
        EXPECT_TRUE(doc.IsModified());
        const Bytes after = Stored();
        ASSERT_TRUE(doc.CanEditUndo());
        doc.OnEditUndo();
        Pump();
        EXPECT_EQ(Stored(), before) << "undo does not give the drawing back";
        ASSERT_TRUE(doc.CanEditRedo());
        doc.OnEditRedo();
        Pump();
        EXPECT_EQ(Stored(), after) << "redo does not give the shape back";
    }

    CDPoint sheet;
};

}  // namespace toolharness
