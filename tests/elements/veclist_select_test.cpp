// Selecting and deselecting the whole list, and the emptiness tests.
#include "element_fixture.h"
#include "elements/line.h"
#include "elements/selinfo.h"
#include "elements/text.h"
#include "elements/veclist.h"
#include "support/putelement.h"

namespace {

// Checks how selecting and deselecting a whole list changes the element flags and a separate
// statistics object, which holds the selected indexes and counts per kind. The static helpers
// build lines and guidelines for the tests to put into a list, and copy the statistics' indexes
// into a vector so that one comparison covers content and order. The remaining tests follow the
// line attributes read from and written back to a selection, and the guideline count as elements
// are added, removed or swapped.
class VecListSelect : public ::testing::Test {
protected:
    static CVecElement* Line(int layer, int flags = 0) {
        auto* l = new CVecLine;
        l->m_ptEnd = {1, 1};
        l->m_nLayer = layer;
        l->m_nFlags = flags;
        return l;
    }
    static CVecElement* Guide(int flags = 0) {
        auto* g = new CVecCLine;
        g->m_ptEnd = {1, 0};
        g->m_nFlags = flags;
        return g;
    }
    static std::vector<UINT> Indexes(const CVecSelInfo& s) {
        std::vector<UINT> v;
        for (int i = 0; i < s.GetSize(); ++i) v.push_back(s.GetAt(i));
        return v;
    }
};

}  // namespace

TEST_F(VecListSelect, SelectAllCountsOnlyVisibleElementsInListOrder) {
    CVecList list;
    list.SetOwner(&kLayer1Hidden);
    Put(list, Line(0));
    Put(list, Line(1, kElemSelected));  // hidden and already selected
    Put(list, Line(1));                 // hidden
    Put(list, Guide());
    Put(list, Line(2, kElemGroupHead));
    Put(list, Line(2, kElemGroupMember));
    CVecSelInfo stats;
    // Seeds the statistics with the hidden element at index 1. Its absence from the expected
    // indexes shows that SelectAll starts the statistics afresh instead of adding to them.
    stats.Update(list.GetAt(1), 1, FALSE);

    ASSERT_TRUE(list.SelectAll(FALSE, &stats));
    EXPECT_EQ(Indexes(stats), (std::vector<UINT>{0, 3, 4, 5}));
    EXPECT_EQ(stats.m_nSelTotal, 4);
    EXPECT_EQ(stats.m_nSelLines, 3);
    EXPECT_EQ(stats.m_nSelGuidelines, 1);
    EXPECT_EQ(stats.m_nSelGroupHeads, 1);
    EXPECT_EQ(stats.m_nSelGroupMembers, 1);
    // Hidden elements keep the state they had: index 1 stays selected though the statistics leave
    // it out, and index 2 stays unselected.
    EXPECT_TRUE(list.GetAt(1)->IsSelected());
    EXPECT_FALSE(list.GetAt(2)->IsSelected());

    // Deselecting clears the visible bits only and leaves the statistics empty.
    ASSERT_TRUE(list.SelectAll(TRUE, &stats));
    EXPECT_EQ(stats.m_nSelTotal, 0);
    EXPECT_EQ(stats.GetSize(), 0);
    for (int i : {0, 3, 4, 5}) EXPECT_FALSE(list.GetAt(i)->IsSelected()) << i;
    EXPECT_TRUE(list.GetAt(1)->IsSelected());
    // Compares the whole flag word, so a selection bit left behind or a lost group bit would both
    // show.
    EXPECT_EQ(list.GetAt(4)->m_nFlags, kElemGroupHead);  // other bits stay
}

TEST_F(VecListSelect, HiddenGuidelinesAndEmptyLists) {
    CVecList list;
    CVecSelInfo stats;
    stats.m_nSelTotal = 3;  // left alone when there is nothing to select
    EXPECT_FALSE(list.SelectAll(FALSE, &stats));
    EXPECT_EQ(stats.m_nSelTotal, 3);

    Put(list, Guide());
    Put(list, Line(0));
    *list.GetShowGuideFlag() = 0;
    ASSERT_TRUE(list.SelectAll(FALSE, &stats));
    // With the guideline flag at 0 the guideline at index 0 is passed over, so only the line at
    // index 1 is selected and counted.
    EXPECT_FALSE(list.GetAt(0)->IsSelected());
    EXPECT_EQ(Indexes(stats), std::vector<UINT>{1});
    // Works without statistics too.
    EXPECT_TRUE(list.SelectAll(TRUE, nullptr));
    EXPECT_FALSE(list.GetAt(1)->IsSelected());
}

TEST_F(VecListSelect, EmptinessCountsGuidelinesOnlyWhenAskedForAll) {
    CVecList list;
    EXPECT_TRUE(list.IsEmpty(TRUE));
    EXPECT_TRUE(list.IsEmpty(FALSE));
    Put(list, Guide());
    Put(list, Guide());
    EXPECT_FALSE(list.IsEmpty(TRUE));
    EXPECT_TRUE(list.IsEmpty(FALSE));
    EXPECT_EQ(list.GetNonGuideCount(), 0);
    Put(list, Line(0));
    EXPECT_FALSE(list.IsEmpty(FALSE));
    EXPECT_EQ(list.GetNonGuideCount(), 1);
    // Removes a guideline, so the total falls from 3 to 2 while the count without guidelines stays
    // 1.
    list.RemoveAt(0);
    EXPECT_EQ(list.GetNonGuideCount(), 1);
    EXPECT_EQ(list.GetCount(), 2);
}

// The line attributes of the selection: texts carry none, the walk stops at the list's
// capacity, and putting the pairs back follows the selection in list order.
TEST_F(VecListSelect, LineAttributesOfTheSelection) {
    CVecList list;
    // Gives the order line, text, line, line, with the pairs (0, 10), (1, 11) and (2, 12) on the
    // lines at indexes 0, 2 and 3.
    for (int i = 0; i < 3; ++i) {
        auto* l = static_cast<CVecLine*>(Line(0, kElemSelected));
        l->m_nLineType = i;
        l->m_nWidthClass = 10 + i;
        Put(list, l);
        if (i == 0) {
            auto* t = new CVecText;
            t->m_nFlags = kElemSelected;
            Put(list, t);
        }
    }
    // A capacity of 0 stores nothing, and an empty set of pairs does not count as uniform.
    CLineAttrList none(0);
    EXPECT_EQ(list.GetSelectedLineAttrs(&none)->m_nCount, 0);
    EXPECT_FALSE(none.IsUniform());
    CLineAttrList pairs(5);
    list.GetSelectedLineAttrs(&pairs);
    ASSERT_EQ(pairs.m_nCount, 3);
    // The third width is 12, that of the line at index 3, because the text at index 1 takes up no
    // slot.
    EXPECT_EQ(pairs.m_widths[2], 12u);
    EXPECT_FALSE(pairs.IsUniform());
    CLineAttrList two(2);
    list.GetSelectedLineAttrs(&two);
    EXPECT_EQ(two.m_nCount, 2);

    // Type 4 occurs in none of the saved pairs, so the checks below can tell this write from the
    // one that puts the pairs back.
    list.SetSelectedLineAttr(4, 1, 0);
    EXPECT_EQ(static_cast<CVecLine*>(list.GetAt(3))->m_nLineType, 4);
    list.GetAt(0)->AndFlags(~kElemSelected);
    // With index 0 deselected, the lines at 2 and 3 take pairs (0, 10) and (1, 11). The third pair
    // goes unused, and index 0 keeps type 4.
    list.SetSelectedLineAttrs(&pairs);
    // The first selected line takes the first pair.
    EXPECT_EQ(static_cast<CVecLine*>(list.GetAt(2))->m_nLineType, 0);
    EXPECT_EQ(static_cast<CVecLine*>(list.GetAt(3))->m_nWidthClass, 11);
    EXPECT_EQ(static_cast<CVecLine*>(list.GetAt(0))->m_nLineType, 4);

    CVecSelInfo stats;
    // The statistics are built from the element flags alone, so the text counts here although it
    // gave no attributes: two lines and one text make 3.
    list.RebuildSelInfo(&stats);
    EXPECT_EQ(stats.m_nSelTotal, 3);
    EXPECT_EQ(stats.m_nSelTexts, 1);
    EXPECT_EQ(Indexes(stats), (std::vector<UINT>{1, 2, 3}));
}

// Swapping an element in keeps the list's guideline count right.
TEST_F(VecListSelect, SwapHandsBackTheElementAndCountsGuidelines) {
    CVecList list;
    Put(list, Line(0));
    Put(list, Line(0));
    CVecElement* second = list.GetAt(1);
    std::unique_ptr<CVecElement> old = list.Swap(1, std::unique_ptr<CVecElement>(Guide()));
    EXPECT_EQ(old.get(), second);
    EXPECT_EQ(list.GetGuideCount(), 1);
    // Assigning to old destroys the first swapped-out line, so second must not be used from here
    // on.
    old = list.Swap(1, std::unique_ptr<CVecElement>(Line(0)));
    EXPECT_EQ(list.GetGuideCount(), 0);
    // Nothing changes at an index outside the list: the element comes back.
    CVecElement* spare = Line(0);
    // Index 2 equals the count, which makes it the first position outside the list.
    old = list.Swap(2, std::unique_ptr<CVecElement>(spare));
    EXPECT_EQ(old.get(), spare);
    EXPECT_EQ(list.GetCount(), 2);
    CVecList other;
    list.SwapContents(other);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(other.GetCount(), 2);
}
