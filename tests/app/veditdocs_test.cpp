// The drawing of the vector editing check in a real window (vedit_xvfb_test.sh), written
// only when VQ_VEDIT_DOCS names a folder: two lines meeting in a corner, a target line and
// a short line short of it; and where the corner button, the 端点移動 group's button and the
// join button sit among the buttons the 変形 toolbar shows, and the extension in the group's
// panel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "document/document.h"
#include "elements/line.h"
#include "platform/cmdids.h"
#include "view/toolbars.h"
#include "support/putelement.h"

namespace {

TEST(VeditDocuments, Write) {
    const char* folder = std::getenv("VQ_VEDIT_DOCS");
    if (!folder || !*folder) GTEST_SKIP() << "VQ_VEDIT_DOCS is not set";
    CNewDocumentValues a4;
    a4.dpi = 200;
    a4.paper = 1;
    a4.orientation = 0;
    for (double& m : a4.margins) m = 0;
    CQvelDoc doc;
    ASSERT_TRUE(doc.InitNewDrawing(a4));
    // A wall down to the corner (40, 120) and a floor to the right; the target at x 160
    // and the short line ending 15 mm before it. The ink spans 40..160 x 40..120.
    for (const auto& [a, b] : {std::pair{CDPoint(40, 40), CDPoint(40, 120)},
                               std::pair{CDPoint(40, 120), CDPoint(120, 120)},
                               std::pair{CDPoint(160, 40), CDPoint(160, 120)},
                               std::pair{CDPoint(130, 80), CDPoint(145, 80)}}) {
        auto* l = new CVecLine;
        l->m_ptStart = a;
        l->m_ptEnd = b;
        Put(doc.m_elements, l);
    }
    const std::string dir(folder);
    ASSERT_TRUE(doc.SaveRvx((dir + "/vedit.rvx").c_str()));
    // The buttons the 変形 toolbar shows: "corner-index group-index join-index count".
    const CToolbarGroups groups;
    const std::vector<CzqButton> shown = VisibleButtons(*FindToolbarInfo(148), groups);
    // Separators are not counted: the window test finds the buttons by their pictures.
    int corner = -1, group = -1, join = -1, count = 0;
    for (const CzqButton& b : shown) {
        if (!b.command) continue;
        if (b.command == static_cast<UINT>(kCmdCorner)) corner = count;
        if (b.command == static_cast<UINT>(kCmdJoin)) join = count;
        if (ButtonGroupId(b.data) == 170) group = count;
        ++count;
    }
    ASSERT_GE(corner, 0);
    ASSERT_GE(group, 0);
    ASSERT_GE(join, 0);
    // And where the extension stands in the group's panel.
    int extend = -1;
    for (const CzqToolbarInfo& g : PopupGroups())
        if (g.id == 170)
            for (size_t i = 0; i < g.buttons.size(); ++i)
                if (g.buttons[i].command == static_cast<UINT>(kCmdEndPointToElement))
                    extend = static_cast<int>(i);
    ASSERT_GE(extend, 0);
    std::ofstream(dir + "/buttons.txt")
        << corner << " " << group << " " << join << " " << count << " " << extend << "\n";
}

}  // namespace
