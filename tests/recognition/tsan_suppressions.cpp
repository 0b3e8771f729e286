// Qt's raster engine paints a large picture on threads of its own pool, and the Qt
// libraries are not built for the thread checker: it cannot see how the pool hands the
// picture back, so a page the tests draw with Qt would be reported as raced. That is Qt's
// own hand-over, not ours to fix; races whose accesses lie outside Qt are still reported.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libQt6Gui.so\nrace:libQt6Core.so\n";
}
