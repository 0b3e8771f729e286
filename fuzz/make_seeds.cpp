// Writes the fuzz targets' seed files with the project's own writers:
//   fuzz_make_seeds <folder>   (makes <folder>/<target>/...)
// A seed is what the target takes: a leading selector byte, then a small valid file.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "document/docfile.h"
#include "document/document.h"
#include "document/rasterlayer.h"
#include "elements/line.h"
#include "exchange/cnvparam.h"
#include "fuzz_editing.h"
#include "platform/cfile.h"
#include "platform/ini.h"
#include "platform/msgbox.h"
#include "rastformats.h"
#include "rastkit/ccitt.h"
#include "rastkit/rastfile.h"
#include "rastkit/rastkit.h"

namespace fs = std::filesystem;

namespace {

std::string g_root;

void Put(const std::string& target, const std::string& name, const std::string& bytes) {
    fs::create_directories(g_root + "/" + target);
    std::ofstream(g_root + "/" + target + "/" + name, std::ios::binary) << bytes;
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Selector(int value) { return std::string(1, static_cast<char>(value)); }

void DrawBoxes(rastImage image) {
    FillRectangleTPicture(image, 3, 4, 40, 9, 1);
    FillRectangleTPicture(image, 20, 2, 22, 45, 1);
    FillRectangleTPicture(image, 50, 30, 63, 47, 1);
}

// The fixed-page format is read only: its seed is built by hand, a small page whose lead
// bytes carry the detection mark, followed by a few rows (the file ends before the page
// does, which the reader takes as the last row).
void FixedPageSeeds() {
    constexpr std::size_t kLead = 839, kRowBytes = (6736 + 7) / 8;
    std::string bytes(kLead + 2 * kRowBytes + 100, '\0');
    bytes[0] = 0x12;
    for (std::size_t r = 0; r < 2; ++r)
        for (std::size_t b = 10 * (r + 1); b < 30 * (r + 1); ++b)
            bytes[kLead + r * kRowBytes + b] = static_cast<char>(0xF0);
    for (int i = 0; i < fuzz::kRasterFormatCount; ++i)
        if (fuzz::kRasterFormats[i] == RAST_FMT_FIXED_PAGE) {
            const std::string name = "fmt" + std::to_string(RAST_FMT_FIXED_PAGE);
            Put("rastimport", name, Selector(i) + bytes);
            Put("rastimport", name + "-detect", Selector(0) + bytes);
        }
}

void RasterSeeds() {
    rastImage image = rastAllocImage(48, 64);
    DrawBoxes(image);
    for (int i = 1; i < fuzz::kRasterFormatCount; ++i) {
        std::FILE* f = std::tmpfile();
        if (rastExportImage(image, f, fuzz::kRasterFormats[i], nullptr, nullptr) != 1) {
            std::fclose(f);
            continue;
        }
        std::string bytes;
        std::rewind(f);
        int c;
        while ((c = std::fgetc(f)) != EOF) bytes += static_cast<char>(c);
        std::fclose(f);
        const std::string name = "fmt" + std::to_string(fuzz::kRasterFormats[i]);
        Put("rastimport", name, Selector(i) + bytes);
        Put("rastimport", name + "-detect", Selector(0) + bytes);
    }
    rastFreeImage(image);
    FixedPageSeeds();
}

void CcittSeeds() {
    rastImage image = rastAllocImage(48, 64);
    DrawBoxes(image);
    const rastkit::ccitt::Coding codings[] = {rastkit::ccitt::Coding::kModifiedHuffman,
                                              rastkit::ccitt::Coding::kModifiedRead,
                                              rastkit::ccitt::Coding::kGroup4};
    for (int c = 0; c < 3; ++c) {
        rastkit::ccitt::Options o;
        o.coding = codings[c];
        std::vector<std::uint8_t> out;
        rastkit::ccitt::VectorSink sink(out);
        rastkit::ccitt::Encoder enc;
        enc.start(o, 64, &sink);
        std::vector<std::int32_t> runs(64 + 4);
        for (int row = 0; row < 48; ++row) {
            GetRunsTPicture(image, row, 0, 63, runs.data());
            std::vector<std::int32_t> flat;
            for (int k = 0; runs[k] >= 0; k += 2) {
                flat.push_back(runs[k]);
                flat.push_back(runs[k + 1] + 1);
            }
            enc.encodeRow(flat);
        }
        enc.finish();
        // Options byte (coding, end-of-line codes, k = 4), width 64, chunk step 16.
        std::string head;
        head += static_cast<char>(c | 8 | (3 << 5));
        head += static_cast<char>(63);
        head += '\0';
        head += '\0';
        head += static_cast<char>(15);
        Put("ccitt", "coding" + std::to_string(c), head + std::string(out.begin(), out.end()));
    }
    rastFreeImage(image);
}

void DocumentSeeds(const std::string& work) {
    CQvelDoc doc;
    doc.m_pLayers = std::make_unique<CRasterLayer[]>(2);
    doc.m_nLayerCount = 2;
    doc.m_nActiveLayer = 0;
    doc.m_dDpiX = doc.m_dDpiY = 400;
    doc.UpdateDotsPerMm();
    for (int i = 0; i < 2; ++i) {
        doc.m_pLayers[i].CreateRaster(64 + 32 * i, 48, 400, 400);
        DrawBoxes(doc.m_pLayers[i].m_hRaster);
        doc.m_pLayers[i].m_bRasterBlank = doc.m_pLayers[i].IsRasterEmpty();
        doc.m_pLayers[i].SetName(("L" + std::to_string(i + 1)).c_str());
    }
    auto l = std::make_unique<CVecLine>();
    l->m_ptStart = CDPoint(1, 2);
    l->m_ptEnd = CDPoint(30, 12);
    if (!doc.m_elements.Add(std::move(l))) return;
    // Selector bytes as fuzz_docopen's extension table numbers them.
    const struct {
        const char* ext;
        int selector;
    } saves[] = {{".rvx", 0}, {".rvz", 1}, {".rvd", 2}, {".tif", 3}};
    for (const auto& s : saves) {
        const std::string path = work + "/seed" + s.ext;
        if (!doc.OnSaveDocument(path.c_str())) continue;
        Put("docopen", std::string("doc") + s.ext, Selector(s.selector) + Slurp(path));
    }
    // The element block alone, in its three forms.
    for (int form = 0; form < 3; ++form) {
        const std::string path = work + "/seed.blk";
        {
            CFile f;
            f.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
            const BOOL written = form == 0   ? doc.m_elements.Write(&f)
                                 : form == 1 ? doc.m_elements.WriteOld(&f)
                                             : doc.m_elements.WriteData(&f);
            if (!written) continue;
        }
        Put("vecblock", "form" + std::to_string(form), Selector(form) + Slurp(path));
    }
}

void TextSeeds() {
    CIniFile ini;
    ini.Write("Section", "Key", "value");
    ini.Write("\x90\xdd\x92\xe8", "\x83\x4c\x81\x5b", "\x92\x6c");
    ini.Write("Other", "n", "12");
    const std::string cnv = fs::temp_directory_path() / ("vqseed" + std::to_string(getpid()));
    if (CCnvParamFile::Save(cnv.c_str(), tagCnvParam{})) Put("cnv", "defaults", Slurp(cnv));
    fs::remove(cnv);
    Put("ini", "settings",
        ini.Text() + std::string(1, '\0') + "Section" + std::string(1, '\0') + "New" +
            std::string(1, '\0') + "v");
}

// DXF as other programs write it, for the DXF reader and the add layer: header variables
// between sections, no EOF, padded group codes, LF and mixed line ends, code pages, a
// header repeated many times.
struct Lines {
    std::string text;
    const char* eol = "\r\n";
    int style = 0;  // 0 right-aligned codes, 1 codes followed by blanks, 2 bare codes
    Lines& operator()(int code, const std::string& value) {
        std::string c = std::to_string(code);
        if (style == 0) c = std::string(c.size() < 3 ? 3 - c.size() : 0, ' ') + c;
        if (style == 1) c += "  ";
        text += c + eol + value + eol;
        return *this;
    }
};

void DxfBody(Lines& l, const std::string& degree) {
    l(0, "SECTION")(2, "TABLES")(0, "TABLE")(2, "LAYER")(70, "1")(0, "LAYER")(2, "A")(70, "0")(
        62, "-3")(6, "DASHED")(0, "ENDTAB")(0, "TABLE")(2, "LTYPE")(0, "LTYPE")(2, "DASHED")(
        73, "2")(40, "1")(49, "0.5")(49, "-0.5")(0, "ENDTAB")(0, "ENDSEC");
    l(0, "SECTION")(2, "ENTITIES")(0, "LINE")(8, "A")(6, "DASHED")(10, "0")(20, "0")(11, "5")(
        21, "5")(0, "TEXT")(8, "0")(10, "1")(20, "2")(40, "2.5")(1, "45" + degree)(0, "POLYLINE")(
        66, "1")(70, "1")(0, "VERTEX")(10, "0")(20, "0")(42, "0.5")(0, "VERTEX")(10, "4")(20, "0")(
        0, "SEQEND")(0, "ENDSEC");
}

void DxfSeeds() {
    std::vector<std::pair<std::string, std::string>> files;
    {
        Lines l;
        l(999, "library 2.0.0")(0, "SECTION")(2, "HEADER")(9, "$ACADVER")(1, "AC1015")(
            9, "$HANDSEED")(5, "FFFF")(0, "ENDSEC")(9, "$DWGCODEPAGE")(3, "ANSI_1252")(
            9, "$INSBASE")(10, "1")(20, "2")(30, "0")(9, "$CLAYER")(8, "A\xB0")(0, "ENDSEC");
        DxfBody(l, "\xB0");
        files.emplace_back("quirk-loose-header", l(0, "EOF").text);
    }
    {
        Lines l;
        l.eol = "\n";
        l.style = 2;
        l(0, "SECTION")(2, "HEADER")(9, "$ACADVER")(1, "AC1009")(0, "ENDSEC");
        DxfBody(l, "\x81\x8B");
        files.emplace_back("quirk-no-eof-lf", l.text);
    }
    {
        Lines l;
        l.style = 1;
        l(0, "SECTION")(2, "HEADER")(9, "$ACADVER")(1, "AC1015")(9, "$DWGCODEPAGE")(3, "ANSI_936")(
            0, "ENDSEC");
        DxfBody(l, "\xC3\xE6");
        std::string mixed;
        bool lf = false;
        for (char c : l(0, "EOF").text) {
            if (c == '\r' && (lf = !lf)) continue;  // every other line ends in LF alone
            mixed += c;
        }
        files.emplace_back("quirk-padded-codes-mixed-ends", mixed);
    }
    {
        Lines l;
        for (int i = 0; i < 20; ++i)
            l(0, "SECTION")(2, "HEADER")(9, "$ACADVER")(1, "AC1015")(9, "$DWGCODEPAGE")(
                3, "ANSI_1252")(9, "$DIMPOST")(1, "\\U+005CU+0041")(0, "ENDSEC");
        DxfBody(l, "\xB0");
        files.emplace_back("quirk-repeated-header", l(0, "EOF").text);
    }
    {
        Lines l;
        l.eol = "\n";
        l(0, "SECTION")(2, "HEADER")(9, "$ACADVER")(1, "AC1021")(9, "$DWGCODEPAGE")(3, "ANSI_1252")(
            0, "ENDSEC");
        DxfBody(l, "\xC2\xB0\\U+00B1");
        files.emplace_back("quirk-utf8", l.text);
    }
    for (const auto& [name, bytes] : files) {
        Put("dxf", name, Selector(0) + bytes);
        Put("dxfadd", name, Selector(0) + bytes);
    }
}

// The editing sessions: one seed per command of the registry that runs in a session (every
// tool row and every document command), each the same small drawing followed by that
// command and a few picks, typed values and keys, so that the corpus starts every tool.
std::string EditingDrawing() {
    std::string d;
    auto b = [&d](std::initializer_list<int> bytes) {
        for (int v : bytes) d += static_cast<char>(v);
    };
    b({0});                                     // a second layer
    b({9});                                     // nine elements
    b({0, 1, 40, 60, 200, 60, 1, 1});           // a line
    b({0, 2, 120, 20, 120, 220, 0, 0});         // a line crossing it
    b({1, 3, 70, 150, 20, 0, 100});             // an arc
    b({2, 4, 180, 150, 15});                    // a circle
    b({3, 5, 2, 20, 30, 60, 20, 100, 40, 140, 30, 1});  // an open polyline of four
    b({4, 6, 30, 200, 0, 3, 1});                // a text
    b({5, 7, 200, 30, 20, 1});                  // a fill
    b({2, 1, 60, 100, 8});                      // a small circle near the line
    b({6, 2, 10, 10, 60, 40, 1});               // a line on the second layer
    b({1, 3, 2});                               // a group of elements 3 to 5
    b({2, 2, 30, 200, 100, 240, 1, 150, 180, 200, 220});  // two raster strokes
    return d;
}

std::string Event(editfuzz::Op op, std::initializer_list<int> operands = {}) {
    std::string e(1, static_cast<char>(op));
    for (int v : operands) e += static_cast<char>(v);
    return e;
}

void EditingSeeds() {
    using editfuzz::Op;
    const std::vector<UINT>& ids = editfuzz::Commands();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const CCommand* row = FindCommand(ids[i]);
        if (!row || (row->route != CmdRoute::Tool && row->route != CmdRoute::Document)) continue;
        // Header: vector mode, 50 dpi, point mode on for the picks.
        std::string s(1, '\x01');
        s += EditingDrawing();
        // The editing commands act on a selection: one element is picked first.
        s += Event(Op::ClickElement, {0, 0, 0});
        s += Event(Op::Command, {static_cast<int>(i & 0xFF), static_cast<int>(i >> 8)});
        s += Event(Op::ClickElement, {0, 0, 0});
        s += Event(Op::ClickElement, {0, 3, 1});
        s += Event(Op::ClickIntersection, {0, 1, 0});
        s += Event(Op::ClickFree, {0, 150, 120});
        s += Event(Op::Type, {1});
        s += Event(Op::ClickElement, {0, 2, 2});
        s += Event(Op::Enter);
        s += Event(Op::RightClick, {200, 150});
        s += Event(Op::Undo);
        s += Event(Op::Redo);
        s += Event(Op::Escape);
        Put("editing", "cmd" + std::to_string(ids[i]), s);
    }
    // Sessions that cross paths: a pick, then the list changed under the waiting tool.
    const std::string drawing = "\x01" + EditingDrawing();
    Put("editing", "select-delete-undo",
        drawing + Event(Op::SelectAll) + Event(Op::Cut) + Event(Op::Paste) + Event(Op::Undo) +
            Event(Op::Redo) + Event(Op::Delete) + Event(Op::Undo) + Event(Op::Deselect));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    g_root = argv[1];
    CMessageBoxRecorder boxes;
    CScopedMessageBoxService scoped(&boxes);
    const std::string work = fs::temp_directory_path() / ("vqseeds" + std::to_string(getpid()));
    fs::create_directories(work);
    SetLayerWorkFolder(work.c_str());
    RasterSeeds();
    CcittSeeds();
    DocumentSeeds(work);
    TextSeeds();
    DxfSeeds();
    EditingSeeds();
    SetLayerWorkFolder(nullptr);
    fs::remove_all(work);
    return 0;
}
