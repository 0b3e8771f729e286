// Selection by index, element, point, window, fence and size; the statistics of groups
// and mixed selections; the line attributes of the selection.
#include <vector>

#include "elements/dimension.h"
#include "elements/selinfo.h"
#include "pick_fixture.h"
#include "support/putelement.h"

using namespace pick;

namespace {

// Drives the selection calls of one CVecList and checks the CVecSelInfo passed along with them.
// Selection is recorded twice: as a bit in each element, which Selected reads back, and as indexes
// and counters in stats, which Indexes reads. A test first puts its elements, whose order fixes
// the indexes, then groups a range with MakeGroup, and only then selects. Many tables run as one
// continuous sequence on the same list, so a row's expectation includes what the earlier rows left
// selected.
class Selection : public PickState {
protected:
    // Keeps the order in which stats holds the indexes, so a comparison checks the order as well
    // as the content.
    std::vector<UINT> Indexes() const {
        std::vector<UINT> v;
        for (int i = 0; i < stats.GetSize(); ++i) v.push_back(stats.GetAt(i));
        return v;
    }
    // Looks only at the bits in the elements and not at stats, which lets a test notice when the
    // two disagree.
    std::vector<int> Selected() const {
        std::vector<int> v;
        for (int i = 0; i < list.GetCount(); ++i)
            if (list.GetAt(i)->IsSelected()) v.push_back(i);
        return v;
    }
    // Four short horizontal lines at y = 0, 10, 20, 30 grouped at first .. first + 3,
    // from x0 to x0 + 5.
    void AddGroupOfFour(double x0) {
        // Taken before the loop, because each Put raises the count. The four new elements then
        // occupy first to first + 3.
        const int first = list.GetCount();
        for (int k = 0; k < 4; ++k) Put(list, Line(x0, 10 * k, x0 + 5, 10 * k));
        list.MakeGroup(first, first + 3);
    }
    CVecList list;
    CVecSelInfo stats;
};

}  // namespace

TEST_F(Selection, ByIndexCountsOnlyRealChanges) {
    Put(list, Line(0, 0, 1, 0));
    Put(list, Circle({5, 5}, 1));
    // With two elements the valid indexes are 0 and 1. Anything else is refused and leaves the
    // statistics alone.
    EXPECT_FALSE(list.Select(2, &stats));
    EXPECT_FALSE(list.Select(-1, &stats));
    EXPECT_FALSE(list.Deselect(2, &stats));
    ASSERT_TRUE(list.Select(1, &stats));
    ASSERT_TRUE(list.Select(1, &stats));  // already selected: nothing counted again
    EXPECT_EQ(Indexes(), (std::vector<UINT>{1}));
    EXPECT_EQ(stats.m_nSelTotal, 1);
    EXPECT_EQ(stats.m_nSelCircles, 1);
    ASSERT_TRUE(list.Deselect(0, &stats));  // not selected: nothing counted out
    EXPECT_EQ(stats.m_nSelTotal, 1);
    ASSERT_TRUE(list.Deselect(1, &stats));
    EXPECT_EQ(stats.m_nSelTotal, 0);
    EXPECT_TRUE(Indexes().empty());
    EXPECT_TRUE(list.Select(0, nullptr));  // without statistics only the bit
    EXPECT_TRUE(list.GetAt(0)->IsSelected());
}

TEST_F(Selection, ByIndexDoesNotExtendToTheGroup) {
    AddGroupOfFour(0);
    // Index 2 is inside the group of 0 to 3 but not its first element, so it counts as one member.
    // Choosing by index never pulls in the rest, unlike picking by point, window or fence.
    ASSERT_TRUE(list.Select(2, &stats));
    EXPECT_EQ(Selected(), (std::vector<int>{2}));
    EXPECT_EQ(stats.m_nSelGroupMembers, 1);
}

TEST_F(Selection, ByElementPointer) {
    Put(list, Line(0, 0, 1, 0));
    CVecElement* second = Line(0, 1, 1, 1);
    Put(list, second);
    EXPECT_FALSE(list.SelectElement(nullptr, &stats));
    EXPECT_FALSE(list.DeselectElement(nullptr, &stats));
    ASSERT_TRUE(list.SelectElement(second, &stats));
    EXPECT_EQ(Indexes(), (std::vector<UINT>{1}));
    // This element is not in the list, so there is no index to record: its bit is set, but the
    // total stays at 1.
    ElemPtr<> stranger(Line(0, 0, 1, 1));
    ASSERT_TRUE(list.SelectElement(stranger.get(), &stats));  // selected, but not counted
    EXPECT_TRUE(stranger->IsSelected());
    EXPECT_EQ(stats.m_nSelTotal, 1);
    ASSERT_TRUE(list.DeselectElement(second, &stats));
    EXPECT_EQ(stats.m_nSelTotal, 0);
    // Deselecting does not take the element out of the list; its index is unchanged.
    EXPECT_EQ(list.IndexOf(second), 1);
    EXPECT_EQ(list.IndexOf(stranger.get()), -1);
}

TEST_F(Selection, PickToggleSelectsTheWholeGroup) {
    Put(list, Line(100, 0, 110, 0));
    AddGroupOfFour(0);  // indexes 1 to 4
    SetPickTolerance(1.0);
    struct Step {
        const char* what;
        CDPoint p;
        // FALSE only ever adds to the selection; TRUE reverses the state of what was hit.
        BOOL toggle;
        BOOL changed;
        std::vector<int> selected;
    };
    // The steps build on each other. The point (2, 20.5) is 0.5 from the line at y = 20, index 3,
    // and brings in indexes 1 to 4. Selecting through another member then changes nothing and
    // returns FALSE. A toggle through any member removes or restores all four, while the ungrouped
    // index 0 stays selected.
    const Step steps[] = {
        {"nothing under the point", {50, 50}, FALSE, FALSE, {}},
        {"a member selects its group", {2, 20.5}, FALSE, TRUE, {1, 2, 3, 4}},
        {"selecting again changes nothing", {2, 0.5}, FALSE, FALSE, {1, 2, 3, 4}},
        {"ungrouped element", {105, 0.2}, FALSE, TRUE, {0, 1, 2, 3, 4}},
        {"toggle deselects the group", {2, 30.5}, TRUE, TRUE, {0}},
        {"toggle selects it again", {2, 10.5}, TRUE, TRUE, {0, 1, 2, 3, 4}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(list.PickToggle(s.p, s.toggle, &stats), s.changed);
        EXPECT_EQ(Selected(), s.selected);
        // The total and the number of stored indexes must both follow the bits after every step,
        // also when a toggle takes elements out.
        EXPECT_EQ(stats.m_nSelTotal, static_cast<int>(s.selected.size()));
        EXPECT_EQ(stats.GetSize(), static_cast<int>(s.selected.size()));
    }
    // A group of four counts as one head and three members. The ungrouped line is in neither
    // counter, though it is in the total of 5.
    EXPECT_EQ(stats.m_nSelGroupHeads, 1);
    EXPECT_EQ(stats.m_nSelGroupMembers, 3);
}

TEST_F(Selection, PickToggleIgnoresHiddenLayers) {
    list.SetOwner(&kLayer1Hidden);
    // The point used below is only 0.2 from this line, well within tolerance, so the hidden layer
    // alone prevents the pick.
    Put(list, Line(0, 0, 10, 0, 1));
    EXPECT_FALSE(list.PickToggle({5, 0.2}, FALSE, &stats));
    EXPECT_TRUE(Selected().empty());
}

TEST_F(Selection, WindowJudgesGroupsAsAWhole) {
    AddGroupOfFour(0);                // boxes y 0 to 30
    Put(list, Circle({50, 5}, 2));     // index 4
    Put(list, Line(0, 100, 10, 100));  // index 5
    struct Case {
        const char* what;
        CDPoint c1, c2;
        BOOL toggle;
        BOOL changed;
        std::vector<int> selected;
    };
    // The rows run on one growing selection. The first window ends at y = 25 and misses the member
    // at y = 30, so the group is left out and only the circle is added. The second gives its
    // corners in reverse order and encloses the whole group. The toggle window ends at x = 6,
    // which spares the circle. The last window has no height and equals the box of the line at y =
    // 100, so touching edges count as enclosed.
    const Case cases[] = {
        {"three of four members: none", {-1, -1}, {60, 25}, FALSE, TRUE, {4}},
        {"the whole group, corners swapped", {60, 31}, {-1, -1}, FALSE, TRUE, {0, 1, 2, 3, 4}},
        {"again: no change", {-1, -1}, {60, 31}, FALSE, FALSE, {0, 1, 2, 3, 4}},
        {"toggle over the selected group", {-1, -1}, {6, 31}, TRUE, TRUE, {4}},
        {"box touching the window's edge", {0, 100}, {10, 100}, FALSE, TRUE, {4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(list.SelectInWindow(c.c1, c.c2, c.toggle, &stats), c.changed);
        EXPECT_EQ(Selected(), c.selected);
        EXPECT_EQ(stats.m_nSelTotal, static_cast<int>(c.selected.size()));
    }
    // The group was toggled off in the fourth row, so its head and members must have been counted
    // out again.
    EXPECT_EQ(stats.m_nSelGroupHeads, 0);
    EXPECT_EQ(stats.m_nSelGroupMembers, 0);
}

TEST_F(Selection, WindowSkipsHiddenElementsAndDimensions) {
    list.SetOwner(&kLayer1Hidden);
    Put(list, Line(0, 0, 1, 0, 1));
    Put(list, new CVecDimension);  // reports no box
    // The window would enclose the line, which is on the hidden layer, and the dimension has no
    // box to judge. With nothing changed the call returns FALSE.
    EXPECT_FALSE(list.SelectInWindow({-5, -5}, {5, 5}, FALSE, &stats));
    EXPECT_TRUE(Selected().empty());
}

TEST_F(Selection, FenceCrossingOneMemberSelectsTheGroup) {
    AddGroupOfFour(0);
    Put(list, Line(20, 0, 20, 30));  // index 4, parallel to the fence
    // The fence ends at y = 5 and so meets only the line at y = 0, yet all four lines are
    // selected.
    ASSERT_TRUE(list.SelectByFence({3, -5}, {3, 5}, FALSE, &stats));
    EXPECT_EQ(Selected(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(stats.m_nSelGroupHeads, 1);
    EXPECT_EQ(stats.m_nSelGroupMembers, 3);
    // The counters overlap: the same four elements count as lines and also as one head with three
    // members.
    EXPECT_EQ(stats.m_nSelLines, 4);
    // A fence over every member toggles the group once, not once per member.
    ASSERT_TRUE(list.SelectByFence({3, -5}, {3, 35}, TRUE, &stats));
    // The fence meets four members. Flipping the group once per member would be four flips and
    // leave it selected as before, so an empty selection shows that it was flipped once.
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(stats.m_nSelTotal, 0);
    // At x = 30 the fence is clear of every element, so there is no change to report.
    EXPECT_FALSE(list.SelectByFence({30, -5}, {30, 35}, FALSE, &stats));
}

TEST_F(Selection, TextsInWindow) {
    Put(list, Text({0, 10}, 10, 5));  // 0: ungrouped text
    Put(list, Text({0, 30}, 10, 5));  // 1, 2: a group of texts
    Put(list, Text({20, 30}, 10, 5));
    list.MakeGroup(1, 2);
    Put(list, Text({0, 50}, 10, 5));  // 3, 4: a text grouped with a line
    Put(list, Line(0, 50, 5, 50));
    list.MakeGroup(3, 4);
    Put(list, Line(0, 1, 5, 1));  // 5: no text
    // The window encloses everything, so what is left out is left out by kind. The text at index 3
    // is not taken because its group also holds a line, and the line at index 5 is no text.
    ASSERT_TRUE(list.SelectTextInWindow({-1, -1}, {40, 60}, FALSE, &stats));
    EXPECT_EQ(Selected(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(stats.m_nSelTexts, 3);
    // The right edge at x = 25 cuts the box of index 2, which runs from 20 to 30, so its group
    // does not qualify. Index 0 is already selected, and so nothing changes.
    EXPECT_FALSE(list.SelectTextInWindow({-1, -1}, {25, 60}, FALSE, &stats));  // group cut
}

TEST_F(Selection, SmallElements) {
    Put(list, Line(0, 0, 2, 0));     // 0: small
    Put(list, Line(0, 10, 50, 10));  // 1: too wide
    Put(list, Text({0, 20}, 1, 1));  // 2: a small text
    Put(list, Line(0, 30, 1, 30));   // 3, 4: a small group
    Put(list, Line(0, 31, 1, 31));
    list.MakeGroup(3, 4);
    Put(list, Circle({40, 40}, 1));  // 5: small, outside the window below
    // Both size limits are 3. The text of 1 by 1 and the two grouped lines would fit, but texts
    // and group members are not taken, so only index 0 remains.
    ASSERT_TRUE(list.SelectSmallInWindow({-1, -1}, {30, 35}, FALSE, 3, 3, &stats));
    EXPECT_EQ(Selected(), (std::vector<int>{0}));
    ASSERT_TRUE(list.SelectSmallInWindow({-1, -1}, {30, 35}, TRUE, 3, 3, &stats));
    EXPECT_TRUE(Selected().empty());

    // Without a window the circle joins in: its box is 2 by 2, under both limits.
    ASSERT_TRUE(list.SelectSmall(FALSE, 3, 3, &stats));
    EXPECT_EQ(Selected(), (std::vector<int>{0, 5}));
    EXPECT_EQ(Indexes(), (std::vector<UINT>{0, 5}));
    ASSERT_TRUE(list.SelectSmall(TRUE, 3, 3, &stats));
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(stats.m_nSelTotal, 0);
    CVecList empty;
    // An empty list has nothing to change and returns FALSE.
    EXPECT_FALSE(empty.SelectSmall(FALSE, 3, 3, &stats));
}

TEST_F(Selection, SelectEveryIncludesHiddenLayers) {
    list.SetOwner(&kLayer1Hidden);
    Put(list, Line(0, 0, 1, 0, 1));
    Put(list, Line(0, 0, 1, 0, 0));
    // Unlike the window and the point pick, this call does not look at layers, so the line on
    // hidden layer 1 is selected as well.
    ASSERT_TRUE(list.SelectEvery(FALSE, &stats));
    EXPECT_EQ(Indexes(), (std::vector<UINT>{0, 1}));
    ASSERT_TRUE(list.SelectEvery(TRUE, &stats));
    EXPECT_TRUE(Selected().empty());
    CVecList empty;
    EXPECT_FALSE(empty.SelectEvery(FALSE, &stats));
}

TEST_F(Selection, DeselectGuidelines) {
    Put(list, Guide(0, 0, 10, 0));
    Put(list, Line(0, 0, 10, 0));
    Put(list, Guide(0, 5, 10, 5));
    list.SelectEvery(FALSE, &stats);
    // Takes the guidelines out of stats as well as clearing their bits: indexes 0 and 2 go and
    // only 1 is left.
    list.DeselectGuidelines(&stats);
    EXPECT_EQ(Selected(), (std::vector<int>{1}));
    EXPECT_EQ(Indexes(), (std::vector<UINT>{1}));
    EXPECT_EQ(stats.m_nSelGuidelines, 0);
}

TEST_F(Selection, StatisticsOfAMixedSelection) {
    Put(list, Line(0, 0, 1, 0));
    Put(list, Arc({0, 0}, 1, {1, 0}, {0, -1}));
    Put(list, Circle({0, 0}, 1));
    auto* arrow = new CVecArrow;
    arrow->m_ptBarb2 = {1, 1};
    Put(list, arrow);
    Put(list, Text({0, 0}, 1, 1));
    Put(list, Poly({{0, 0}, {1, 1}}));
    Put(list, Oval({0, 0}, 2, 1));
    Put(list, EArc({0, 0}, 2, 1, {2, 0}, {0, -1}));
    Put(list, Fill(10, 10, 1));
    Put(list, Guide(0, 0, 1, 0));
    Put(list, new CVecList);
    Put(list, new CVecDimension);
    // Groups the line, arc and circle, which yields one head and two members in the counters
    // below.
    list.MakeGroup(0, 2);
    ASSERT_TRUE(list.SelectEvery(FALSE, &stats));
    // The values are copied out of stats when this array is built, so it has to come after
    // SelectEvery.
    const struct {
        const char* name;
        int got, want;
    } counters[] = {
        {"total", stats.m_nSelTotal, 11},
        {"lists", stats.m_nSelLists, 1},
        {"lines", stats.m_nSelLines, 1},
        {"arcs", stats.m_nSelArcs, 1},
        {"circles", stats.m_nSelCircles, 1},
        {"arrows", stats.m_nSelArrows, 1},
        {"texts", stats.m_nSelTexts, 1},
        {"polylines", stats.m_nSelPolylines, 1},
        {"ovals", stats.m_nSelOvals, 1},
        {"elliptic arcs", stats.m_nSelEArcs, 1},
        {"fills", stats.m_nSelFills, 1},
        {"guidelines", stats.m_nSelGuidelines, 1},
        {"group heads", stats.m_nSelGroupHeads, 1},
        {"members", stats.m_nSelGroupMembers, 2},
    };
    for (const auto& c : counters) EXPECT_EQ(c.got, c.want) << c.name;
    // Twelve elements were put. The dimension gets an index entry but is not in the total, hence
    // 12 here against 11 above.
    EXPECT_EQ(stats.GetSize(), 12);  // the dimension too
    // Not every selected element has line attributes to offer; texts and guidelines, for instance,
    // are not counted, as the next test shows.
    EXPECT_EQ(stats.CountLineAttrElements(), 8);
}

TEST_F(Selection, LineAttributesOfTheSelection) {
    // Sets the selected bit directly and bypasses the list's selection calls, so stats learns
    // nothing until the loop further down reports each element to it.
    auto styled = [](CVecElement* e, int type, int width) {
        e->SetLineAttr(type, width, 0);
        e->OrFlags(kElemSelected);
        return e;
    };
    Put(list, styled(Guide(0, 0, 1, 0), 0, 0));  // answers without attributes
    Put(list, styled(Line(0, 0, 1, 0), 1, 3));
    Put(list, styled(Text({0, 0}, 1, 1), 0, 0));
    Put(list, Line(0, 0, 1, 0));  // not selected
    Put(list, styled(Circle({0, 0}, 1), 2, 5));
    // Brings stats in line with the bits set by hand; FALSE counts an element in.
    for (int i = 0; i < list.GetCount(); ++i)
        if (list.GetAt(i)->IsSelected()) stats.Update(list.GetAt(i), i, FALSE);
    // Four elements are selected, but the guideline and the text do not count, which leaves the
    // line and the circle.
    ASSERT_EQ(stats.CountLineAttrElements(), 2);

    // The count fixes how many pairs the list can take, so it has to be known before the
    // attributes are collected.
    CLineAttrList attrs(stats.CountLineAttrElements());
    ASSERT_EQ(list.GetSelectedLineAttrs(&attrs), &attrs);
    ASSERT_EQ(attrs.m_nCount, 2);
    // The pairs follow list order with the others skipped: the line's 1 and 3 first, then the
    // circle's 2 and 5.
    EXPECT_EQ(attrs.m_lineTypes[0], 1u);
    EXPECT_EQ(attrs.m_widths[0], 3u);
    EXPECT_EQ(attrs.m_lineTypes[1], 2u);
    EXPECT_EQ(attrs.m_widths[1], 5u);
    EXPECT_FALSE(attrs.IsUniform());  // mixed styles: the style varies
    int type = -1, width = -1;
    list.GetFirstSelectedLineAttr(&type, &width);
    // The guideline comes first in the list but is passed over, so the answer is the line's pair
    // and not 0 and 0.
    EXPECT_EQ(type, 1);
    EXPECT_EQ(width, 3);

    // Apply one style, keeping each width class, then put the saved pairs back.
    list.SetSelectedLineAttr(4, 9, 1);
    CLineAttrList now(2);
    list.GetSelectedLineAttrs(&now);
    // Both types are now 4, but the widths are still 3 and 5, and one difference is enough to make
    // the list not uniform.
    EXPECT_TRUE(now.IsUniform() == FALSE);
    EXPECT_EQ(now.m_lineTypes[0], 4u);
    // The call asked for width 9, but its last argument of 1 keeps the widths, so the circle still
    // has 5.
    EXPECT_EQ(now.m_widths[1], 5u);
    // The pairs go back by position, so the selection must be the same as when they were
    // collected.
    list.SetSelectedLineAttrs(&attrs);
    list.GetSelectedLineAttrs(&now);
    EXPECT_EQ(now.m_lineTypes[0], 1u);
    EXPECT_EQ(now.m_lineTypes[1], 2u);
    int t = 0, w = 0;
    list.GetAt(3)->GetLineAttr(&t, &w);
    EXPECT_EQ(t, 0);  // unselected: untouched

    // With room for no pair, nothing is collected although two suitable elements are selected.
    CLineAttrList none(0);
    list.GetSelectedLineAttrs(&none);
    EXPECT_EQ(none.m_nCount, 0);
    CVecList nothing;
    // Without a selection both outputs are set to 0, overwriting the 1 and 3 left from the earlier
    // call.
    nothing.GetFirstSelectedLineAttr(&type, &width);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(width, 0);
}

TEST_F(Selection, LineAttrListUniformity) {
    struct Case {
        std::vector<std::pair<int, int>> pairs;
        BOOL uniform;
    };
    // A list without pairs is not uniform, while a single pair is. A difference in either the type
    // or the width is enough to fail.
    const Case cases[] = {
        {{}, FALSE},
        {{{1, 2}}, TRUE},
        {{{1, 2}, {1, 2}, {1, 2}}, TRUE},
        {{{1, 2}, {1, 3}}, FALSE},
        {{{1, 2}, {0, 2}}, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pairs.size());
        CLineAttrList l(static_cast<int>(c.pairs.size()));
        EXPECT_EQ(l.m_nNewLineType, 0);
        EXPECT_EQ(l.m_nNewWidth, 0);
        for (size_t i = 0; i < c.pairs.size(); ++i) {
            l.m_lineTypes[static_cast<int>(i)] = static_cast<UINT>(c.pairs[i].first);
            l.m_widths[static_cast<int>(i)] = static_cast<UINT>(c.pairs[i].second);
        }
        EXPECT_EQ(l.IsUniform(), c.uniform);
    }
    // A negative count is treated as 0, so the list is empty and answers like the first row above.
    CLineAttrList negative(-3);
    EXPECT_EQ(negative.m_nCount, 0);
    EXPECT_FALSE(negative.IsUniform());
}
