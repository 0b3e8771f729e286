#pragma once
// Shared fixture: every test runs on a fresh vectorizer engine of its own, bound for the
// test's length, logs into its own temporary folder, and must give back every database
// block it took.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "vectorize/core/vrdbutil.h"
#include "vectorize/core/vrerrrtn.h"
#include "vectorize/core/vrstruct.h"
#include "vectorize/run/vrcadr2v.h"

class VrTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::path(::testing::TempDir()) /
               (std::string("vq_vectorize_") + info->test_suite_name() + "_" + info->name() + "_" +
                std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        vrSetErrorLogFile((dir_ / "dav.err").string());
    }
    void TearDown() override {
        EXPECT_EQ(vrDbLiveBlocks(), 0u) << "database blocks left in use";
        std::filesystem::remove_all(dir_);
    }
    std::string LogText() const {
        std::ifstream in(dir_ / "dav.err", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::filesystem::path dir_;
    VrEngine engine_;
    VrEngineScope bound_{engine_};
};

// Frees a vectorized object with the records on its chains.
inline void FreeVectorizedObject(VrObject* o) {
    for (VrRecord*& head : o->obj.heads)
        for (VrRecord* r = head; r;) {
            VrRecord* next = r->next;
            V_Free_record(r);
            r = next;
        }
    V_Free_record(o);
}
