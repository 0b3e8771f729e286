#pragma once
// One Qt form for every dialog model: the model's fields in frames by group, in layouts
// that grow with the window and the font, and the buttons 了解, ｷｬﾝｾﾙ and 保存.
#include <QComboBox>
#include <QDialog>
#include <QHash>
#include <QString>
#include <QStyledItemDelegate>
#include <vector>

#include "dialogs/dlgmodel.h"

class QLabel;
class QVBoxLayout;
class QTableWidget;
class QTableWidgetItem;
class QWidget;

// A sample of a line type: a black line of one pixel through the middle of rc, from 8
// pixels in at the left to 8 pixels in at the right, in the line type's pen style.
void PaintLineSample(QPainter* p, const QRect& rc, int lineType);
// The frames of an owner-drawn list item: one pixel in blue round a selected item, two
// inside it in blue while the item has the focus.
void PaintItemFrames(QPainter* p, const QStyleOptionViewItem& opt);

// The items of a line-type box drawn as sample lines; the item's Qt::UserRole data (else
// its row) is the line type.
class CLineSampleDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& opt,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& index) const override;
};

// A box whose closed face shows its current item as its list draws it (through the item
// delegate): the line samples, the layer swatches.
class CDelegateCombo : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent* e) override;
};

// How many columns a form's frames take: one, unless the frames (of the given heights,
// apart by `spacing`, with `fixed` pixels of margins and buttons) are taller than `room`;
// then two. And where the second column starts: the split that makes the taller column
// least tall.
int FormColumns(const std::vector<int>& heights, int spacing, int fixed, int room);
std::size_t FormColumnSplit(const std::vector<int>& heights);

class CDialogForm : public QDialog {
    Q_OBJECT
public:
    CDialogForm(CDialogModel& model, QWidget* parent = nullptr);
    // The widget that shows a field (for tests), null when there is none.
    QWidget* fieldWidget(int id) const { return m_widgets.value(id); }
    // Puts the user's entries into the model; FALSE after telling the user what is wrong
    // (the field takes the focus).
    bool readFields();
    // Shows the model's values, labels and enabled and shown fields.
    void showFields();
    // Confirms with OK (IDOK) or Save (kDlgSave): reads, checks and closes on success.
    void confirm(int code);
    // Keeps the position of a dialog that reopens where it was.
    void done(int code) override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    // Room kept above a dialog for the window's title bar.
    static constexpr int kTitleRoom = 48;
    // The frames into the form, then the buttons below them.
    void placeBlocks(QVBoxLayout* top, const std::vector<QWidget*>& blocks, QWidget* buttons);
    void tableEdited(int id, QTableWidgetItem* item);
    void showTable(QTableWidget* table, const CDlgTable& t);
    void changed(int id);
    void edited(int id, const QString& text);
    void fail(const CDlgFailure& f);

    CDialogModel& m_model;
    QHash<int, QWidget*> m_widgets;
    QHash<int, QLabel*> m_labels;
    QHash<int, QLabel*> m_units;
    QHash<int, QString> m_lastText;  // a number field's last accepted text
    bool m_showing = false;
    bool m_placed = false;
};

// Runs a model's form modally; IDOK, kDlgSave or IDCANCEL.
int RunDialogForm(CDialogModel& model, QWidget* parent);
