// Groups as runs of the element list, the undo helpers that record and restore flag
// words, and the selection statistics the group operations count into.
#include <vector>

#include "element_fixture.h"
#include "elements/dimension.h"
#include "elements/line.h"
#include "elements/selinfo.h"
#include "elements/text.h"
#include "elements/veclist.h"
#include "support/putelement.h"

namespace {

// The line's box runs from (x, 0) to (x + 1, 1), so its start x tells which line it is after a
// move, and the expected bounds can be read off the indexes.
CVecLine* NewLine(double x, int flags = 0) {
    auto* l = new CVecLine;
    l->m_ptStart = {x, 0};
    l->m_ptEnd = {x + 1, 1};
    l->m_nFlags = flags;
    return l;
}

// A list of lines with the given flags, their start x being their first index.
void Fill(CVecList& list, std::initializer_list<int> flags) {
    // Numbering starts at 0 on every call, so it matches the list index only if the list was
    // empty.
    int i = 0;
    for (int f : flags) Put(list, NewLine(i++, f));
}

double StartX(const CVecList& list, int i) {
    return static_cast<const CVecLine*>(list.GetAt(i))->m_ptStart.x;
}

constexpr int H = kElemGroupHead, M = kElemGroupMember, S = kElemSelected;

}  // namespace

TEST(Group, SelectedElementsMoveToTheEndAsOneGroup) {
    CVecList list;
    Fill(list, {0, 0, S, 0, 0, S, 0});
    CVecSelInfo stats;
    // The statistics don't watch the list: the test reports each selected element by hand, with
    // FALSE to count it in; TRUE counts one out.
    stats.Update(list.GetAt(2), 2, FALSE);
    stats.Update(list.GetAt(5), 5, FALSE);
    EXPECT_EQ(list.Group(&stats), 1);
    ASSERT_EQ(list.GetCount(), 7);
    // Indexes 2 and 5 go to the end in their old order, the first as head and the second as
    // member, and the rest close up.
    const double order[] = {0, 1, 3, 4, 6, 2, 5};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(StartX(list, i), order[i]) << i;
    EXPECT_EQ(list.GetAt(5)->m_nFlags, H);
    EXPECT_EQ(list.GetAt(6)->m_nFlags, M);
    // They move with their ids, so that whoever holds one finds its element again.
    EXPECT_EQ(list.GetAt(5)->m_nId, 3);
    EXPECT_EQ(list.GetAt(6)->m_nId, 6);
    EXPECT_EQ(list.GetLastId(), 7);
    EXPECT_EQ(stats.m_nSelTotal, 0);
    EXPECT_EQ(stats.GetSize(), 0);
}

TEST(Group, GroupingMembersOfTwoGroupsMergesThem) {
    CVecList list;
    // Two groups of three; the middle member of each is selected.
    Fill(list, {H, M | S, M, H, M | S, M});
    list.Group(nullptr);
    // Taking out indexes 1 and 4 leaves 0, 2, 3, 5 and then 1, 4. The old groups keep their heads
    // and shrink to two elements each, and the pair at the end is a new group.
    const int want[] = {H, M, H, M, H, M};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(list.GetAt(i)->m_nFlags, want[i]) << i;
    EXPECT_EQ(StartX(list, 4), 1);
    EXPECT_EQ(StartX(list, 5), 4);
}

TEST(Group, GroupKeepsTheGuidelineCount) {
    CVecList list;
    Put(list, new CVecCLine);
    // The guideline is selected too, so it moves together with the selected line: the unselected
    // line comes first and the guideline ends up at index 1.
    list.GetAt(0)->OrFlags(S);
    Fill(list, {S, 0});
    list.Group(nullptr);
    EXPECT_EQ(list.GetGuideCount(), 1);
    EXPECT_TRUE(list.GetAt(1)->IsGuideline());
}

TEST(Group, UngroupLeavesElementsInPlaceUnselected) {
    CVecList list;
    Fill(list, {H | S, M | S, M | S, H, M});
    CVecSelInfo stats;
    stats.Update(list.GetAt(0), 0, FALSE);
    list.Ungroup(&stats);
    const int want[] = {0, 0, 0, H, M};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(list.GetAt(i)->m_nFlags, want[i]) << i;
        EXPECT_EQ(StartX(list, i), i);
    }
    EXPECT_EQ(stats.GetSize(), 0);
}

TEST(Group, ExtendSelectionToGroupWalksBothWaysAndCounts) {
    CVecList list;
    Fill(list, {0, H, M, M, M});
    CVecSelInfo stats;
    list.GetAt(3)->OrFlags(S);                                    // the caller's own change
    // From index 3 the walk goes back over 2 to the head at 1, then forward to 4, which is the
    // order the indexes are stored in. The result is the group's last index.
    EXPECT_EQ(list.ExtendSelectionToGroup(3, FALSE, &stats), 4);  // the group runs to the end
    for (int i = 1; i <= 4; ++i) EXPECT_TRUE(list.GetAt(i)->IsSelected()) << i;
    EXPECT_FALSE(list.GetAt(0)->IsSelected());
    EXPECT_EQ(stats.m_nSelGroupHeads, 1);
    EXPECT_EQ(stats.m_nSelGroupMembers, 2);  // the element at index is not counted here
    EXPECT_EQ(stats.m_nSelLines, 3);
    EXPECT_EQ(stats.vec(), (std::vector<UINT>{2, 1, 4}));

    list.GetAt(1)->AndFlags(~S);
    // Elements 2, 1 and 4 were counted in and 2, 3 and 4 are counted out, so the total returns to
    // 0; the entry for 1 goes as well because the array is emptied at total 0.
    EXPECT_EQ(list.ExtendSelectionToGroup(1, TRUE, &stats), 4);
    for (int i = 2; i <= 4; ++i) EXPECT_FALSE(list.GetAt(i)->IsSelected()) << i;
    EXPECT_EQ(stats.m_nSelTotal, 0);
    EXPECT_EQ(stats.GetSize(), 0);

    CVecList single;
    Fill(single, {H, M, 0, 0});
    EXPECT_EQ(single.ExtendSelectionToGroup(0, FALSE, nullptr), 1);
    // An ungrouped element gives back its own index.
    EXPECT_EQ(single.ExtendSelectionToGroup(3, FALSE, nullptr), 3);  // no group: nothing to do
    EXPECT_FALSE(single.GetAt(0)->IsSelected() && single.GetAt(2)->IsSelected());

    // A group a tool left partly selected: the members already selected, or already not,
    // are not counted again.
    CVecList part;
    Fill(part, {H, M, M});
    CVecSelInfo partStats;
    part.GetAt(2)->OrFlags(S);
    partStats.Update(part.GetAt(2), 2, FALSE);
    part.GetAt(0)->OrFlags(S);
    partStats.Update(part.GetAt(0), 0, FALSE);
    // Only index 1 changes here, taking the total from 2 to 3.
    part.ExtendSelectionToGroup(0, FALSE, &partStats);
    EXPECT_EQ(partStats.m_nSelTotal, 3);
    EXPECT_EQ(partStats.m_nSelGroupMembers, 2);
    part.GetAt(1)->AndFlags(~S);
    partStats.Update(part.GetAt(1), 1, TRUE);
    part.GetAt(2)->AndFlags(~S);
    partStats.Update(part.GetAt(2), 2, TRUE);
    part.GetAt(0)->AndFlags(~S);
    partStats.Update(part.GetAt(0), 0, TRUE);
    // All three are already deselected and uncounted, so the total must stay at 0 and not go below
    // it.
    part.ExtendSelectionToGroup(0, TRUE, &partStats);
    EXPECT_EQ(partStats.m_nSelTotal, 0);
    EXPECT_EQ(partStats.GetSize(), 0);
}

TEST(Group, GroupRangeAndBounds) {
    CVecList list;
    Fill(list, {0, H, M, M, 0, M, H});
    struct Case {
        int index, n, first, last;
    };
    // An ungrouped element gives 0, with first and last set to its own index; a lone head or
    // member counts as a group of one.
    const Case cases[] = {{0, 0, 0, 0}, {1, 3, 1, 3}, {2, 3, 1, 3},
                          {3, 3, 1, 3}, {5, 1, 5, 5},  // a member without a head before it
                          {6, 1, 6, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "index " << c.index << " "
                                        << "n " << c.n << " "
                                        << "first " << c.first);
        // Start values that no case expects, so that an output left unwritten fails.
        int first = -9, last = -9;
        EXPECT_EQ(list.GetGroupRange(c.index, &first, &last), c.n) << c.index;
        EXPECT_EQ(first, c.first) << c.index;
        EXPECT_EQ(last, c.last) << c.index;
    }
    CDRect box;
    int last = -1;
    EXPECT_FALSE(list.GetGroupBounds(0, &box, &last));
    EXPECT_EQ(last, 0);
    ASSERT_TRUE(list.GetGroupBounds(2, &box, &last));
    EXPECT_EQ(last, 3);
    EXPECT_TRUE(RectNear(box, CDRect(1, 0, 4, 1)));
    // A plain range ignores grouping: elements 4 to 6 span x from 4 to 7.
    ASSERT_TRUE(list.GetRangeBounds(4, 6, &box));
    EXPECT_TRUE(RectNear(box, CDRect(4, 0, 7, 1)));
}

TEST(Group, IsTextRange) {
    CVecList list;
    Put(list, new CVecText);
    Put(list, new CVecText);
    Put(list, NewLine(0));
    EXPECT_TRUE(list.IsTextRange(0, 1));
    EXPECT_FALSE(list.IsTextRange(0, 2));
    // A range that runs past the last element is refused.
    EXPECT_FALSE(list.IsTextRange(1, 5));
}

TEST(Group, UndoHelpersRecordAndRestoreFlagWords) {
    CVecList list;
    Fill(list, {0, S | 0x1, 0, S | H, M});
    CUIntArray indices, flags;
    EXPECT_EQ(list.GetSelection(&indices, &flags), 2);
    EXPECT_EQ(indices.vec(), (std::vector<UINT>{1, 3}));
    EXPECT_EQ(flags.vec(), (std::vector<UINT>{S | 0x1, S | H}));

    CUIntArray before;
    for (int i = 0; i < 5; ++i) before.Add(static_cast<UINT>(list.GetAt(i)->m_nFlags));
    list.Group(nullptr);
    // Flag words go back by position, not by element. Group has moved indexes 1 and 3 to the end,
    // so the word S | 0x1 lands on the line that began at index 2; restoring the order isn't part
    // of this call.
    list.SetFlagsRange(0, 4, before);  // the undo of a group puts every word back
    for (int i = 0; i < 5; ++i) EXPECT_EQ(static_cast<UINT>(list.GetAt(i)->m_nFlags), before[i]);

    list.RestoreFlags(2, indices, flags);
    EXPECT_EQ(list.GetAt(1)->m_nFlags, S | 0x1);
    indices.Add(99);  // names no element
    flags.Add(0);
    list.RestoreFlags(3, indices, flags);

    list.MakeGroup(0, 2);
    EXPECT_EQ(list.GetAt(0)->m_nFlags & (H | M), H);
    EXPECT_EQ(list.GetAt(1)->m_nFlags & (H | M), M);
    EXPECT_EQ(list.GetAt(1)->m_nFlags & 0x1, 0x1);  // other bits stay
    EXPECT_EQ(list.GetAt(2)->m_nFlags & (H | M), M);
    CUIntArray which;
    which.Add(0);
    which.Add(2);
    // Only the listed indexes lose their group bits; index 1 stays a member though its head is
    // gone.
    list.ClearGroup(2, which);
    EXPECT_FALSE(list.GetAt(0)->IsGrouped());
    EXPECT_TRUE(list.GetAt(1)->IsGroupMember());
    EXPECT_FALSE(list.GetAt(2)->IsGrouped());
}

TEST(SelInfo, UpdateCountsByKindAndKeepsSelectionOrder) {
    CVecSelInfo s;
    CVecLine head;
    head.m_nFlags = H;
    CVecText member;
    member.m_nFlags = M;
    CVecDimension dim;
    CVecCLine guide;
    CVecList nested;
    s.Update(&head, 4, FALSE);
    s.Update(&member, 5, FALSE);
    s.Update(&dim, 6, FALSE);
    s.Update(&guide, 7, FALSE);
    s.Update(&nested, 8, FALSE);
    // The dimension's index is stored although it raises no counter, so the array can be longer
    // than the total: five entries against four.
    EXPECT_EQ(s.vec(), (std::vector<UINT>{4, 5, 6, 7, 8}));
    EXPECT_EQ(s.m_nSelTotal, 4);  // the dimension counts nowhere
    EXPECT_EQ(s.m_nSelGroupHeads, 1);
    EXPECT_EQ(s.m_nSelGroupMembers, 1);
    EXPECT_EQ(s.m_nSelLists, 1);
    EXPECT_EQ(s.CountLineAttrElements(), 1);

    s.Update(&head, 4, TRUE);
    EXPECT_EQ(s.vec(), (std::vector<UINT>{5, 6, 7, 8}));
    s.Update(&dim, 42, TRUE);  // not in the array, and no counter
    EXPECT_EQ(s.GetSize(), 4);
    EXPECT_EQ(s.m_nSelTotal, 3);
    s.Update(&member, 5, TRUE);
    s.Update(&guide, 7, TRUE);
    EXPECT_EQ(s.m_nSelTotal, 1);
    // Entries 6 and 8 remain with a total of 1; taking out 8 brings it to 0.
    s.Update(&nested, 8, TRUE);
    EXPECT_EQ(s.m_nSelTotal, 0);
    EXPECT_EQ(s.GetSize(), 0);  // total 0: the dimension's entry goes too
    s.Update(&dim, 3, FALSE);
    s.Reset();
    EXPECT_EQ(s.GetSize(), 0);
}
