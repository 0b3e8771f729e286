// A walk over the command registry: every command that exists is reachable from the place
// it belongs, and the menus, toolbars, context menus, the tool factory and the document's
// own handlers all agree on one row per command.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "document/document.h"
#include "platform/cmdids.h"
#include "support/sourcepaths.h"
#include "tools/framework/cmdmanager.h"
#include "tools/framework/factory.h"
#include "view/frame.h"
#include "view/toolbars.h"

namespace {

// Every id that a toolbar, a popup group or a context menu shows.
std::set<UINT> PlacedIds() {
    std::set<UINT> ids;
    for (const auto* bars : {&StandardToolbars(), &PopupGroups()})
        for (const CzqToolbarInfo& bar : *bars)
            for (const CzqButton& b : bar.buttons)
                if (b.command && !ButtonControlKind(b.data)) ids.insert(b.command);
    for (UINT menu : kContextMenus)
        for (UINT id : ContextMenuCommands(menu))
            if (id) ids.insert(id);
    return ids;
}

// Whether something carries the command out: a handler of the view, of the document or
// of its command manager, or a tool of the factory.
bool IsBuilt(UINT id) {
    const CCommand* row = FindCommand(id);
    return CToolFactory::Standard().Has(static_cast<int>(id)) || (row && row->docRun) ||
           COpCmdManager::IsOwnCommand(static_cast<int>(id));
}

}  // namespace

TEST(CommandRegistry, EveryIdIsNamedOnce) {
    std::ifstream in(std::string(vqtest::SourceDir()) + "/src/platform/cmdids.h");
    ASSERT_TRUE(in) << "the id header is not where the test expects it";
    std::stringstream text;
    text << in.rdbuf();
    std::map<long, std::string> byValue;
    std::set<std::string> names;
    int count = 0;
    const std::string lead = "inline constexpr int ";
    for (std::string line; std::getline(text, line);) {
        if (line.rfind(lead, 0) != 0) continue;
        std::istringstream def(line.substr(lead.size()));
        std::string name, eq;
        long value = -1;
        def >> name >> eq >> value;
        ASSERT_EQ(eq, "=") << line;
        ++count;
        EXPECT_TRUE(names.insert(name).second) << name << " defined twice";
        // The range bounds and the count of recent files are not commands of their own.
        if (name.find("First") != std::string::npos || name.find("Last") != std::string::npos ||
            name == "kCmdRecentCount")
            continue;
        const auto [at, fresh] = byValue.emplace(value, name);
        EXPECT_TRUE(fresh) << name << " and " << at->second << " share " << value;
    }
    EXPECT_GT(count, 0);
}

TEST(CommandRegistry, EachCommandHasOneRowAndEachPictureOneCommand) {
    std::set<UINT> ids;
    for (const CCommand& c : CommandTable()) EXPECT_TRUE(ids.insert(c.id).second) << c.id;
    // The pictures' places run without a gap or a place taken twice, boxes included.
    const std::vector<UINT>& pictures = PictureCommands();
    for (UINT i = 0; i < pictures.size(); ++i) {
        SCOPED_TRACE(pictures[i]);
        EXPECT_EQ(FindImage(pictures[i]), i);
        const CCommand* row = FindCommand(pictures[i]);
        if (row) {
            EXPECT_EQ(row->picture, static_cast<int>(i));
        }
    }
    EXPECT_EQ(std::set<UINT>(pictures.begin(), pictures.end()).size(), pictures.size());
}

TEST(CommandRegistry, TheRowsAgreeWithWhatCarriesThemOut) {
    const CToolFactory& factory = CToolFactory::Standard();
    for (const CCommand& c : CommandTable()) {
        SCOPED_TRACE(c.id);
        switch (c.route) {
            case CmdRoute::Tool:
                EXPECT_TRUE(factory.Has(static_cast<int>(c.id)));
                // Without a rule of the manager's, a tool would be offered by the document's
                // default (an active layer), whatever the tool needs.
                EXPECT_NE(c.enable, EnableRule::None);
                break;
            case CmdRoute::Document:
                EXPECT_TRUE(IsBuilt(c.id));
                break;
            case CmdRoute::View:
            case CmdRoute::Frame:
                break;
        }
    }
    // Every tool the factory makes has its row.
    for (int id = 33000; id < 34100; ++id)
        if (factory.Has(id)) {
            EXPECT_NE(FindCommand(static_cast<UINT>(id)), nullptr) << "tool " << id;
        }
    // A document handler comes with its rule: without one the document would answer the
    // command's state by another command's default.
    for (const CCommand& c : CommandTable()) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.docRun == nullptr, c.docUpdate == nullptr);
    }
}

TEST(CommandRegistry, EveryBuiltCommandIsReachable) {
    const std::set<UINT> placed = PlacedIds();
    // A toolbar or context entry whose command is built has a row, so that it shows.
    for (UINT id : placed) {
        SCOPED_TRACE(id);
        if (IsBuilt(id)) {
            EXPECT_NE(FindCommand(id), nullptr);
        }
    }
    // Every row is reached from a menu, an accelerator, a toolbar or a context menu, but
    // for the few that other commands or the status bar start by their id.
    const std::set<UINT> byIdOnly = {kCmdSelectRectObjects,
                                     kCmdSelectPolygonObjects,
                                     kCmdMoveSelection,
                                     kCmdClearSelection,
                                     kCmdInvert,
                                     kCmdImageRotate,
                                     kCmdVectorizeSelectionNoUndo,
                                     kCmdFramePointFree,
                                     kCmdFramePointExisting,
                                     kCmdFramePointIntersection,
                                     kCmdFramePointOnElement};
    // The guideline tools' fixed-base and moving-base ids: nothing issues them, the
    // command bar's guide-base control gives every guideline tool those sequences.
    std::set<UINT> guideIdsOnly;
    for (UINT id = kCmdGuide2Tangent + 1; id <= kCmdGuide2TangentMoving; ++id)
        if (FindCommand(id)) guideIdsOnly.insert(id);
    EXPECT_EQ(guideIdsOnly.size(), 18u);
    for (const CCommand& c : CommandTable()) {
        SCOPED_TRACE(c.id);
        const bool reached =
            c.group != MenuGroup::None || (c.accel && *c.accel) || placed.count(c.id) != 0;
        const bool idOnly = byIdOnly.count(c.id) || guideIdsOnly.count(c.id);
        EXPECT_TRUE(reached || idOnly) << "no way to reach it";
        EXPECT_FALSE(reached && idOnly) << "listed as by id only, yet placed";
    }
    // The buttons that used to be missing although their commands were built.
    const CToolbarGroups groups;
    std::set<UINT> shown;
    for (const CzqButton& b : VisibleButtons(*FindToolbarInfo(145), groups))
        shown.insert(b.command);
    for (UINT id :
         {kCmdVectorSelectMode, kCmdRasterSelectMode, kCmdSelectRectTexts, kCmdSelectTextsOnLine}) {
        EXPECT_TRUE(shown.count(id)) << id;
    }
}

TEST(CommandRegistry, ContextMenusHoldOnlyCommandsWithRows) {
    for (UINT menu : kContextMenus) {
        SCOPED_TRACE(menu);
        const std::vector<UINT> items = ContextMenuCommands(menu);
        EXPECT_FALSE(items.empty());
        for (UINT id : items)
            if (id) {
                EXPECT_NE(FindCommand(id), nullptr) << id;
            }
    }
}
