// What the popup panels' check in a real window (popups_xvfb_test.sh) needs to know,
// written only when VQ_POPUP_DOCS names a folder: the 描画 toolbar's group buttons as
// "index count group buttons", one a line (their place among the bar's buttons, and how
// many buttons their panel holds).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "view/toolbars.h"

namespace {

TEST(PopupDocuments, Write) {
    const char* folder = std::getenv("VQ_POPUP_DOCS");
    if (!folder || !*folder) GTEST_SKIP() << "VQ_POPUP_DOCS is not set";
    const CToolbarGroups groups;
    const std::vector<CzqButton> shown = VisibleButtons(*FindToolbarInfo(150), groups);
    std::ofstream out(std::string(folder) + "/groups.txt");
    for (size_t i = 0; i < shown.size(); ++i)
        if (const UINT g = ButtonGroupId(shown[i].data))
            out << i << " " << shown.size() << " " << g << " " << BuiltGroupCommands(g).size()
                << "\n";
}

}  // namespace
