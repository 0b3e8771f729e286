#pragma once
// Shared fixture of the raster layer tests: a fresh engine, kit, display and settings
// state per test, a work folder of its own, the engine's transcript read back as a list
// of calls, and a device context that paints into a 1-bit buffer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "document/convdriver.h"
#include "document/rasterlayer.h"
#include "elements/drawtables.h"
#include "platform/msgbox.h"
#include "raster/reditctx.h"
#include "rastkit/rastkit.h"
#include "settings/settings.h"

namespace ltest {

// One RasterEdit call of the transcript: the command's name and its field assignments.
struct Call {
    std::string name;
    std::vector<std::pair<std::string, std::string>> fields;

    // The value of the first field whose left side contains `key`.
    std::string field(const std::string& key) const {
        for (const auto& f : fields)
            if (f.first.find(key) != std::string::npos) return f.second;
        ADD_FAILURE() << name << " has no field " << key;
        return {};
    }
    double num(const std::string& key) const { return std::stod(field(key)); }
};

inline std::vector<Call> ParseTranscript(const std::string& text) {
    std::vector<Call> calls;
    Call cur;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const auto start = line.find_first_not_of(' ');
        if (start == std::string::npos) continue;
        line = line.substr(start);
        if (line.rfind("/*", 0) == 0) continue;
        if (line.rfind("RasterEdit(", 0) == 0) {
            const auto end = line.find_first_of(",)", 11);
            cur.name = line.substr(11, end - 11);
            calls.push_back(cur);
            cur = Call{};
        } else if (line.rfind("Unknown command = ", 0) == 0) {
            cur.name = "#" + line.substr(18, line.size() - 19);
            calls.push_back(cur);
            cur = Call{};
        } else if (const auto eq = line.find(" = "); eq != std::string::npos) {
            std::string value = line.substr(eq + 3);
            if (!value.empty() && value.back() == ';') value.pop_back();
            cur.fields.emplace_back(line.substr(0, eq), value);
        }
    }
    return calls;
}

inline std::vector<std::string> Names(const std::vector<Call>& calls) {
    std::vector<std::string> out;
    for (const Call& c : calls) out.push_back(c.name);
    return out;
}

// A device context painting into a 1-bit buffer: a pixel becomes black where a line or
// a filled rectangle of any colour but white covers it.
class CBitDC : public CDC {
public:
    CBitDC(int width, int height, int technology = DT_RASDISPLAY)
        : m_width(width),
          m_height(height),
          m_stride((width + 7) / 8),
          m_bits(static_cast<std::size_t>(m_stride) * static_cast<std::size_t>(height), 0) {
        m_dev.width = width;
        m_dev.height = height;
        m_dev.technology = technology;
    }
    bool At(int x, int y) const {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height) return false;
        return (m_bits[static_cast<std::size_t>(y) * m_stride + x / 8] >> (7 - x % 8)) & 1;
    }
    long Count() const {
        long n = 0;
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x) n += At(x, y);
        return n;
    }
    std::vector<std::pair<POINT, POINT>> lines;  // every line drawn, as given
    std::vector<RECT> fills;
    std::vector<COLORREF> lineColors;
    SIZE GetTextExtent(const CString&) override { return SIZE{0, 0}; }

protected:
    void Set(int x, int y, bool black) {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
        unsigned char& b = m_bits[static_cast<std::size_t>(y) * m_stride + x / 8];
        const unsigned char bit = static_cast<unsigned char>(0x80 >> (x % 8));
        b = black ? (b | bit) : (b & ~bit);
    }
    void DoLine(POINT a, POINT b) override {
        lines.emplace_back(a, b);
        lineColors.push_back(m_st.pen.color);
        if (a.y != b.y) return;
        const bool black = m_st.pen.color != RGB(255, 255, 255);
        for (int x = std::min(a.x, b.x); x < std::max(a.x, b.x); ++x) Set(x, a.y, black);
    }
    void DoPolyline(const POINT*, int) override {}
    void DoPolygon(const POINT*, int) override {}
    void DoRectangle(const RECT&) override {}
    void DoArc(const RECT&, POINT, POINT) override {}
    void DoFillRect(const RECT& rc, const CBrush& brush) override {
        fills.push_back(rc);
        const bool black = brush.color != RGB(255, 255, 255);
        for (int y = rc.top; y < rc.bottom; ++y)
            for (int x = rc.left; x < rc.right; ++x) Set(x, y, black);
    }
    void DoTextOut(LONG, LONG, const CString&) override {}

private:
    int m_width, m_height, m_stride;
    std::vector<unsigned char> m_bits;
};

class LayerTest : public ::testing::Test {
protected:
    // The code under test reads the application's settings deep down: fresh ones for
    // each test, and the ones before put back after it.
    CAppSettingsScope m_settings;
    void SetUp() override {
        unsetenv("GTXTRACE");
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::path(::testing::TempDir()) /
               (std::string("layer_") + std::to_string(::getpid()) + "_" + info->test_suite_name() +
                "_" + info->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        SetLayerWorkFolder(dir_.string().c_str());
        prevBox_ = SetMessageBoxService(&boxes_);
    }
    void TearDown() override {
        SetMessageBoxService(prevBox_);
        unsetenv("GTXTRACE");
        SetLayerWorkFolder(nullptr);
        std::filesystem::remove_all(dir_);
        EXPECT_EQ(GetRasterLayerCount(), 0);
    }

    // Starts the transcript afresh.
    void Trace() {
        tracePath_ = (dir_ / "trace.txt").string();
        std::filesystem::remove(tracePath_);
        setenv("GTXTRACE", tracePath_.c_str(), 1);
        reditTraceReset();
    }
    // The calls since Trace(), and a new transcript from here on.
    std::vector<Call> Calls() {
        std::ifstream in(tracePath_);
        std::stringstream ss;
        ss << in.rdbuf();
        in.close();
        std::filesystem::remove(tracePath_);
        return ParseTranscript(ss.str());
    }
    std::vector<std::string> CallNames() { return Names(Calls()); }

    // A white raster of w x h pixels at 400 dpi with the given black boxes (inclusive).
    static void Make(CRasterLayer& layer, int w, int h, std::vector<RECT> boxes = {}) {
        ASSERT_EQ(layer.CreateRaster(w, h, 400, 400), 1);
        for (const RECT& b : boxes)
            ASSERT_EQ(FillRectangleTPicture(layer.m_hRaster, b.left, b.top, b.right, b.bottom, 1),
                      1);
        layer.m_bRasterBlank = layer.IsRasterEmpty();
    }

    std::string Path(const char* name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;
    std::string tracePath_;
    // Clean kit hooks for every test; what a test installs ends with it.
    RastKitScope kit_;
    CMessageBoxRecorder boxes_;
    CMessageBoxService* prevBox_ = nullptr;

    // Fresh engines for every test: the layers lend their images to this edit context,
    // conversions outside a document's commands run on this driver, and paints outside a
    // document's draw on this display.
    RasterEditEngine editEngine_;
    RasterEditScope boundEdit_{editEngine_};
    CConversionEngine conversion_;
    CConversionScope boundConversion_{conversion_};
    // A display of the test's own: drag preview, run record and captured view start
    // empty.
    CRasterDisplay display_;
    CRasterDisplayScope boundDisplay_{display_};
    // What the document commands show: nothing until a test installs its recorders.
    CCommandUiScope commandUi_;
};

inline long Black(rastImage image) {
    long n = 0;
    if (!image) return 0;
    for (int y = 0; y < TPictureRows(image); ++y)
        for (int x = 0; x < TPictureColumns(image); ++x) n += PixelIsBlackTPicture(image, x, y);
    return n;
}

// Every pixel of an image, one byte each (1 black), row by row; empty without an image.
inline std::vector<unsigned char> Pixels(rastImage image) {
    std::vector<unsigned char> out;
    if (!image) return out;
    for (int y = 0; y < TPictureRows(image); ++y)
        for (int x = 0; x < TPictureColumns(image); ++x)
            out.push_back(PixelIsBlackTPicture(image, x, y) ? 1 : 0);
    return out;
}

// Makes the kit's allocation number `failAt` (counted from Arm) fail, once; the fixture's
// kit reset takes the hook away again.
struct FailOneAllocation {
    std::uint64_t count = 0, failAt = 0;
    void Arm(std::uint64_t at) {
        count = 0;
        failAt = at;
        rastSetAllocHook(
            [](std::size_t, void* self) {
                auto* f = static_cast<FailOneAllocation*>(self);
                return f->count++ == f->failAt ? 1 : 0;
            },
            this);
    }
    static void Disarm() { rastSetAllocHook(nullptr, nullptr); }
};

}  // namespace ltest
