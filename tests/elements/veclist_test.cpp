// The element list: its blocks and ids, removal and ownership, copy, cut and paste
// placement, array copy, explode and the transformations of the selection.
#include <memory>
#include <vector>

#include "element_fixture.h"
#include "elements/dimension.h"
#include "elements/line.h"
#include "elements/polyline.h"
#include "elements/selinfo.h"
#include "elements/text.h"
#include "elements/veclist.h"
#include "support/putelement.h"

namespace {

// Exercises the element list through its whole life: adding with block growth and lasting ids,
// handing elements out and back, copying and pasting between lists, array copies, exploding
// polylines and transforming the selection. The helpers build lines and polylines with known
// coordinates and read them back as typed objects or plain vertex vectors. A test fills a list,
// performs an operation and then compares positions, flags and ids, often along with the guideline
// count and the selection statistics that the operation has to keep in step. Bounds are cached by
// the list, so tests that depend on them after adding elements call RecalcBounds first.
CVecLine* NewLine(double x1, double y1, double x2, double y2, int flags = 0) {
    auto* l = new CVecLine;
    l->m_ptStart = {x1, y1};
    l->m_ptEnd = {x2, y2};
    l->m_nFlags = flags;
    return l;
}

// A wrong type is reported with its index but does not stop the cast, since the fatal gtest
// assertions cannot be used in a function that returns a value.
CVecLine* LineAt(const CVecList& list, int i) {
    EXPECT_EQ(list.GetAt(i)->GetType(), kVecLine) << i;
    return static_cast<CVecLine*>(list.GetAt(i));
}

// A nonzero open leaves out the edge from the last vertex back to the first; with 0 the polyline
// is closed, which matters when it is exploded.
CVecPolyline* NewPolyline(std::initializer_list<CDPoint> pts, int open) {
    auto* p = new CVecPolyline;
    for (CDPoint v : pts) p->AddVertex(v.x, v.y, TRUE);
    p->m_bOpen = open;
    return p;
}

// Copies the vertex array so that whole pieces can be compared at once. The cast is unchecked, so
// the caller must have verified that the element is a polyline.
std::vector<CDPoint> Vertices(const CVecElement* e) {
    auto* p = static_cast<const CVecPolyline*>(e);
    return std::vector<CDPoint>(p->m_pVertices, p->m_pVertices + p->m_nCount);
}

}  // namespace

TEST(VecList, GrowsInBlocksAndNeverReusesIds) {
    CVecList list;
    EXPECT_EQ(list.GetCapacity(), 0);
    // In a fresh list the value returned by Add matches both the new count and the new id,
    // starting at 1. A failed Add can therefore be told apart by its 0.
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(list.Add(std::make_unique<CVecLine>()), i + 1);
    EXPECT_EQ(list.GetCapacity(), 1024);
    // The first 1024 elements exactly fill one block; the next one brings in a second, for a
    // capacity of 2048.
    EXPECT_EQ(list.Add(std::make_unique<CVecCLine>()), 1025);
    EXPECT_EQ(list.GetCapacity(), 2048);
    EXPECT_EQ(list.GetGuideCount(), 1);
    EXPECT_EQ(list.GetAt(0)->m_nId, 1);
    EXPECT_EQ(list.GetLast()->m_nId, 1025);

    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetGuideCount(), 0);
    EXPECT_EQ(list.GetLast(), nullptr);
    Put(list, new CVecLine);
    // Emptying the list does not restart the ids: the last one given was 1025, so the next is
    // 1026. A reference kept by id thus cannot match a later element by accident.
    EXPECT_EQ(list.GetAt(0)->m_nId, 1026);
    EXPECT_EQ(list.Add(nullptr), 0);
}

// Room made ahead comes in whole blocks; cutting the list releases what it cuts and
// keeps the guideline count right.
TEST(VecList, ReserveAndTruncateKeepBlocksAndReleaseWhatIsCut) {
    CVecList list;
    // 2000 is rounded up to two blocks of 1024, and the elements added below fit without further
    // growth.
    ASSERT_TRUE(list.Reserve(2000));
    EXPECT_EQ(list.GetCapacity(), 2048);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_FALSE(list.Reserve(-1));
    // The one guideline sits at index 1500, beyond the later cut at 10, so truncating has to bring
    // the guideline count from 1 back to 0.
    for (int i = 0; i < 2000; ++i)
        Put(list, i == 1500 ? static_cast<CVecElement*>(new CVecCLine) : new CVecLine);
    EXPECT_EQ(list.GetCapacity(), 2048);
    EXPECT_EQ(list.GetGuideCount(), 1);
    ASSERT_TRUE(list.Truncate(10));
    EXPECT_EQ(list.GetCount(), 10);
    EXPECT_EQ(list.GetGuideCount(), 0);
    EXPECT_EQ(list.GetAt(9)->m_nId, 10);  // kept elements keep their ids
    EXPECT_FALSE(list.Truncate(-1));
    // Truncate only shortens: a length above the current count of 10 is refused and the list stays
    // as it was.
    EXPECT_FALSE(list.Truncate(11));
    EXPECT_EQ(list.GetCount(), 10);
}

TEST(VecList, RemoveAtHandsTheGroupHeadOn) {
    struct Case {
        int groupSize;
        int secondFlags;
    };
    // Removing the head of a group of three makes the next member the head. In a group of two the
    // sole survivor loses its group flag altogether, as one element does not form a group.
    for (Case c : {Case{3, kElemGroupHead}, Case{2, 0}}) {
        CVecList list;
        Put(list, NewLine(0, 0, 1, 1, kElemGroupHead));
        for (int i = 1; i < c.groupSize; ++i) Put(list, NewLine(0, 0, 1, 1, kElemGroupMember));
        Put(list, NewLine(0, 0, 1, 1));
        // RemoveAt returns the number of elements left: the group plus one loose line, less the
        // one removed. An index out of range removes nothing and returns the unchanged count.
        EXPECT_EQ(list.RemoveAt(0), c.groupSize);
        EXPECT_EQ(list.GetAt(0)->m_nFlags, c.secondFlags) << c.groupSize;
        EXPECT_EQ(list.RemoveAt(10), c.groupSize);
    }
}

// Taking an element out hands it to the caller with the list's bookkeeping done as for
// RemoveAt; putting it back keeps its id, so a handle held meanwhile finds it again.
TEST(VecList, TakeAtAndRestoreKeepTheElementsIdentity) {
    CVecList list;
    Put(list, NewLine(0, 0, 1, 1, kElemGroupHead));
    Put(list, NewLine(0, 0, 1, 1, kElemGroupMember));
    Put(list, NewLine(0, 0, 1, 1, kElemGroupMember));
    Put(list, new CVecCLine);
    // The references find their elements by id, not by position, so the guideline still resolves
    // after its index drops from 3 to 2.
    const CElemRef head(list.GetAt(0)), guide(list.GetAt(3));
    std::unique_ptr<CVecElement> taken = list.TakeAt(0);
    ASSERT_TRUE(taken);
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetAt(0)->m_nFlags, kElemGroupHead);
    EXPECT_EQ(head.Resolve(list), nullptr);
    int at = -1;
    EXPECT_EQ(guide.Resolve(list, &at), list.GetAt(2));
    EXPECT_EQ(at, 2);
    std::unique_ptr<CVecElement> g = list.TakeAt(2);
    EXPECT_EQ(list.GetGuideCount(), 0);
    EXPECT_EQ(list.TakeAt(5), nullptr);
    EXPECT_EQ(list.TakeAt(-1), nullptr);
    // Restore appends at the end and returns the new count. The former head comes back at index 2,
    // not at its old index 0.
    ASSERT_EQ(list.Restore(std::move(taken)), 3);
    EXPECT_EQ(head.Resolve(list, &at), list.GetAt(2));
    EXPECT_EQ(at, 2);
    // Later elements still get ids of their own.
    Put(list, NewLine(0, 0, 1, 1));
    // The guideline had id 4 and has been taken out, yet its id is not given to the new line.
    EXPECT_GT(list.GetLast()->m_nId, guide.id);
    // A default reference matches no element, and a failed lookup sets the index to -1.
    EXPECT_EQ(CElemRef().Resolve(list, &at), nullptr);
    EXPECT_EQ(at, -1);
}

// What is taken out comes back to the caller in list order, owned; the list keeps its
// order, guideline count and reset statistics.
TEST(VecList, TakeSelectedAndTakeLastHandTheElementsOver) {
    CVecList list;
    std::vector<CVecElement*> all;
    // Elements 1, 3 and 5 are selected, and element 1 is the guideline. The raw pointers in all
    // allow identity checks later, because taking elements out moves them rather than copying
    // them.
    for (int i = 0; i < 6; ++i) {
        CVecElement* e =
            i == 1 ? static_cast<CVecElement*>(new CVecCLine) : NewLine(i, 0, i + 1, 0);
        if (i % 2 == 1) e->OrFlags(kElemSelected);
        all.push_back(Put(list, e));
    }
    CVecSelInfo stats;
    stats.Update(all[1], 1, FALSE);
    const auto taken = list.TakeSelected(&stats);
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0].get(), all[1]);
    EXPECT_EQ(taken[2].get(), all[5]);
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetAt(0), all[0]);
    EXPECT_EQ(list.GetAt(1), all[2]);
    EXPECT_EQ(list.GetAt(2), all[4]);
    EXPECT_EQ(list.GetGuideCount(), 0);
    EXPECT_EQ(stats.m_nSelTotal, 0);
    EXPECT_EQ(stats.GetSize(), 0);
    // The two last elements come back in list order, not last one first.
    const auto last = list.TakeLast(2);
    ASSERT_EQ(last.size(), 2u);
    EXPECT_EQ(last[0].get(), all[2]);
    EXPECT_EQ(last[1].get(), all[4]);
    EXPECT_EQ(list.GetCount(), 1);
    // Asking for more than the list holds yields what is there, here one element, and then an
    // empty result.
    EXPECT_EQ(list.TakeLast(5).size(), 1u);
    EXPECT_TRUE(list.TakeLast(1).empty());
}

TEST(VecList, BoundsAndSize) {
    CVecList list;
    // A recognisable box, to show that GetBounds leaves its argument untouched when it returns
    // FALSE.
    CDRect box(1, 2, 3, 4);
    EXPECT_FALSE(list.GetBounds(&box));
    EXPECT_TRUE(RectNear(box, CDRect(1, 2, 3, 4)));
    EXPECT_EQ(list.GetDataSize(), 56);
    Put(list, new CVecDimension);  // answers without a box
    Put(list, NewLine(5, 6, 1, 2));
    Put(list, NewLine(0, 9, 2, 3));
    EXPECT_FALSE(list.GetBounds(&box));  // not recomputed on its own
    list.RecalcBounds();
    ASSERT_TRUE(list.GetBounds(&box));
    // The lines span (1, 2)-(5, 6) and (0, 3)-(2, 9), whose union is (0, 2)-(5, 9). The dimension
    // adds nothing.
    EXPECT_TRUE(RectNear(box, CDRect(0, 2, 5, 9)));
    EXPECT_EQ(list.GetDataSize(), 56 + 76 + 64 + 64);
    EXPECT_FALSE(list.GetSelectedBounds(&box));
    // Unlike the list's own bounds, those of the selection follow a flag change without a call to
    // RecalcBounds.
    list.GetAt(2)->OrFlags(kElemSelected);
    ASSERT_TRUE(list.GetSelectedBounds(&box));
    EXPECT_TRUE(RectNear(box, CDRect(0, 3, 2, 9)));
}

TEST(VecList, SelectedWalkAndLayerColour) {
    CVecList list;
    for (int i = 0; i < 5; ++i)
        Put(list, NewLine(0, 0, 1, 1, (i == 1 || i == 3) ? kElemSelected : 0));
    Put(list, new CVecCLine);
    int index = -1;
    EXPECT_EQ(list.GetFirstSelected(&index), list.GetAt(1));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(list.GetNextSelected(&index), list.GetAt(3));
    EXPECT_EQ(index, 3);
    EXPECT_EQ(list.GetNextSelected(&index), nullptr);
    // Starting at the count, one past the last element, is allowed and ends the walk.
    index = 6;
    EXPECT_EQ(list.GetNextSelected(&index), nullptr);

    list.GetAt(0)->m_nLayer = 2;
    list.GetAt(5)->m_nLayer = 2;
    list.SetLayerColor(2, 7);
    EXPECT_EQ(list.GetAt(0)->m_nColor, 7);
    EXPECT_EQ(list.GetAt(1)->m_nColor, 0);
    EXPECT_EQ(list.GetAt(5)->m_nColor, 0);  // guidelines keep theirs
    // A colour of -1 changes nothing, so the 7 set before remains.
    list.SetLayerColor(2, -1);
    EXPECT_EQ(list.GetAt(0)->m_nColor, 7);
}

TEST(VecList, CopyCutAndCopyLastStampThePaper) {
    CVecList list;
    Put(list, NewLine(0, 0, 1, 1));
    Put(list, NewLine(2, 2, 3, 3, kElemSelected));
    Put(list, new CVecDimension);
    list.GetAt(2)->OrFlags(kElemSelected);
    Put(list, new CVecCLine);
    list.GetAt(3)->OrFlags(kElemSelected);
    const CPaperSize paper{210, 297};

    CVecList out;
    // Put there to show that CopySelected replaces the target's contents: this line is gone from
    // the result.
    Put(out, NewLine(9, 9, 9, 9));
    list.CopySelected(paper, &out);
    ASSERT_EQ(out.GetCount(), 2);  // the dimension has no copy
    EXPECT_NE(out.GetAt(0), list.GetAt(1));
    EXPECT_TRUE(out.GetAt(0)->IsSelected());
    EXPECT_EQ(out.GetPaper(), paper);
    EXPECT_EQ(out.GetGuideCount(), 1);
    CDRect box;
    ASSERT_TRUE(out.GetBounds(&box));
    EXPECT_TRUE(RectNear(box, CDRect(0, 0, 3, 3)));  // a fresh guideline spans (0,0)-(0,0)

    // The 3 counts the elements looked at from the end, not the copies made: guideline, dimension
    // and line are visited, and two copies result.
    list.CopyLast({1, 1}, 3, &out);
    ASSERT_EQ(out.GetCount(), 2);  // newest first; the dimension gives no copy
    EXPECT_TRUE(out.GetAt(0)->IsGuideline());
    EXPECT_EQ(LineAt(out, 1)->m_ptStart, CDPoint(2, 2));

    // A negative layer is refused.
    EXPECT_FALSE(list.CopySelectedToLayer(paper, -1, 3, &out));
    ASSERT_TRUE(list.CopySelectedToLayer(paper, 5, 3, &out));
    EXPECT_EQ(out.GetAt(0)->m_nLayer, 5);
    EXPECT_EQ(out.GetAt(1)->m_nColor, 3);

    CVecElement* moved = list.GetAt(1);
    CVecSelInfo stats;
    stats.Update(moved, 1, FALSE);
    // Cutting moves the elements themselves, so the dimension, which cannot be copied, arrives too
    // and out holds three. The moved line is the same object as before and is still selected.
    list.CutSelected(paper, &stats, &out);
    ASSERT_EQ(out.GetCount(), 3);
    EXPECT_EQ(out.GetAt(0), moved);
    EXPECT_TRUE(moved->IsSelected());
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetGuideCount(), 0);
    EXPECT_EQ(out.GetGuideCount(), 1);
    EXPECT_EQ(stats.m_nSelTotal, 0);

    CVecList empty;
    empty.SetPaper({7, 7});
    CVecList none;
    none.CopySelected({1, 2}, &empty);
    EXPECT_EQ(empty.GetPaper(), (CPaperSize{7, 7}));  // nothing copied, nothing stamped
}

TEST(VecList, PastePlacement) {
    struct Case {
        const char* name;
        CPaperSize clip, paper;
        CDRect box;  // of the clipboard's one line, from (x1, y1) to (x2, y2)
        BOOL place;
        CDPoint start, end;  // where the pasted line lands
    };
    // On the same sheet a paste shifts by 5. A box from 10 to 98 would end at 103 on a sheet of
    // 100, so that axis restarts at 5; if even that leaves no room, as with a length of 95, the
    // position stays. On another sheet a box that fits keeps its place, one that only reaches past
    // an edge is centred, and one too large is scaled to fit from the origin. A 400 by 200 box on
    // a 100 by 100 sheet takes the smaller scale, 1/4 rather than 1/2.
    const Case cases[] = {
        {"same sheet", {100, 100}, {100, 100}, {10, 10, 20, 20}, TRUE, {15, 15}, {25, 25}},
        {"same sheet at the right edge",
         {100, 100},
         {100, 100},
         {10, 10, 98, 20},
         TRUE,
         {5, 15},
         {93, 25}},
        {"same sheet, no room either way",
         {100, 100},
         {100, 100},
         {3, 3, 98, 98},
         TRUE,
         {3, 3},
         {98, 98}},
        {"wider than the sheet",
         {500, 500},
         {100, 300},
         {30, 0, 330, 100},
         TRUE,
         {0, 0},
         {100, 100.0 / 3}},
        {"other sheet, fits", {500, 500}, {100, 300}, {10, 10, 50, 50}, TRUE, {10, 10}, {50, 50}},
        {"other sheet, reaches past but fits",
         {500, 500},
         {100, 100},
         {80, 10, 120, 30},
         TRUE,
         {30, 40},
         {70, 60}},
        {"taller, scaled by height",
         {500, 500},
         {300, 100},
         {0, 50, 100, 450},
         TRUE,
         {0, 0},
         {25, 100}},
        {"both, the smaller scale",
         {500, 500},
         {100, 100},
         {0, 0, 400, 200},
         TRUE,
         {0, 0},
         {100, 50}},
        {"not placed", {100, 100}, {100, 100}, {10, 10, 20, 20}, FALSE, {10, 10}, {20, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVecList clip;
        Put(clip, NewLine(c.box.x1, c.box.y1, c.box.x2, c.box.y2, kElemSelected));
        // Put leaves the bounds stale, so the clipboard's box is computed here before the paste
        // needs a placement.
        clip.RecalcBounds();
        clip.SetPaper(c.clip);
        CVecList doc;
        Put(doc, NewLine(0, 0, 1, 1));
        CVecSelInfo stats;
        // Records the document's own line at index 0, so the single index 1 found after the paste
        // proves the reset.
        stats.Update(doc.GetAt(0), 0, FALSE);
        EXPECT_EQ(doc.PasteFrom(&c.paper, &stats, c.place, 5.0, &clip), 1);
        ASSERT_EQ(doc.GetCount(), 2);
        const CVecLine* l = LineAt(doc, 1);
        EXPECT_TRUE(PointNear(l->m_ptStart, c.start));
        EXPECT_TRUE(PointNear(l->m_ptEnd, c.end));
        EXPECT_TRUE(l->IsSelected());
        EXPECT_NE(l, clip.GetAt(0));
        // The pasted copy gets the next id of the receiving list, not the id 1 its source has in
        // the clipboard.
        EXPECT_EQ(l->m_nId, 2);
        ASSERT_EQ(stats.GetSize(), 1);  // reset first, then the pasted element
        EXPECT_EQ(stats[0], 1u);
        EXPECT_EQ(stats.m_nSelLines, 1);
    }
}

TEST(VecList, PasteToLayerSetsLayerAndColourAndWithoutPaperDoesNotPlace) {
    CVecList clip;
    Put(clip, NewLine(10, 10, 20, 20));
    Put(clip, new CVecDimension);
    clip.RecalcBounds();
    clip.SetPaper({100, 100});
    CVecList doc;
    // Without a paper the line stays at (10, 10) although placement is asked for, and the
    // statistics may be left out as well. The dimension yields no copy, hence one element.
    doc.PasteToLayer(nullptr, nullptr, TRUE, 5.0, 3, 4, &clip);
    ASSERT_EQ(doc.GetCount(), 1);
    EXPECT_EQ(doc.GetAt(0)->m_nLayer, 3);
    EXPECT_EQ(doc.GetAt(0)->m_nColor, 4);
    EXPECT_EQ(LineAt(doc, 0)->m_ptStart, CDPoint(10, 10));
}

TEST(VecList, ArrayCopyStacksRowsUpThePage) {
    CVecList list;
    Put(list, NewLine(0, 0, 1, 0, kElemSelected));
    Put(list, NewLine(50, 50, 51, 50));
    CVecList out;
    const CDPoint origin(0, 0);
    // Three columns 10 apart and two rows 20 apart make six cells. The cell of the original is
    // skipped, leaving five copies, made row by row. Page y grows downwards, so a row further up
    // lies at -20.
    list.ArrayCopy({200, 200}, &origin, 3, 2, 10, 20, &out);
    const CDPoint want[] = {{10, 0}, {20, 0}, {0, -20}, {10, -20}, {20, -20}};
    ASSERT_EQ(out.GetCount(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(LineAt(out, i)->m_ptStart, want[i]) << i;
    EXPECT_EQ(out.GetPaper(), (CPaperSize{200, 200}));
    EXPECT_EQ(LineAt(list, 0)->m_ptStart, CDPoint(0, 0));
}

TEST(VecList, ExplodeCutsPolylinesIntoLinesOrPieces) {
    // A closed triangle whose attributes all differ from one another, so that a value copied into
    // the wrong field of a piece would show.
    auto triangle = [] {
        CVecPolyline* p = NewPolyline({{0, 0}, {4, 0}, {4, 3}}, 0);
        p->m_nLineType = 2;
        p->m_nWidthClass = 5;
        p->m_nLayer = 3;
        p->m_nColor = 6;
        p->m_dWidth = 0.4;
        return p;
    };
    {
        CVecList list;
        Put(list, triangle());
        Put(list, NewLine(9, 9, 8, 8));
        // Mode 2 cuts into single lines. The polyline is removed and its three edges, including
        // the closing one, are appended, so the loose line moves to index 0.
        EXPECT_TRUE(list.ExplodePolylines(2));
        ASSERT_EQ(list.GetCount(), 4);
        EXPECT_EQ(LineAt(list, 0)->m_ptStart, CDPoint(9, 9));
        const CDPoint ends[][2] = {{{0, 0}, {4, 0}}, {{4, 0}, {4, 3}}, {{4, 3}, {0, 0}}};
        for (int i = 0; i < 3; ++i) {
            const CVecLine* l = LineAt(list, 1 + i);
            EXPECT_EQ(l->m_ptStart, ends[i][0]);
            EXPECT_EQ(l->m_ptEnd, ends[i][1]);
            EXPECT_EQ(l->m_nLineType, 2);
            EXPECT_EQ(l->m_nWidthClass, 5);
            EXPECT_EQ(l->m_nLayer, 3);
            EXPECT_EQ(l->m_nColor, 6);
            EXPECT_EQ(l->m_bDrawn, 1);
            EXPECT_EQ(l->m_dWidth, 0.4);
            // The polyline took id 1 and the loose line id 2, so the new lines get 3, 4 and 5.
            EXPECT_EQ(l->m_nId, 3 + i);
        }
    }
    struct Case {
        int open, mode;
        std::vector<std::vector<CDPoint>> pieces;
    };
    // From 3 up, the mode is the largest number of vertices in a piece, and neighbouring pieces
    // share the vertex at the cut. A closed triangle is walked as four points, the first repeated
    // at the end: mode 3 gives pieces of three and two, while mode 4 holds the whole path. An open
    // triangle has three points and stays in one piece.
    const Case cases[] = {
        {0, 3, {{{0, 0}, {4, 0}, {4, 3}}, {{4, 3}, {0, 0}}}},
        {1, 3, {{{0, 0}, {4, 0}, {4, 3}}}},
        {1, 2 + 1, {{{0, 0}, {4, 0}, {4, 3}}}},
        {0, 4, {{{0, 0}, {4, 0}, {4, 3}, {0, 0}}}},
        {1, 5, {{{0, 0}, {4, 0}, {4, 3}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "open " << c.open << " mode " << c.mode);
        CVecList list;
        CVecPolyline* p = triangle();
        p->m_bOpen = c.open;
        Put(list, p);
        EXPECT_TRUE(list.ExplodePolylines(c.mode));
        ASSERT_EQ(list.GetCount(), static_cast<int>(c.pieces.size()));
        for (int i = 0; i < list.GetCount(); ++i) {
            // Has to be fatal, because the cast and the vertex access below rely on the type.
            ASSERT_EQ(list.GetAt(i)->GetType(), kVecPolyline);
            auto* piece = static_cast<const CVecPolyline*>(list.GetAt(i));
            EXPECT_EQ(Vertices(piece), c.pieces[i]);
            // Pieces are open even when the source was closed; the closing edge is already present
            // as ordinary vertices.
            EXPECT_EQ(piece->m_bOpen, 1);
            EXPECT_EQ(piece->m_dWidth, 0.4);
            EXPECT_EQ(piece->m_nWidthClass, 5);
        }
    }
    CVecList list;
    Put(list, triangle());
    // Mode 1 is refused, as a piece of one vertex has no edge, and the polyline stays in the list.
    EXPECT_FALSE(list.ExplodePolylines(1));
    EXPECT_EQ(list.GetCount(), 1);
}

TEST(VecList, ExplodeHandsAGroupHeadOnWhenItRemovesOne) {
    CVecList list;
    CVecPolyline* p = NewPolyline({{0, 0}, {1, 0}}, 1);
    p->m_nFlags = kElemGroupHead;
    Put(list, p);
    Put(list, NewLine(0, 0, 1, 1, kElemGroupMember));
    Put(list, NewLine(0, 0, 1, 1, kElemGroupMember));
    // The open polyline has a single edge. Removing it passes the head flag to the first member,
    // now at index 0, and the new line is appended at index 2 outside the group.
    list.ExplodePolylines(2);
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_TRUE(list.GetAt(0)->IsGroupStart());
    EXPECT_FALSE(list.GetAt(2)->IsGrouped());
}

TEST(VecList, TransformSelected) {
    CVecList list;
    Put(list, NewLine(1, 0, 2, 0, kElemSelected));
    Put(list, NewLine(1, 0, 2, 0));
    const CDPoint from(0, 0), to(1, 1), centre(0, 0);
    // With the last argument FALSE the call reports FALSE and leaves even the selected line where
    // it was.
    EXPECT_FALSE(list.TransformSelected(&from, &to, &centre, 1.0, 2.0, FALSE));
    EXPECT_EQ(LineAt(list, 0)->m_ptStart, CDPoint(1, 0));
    // Move by (1, 1) to (2, 1)-(3, 1), scale about (1, 1) by 2 to (3, 1)-(5, 1), then a
    // quarter turn about the origin, counter-clockwise on the page.
    EXPECT_TRUE(list.TransformSelected(&from, &to, &centre, 3.141592653589793 / 2, 2.0, TRUE));
    // With y growing downwards, a counter-clockwise quarter turn takes (x, y) to (y, -x), so (3,
    // 1) becomes (1, -3) and (5, 1) becomes (1, -5).
    EXPECT_TRUE(PointNear(LineAt(list, 0)->m_ptStart, {1, -3}));
    EXPECT_TRUE(PointNear(LineAt(list, 0)->m_ptEnd, {1, -5}));
    EXPECT_EQ(LineAt(list, 1)->m_ptStart, CDPoint(1, 0));

    // Mirrors across the middle of a width of 10, so x becomes 10 - x: 1 turns into 9 and y stays
    // at -3.
    list.MirrorSelected(kMirrorPageV, 10, 0, 0, 0);
    EXPECT_TRUE(PointNear(LineAt(list, 0)->m_ptStart, {9, -3}));
    const CDPoint p(0, 0);
    // The axis is the horizontal through the origin, so only the sign of y changes, from -3 to 3.
    list.MirrorSelectedLine(&p, 0, 1);
    EXPECT_TRUE(PointNear(LineAt(list, 0)->m_ptStart, {9, 3}));
}
