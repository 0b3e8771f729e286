// Saves killed part-way: a child process saves and is killed (SIGKILL) at one write step
// after another; each time every target file must be the old file byte for byte or the
// complete new one, and a later save must still succeed.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "docfile_fixture.h"
#include "document/convoutput.h"
#include "exchange/cnvparam.h"
#include "exchange/dxfwriter.h"
#include "killsave.h"
#include "platform/cfile.h"
#include "platform/filereplace.h"
#include "platform/ini.h"
#include "platform/msgbox.h"
#include "platform/strings.h"
#include "support/putelement.h"

namespace {

namespace fs = std::filesystem;
using dftest::DocFileTest;
using killsave::RunSave;

using Snapshot = std::vector<std::vector<char>>;

Snapshot Take(const std::vector<std::string>& paths) {
    Snapshot s;
    for (const auto& p : paths)
        s.push_back(fs::exists(p) ? dftest::ReadBytes(p) : std::vector<char>{});
    return s;
}

void Put(const std::vector<std::string>& paths, const Snapshot& s) {
    for (std::size_t i = 0; i < paths.size(); ++i) dftest::WriteBytes(paths[i], s[i]);
}

// Kill points spread over a save of n steps, with the first and the last few always in.
std::vector<long> KillPoints(long n) {
    std::vector<long> points = {1, 2, n - 2, n - 1, n};
    for (long k = 1; k <= 24; ++k) points.push_back(n * k / 25);
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    points.erase(
        std::remove_if(points.begin(), points.end(), [n](long k) { return k < 1 || k > n; }),
        points.end());
    return points;
}

class CrashSafeSave : public DocFileTest {
protected:
    // Files of the test folder that are not the targets of a test (temporary files).
    std::vector<std::string> Strays() const {
        static const std::vector<std::string> targets = {"plan.rvx",     "plan.rvz", "plan.rvd",
                                                         "plan.rvr",     "plan.tif", "plan.dxf",
                                                         "settings.ini", "paper.ini"};
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_))
            if (e.is_regular_file() &&
                std::find(targets.begin(), targets.end(), e.path().filename()) == targets.end())
                out.push_back(e.path().filename());
        return out;
    }

    // A drawing whose content depends on `version`.
    static void Drawing(CQvelDoc& doc, int version, bool elements) {
        Build(doc, {{96 + 32 * version, 64, {{4, 4, 20 + version, 30}, {60, 40, 70, 50}}}});
        if (elements)
            for (int i = 0; i <= version * 20; ++i) AddLine(doc, i, 1, i + 5, 10, 0);
    }

    // Old content saved, then the new save killed at one step after another.
    void Check(const char* what, const std::vector<std::string>& files,
               const std::function<bool(int version)>& save) {
        SCOPED_TRACE(what);
        ASSERT_EQ(RunSave([&] { return save(0); }, 0) >= 0, true);
        const Snapshot before = Take(files);
        const long steps = RunSave([&] { return save(1); }, 0);
        ASSERT_GT(steps, 2);
        const Snapshot after = Take(files);
        ASSERT_NE(before, after);
        for (long k : KillPoints(steps)) {
            SCOPED_TRACE(testing::Message() << "killed at step " << k << " of " << steps);
            Put(files, before);
            ASSERT_EQ(RunSave([&] { return save(1); }, k), -1);
            // The next open or save in the folder finishes or forgets what the killed save
            // left; then the files are all old or all new, as a set.
            TidyFolder(fs::path(files.front()).parent_path().c_str());
            const Snapshot now = Take(files);
            EXPECT_TRUE(now == before || now == after);
            EXPECT_EQ(Strays(), std::vector<std::string>{});
        }
        // Whatever the killed saves left behind, the next save goes through.
        Put(files, before);
        EXPECT_EQ(RunSave([&] { return save(1); }, 0), steps);
        EXPECT_EQ(Take(files), after);
    }
};

// A pair save whose document file cannot take its place, in a child: the companion went
// in place first and goes back. Killed at every step, or with the old files unable to go
// back, the next tidy and open find the old pair whole and the old drawing: a save that
// did not end is never finished by the tidy.
std::string g_failingDoc;
bool g_failPutBack = false;

// The document file's rename fails; with failPutBack the renames of the old files back
// to their places fail too.
void FailRenames(const std::string& doc, bool failPutBack) {
    g_failingDoc = doc;
    g_failPutBack = failPutBack;
    SetReplaceFileHook([](const char* from, const char* to) {
        const bool old = fs::path(from).filename().string().rfind("VQK", 0) == 0;
        if ((g_failingDoc == to && !old) || (g_failPutBack && old)) return FALSE;
        return CFile::Rename(from, to);
    });
}

TEST_F(CrashSafeSave, APairSaveThatFailsLeavesTheOldPairAfterAnyKill) {
    const std::string rvd = Path("plan.rvd"), rvr = Path("plan.rvr");
    auto save = [&](int version) {
        CQvelDoc doc;
        Drawing(doc, version, true);
        return doc.OnSaveDocument(rvd.c_str()) != FALSE;
    };
    ASSERT_GE(RunSave([&] { return save(0); }, 0), 0);
    const Snapshot before = Take({rvd, rvr});
    auto expectOldDrawing = [&] {
        CQvelDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(rvd.c_str()));
        EXPECT_EQ(Take({rvd, rvr}), before);
        double w = 0, h = 0;
        doc.m_pLayers[0].GetSize(&w, &h);
        EXPECT_EQ(w, 96);
        EXPECT_EQ(doc.m_elements.GetCount(), 1);
        EXPECT_EQ(Strays(), std::vector<std::string>{});
    };
    auto failedSave = [&](bool failPutBack) {
        FailRenames(rvd, failPutBack);
        return !save(1);
    };
    const long steps = RunSave([&] { return failedSave(false); }, 0);
    ASSERT_GT(steps, 3);
    for (long k : KillPoints(steps)) {
        SCOPED_TRACE(testing::Message() << "killed at step " << k << " of " << steps);
        Put({rvd, rvr}, before);
        ASSERT_EQ(RunSave([&] { return failedSave(false); }, k), -1);
        TidyFolder(dir_.c_str());
        expectOldDrawing();
    }

    // The old companion cannot go back: the message names where it is, and it stays there
    // through a tidy that still cannot move it, the save's process gone.
    Put({rvd, rvr}, before);
    EXPECT_GT(RunSave(
                  [&] {
                      if (!failedSave(true) || boxes_.calls.empty()) return false;
                      const MessageBoxRequest& box = boxes_.calls.back();
                      return box.id == kMsgCannotSave &&
                             box.text.find(rvr + " を元に戻せませんでした。保存前の内容は " +
                                           Path("VQK")) != std::string::npos;
                  },
                  0),
              0);
    // Both old files keep their second names; the companion's is the only copy of its version.
    std::vector<std::string> kept;
    for (const std::string& f : Strays())
        if (f.rfind("VQK", 0) == 0 && dftest::ReadBytes(Path(f.c_str())) == before[1])
            kept.push_back(f);
    ASSERT_EQ(kept.size(), 1u);
    FailRenames(rvd, true);
    TidyFolder(dir_.c_str());
    EXPECT_EQ(dftest::ReadBytes(Path(kept.front().c_str())), before[1]);
    SetReplaceFileHook(nullptr);
    expectOldDrawing();
}

// The file system refuses every rename from the first of a pair's on, or from its second:
// the save says it failed and names each old file it could not put back, which holds that
// version through a tidy that still cannot move it; once the renames work, the next tidy
// of the folder puts the old pair back whole. A drawing's native pair, its DXF with the
// image and a batch's output.
TEST_F(CrashSafeSave, APairWhoseRenamesAllFailIsOldAgainAfterTheTidy) {
    fs::create_directory(dir_ / "src");
    const std::string source = Path("src/plan.rvx");
    AppSettings().m_CnvParam = tagCnvParam{};
    AppSettings().m_CnvParam.outputRasterImage = 1;
    AppSettings().m_CnvParam.polylineCutCount = 2;
    auto told = [&](bool ok) {
        std::string text;
        for (const auto& box : boxes_.calls) text += box.text + "\n";
        boxes_.calls.clear();
        return ok ? std::string() : text;
    };
    struct Case {
        const char* what;
        std::vector<std::string> files;
        // What the user was told of a save of the version; empty when it was saved.
        std::function<std::string(int version)> save;
        // What the save reads, made before the renames fail.
        std::function<void(int version)> prepare = [](int) {};
    };
    const Case cases[] = {
        {"native pair",
         {Path("plan.rvd"), Path("plan.rvr")},
         [&](int version) {
             CQvelDoc doc;
             Drawing(doc, version, true);
             return told(doc.OnSaveDocument(Path("plan.rvd").c_str()));
         }},
        {"dxf with its image",
         {Path("plan.dxf"), Path("plan.tif")},
         [&](int version) {
             CQvelDoc doc(AppSettings());
             Drawing(doc, version, true);
             return told(doc.ExportDrawing(Path("plan.dxf").c_str()));
         }},
        {"batch output",
         {Path("plan.dxf"), Path("plan.tif")},
         [&](int) {
             const CBatchReport r =
                 RunBatchConversion({CString(source)}, CString(dir_.string()), 0, {});
             return r.failed.empty() ? std::string() : r.reasons.at(0);
         },
         [&](int version) {
             CQvelDoc doc;
             Drawing(doc, version, true);
             ASSERT_TRUE(doc.OnSaveDocument(source.c_str()));
         }},
    };
    for (const Case& c : cases) {
        for (int failFrom : {1, 2}) {
            SCOPED_TRACE(testing::Message() << c.what << ", renames failing from " << failFrom);
            for (const std::string& f : Strays()) fs::remove(Path(f.c_str()));
            for (const std::string& f : c.files) fs::remove(f);
            c.prepare(0);
            ASSERT_EQ(c.save(0), "");
            const Snapshot before = Take(c.files);
            c.prepare(1);
            int renames = 0;
            SetReplaceFileHook([&](const char* from, const char* to) {
                return ++renames >= failFrom ? FALSE : CFile::Rename(from, to);
            });
            const std::string text = c.save(1);
            EXPECT_NE(text.find(LoadStringId(kMsgCannotSave)), std::string::npos) << text;
            // The first file of the pair went in place when its rename worked; its old
            // version is then where the message says.
            std::vector<std::pair<std::string, std::vector<char>>> named;
            for (std::size_t i = 0; i < c.files.size(); ++i) {
                if (dftest::ReadBytes(c.files[i]) == before[i]) continue;
                for (const std::string& f : Strays())
                    if (f.rfind("VQK", 0) == 0 && dftest::ReadBytes(Path(f.c_str())) == before[i] &&
                        text.find(Path(f.c_str())) != std::string::npos)
                        named.emplace_back(Path(f.c_str()), before[i]);
            }
            EXPECT_EQ(named.size(), failFrom == 1 ? 0u : 1u) << text;
            TidyFolder(dir_.c_str());
            for (const auto& [path, bytes] : named)
                EXPECT_EQ(dftest::ReadBytes(path), bytes) << path;
            SetReplaceFileHook(nullptr);
            TidyFolder(dir_.c_str());
            EXPECT_TRUE(Take(c.files) == before);
            EXPECT_EQ(Strays(), std::vector<std::string>{});
        }
    }
}

// The exports and the settings files, a suite of their own: each kill is a child process,
// costly under the sanitizers, and the two suites run beside each other.
class CrashSafeExport : public CrashSafeSave {};

TEST_F(CrashSafeSave, NativeAndRasterSavesLeaveTheOldOrTheNewFile) {
    struct Case {
        const char* name;
        std::vector<const char*> files;
        bool elements;
    } cases[] = {
        {"plan.rvx", {"plan.rvx"}, true},
        {"plan.rvz", {"plan.rvz"}, true},
        {"plan.rvd", {"plan.rvd", "plan.rvr"}, true},
        {"plan.tif", {"plan.tif"}, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> files;
        for (const char* f : c.files) files.push_back(Path(f));
        const std::string target = Path(c.name);
        Check(c.name, files, [&](int version) {
            CQvelDoc doc;
            Drawing(doc, version, c.elements);
            return doc.OnSaveDocument(target.c_str()) != FALSE;
        });
    }
}

TEST_F(CrashSafeExport, DxfExportAndSettingsLeaveTheOldOrTheNewFile) {
    const std::string dxf = Path("plan.dxf");
    Check("dxf", {dxf}, [&](int version) {
        CVecList list;
        for (int i = 0; i <= version * 30; ++i) {
            auto* l = new CVecLine;
            l->m_ptStart = CDPoint(i, 0);
            l->m_ptEnd = CDPoint(i, 50);
            Put(list, l);
        }
        const std::vector<tagCnvLayerItem> layers = {MakeCnvLayerItem(TRUE, 0, "A")};
        CDxfExportDoc d;
        d.layers = layers.data();
        d.layerCount = 1;
        d.paperWidth = 210;
        d.paperHeight = 297;
        tagCnvParam params{};
        params.polylineCutCount = 2;
        return ExportDxfFile(dxf.c_str(), &list, d, params) != FALSE;
    });

    // The DXF and its image, as a pair.
    const std::string tif = Path("plan.tif");
    Check("dxf with its image", {dxf, tif}, [&](int version) {
        CAppSettings settings = DefaultAppSettings();
        settings.m_CnvParam = tagCnvParam{};
        settings.m_CnvParam.outputRasterImage = 1;
        settings.m_CnvParam.polylineCutCount = 2;
        CQvelDoc doc(settings);
        Drawing(doc, version, true);
        return doc.ExportDrawing(dxf.c_str()) != FALSE;
    });

    const std::string ini = Path("settings.ini");
    Check("ini", {ini}, [&](int version) {
        CIniFile file;
        file.Load(ini.c_str());
        for (int i = 0; i <= version * 40; ++i)
            file.Write("Section", ("Key" + std::to_string(i)).c_str(),
                       std::string(200, char('a' + version)).c_str());
        return file.Save(ini.c_str()) != FALSE;
    });

    const std::string paper = Path("paper.ini");
    Check("paper", {paper}, [&](int version) {
        std::vector<char> bytes(56, char(version + 1));
        return WriteFileReplacing(paper.c_str(), bytes.data(), bytes.size()) != FALSE;
    });
}

}  // namespace
