#pragma once
// CCmdBarWidget: the command bar as a tool bar of the main window: the caption with the
// running tool's name and prompt, the coordinate-mode label, the command line and the
// tool's option controls, with the input-error popup under the command line.
#include <functional>
#include <map>

#include <QToolBar>

#include "tools/framework/cmdbar.h"

class QLabel;
class QLineEdit;
class QFrame;
class QTimer;
class QWidget;

class CCmdBarWidget : public QToolBar, public CCmdBarWindow {
    Q_OBJECT
public:
    explicit CCmdBarWidget(QWidget* parent = nullptr);

    // The bar's logic, told of option changes; Enter in the command line calls onEnter.
    void setBar(COpCmdLineBar* bar) { m_bar = bar; }
    std::function<void()> onEnter;
    QLineEdit* edit() const { return m_edit; }
    QLabel* caption() const { return m_caption; }
    QFrame* errorPopup() const { return m_popup; }

    void SetCaption(const std::string& utf8) override;
    void SetModeLabel(const std::string& utf8) override;
    std::string GetEditText() const override;
    void ClearEdit() override;
    void EnableEdit(BOOL on) override;
    void SetOptions(const std::vector<COptionControl>& controls) override;
    int GetOptionSel(int id) const override;
    void ShowOptions(BOOL on) override;
    void EnableOptions(BOOL on) override;
    void EnableCoordMode(BOOL on) override;
    void FocusEdit() override;
    BOOL ShowErrorPopup(const std::string& line1, const std::string& line2) override;

protected:
    // A click on the error popup closes it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    COpCmdLineBar* m_bar = nullptr;
    QLabel* m_caption;
    QLabel* m_mode;
    QLineEdit* m_edit;
    std::map<int, QWidget*> m_options;
    std::vector<QAction*> m_optionActions;
    QFrame* m_popup = nullptr;
    QLabel* m_popupLines[2] = {nullptr, nullptr};
    QTimer* m_popupTimer = nullptr;
};
