// The grid correction list over a view: the wheel turned anywhere over the dialog reaches
// the view (as over the view itself, Ctrl zooming), and never changes the list.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QWheelEvent>

#include "app_fixture.h"
#include "dialogs/tooldlgs.h"
#include "document/document.h"
#include "tools/dimensions/coordtool.h"
#include "ui/dialogform.h"

namespace apptest {
namespace {

// A view window that records the wheels that reach it.
class WheelArea : public QAbstractScrollArea, public CViewWindow {
public:
    SIZE GetClientSize() const override { return SIZE{400, 300}; }
    void SetScrollBars(SIZE, SIZE, POINT) override {}
    void Invalidate(const RECT*) override {}
    int wheels = 0;
    int delta = 0;
    Qt::KeyboardModifiers modifiers;

protected:
    void wheelEvent(QWheelEvent* e) override {
        ++wheels;
        delta = e->angleDelta().y();
        modifiers = e->modifiers();
        e->accept();
    }
};

void Turn(QWidget* w, int delta, Qt::KeyboardModifiers mods) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &e);
}

class WheelForward : public AppTest {};

TEST_F(WheelForward, TheWheelOverTheGridListGoesToTheView) {
    CQvelDoc doc;
    for (int i = 1; i <= 3; ++i) {
        CGridPoint g;
        g.m_nNo = i;
        g.m_bShowLabel = 1;
        doc.m_gridPoints.push_back(g);
    }
    WheelArea area;
    CQvelView view(&doc, &area);
    CDlgGridCorrection list(&doc, &view);
    CDialogForm form(list);
    auto* rows = qobject_cast<QComboBox*>(form.fieldWidget(kFieldGridList));
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->count(), 3);
    rows->setCurrentIndex(1);
    Turn(rows, -120, Qt::NoModifier);
    Turn(&form, 120, Qt::ControlModifier);
    EXPECT_EQ(area.wheels, 2);
    EXPECT_EQ(area.delta, 120);
    EXPECT_EQ(area.modifiers, Qt::ControlModifier);
    EXPECT_EQ(rows->currentIndex(), 1);

    // A dialog without a view keeps the wheel for its controls.
    CDlgGridSpacing spacing(&doc);
    CDialogForm other(spacing);
    Turn(&other, 120, Qt::NoModifier);
    EXPECT_EQ(area.wheels, 2);
}

}  // namespace
}  // namespace apptest
