#pragma once
// The tools' shell over the main window: status pane and message line, context menus
// from the command table, message boxes, wait cursor, clipboard, timers, key state,
// posted commands and the tool cursors.
#include <map>

#include <QCursor>
#include <QObject>

#include "tools/framework/services.h"

class CMainFrame;
class QTimer;

class CQtToolShell : public QObject, public CToolShell {
    Q_OBJECT
public:
    explicit CQtToolShell(CMainFrame* frame);
    ~CQtToolShell() override;

    void SetStatusText(const std::string& utf8) override;
    void SetMessageLine(const std::string& utf8) override;
    void TrackContextMenu(UINT menuId, POINT screen) override;
    void SetWaitCursor(BOOL on) override;
    void Beep() override;
    BOOL SetClipboardDib(const CPackedDib& dib) override;
    UINT StartTimer(UINT milliseconds, BOOL repeat, std::function<void()> fire) override;
    void KillTimer(UINT id) override;
    DWORD GetTickCount() const override;
    UINT GetDoubleClickTime() const override;
    BOOL IsKeyDown(int vk) const override;
    void PostCommand(UINT id) override;
    void* LoadCursor(UINT id) override;
    std::vector<CQvelDoc*> OpenDocuments() override;

protected:
    // Keeps the Esc key's state, which Qt cannot be asked for.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CMainFrame* m_frame;
    std::map<UINT, QTimer*> m_timers;
    UINT m_nextTimer = 1;
    std::map<UINT, QCursor> m_cursors;
    bool m_escDown = false;
};
