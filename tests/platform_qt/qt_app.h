#pragma once
// One QGuiApplication for the whole test binary (fonts need it); made on first use and
// kept reachable for the life of the process.
#include <QCoreApplication>
#include <QGuiApplication>

inline void EnsureQtApp() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "tests_platform_qt";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}
