// Whole files and file sections compared byte for byte with the checked-in expectations
// in data/ (stored with LF line ends; the written files must use CR LF throughout).
#include <cstdlib>
#include <functional>

#include "dxf_fixture.h"
#include "support/putelement.h"

using namespace dxftest;

namespace {

// Document layers 0 and 1, width classes 0, 2 and 4 and a coloured line give the four layer
// schemes differing values to work from.
void BuildLayerScene(CVecList* list) {
    Put(*list, Line(10, 20, 30, 20, /*color*/ 4, /*layer*/ 1, 0, /*widthClass*/ 4));
    Put(*list, Text(kZumen, CDPoint(20, 150), 5, 10));
    Put(*list, Oval(CDPoint(100, 100), 10, 5, 0.0, 0, /*widthClass*/ 2));
    Put(*list, Fill(9, {{30, 250}, {40, 250}, {35, 260}}, /*layer*/ 1));
}

void BuildUnitScene(CVecList* list) {
    Put(*list, Line(10, 20, 30, 20));
    Put(*list, Circle(CDPoint(100, 50), 5));
    Put(*list, Text("AB", CDPoint(20, 150), 5, 10));
    Put(*list, Oval(CDPoint(100, 100), 10, 5, 0.0));
}

// The list holds a lone line, two groups of a head and one member, and a lone text. The marks name
// no group, so a member is tied to its head by the order of the Put calls alone.
void BuildGroupScene(CVecList* list) {
    Put(*list, Line(0, 10, 5, 10));
    CVecElement* head = Line(10, 10, 20, 10);
    head->SetGroupHead();
    Put(*list, head);
    CVecElement* member = Arc(CDPoint(20, 20), 10, CDPoint(30, 20), CDPoint(20, 10), 0);
    member->SetGroupMember();
    Put(*list, member);
    head = Circle(CDPoint(50, 50), 5);
    head->SetGroupHead();
    Put(*list, head);
    member = Line(45, 60, 55, 60);
    member->SetGroupMember();
    Put(*list, member);
    Put(*list, Text("AB", CDPoint(20, 150), 5, 10));
}

struct GoldenCase {
    // Also the name under which the test dumps the output.
    const char* golden;
    std::function<void(CVecList*)> build;
    std::function<void(WriteSetup*)> setup;
    // Which part of the file is compared; empty: the whole file.
    std::function<std::string(const std::string&)> part;
};

std::string LayersAndEntities(const std::string& dxf) {
    return Table(dxf, "LAYER") + Section(dxf, "ENTITIES");
}
std::string HeaderAndEntities(const std::string& dxf) {
    return Section(dxf, "HEADER") + Section(dxf, "ENTITIES");
}
std::string BlocksAndEntities(const std::string& dxf) {
    return Section(dxf, "BLOCKS") + Section(dxf, "ENTITIES");
}

// Params builds a fresh, zeroed struct, so the two colours have to be set after it; the other way
// round they would be lost.
void SchemeNamed(WriteSetup* s, int scheme) {
    s->params = Params(0, scheme, 1);
    s->params.layerColor[4] = 3;
    s->params.layerColor[2] = 1;
}

// A nullptr part leaves the std::function empty, which the test reads as a whole-file comparison.
const GoldenCase kCases[] = {
    {"empty_r14.dxf", [](CVecList*) {}, [](WriteSetup*) {}, nullptr},
    {"empty_r12j.dxf", [](CVecList*) {}, [](WriteSetup* s) { s->params = Params(2); }, nullptr},
    {"elements_r14.dxf", BuildAllElements, [](WriteSetup*) {}, nullptr},
    {"elements_r12j.dxf", BuildAllElements, [](WriteSetup* s) { s->params = Params(2); }, nullptr},
    {"scheme0_named.txt", BuildLayerScene, [](WriteSetup* s) { SchemeNamed(s, 0); },
     LayersAndEntities},
    {"scheme1_named.txt", BuildLayerScene, [](WriteSetup* s) { SchemeNamed(s, 1); },
     LayersAndEntities},
    {"scheme2_named.txt", BuildLayerScene, [](WriteSetup* s) { SchemeNamed(s, 2); },
     LayersAndEntities},
    {"scheme3_named.txt", BuildLayerScene, [](WriteSetup* s) { SchemeNamed(s, 3); },
     LayersAndEntities},
    {"inch_scale100.txt", BuildUnitScene,
     [](WriteSetup* s) {
         s->params.unit = 1;
         s->applyScale = TRUE;
         s->scaleNum = 1;
         s->scaleDen = 100;
     },
     HeaderAndEntities},
    {"groups.txt", BuildGroupScene, [](WriteSetup* s) { s->params.outputBlocks = 1; },
     BlocksAndEntities},
};

}  // namespace

TEST(DxfGolden, FilesAndSectionsMatchExpectations) {
    for (const GoldenCase& c : kCases) {
        SCOPED_TRACE(c.golden);
        // Folder, list and setup are made anew for each case, so no settings or out.dxf carry over
        // from the one before.
        TempDir dir;
        CVecList list;
        c.build(&list);
        WriteSetup setup;
        c.setup(&setup);
        const std::string dxf = Unix(WriteDxf(dir, &list, setup));
        const std::string got = c.part ? c.part(dxf) : dxf;
        // The dump comes before the comparison, so a failing case still leaves its output. It
        // holds just the compared part, with LF ends, under the golden file's name. The folder
        // must exist, as the stream does not create it.
        if (const char* dump = std::getenv("VQ_DXF_DUMP_DIR"))
            WriteFile(std::string(dump) + "/" + c.golden, got);
        // The cutters return an empty string for a section they do not find, and Golden returns
        // one for a file it cannot open; without this check the two would compare as equal.
        EXPECT_FALSE(got.empty());
        // Comparing inside EXPECT_TRUE keeps gtest from printing both texts in full.
        EXPECT_TRUE(got == Golden(c.golden))
            << "differs from data/" << c.golden
            << " (set VQ_DXF_DUMP_DIR to write the output for a diff)";
    }
}
