// The drawing of the tangent arc's check in a real window (drawtangent_xvfb_test.sh),
// written only when VQ_TANGENT_DOCS names a folder: two lines meeting in a corner, and
// where the 円弧 group's button sits on the 描画 toolbar and the radius-and-two-tangents arc
// in its panel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include "document/document.h"
#include "elements/line.h"
#include "platform/cmdids.h"
#include "view/toolbars.h"
#include "support/putelement.h"

namespace {

TEST(TangentDocuments, Write) {
    const char* folder = std::getenv("VQ_TANGENT_DOCS");
    if (!folder || !*folder) GTEST_SKIP() << "VQ_TANGENT_DOCS is not set";
    CNewDocumentValues a4;
    a4.dpi = 200;
    a4.paper = 1;
    a4.orientation = 0;
    for (double& m : a4.margins) m = 0;
    CQvelDoc doc;
    ASSERT_TRUE(doc.InitNewDrawing(a4));
    // A wall down to the corner (40, 170) and a floor from it to the right.
    for (const auto& [a, b] : {std::pair{CDPoint(40, 40), CDPoint(40, 170)},
                               std::pair{CDPoint(40, 170), CDPoint(180, 170)}}) {
        auto* l = new CVecLine;
        l->m_ptStart = a;
        l->m_ptEnd = b;
        Put(doc.m_elements, l);
    }
    const std::string dir(folder);
    ASSERT_TRUE(doc.SaveRvx((dir + "/corner.rvx").c_str()));
    const std::vector<UINT> arcs = BuiltGroupCommands(162);
    const auto at = std::find(arcs.begin(), arcs.end(), static_cast<UINT>(kCmdArcRadius2Tangent));
    ASSERT_NE(at, arcs.end());
    std::ofstream(dir + "/arcmenu.txt") << (at - arcs.begin()) << "\n";
    // The 円弧 group's button among the buttons the 描画 toolbar shows: "index count".
    const CToolbarGroups groups;
    const std::vector<CzqButton> shown = VisibleButtons(*FindToolbarInfo(150), groups);
    int index = -1;
    for (size_t i = 0; i < shown.size(); ++i)
        if (ButtonGroupId(shown[i].data) == 162) index = static_cast<int>(i);
    ASSERT_GE(index, 0);
    std::ofstream(dir + "/arcbutton.txt") << index << " " << shown.size() << "\n";
}

}  // namespace
