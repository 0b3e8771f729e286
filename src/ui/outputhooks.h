#pragma once
// The windows the output dialogs borrow: the target and input file choosers and the
// batch's progress window with its stop button.
class QWidget;

void InstallOutputHooks(QWidget* parent);
