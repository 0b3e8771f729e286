#pragma once
#include <QMainWindow>

class QMdiArea;

// The application's main window: an MDI area that holds one child window per view.
class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(QWidget* parent = nullptr);
    QMdiArea* mdiArea() const { return m_mdi; }

private:
    QMdiArea* m_mdi;
};
