#pragma once
// What the main-window tests share: one QApplication, a settings folder of their own and
// bilevel TIFF drawings made with libtiff.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QStringList>
#include <QTest>

#include "dialogs/filedlg.h"
#include "document/appcore.h"
#include "platform/msgbox.h"
#include "settings/settings.h"
#include "support/g4tiff.h"
#include "support/saneconf.h"
#include "view/view.h"

namespace apptest {

inline void EnsureApp() {
    if (QCoreApplication::instance()) return;
    // The scanner library reads its configuration folder once: before any window asks it,
    // it is given one of the tests' own, with no scanner in it.
    saneconf::Configure({});
    static int argc = 1;
    static char name[] = "tests_app";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

// Every event queued so far handled, deferred deletes too: work a test sets off is handed
// on through the event queue (deferred calls, deletes, layouts).
inline void HandleQueuedEvents() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}
// The queued events handled, then more until `done` holds, for at most 30 s: whether it
// came. A test waits for what the work leaves, not for a time.
inline bool EventsUntil(const std::function<bool()>& done) {
    HandleQueuedEvents();
    return QTest::qWaitFor(done, 30000);
}

// Writes a Group 4 TIFF of w x h pixels at dpi; ink(x, y) tells the black pixels.
inline bool WriteG4(const std::string& path, int w, int h, double dpi,
                    const std::function<bool(int, int)>& ink) {
    g4tiff::PackedCanvas c(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (ink(x, y)) c.Span(y, x, x);
    return g4tiff::WriteG4(path, c, dpi);
}

// What a user reads in a window: no shown label or button narrower than its text, and
// every character of the title, labels, buttons, frames, box items and `more` has a glyph
// in the font.
inline void ExpectTextsWhole(QWidget* window, const QFont& font, QStringList more = {}) {
    const QFontMetrics fm(font);
    QStringList texts = more;
    texts << window->windowTitle();
    for (QLabel* l : window->findChildren<QLabel*>()) {
        if (!l->isVisible()) continue;
        texts << l->text();
        EXPECT_GE(l->width(), l->sizeHint().width()) << l->text().toStdString();
    }
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (!b->isVisible()) continue;
        texts << b->text();
        EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
    }
    for (QGroupBox* g : window->findChildren<QGroupBox*>()) {
        texts << g->title();
        EXPECT_GE(g->width(), fm.horizontalAdvance(g->title()));
    }
    for (QComboBox* c : window->findChildren<QComboBox*>())
        for (int i = 0; i < c->count(); ++i) texts << c->itemText(i);
    for (const QString& t : texts)
        for (char32_t ch : t.toUcs4()) EXPECT_TRUE(fm.inFontUcs4(ch)) << t.toStdString();
}

// A folder of its own for the settings and the files of one test.
class AppTest : public ::testing::Test {
protected:
    // The code under test reads the application's settings deep down: fresh ones for
    // each test, and the ones before put back after it.
    CAppSettingsScope m_settings;
    void SetUp() override {
        EnsureApp();
        m_root = std::filesystem::path(::testing::TempDir()) /
                 ("vq_app_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(m_root / "config");
        setenv("XDG_CONFIG_HOME", (m_root / "config").c_str(), 1);
        // The file dialogs start from nothing a test before this one used.
        ForgetFileFolders();
        InitSettingsPaths(AppSettings());
        // As the program does at its start: the undo steps keep their files there.
        PrepareTempFolder();
        m_prev = SetMessageBoxService(&boxes);
    }
    void TearDown() override {
        ReleaseTempFolder();
        SetMessageBoxService(m_prev);
        ForgetFileFolders();
        unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(m_root);
    }
    std::string Path(const char* name) const { return (m_root / name).string(); }

    CMessageBoxRecorder boxes;
    std::filesystem::path m_root;
    // The switches of views made without a main window; a main window binds its own.
    CViewFlagsScope m_viewFlags;

private:
    CMessageBoxService* m_prev = nullptr;
};

}  // namespace apptest
