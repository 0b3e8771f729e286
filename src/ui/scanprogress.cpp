/*
 * Supplies the scan's texts; the base class does the work.
 */
#include "ui/scanprogress.h"

CQtScanProgress::CQtScanProgress(QWidget* parent)
    : CQtProgressWindow(parent, QString::fromUtf8("新規スキャン"),
                        QString::fromUtf8("スキャンしています..."), QString::fromUtf8("ｷｬﾝｾﾙ")) {}
