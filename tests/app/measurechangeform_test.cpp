// The measure-change dialog as the user meets it: its own two buttons, "実行" that cannot be
// pressed while no point follows the change, and "終了" that ends without a change.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app_fixture.h"
#include "tools/editing/measurechange.h"
#include "ui/dialogform.h"

namespace apptest {
namespace {

class MeasureChangeForm : public AppTest {};

QPushButton* ButtonNamed(QWidget& form, const QString& text) {
    for (QPushButton* b : form.findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

TEST_F(MeasureChangeForm, ExecuteWaitsForMarkedPointsAndEndLeaves) {
    struct Case {
        int hasPoints;
        bool executable;
    };
    for (const Case c : {Case{0, false}, Case{1, true}}) {
        SCOPED_TRACE(c.hasPoints);
        CDlgMeasureChange model(100.0, c.hasPoints);
        CDialogForm form(model);
        form.showFields();
        form.show();
        QPushButton* run = ButtonNamed(form, QString::fromUtf8("実行"));
        QPushButton* end = ButtonNamed(form, QString::fromUtf8("終了"));
        ASSERT_NE(run, nullptr);
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(ButtonNamed(form, QString::fromUtf8("了解(&O)")), nullptr);
        EXPECT_EQ(ButtonNamed(form, QString::fromUtf8("ｷｬﾝｾﾙ(&C)")), nullptr);
        EXPECT_EQ(run->isEnabled(), c.executable);
        qobject_cast<QLineEdit*>(form.fieldWidget(3509))->setText(QStringLiteral("150"));
        // Enter presses "実行" only when it can be pressed.
        QTest::keyClick(form.fieldWidget(3509), Qt::Key_Return);
        EXPECT_EQ(form.isVisible(), !c.executable);
        if (c.executable) {
            EXPECT_EQ(form.result(), IDOK);
            EXPECT_DOUBLE_EQ(model.m_dValue, 150.0);
            continue;
        }
        end->click();
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.result(), IDCANCEL);
    }
}

}  // namespace
}  // namespace apptest
