#pragma once
// Handlers of the recognition commands (reditrecog.cpp).
namespace reditimpl {

// A text selection step (REDIT_TEXTWINDOW or REDIT_TEXTLINE) on the context's images.
int stepText(unsigned command, void* handle);
// REDIT_CONVERT_TEXT, 89, 90 .. 94 and 98 .. 100.
int dispatchRecognition(unsigned command, void* handle);

}  // namespace reditimpl
