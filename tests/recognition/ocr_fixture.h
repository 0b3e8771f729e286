#pragma once
// Every test gets a fresh adapter of its own, bound for the whole test, its own settings
// and program folders under the test temp folder, and a message-box recorder; the fake
// tests install the scripted engine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/msgbox.h"
#include "recognition/ocrengine.h"
#include "recognition/tessbackend.h"
#include "settings/registry.h"
#include "settings/settings.h"
#include "support/fakebackend.h"

namespace ocrtest {

inline std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

class OcrTest : public ::testing::Test {
protected:
    // The code under test reads the application's settings deep down: fresh ones for
    // each test, and the ones before put back after it.
    CAppSettingsScope m_settings;
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_root =
            ::testing::TempDir() + "vq_ocr_" + info->test_suite_name() + "_" + info->name() + "/";
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(m_root + "data");
        setenv("XDG_CONFIG_HOME", (m_root + "config").c_str(), 1);
        SetProgramFolder((m_root + "data").c_str());
        InitSettingsPaths(AppSettings());
        SetOcrBackendFactory(MakeOcrFakeFactory(m_fake));
    }
    void TearDown() override {
        SetOcrBackendFactory(nullptr);
        SetOcrProgressHook(nullptr);
        unsetenv("XDG_CONFIG_HOME");
        SetProgramFolder(nullptr);
        std::filesystem::remove_all(m_root);
    }
    // The adapter bound now: the test's own, or the one a derived fixture bound over it.
    COcrEngine& Engine() { return GetOcrEngine(); }

    std::string m_root;
    std::shared_ptr<COcrFakeScript> m_fake = std::make_shared<COcrFakeScript>();
    CMessageBoxRecorder m_boxes;
    CScopedMessageBoxService m_boxService{&m_boxes};
    COcrEngine m_engine;
    COcrEngineScope m_bound{m_engine};
};

}  // namespace ocrtest
