#pragma once
// ﾂｰﾙﾊﾞｰ: the customisation page. Its tree lists the buttons by bar and group, a preview
// bar shows the chosen category's buttons to drag onto the bars, the description tells
// what a selected button does; large buttons, reset, apply and cancel. While it is open
// the main window's bars are in customise mode.
#include <QDialog>

#include "view/toolbarcustom.h"

class CMainFrameBars;
class QCheckBox;
class QLabel;
class QToolBar;
class QTreeWidget;

class CToolbarPage : public QDialog {
    Q_OBJECT
public:
    CToolbarPage(CMainFrameBars* bars, QWidget* parent);
    ~CToolbarPage() override;
    QTreeWidget* tree() const { return m_tree; }
    // Row n of the preview (null past the last).
    QToolBar* previewRow(int n) const;
    QLabel* description() const { return m_description; }
    QCheckBox* largeButtons() const { return m_large; }
    // The buttons: OK applies and closes, Apply keeps the layout, Cancel goes back to the
    // layout kept before, Reset to the defined buttons.
    void apply();
    void cancel();
    void reset();
    void accept() override;
    void reject() override;

private:
    void fillTree();
    void showCategory(int category);

    CMainFrameBars* m_bars;
    std::vector<CToolbarCategory> m_categories;
    QTreeWidget* m_tree;
    QWidget* m_preview;  // rows of bars
    QLabel* m_description;
    QCheckBox* m_large;
};
