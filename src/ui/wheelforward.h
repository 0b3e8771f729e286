#pragma once
// A dialog that works on a view takes no wheel of its own: the wheel turned anywhere over
// it scrolls or zooms the view as it would over the view itself.
class QWidget;
class CViewWindow;

// Sends every wheel event of the dialog and of its controls (those it has now) to the view's
// window; nothing without a view, or when the view's window is no widget.
void ForwardWheelToView(QWidget* dialog, CViewWindow* view);
