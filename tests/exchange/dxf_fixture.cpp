/*
 * Runs the DXF writer on a scene and cuts its output into pieces that can be compared. A test
 * writes into a TempDir, gets the raw bytes back from WriteDxf and passes them through Unix. The
 * cutters and Pairs come after that, since their search strings and line reader expect LF ends; on
 * CR LF text Section and Table would find nothing.
 */
#include "dxf_fixture.h"

#include <cstdlib>
#include <filesystem>
#include "support/sourcepaths.h"

namespace dxftest {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vq_exchange_XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs tmpl's own buffer. On failure m_path stays
    // empty, and the destructor then removes nothing.
    if (::mkdtemp(tmpl.data())) m_path = tmpl;
    EXPECT_FALSE(m_path.empty());
}

TempDir::~TempDir() {
    std::error_code ec;
    // With ec, a failed removal is dropped instead of thrown out of the destructor.
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
}

std::string WriteDxf(const TempDir& dir, CVecList* list, const WriteSetup& setup) {
    const std::string path = dir.file("out.dxf");
    CDxfWriter w;
    w.SetParams(&setup.params);
    w.SetApplyScale(setup.applyScale);
    w.SetDocScale(setup.scaleNum, setup.scaleDen);
    w.SetLayerCount(static_cast<int>(setup.layers.size()));
    w.SetActiveLayer(setup.activeLayer);
    w.SetThreads(setup.threads);
    w.SetClock(setup.clock);
    EXPECT_TRUE(w.Open(CString(path)));
    EXPECT_TRUE(w.Write(setup.layers.data(), list, setup.paperWidth, setup.paperHeight));
    EXPECT_TRUE(w.Close());
    return ReadFile(path);
}

std::string Unix(const std::string& crlf) {
    std::string out;
    out.reserve(crlf.size());
    for (size_t i = 0; i < crlf.size(); ++i) {
        if (crlf[i] == '\r') {
            // The CR of a pair is skipped and its LF is copied on the next pass; a bare CR is
            // reported but kept.
            if (i + 1 < crlf.size() && crlf[i + 1] == '\n') continue;
            ADD_FAILURE() << "bare CR at byte " << i;
        } else if (crlf[i] == '\n' && (i == 0 || crlf[i - 1] != '\r')) {
            ADD_FAILURE() << "bare LF at byte " << i;
        }
        out += crlf[i];
    }
    return out;
}

namespace {
std::string Cut(const std::string& dxf, const std::string& head, const std::string& end) {
    const size_t a = dxf.find(head);
    // A missing head gives an empty string, while a missing end gives all the text from the head
    // on.
    if (a == std::string::npos) return std::string();
    const size_t b = dxf.find(end, a);
    if (b == std::string::npos) return dxf.substr(a);
    return dxf.substr(a, b + end.size() - a);
}
}  // namespace

std::string Section(const std::string& dxf, const std::string& name) {
    return Cut(dxf, "  0\nSECTION\n  2\n" + name + "\n", "  0\nENDSEC\n");
}

std::string Table(const std::string& dxf, const std::string& name) {
    return Cut(dxf, "  0\nTABLE\n  2\n" + name + "\n", "  0\nENDTAB\n");
}

std::vector<std::pair<int, std::string>> Pairs(const std::string& dxf) {
    std::vector<std::pair<int, std::string>> out;
    std::istringstream in(dxf);
    std::string code, value;
    // A last code line without a value ends the loop and is dropped.
    while (std::getline(in, code) && std::getline(in, value))
        out.emplace_back(std::atoi(code.c_str()), value);
    return out;
}

std::string Golden(const std::string& name) {
    const std::string path = std::string(vqtest::TestDataDir()) + "/" + name;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "missing golden file " << path;
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace dxftest
