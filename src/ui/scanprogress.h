#pragma once
// The scan's progress window: a bar with ｷｬﾝｾﾙ over the main window, kept live while the
// scanner delivers the page.
#include "platform/scanner.h"
#include "ui/progresswindow.h"

class CQtScanProgress : public CQtProgressWindow {
public:
    explicit CQtScanProgress(QWidget* parent);
};
