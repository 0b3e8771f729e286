#pragma once
// The eraser bitmap editor's window over its model: the cells, two scroll bars, the size
// choice, the pen width and eraser size edits and 終了. Modeless, above the main window;
// every user action goes to the model, which tells the window what to show again.
#include <QDialog>
#include <QPointer>

#include "dialogs/eraserdlg.h"
#include "tools/framework/services.h"

class QLineEdit;
class QRadioButton;
class QScrollBar;

// The cells: a sunken frame whose inside starts at the model's first cell.
class CEraserCells : public QWidget {
    Q_OBJECT
public:
    // The cell area's frame lies at this client point of the model's window.
    static constexpr int kFrameOffset = 8;
    explicit CEraserCells(CDlgEraserEditor* model, QWidget* parent);
    void detach() { m_model = nullptr; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    // A point of this widget in the model's client coordinates.
    static QPoint ToClient(const QPointF& p);
    CDlgEraserEditor* m_model;
};

class CEraserForm : public QDialog, public CEraserEditorWindow {
    Q_OBJECT
public:
    CEraserForm(CDlgEraserEditor* model, QWidget* parent);
    ~CEraserForm() override;
    // The tool let the editor go: nothing reaches the model any more.
    void detach();
    void Refresh(int what) override;

protected:
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void scrolled(int bar, int action);

    CDlgEraserEditor* m_model;
    CEraserCells* m_cells;
    QScrollBar* m_hbar;
    QScrollBar* m_vbar;
    QRadioButton* m_r32;
    QRadioButton* m_r64;
    QLineEdit* m_pen;
    QLineEdit* m_size;
    bool m_showing = false;
};

// The tool's hold on the window: letting it go detaches and closes it.
class CEraserWindowHold : public CToolWindow {
public:
    explicit CEraserWindowHold(CEraserForm* form) : m_form(form) {}
    ~CEraserWindowHold() override;

private:
    QPointer<CEraserForm> m_form;
};
