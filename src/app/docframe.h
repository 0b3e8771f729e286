#pragma once
// What the documents tell the main window, shown in its widgets: the toolbars' group
// buttons follow the commands, the layer box follows the active document, the tools'
// cursors appear over the view and the command bar takes a lock message.
#include <map>

#include <QCursor>

#include "document/document.h"

class CMainFrame;
class QWidget;

class CQtDocFrame : public CDocFrame {
public:
    explicit CQtDocFrame(CMainFrame* frame) : m_frame(frame) {}

    void OnDocCommand(UINT id) override;
    void RefreshLayerCombo() override;
    void* LoadStandardCursor(UINT id) override;
    void* LoadCursorResource(UINT id) override;
    void* GetCursor() const override;
    void SetCursor(void* cursor) override;
    void SetLockMessage(const char* utf8) override;
    void PostFrameCommand(UINT id) override;

private:
    // The view under the mouse, else the active one: the window a cursor is for.
    QWidget* CursorWindow() const;

    CMainFrame* m_frame;
    std::map<UINT, QCursor> m_standard;
};
