// What the popup panels' checks in a real window (popups_xvfb_test.sh and the tool scripts
// that start a tool from a panel) need to know, written only when VQ_POPUP_DOCS names a
// folder: the 描画 toolbar's group buttons as "index count group buttons", one a line
// (their place among the bar's buttons, and how many buttons their panel holds), and the
// panels' buttons as "group index command", one a line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "view/toolbars.h"

namespace {

TEST(PopupDocuments, Write) {
    const char* folder = std::getenv("VQ_POPUP_DOCS");
    if (!folder || !*folder) GTEST_SKIP() << "VQ_POPUP_DOCS is not set";
    const CToolbarGroups groups;
    const std::vector<CzqButton> shown = VisibleButtons(*FindToolbarInfo(150), groups);
    std::ofstream out(std::string(folder) + "/groups.txt");
    std::ofstream commands(std::string(folder) + "/commands.txt");
    for (size_t i = 0; i < shown.size(); ++i) {
        const UINT g = ButtonGroupId(shown[i].data);
        if (!g) continue;
        const std::vector<UINT> panel = BuiltGroupCommands(g);
        out << i << " " << shown.size() << " " << g << " " << panel.size() << "\n";
        for (size_t k = 0; k < panel.size(); ++k)
            commands << g << " " << k << " " << panel[k] << "\n";
    }
}

}  // namespace
