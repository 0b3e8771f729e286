#pragma once
// The message boxes of the running program: real Qt boxes with the system's texts.
#include "platform/msgbox.h"

class QWidget;

class CQtMessageBoxService : public CMessageBoxService {
public:
    explicit CQtMessageBoxService(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }
    int Show(const MessageBoxRequest& request) override;

private:
    QWidget* m_parent;
};
