// Fontconfig keeps its configuration caches until the process ends without freeing
// them; that is not ours to fix, so the leak checker is told to look away.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
