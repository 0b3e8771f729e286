// The program's command rows, installed before any test of a program linked with this runs.
#include "commands/rows.h"

namespace {
[[maybe_unused]] const bool kInstalled = (UseStandardCommands(), true);
}  // namespace
