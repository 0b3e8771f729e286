#include "platform/clipboard.h"

namespace {
// The desktop's clipboard, which the application installs once: there is one for the process.
CSystemClipboard* g_systemClipboard = nullptr;
}  // namespace

void SetSystemClipboard(CSystemClipboard* clipboard) { g_systemClipboard = clipboard; }
CSystemClipboard* GetSystemClipboard() { return g_systemClipboard; }
