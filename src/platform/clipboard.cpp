#include "platform/clipboard.h"

namespace {
CSystemClipboard* g_systemClipboard = nullptr;
}  // namespace

void SetSystemClipboard(CSystemClipboard* clipboard) { g_systemClipboard = clipboard; }
CSystemClipboard* GetSystemClipboard() { return g_systemClipboard; }
