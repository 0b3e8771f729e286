// Shape selection, selection transforms, the cut buffer and its pastes, and the warp,
// checked against the real engine and its transcript.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

#include "layer_fixture.h"
#include "rastkit/rastfile.h"

namespace ltest {
namespace {

using Strings = std::vector<std::string>;
// Written to full double precision because the expected angles built from it are compared with
// EXPECT_DOUBLE_EQ, which allows only 4 units in the last place.
constexpr double kPi = 3.141592653589793;

// Adds lookup by name to the layer fixture, for tests that care about one engine call and its
// arguments rather than about the whole sequence.
class LayerSelect : public LayerTest {
protected:
    // Returns the first call with that name, as a pointer into the caller's vector, so the vector
    // has to stay alive and unchanged while the pointer is used. The result is null when no call
    // matches, which is why tests assert on it before they read arguments.
    static const Call* Find(const std::vector<Call>& calls, const std::string& name) {
        for (const Call& c : calls)
            if (c.name == name) return &c;
        return nullptr;
    }
    // Takes a temporary such as Calls() without trouble: the pointer from Find is only compared
    // with null, before the temporary is destroyed.
    static bool Has(const std::vector<Call>& calls, const std::string& name) {
        return Find(calls, name) != nullptr;
    }
};

// ---- shape selection --------------------------------------------------------------------------

TEST_F(LayerSelect, AWindowIsOrderedAndCutToTheRaster) {
    // Two corners in the order the user gave them, then the extents that should reach the engine.
    struct Case {
        CDPoint a, b;
        double xmin, ymin, xmax, ymax;
    };
    // The corners are sorted first and then cut to 0..width and 0..height. In the third case x
    // runs from -5 to 100 and becomes 0..64, while y runs from -7 to 40 and becomes 0..40. The
    // upper limits are 64 and 48 themselves, not the last pixel's 63 and 47.
    const Case cases[] = {
        {{10, 5}, {30, 20}, 10, 5, 30, 20},
        {{30, 20}, {10, 5}, 10, 5, 30, 20},   // dragged from bottom right
        {{-5, 40}, {100, -7}, 0, 0, 64, 40},  // partly outside
        {{70, 60}, {-1, -1}, 0, 0, 64, 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "xmin " << c.xmin << " "
                                        << "ymin " << c.ymin << " "
                                        << "xmax " << c.xmax);
        CRasterLayer layer;
        // Box edges are inclusive: columns 12..20 and rows 8..12 give 9 * 5 = 45 black pixels, the
        // count expected in the selection below.
        Make(layer, 64, 48, {RECT{12, 8, 20, 12}});
        // Starts the transcript afresh, so the exact list of names below covers SelectWindow
        // alone.
        Trace();
        EXPECT_EQ(layer.SelectWindow(c.a, c.b, FALSE), 1);
        const auto calls = Calls();
        ASSERT_EQ(Names(calls),
                  (Strings{"REDIT_FUNCTION", "REDIT_ZOOM", "REDIT_ADD", "REDIT_WINDOW"}));
        // The argument is looked up by the label the transcript prints in front of its value;
        // index 3 is the REDIT_WINDOW call, whose place the assertion above has just fixed.
        EXPECT_EQ(calls[3].num("G_EXTENTS_XMIN(&REDIT_WINDOW_EXTENTS"), c.xmin);
        EXPECT_EQ(calls[3].num("G_EXTENTS_YMIN(&REDIT_WINDOW_EXTENTS"), c.ymin);
        EXPECT_EQ(calls[3].num("G_EXTENTS_XMAX(&REDIT_WINDOW_EXTENTS"), c.xmax);
        EXPECT_EQ(calls[3].num("G_EXTENTS_YMAX(&REDIT_WINDOW_EXTENTS"), c.ymax);
        // Every case covers the whole box: it is selected and the flag says so.
        EXPECT_EQ(Black(layer.m_hSelection), 45);
        EXPECT_EQ(layer.HasSelection(), 1);
    }
    CRasterLayer layer;
    Make(layer, 64, 48);
    // ClampWindow rewrites both points in place, and the results mix their coordinates: a takes
    // its x from b (-3, cut to 0) and its y from b (10), while b takes 70 and 60 from a, cut to 64
    // and 48.
    CDPoint a(70, 60), b(-3, 10);
    layer.ClampWindow(&a, &b);
    EXPECT_EQ(a, CDPoint(0, 10));
    EXPECT_EQ(b, CDPoint(64, 48));
}

// Adding or removing is a mode the engine keeps between calls. A removal therefore has to end with
// REDIT_ADD, or the next selection would take pixels away instead of adding them.
TEST_F(LayerSelect, RemovingAWindowDeselectsAndPutsTheEngineBackInAddingMode) {
    CRasterLayer layer;
    // Two boxes of 4 * 4 pixels each: 32 selected by the full window, 16 left once the window over
    // the first box has been removed.
    Make(layer, 64, 48, {RECT{2, 2, 5, 5}, RECT{40, 30, 43, 33}});
    ASSERT_EQ(layer.SelectWindow(CDPoint(0, 0), CDPoint(64, 48), FALSE), 1);
    EXPECT_EQ(Black(layer.m_hSelection), 32);
    Trace();
    EXPECT_EQ(layer.SelectWindow(CDPoint(0, 0), CDPoint(20, 20), TRUE), 1);
    EXPECT_EQ(CallNames(), (Strings{"REDIT_FUNCTION", "REDIT_ZOOM", "REDIT_REMOVE", "REDIT_WINDOW",
                                    "REDIT_ADD"}));
    EXPECT_EQ(Black(layer.m_hSelection), 16);
    EXPECT_EQ(layer.HasSelection(), 1);
    EXPECT_EQ(layer.DeselectAll(), 1);
    EXPECT_EQ(layer.HasSelection(), 0);
    // With nothing left to deselect the answer is 0, so the return value tells whether there was
    // work to do.
    EXPECT_EQ(layer.DeselectAll(), 0);
}

// Window, text window and text line removals are dropped when the layer has no selection; the
// remaining shapes are sent as long as a session is running. REDIT_REMOVE and the closing
// REDIT_ADD are sent in either case, so the mode is restored even when no shape goes between them.
TEST_F(LayerSelect, RemovingWithNothingSelectedSkipsTheWindowButNotOtherShapes) {
    struct Case {
        const char* shape;
        // A plain function pointer, so the lambdas in the table can't capture anything.
        int (*run)(CRasterLayer&);
        bool issued;
    };
    // The shapes are static because lambdas without captures can name them only if they have
    // static storage.
    static reditLine line{{1, 1, 20, 20}, {}, 3};
    static reditArc arc{{20, 20, 10, 0, 1}, {}, 2};
    static reditCircle circle{{20, 20, 10}, {}, 5};
    static const CDPoint poly[] = {{1, 1}, {30, 1}, {30, 30}};
    const Case cases[] = {
        {"REDIT_WINDOW",
         [](CRasterLayer& l) {
             return l.SelectWindow({0, 0}, {10, 10}, TRUE);
         },
         false},
        {"REDIT_TEXTWINDOW",
         [](CRasterLayer& l) {
             return l.SelectTextInWindow({0, 0}, {10, 10}, TRUE);
         },
         false},
        {"REDIT_TEXTLINE",
         [](CRasterLayer& l) {
             return l.SelectTextOnLine({0, 0}, {10, 10}, TRUE);
         },
         false},
        {"REDIT_OBJECT",
         [](CRasterLayer& l) {
             return l.SelectObjectAt({3, 3}, TRUE);
         },
         true},
        {"REDIT_CROSSING",
         [](CRasterLayer& l) {
             return l.SelectObjectsInWindow({0, 0}, {10, 10}, TRUE);
         },
         true},
        {"REDIT_LINE", [](CRasterLayer& l) { return l.SelectLine(&line, TRUE); }, true},
        {"REDIT_ARC", [](CRasterLayer& l) { return l.SelectArc(&arc, TRUE); }, true},
        {"REDIT_CIRCLE", [](CRasterLayer& l) { return l.SelectCircle(&circle, TRUE); }, true},
        {"REDIT_POLYGON", [](CRasterLayer& l) { return l.SelectPolygon(3, poly, FALSE, TRUE); },
         true},
        {"REDIT_PINSIDE", [](CRasterLayer& l) { return l.SelectPolygon(3, poly, TRUE, TRUE); },
         true},
        {"REDIT_PLINE",
         [](CRasterLayer& l) {
             return l.SelectPolyline({1, 1}, {20, 5}, TRUE);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        CRasterLayer layer;
        Make(layer, 64, 48, {RECT{2, 2, 5, 5}});
        // A session running on the layer (a removal by window started it, selecting
        // nothing): the refused removal still lets the other shapes through.
        ASSERT_EQ(layer.SelectWindow({0, 0}, {10, 10}, TRUE), 0);
        Trace();
        const int result = c.run(layer);
        Strings expected{"REDIT_FUNCTION", "REDIT_ZOOM", "REDIT_REMOVE"};
        // The shape, if it is sent at all, belongs between the switch to removing and the switch
        // back to adding.
        if (c.issued) expected.push_back(c.shape);
        expected.push_back("REDIT_ADD");
        EXPECT_EQ(CallNames(), expected);
        // Only the skipped shapes have a fixed answer. For the others the result is the engine's
        // and is left unchecked here.
        if (!c.issued) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(layer.HasSelection(), 0);
        }
        // Selecting lifts pixels out of the raster into the selection image, so neither count
        // alone says whether ink was lost or drawn. Their sum must stay at the box's 4 * 4 = 16.
        EXPECT_EQ(Black(layer.m_hRaster) + Black(layer.m_hSelection), 16);
    }
    // On a layer whose session never started, the engine would draw a shape into the
    // raster: a refused removal sends none.
    for (const Case& c : cases) {
        // The same table runs again without the preparatory window, so that here even the shapes
        // marked as issued must be missing from the transcript.
        SCOPED_TRACE(std::string("fresh layer ") + c.shape);
        CRasterLayer layer;
        Make(layer, 64, 48, {RECT{2, 2, 5, 5}});
        Trace();
        c.run(layer);
        EXPECT_EQ(CallNames(),
                  (Strings{"REDIT_FUNCTION", "REDIT_ZOOM", "REDIT_REMOVE", "REDIT_ADD"}));
        EXPECT_EQ(Black(layer.m_hRaster) + Black(layer.m_hSelection), 16);
    }
}

TEST_F(LayerSelect, ShapeBlocksCarryTheirGeometryAndLimits) {
    // The fractions show the rounding: 8.4 goes down to 8 and 80.6 goes up to 81 in the text
    // window block. The resolution matters for the text line's maximum.
    AppSettings().m_dSelTextMin = 8.4;
    AppSettings().m_dSelTextMax = 80.6;
    AppSettings().m_dDefaultResolution = 300.0;
    CRasterLayer layer;
    Make(layer, 64, 48);
    // The last value, 7, is not what the engine gets as the width: the block is expected to carry
    // 1.
    reditCircle circle{{20, 21, 9}, {}, 7};
    // No single vertex holds two of the extents' limits on the same side: xmin 4 and ymin 2 come
    // from the second point, but xmax 50 is from the third and ymax 45 from the last.
    const CDPoint poly[] = {{10, 30}, {4, 2}, {50, 8}, {20, 45}};
    Trace();
    // The corners come in reversed and partly outside: x 50 and -4 become 0..50, y 40 and 3 become
    // 3..40.
    layer.SelectTextInWindow({50, 40}, {-4, 3}, FALSE);
    layer.SelectTextOnLine({60, 5}, {5, 70}, FALSE);
    layer.SelectCircle(&circle, FALSE);
    layer.SelectPolygon(4, poly, FALSE, FALSE);
    layer.SelectPolyline({30, 20}, {10, 5}, FALSE);
    layer.SelectObjectAt({7, 8}, FALSE);
    // One transcript holds all six selections. Each shape is sent once, so finding the first call
    // of a name is enough to pick the right one.
    const auto calls = Calls();

    const Call* tw = Find(calls, "REDIT_TEXTWINDOW");
    ASSERT_NE(tw, nullptr);
    EXPECT_EQ(tw->num("G_EXTENTS_XMIN"), 0);
    EXPECT_EQ(tw->num("G_EXTENTS_YMIN"), 3);
    EXPECT_EQ(tw->num("G_EXTENTS_XMAX"), 50);
    EXPECT_EQ(tw->num("G_EXTENTS_YMAX"), 40);
    EXPECT_EQ(tw->num("CharSizeMin"), 8);
    EXPECT_EQ(tw->num("CharSizeMax"), 81);

    // The line keeps its direction; each end is kept inside the raster.
    const Call* tl = Find(calls, "REDIT_TEXTLINE");
    ASSERT_NE(tl, nullptr);
    EXPECT_EQ(tl->num("G_LINE_X1"), 60);
    EXPECT_EQ(tl->num("G_LINE_Y1"), 5);
    EXPECT_EQ(tl->num("G_LINE_X2"), 5);
    EXPECT_EQ(tl->num("G_LINE_Y2"), 48);
    // Only the upper limit is scaled by the resolution for a text line; the lower one is still the
    // rounded 8.4, as in the text window.
    EXPECT_EQ(tl->num("CharSizeMin"), 8);
    EXPECT_EQ(tl->num("CharSizeMax"), 151);  // 80.6 / 200 * 1.25 * 300 = 151.1

    const Call* ci = Find(calls, "REDIT_CIRCLE");
    ASSERT_NE(ci, nullptr);
    EXPECT_EQ(ci->num("REDIT_CIRCLE_WIDTH"), 1);
    EXPECT_EQ(ci->num("G_CIRC_RADIUS(&REDIT_CIRCLE_SOURCE"), 9);

    const Call* pg = Find(calls, "REDIT_POLYGON");
    ASSERT_NE(pg, nullptr);
    EXPECT_EQ(pg->num("G_EXTENTS_XMIN"), 4);
    EXPECT_EQ(pg->num("G_EXTENTS_YMIN"), 2);
    EXPECT_EQ(pg->num("G_EXTENTS_XMAX"), 50);
    EXPECT_EQ(pg->num("G_EXTENTS_YMAX"), 45);
    EXPECT_EQ(pg->num("G_PGON_VERTCNT"), 4);
    EXPECT_EQ(pg->num("flag1"), 1);
    EXPECT_EQ(pg->num("flag2"), 0);
    // The label is the end of the last vertex's index, and the number read after it is that
    // vertex's x, from the point (20, 45).
    EXPECT_EQ(pg->num("[3])"), 20);

    // The two-point polyline keeps its extents in the caller's order.
    const Call* pl = Find(calls, "REDIT_PLINE");
    ASSERT_NE(pl, nullptr);
    EXPECT_EQ(pl->num("G_EXTENTS_XMIN"), 30);
    EXPECT_EQ(pl->num("G_EXTENTS_YMIN"), 20);
    EXPECT_EQ(pl->num("G_EXTENTS_XMAX"), 10);
    EXPECT_EQ(pl->num("G_EXTENTS_YMAX"), 5);
    EXPECT_EQ(pl->num("G_PLINE_VERTCNT"), 2);
    EXPECT_EQ(pl->num("flag1"), 0);
    EXPECT_EQ(pl->num("REDIT_PLINE_WIDTH"), 1);

    const Call* ob = Find(calls, "REDIT_OBJECT");
    ASSERT_NE(ob, nullptr);
    EXPECT_EQ(ob->num("G_XPOINT"), 7);
    EXPECT_EQ(ob->num("G_YPOINT"), 8);
}

// The block points at its own copy of the vertices, so it has to be released with FreePolygonBlock
// once the engine is done with it.
TEST_F(LayerSelect, PolygonBlocksCopyThePointsAndFindTheirExtents) {
    // The first point lies strictly inside the final extents, so all four limits have to move away
    // from it: xmin and ymax are found at (1, 9), xmax and ymin at (7, 0).
    const CDPoint pts[] = {{5, 5}, {1, 9}, {7, 0}, {3, 3}};
    G_PGON block{};
    G_POINT* copy = nullptr;
    ASSERT_EQ(MakePolygonBlock(4, pts, &block, &copy), 1);
    EXPECT_EQ(block.extents.xmin, 1);
    EXPECT_EQ(block.extents.ymin, 0);
    EXPECT_EQ(block.extents.xmax, 7);
    EXPECT_EQ(block.extents.ymax, 9);
    // Both names refer to the same array. It is read before the release below, since copy would
    // dangle afterwards.
    EXPECT_EQ(block.vertlst, copy);
    EXPECT_EQ(copy[1].y, 9);
    FreePolygonBlock(&block);
    EXPECT_EQ(block.vertlst, nullptr);
    // A polygon without points is refused, and there is then no block to free.
    EXPECT_EQ(MakePolygonBlock(0, pts, &block, &copy), 0);
}

// The first argument of SelectAll chooses between selecting (0) and deselecting (1); the second
// asks for the selection flag to be recounted from the pixels before it is trusted.
TEST_F(LayerSelect, SelectAllTakesTheWholeRasterOfAVisibleLayer) {
    CRasterLayer layer;
    // The boxes sit in opposite corners, reaching column 63 and row 47, so a window that stopped
    // one pixel short would give fewer than 4 * 4 + 4 * 4 = 32.
    Make(layer, 64, 48, {RECT{0, 0, 3, 3}, RECT{60, 44, 63, 47}});
    // A hidden layer is turned down before anything is sent to the engine, hence the empty
    // transcript.
    layer.m_bVisible = 0;
    Trace();
    EXPECT_EQ(layer.SelectAll(0, FALSE), 0);
    EXPECT_TRUE(Calls().empty());

    layer.m_bVisible = 1;
    EXPECT_EQ(layer.SelectAll(0, FALSE), 1);
    EXPECT_EQ(Black(layer.m_hSelection), 32);
    EXPECT_EQ(layer.HasSelection(), 1);
    EXPECT_EQ(layer.SelectAll(1, FALSE), 1);
    EXPECT_EQ(layer.HasSelection(), 0);
    // Deselecting with nothing selected does nothing unless asked to look again.
    Trace();
    EXPECT_EQ(layer.SelectAll(1, FALSE), 0);
    // The recount finds no pixels, so the answer is still 0; counting sends no call to the engine
    // either.
    EXPECT_EQ(layer.SelectAll(1, TRUE), 0);
    EXPECT_TRUE(Calls().empty());

    // A stale flag is corrected by the recount and the deselection goes ahead.
    ASSERT_EQ(layer.SelectAll(0, FALSE), 1);
    // Clears the flag behind the layer's back while 32 pixels are still lifted. Without the
    // recount, the deselection would believe the flag and leave those pixels out of the raster.
    layer.m_bHasSelection = 0;
    EXPECT_EQ(layer.SelectAll(1, TRUE), 1);
    EXPECT_EQ(layer.HasSelection(), 0);
    EXPECT_EQ(Black(layer.m_hRaster), 32);
}

// ---- transforms ---------------------------------------------------------------------------

TEST_F(LayerSelect, AFailedTransformKeepsTheSelectionAndTheRaster) {
    // The move may succeed or fail in the engine, and the test accepts both. What it fixes is the
    // state each outcome must leave behind.
    CRasterLayer layer;
    Make(layer, 64, 48, {RECT{10, 10, 13, 13}, RECT{40, 40, 41, 41}});
    ASSERT_EQ(layer.SelectWindow({0, 0}, {20, 20}, FALSE), 1);
    // The window covers only the first box, so 16 pixels are lifted and the 2 * 2 box of 4 stays
    // in the raster. Both counts are taken now for comparison after a failure.
    const long selected = Black(layer.m_hSelection), unselected = Black(layer.m_hRaster);
    // The handle itself is kept too: a failed transform must leave the very same image in place,
    // not an equal copy.
    const rastImage raster = layer.m_hRaster;
    Trace();
    const int moved = layer.MoveSelection({10, 10}, {30, 5}, 0);
    const auto calls = Calls();
    ASSERT_GE(calls.size(), 4u);
    // Calls 0 and 1 are REDIT_FUNCTION and REDIT_ZOOM, which open each operation; the status query
    // comes before the transform.
    EXPECT_EQ(calls[2].name, "REDIT_STATUS");
    EXPECT_EQ(calls[3].name, "REDIT_MOVE");
    EXPECT_EQ(calls[3].num("G_XPOINT(&REDIT_MOVE_POINT1"), 10);
    EXPECT_EQ(calls[3].num("G_XPOINT(&REDIT_MOVE_POINT2"), 30);
    EXPECT_EQ(calls[3].num("REDIT_MOVE_PRESERVE"), 0);
    if (moved) {
        // A built transform lifts its result into the floating selection.
        ASSERT_EQ(calls.size(), 6u);
        EXPECT_EQ(calls[4].name, "REDIT_ADD");
        EXPECT_EQ(calls[5].name, "REDIT_PREVIOUS");
    } else {
        EXPECT_EQ(calls.size(), 4u);
        EXPECT_EQ(layer.m_hRaster, raster);
        EXPECT_EQ(Black(layer.m_hSelection), selected);
        EXPECT_EQ(Black(layer.m_hRaster), unselected);
    }
    // In both outcomes the engine's context is left without a raster, so it keeps no handle to an
    // image that the layer owns and may free.
    EXPECT_EQ(reditContext().raster, nullptr);
}

// Modes 0 and 1 mirror about the middle of the raster (64 / 2 = 32 and 48 / 2 = 24) and ignore the
// point passed in. Modes 2 and 3 put the axis through that point, using only the coordinate that
// matters: x 11 for the upright axis, y 17 for the level one. The unused coordinate is sent as 0.
TEST_F(LayerSelect, MirrorAxesFollowTheirMode) {
    struct Case {
        int mode;
        double angle, x, y;
    };
    const Case cases[] = {
        {0, kPi / 2, 32, 0},
        {1, 0, 0, 24},
        {2, kPi / 2, 11, 0},
        {3, 0, 0, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " "
                                        << "angle " << c.angle << " "
                                        << "x " << c.x);
        CRasterLayer layer;
        Make(layer, 64, 48, {RECT{1, 1, 2, 2}});
        Trace();
        // Nothing is selected and the answer is not checked: only the arguments that reach the
        // engine count here.
        layer.MirrorSelectionAxis(c.mode, 11, 17, 1);
        const auto calls = Calls();
        const Call* m = Find(calls, "REDIT_MIRROR");
        ASSERT_NE(m, nullptr) << c.mode;
        EXPECT_DOUBLE_EQ(m->num("REDIT_MIRROR_ANGLE"), c.angle);
        EXPECT_EQ(m->num("G_XPOINT(&REDIT_MIRROR_POINT"), c.x);
        EXPECT_EQ(m->num("G_YPOINT(&REDIT_MIRROR_POINT"), c.y);
        EXPECT_EQ(m->num("REDIT_MIRROR_PRESERVE"), 1);
    }
    CRasterLayer layer;
    Make(layer, 64, 48);
    Trace();
    // An unknown mode is refused before the engine hears of it.
    EXPECT_EQ(layer.MirrorSelectionAxis(4, 0, 0, 0), 0);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(LayerSelect, MirrorAndLevelAnglesComeFromTheDirection) {
    struct Case {
        double dy, dx, angle;
    };
    // The angle is the negated slope angle of the direction, so (1, 1) gives -pi/4 and (-2, 2)
    // gives pi/4. A level direction gives 0 whichever way it points, and dx = 0 gives pi/2 without
    // a division.
    const Case mirror[] = {
        {0, -5, 0}, {0, 3, 0}, {4, 0, kPi / 2}, {1, 1, -kPi / 4}, {-2, 2, kPi / 4}};
    for (const Case& c : mirror) {
        SCOPED_TRACE(testing::Message() << "dy " << c.dy << " "
                                        << "dx " << c.dx << " "
                                        << "angle " << c.angle);
        CRasterLayer layer;
        Make(layer, 64, 48, {RECT{1, 1, 2, 2}});
        Trace();
        layer.MirrorSelection({5, 6}, c.dy, c.dx, TRUE);
        const auto calls = Calls();
        const Call* m = Find(calls, "REDIT_MIRROR");
        ASSERT_NE(m, nullptr);
        EXPECT_DOUBLE_EQ(m->num("REDIT_MIRROR_ANGLE"), c.angle) << c.dy << "," << c.dx;
        EXPECT_EQ(m->num("G_XPOINT(&REDIT_MIRROR_POINT"), 5);
        // The flag is turned round on its way: TRUE here arrives as PRESERVE 0, whereas
        // MirrorSelectionAxis above passed 1 and sent 1.
        EXPECT_EQ(m->num("REDIT_MIRROR_PRESERVE"), 0);
    }
    struct Level {
        CDPoint p2;
        BOOL vertical;
        double angle;
    };
    // Swapping the direction doesn't change the angle: (-10, -10) gives pi/4 like (10, 10), not
    // -3pi/4, so the picture is never turned upside down. With vertical set the line is brought
    // upright instead: pi/4 - pi/2 = -pi/4 for (10, 10), and -pi/4 + pi/2 = pi/4 for (10, -10).
    const Level level[] = {
        {{10, 10}, FALSE, kPi / 4},
        {{-10, -10}, FALSE, kPi / 4},
        {{10, -2}, FALSE, std::atan2(-2.0, 10.0)},
        {{10, 10}, TRUE, -kPi / 4},
        {{10, -10}, TRUE, kPi / 4},
    };
    for (const Level& c : level) {
        SCOPED_TRACE(testing::Message() << "vertical " << c.vertical << " "
                                        << "angle " << c.angle);
        CRasterLayer layer;
        Make(layer, 64, 48, {RECT{1, 1, 2, 2}});
        Trace();
        layer.RotateByPoints({0, 0}, c.p2, c.vertical);
        const auto calls = Calls();
        // Select all, the rotation about the first point, then deselect all.
        const Call* r = Find(calls, "REDIT_ROTATE");
        ASSERT_NE(r, nullptr);
        EXPECT_DOUBLE_EQ(r->num("REDIT_ROTATE_ANGLE"), c.angle);
        EXPECT_EQ(r->num("G_XPOINT(&REDIT_ROTATE_POINT"), 0);
        EXPECT_EQ(calls.front().name, "REDIT_FUNCTION");
        EXPECT_EQ(calls[2].name, "REDIT_ADD");
        EXPECT_EQ(calls[3].name, "REDIT_WINDOW");
        EXPECT_EQ(calls.back().name, "REDIT_ADD");
        // A removal by window ends in REDIT_WINDOW, REDIT_ADD, so these last two calls show the
        // deselection that follows the rotation.
        EXPECT_EQ(calls[calls.size() - 2].name, "REDIT_WINDOW");
        EXPECT_EQ(layer.HasSelection(), 0);
    }
    CRasterLayer hidden;
    Make(hidden, 64, 48, {RECT{1, 1, 2, 2}});
    // As with SelectAll, a hidden layer makes the whole operation return 0.
    hidden.m_bVisible = 0;
    EXPECT_EQ(hidden.RotateByPoints({0, 0}, {5, 5}, FALSE), 0);
}

// Shrinking comes before the move and the rotation, enlarging after them. A zero angle drops the
// rotation, and the scale is dropped only when both factors are 1: the pair 1.0 and 2.0 still
// scales.
TEST_F(LayerSelect, CombinedTransformsRunInTheirOrder) {
    struct Case {
        double angle, sx, sy;
        Strings order;
    };
    const Case cases[] = {
        {0.5, 0.5, 0.5, {"REDIT_SCALE", "REDIT_MOVE", "REDIT_ROTATE"}},
        {0.5, 2.0, 1.5, {"REDIT_MOVE", "REDIT_ROTATE", "REDIT_SCALE"}},
        {0.0, 1.0, 1.0, {"REDIT_MOVE"}},
        {0.0, 1.0, 2.0, {"REDIT_MOVE", "REDIT_SCALE"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "angle " << c.angle << " "
                                        << "sx " << c.sx << " "
                                        << "sy " << c.sy);
        CRasterLayer layer;
        Make(layer, 64, 48, {RECT{3, 3, 8, 8}});
        ASSERT_EQ(layer.SelectWindow({0, 0}, {20, 20}, FALSE), 1);
        Trace();
        const int result =
            layer.TransformSelection({3, 3}, {30, 20}, {5, 5}, c.angle, c.sx, c.sy, TRUE);
        const auto calls = Calls();
        // Other calls, such as the erase and the paste, lie between the transforms, so the three
        // kinds are filtered out to compare their order alone.
        Strings transforms;
        for (const Call& call : calls)
            if (call.name == "REDIT_MOVE" || call.name == "REDIT_ROTATE" ||
                call.name == "REDIT_SCALE")
                transforms.push_back(call.name);
        // A failing step ends the sequence; the steps that ran are the order's start.
        ASSERT_FALSE(transforms.empty());
        // This has to be an assertion that stops the test: the next line would otherwise step past
        // the end of the expected order.
        ASSERT_LE(transforms.size(), c.order.size());
        EXPECT_EQ(transforms, Strings(c.order.begin(), c.order.begin() + transforms.size()));
        if (result) {
            EXPECT_EQ(transforms, c.order);
        }
        // The copy went through the cut buffer and came back as the floating selection.
        EXPECT_TRUE(std::filesystem::exists(GetCutBufferPath()));
        EXPECT_TRUE(Has(calls, "REDIT_ERASE"));
        EXPECT_TRUE(Has(calls, "REDIT_PASTE"));
        const Call* scale = Find(calls, "REDIT_SCALE");
        if (scale) {
            // The vertical factor goes to the scanline argument and the horizontal one to the
            // pixel argument; the case with 2.0 and 1.5 would reveal a swap.
            EXPECT_EQ(scale->num("REDIT_SCALE_SCANLINE"), c.sy);
            EXPECT_EQ(scale->num("REDIT_SCALE_PIXEL"), c.sx);
            // Scaling first is about the start point, scaling last about the target.
            EXPECT_EQ(scale->num("G_XPOINT(&REDIT_SCALE_POINT"), c.sx < 1 ? 3 : 30);
        }
    }
}

// A dry run counts the operation's allocations, then one run per allocation makes just that one
// fail. Each run must end either in the complete result or in the state before the operation,
// compared pixel by pixel.
TEST_F(LayerSelect, AFailureAtAnyStepOfTheTransformPutsTheLayerBack) {
    struct Case {
        const char* name;
        std::function<int(CRasterLayer&)> run;
    };
    const Case cases[] = {
        {"move, turn and enlarge",
         [](CRasterLayer& l) {
             return l.TransformSelection({3, 3}, {30, 20}, {5, 5}, 0.5, 2.0, 1.5, TRUE);
         }},
        {"copy, shrink and turn",
         [](CRasterLayer& l) {
             return l.TransformSelection({3, 3}, {30, 20}, {5, 5}, 0.5, 0.5, 0.5, FALSE);
         }},
        {"move only",
         [](CRasterLayer& l) {
             return l.TransformSelection({3, 3}, {30, 20}, {5, 5}, 0.0, 1.0, 1.0, TRUE);
         }},
        {"mirrored copy",
         [](CRasterLayer& l) {
             return l.MirrorSelection({0, 24}, 0, 1, FALSE);
         }},
    };
    // Every run starts from an identically built layer, so allocation k means the same step in the
    // dry run and in the failing one. An ASSERT inside the lambda leaves only the lambda, not the
    // test.
    const auto make = [](CRasterLayer& layer) {
        // The second box lies outside the selecting window and stays in the raster, so damage to
        // unselected pixels shows up as well.
        Make(layer, 64, 48, {RECT{3, 3, 8, 8}, RECT{40, 30, 50, 33}});
        ASSERT_EQ(layer.SelectWindow({0, 0}, {20, 20}, FALSE), 1);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint64_t steps = 0;
        std::vector<unsigned char> doneRaster, doneSelection;
        {
            CRasterLayer layer;
            make(layer);
            // Read after the setup, so that steps counts only what the operation itself allocates.
            const std::uint64_t start = rastAllocationCount();
            ASSERT_EQ(c.run(layer), 1);
            steps = rastAllocationCount() - start;
            doneRaster = Pixels(layer.m_hRaster);
            doneSelection = Pixels(layer.m_hSelection);
        }
        // Every allocation of the operation fails once in turn.
        int failures = 0;
        for (std::uint64_t k = 0; k < steps; ++k) {
            SCOPED_TRACE(testing::Message() << "allocation " << k << " of " << steps);
            CRasterLayer layer;
            make(layer);
            const auto raster = Pixels(layer.m_hRaster), selection = Pixels(layer.m_hSelection);
            FailOneAllocation fail;
            // Armed only now, after the layer is built and its pixels are saved, so that k counts
            // from the operation's first allocation.
            fail.Arm(k);
            const int result = c.run(layer);
            // Disarmed before the comparisons, so a failure that was not used up can't hit
            // anything later.
            FailOneAllocation::Disarm();
            // Some allocations can fail without stopping the operation. It then has to give
            // exactly the undisturbed result, not a partial one reported as success.
            if (result) {
                EXPECT_EQ(Pixels(layer.m_hRaster), doneRaster);
                EXPECT_EQ(Pixels(layer.m_hSelection), doneSelection);
                continue;
            }
            ++failures;
            EXPECT_EQ(Pixels(layer.m_hRaster), raster);
            EXPECT_EQ(Pixels(layer.m_hSelection), selection);
            EXPECT_EQ(layer.HasSelection(), 1);
        }
        // Guards against an empty proof: if no injected failure ever made the operation fail, the
        // rollback checks above would never have run.
        EXPECT_GT(failures, 0);
    }
}

// ---- cut buffer -------------------------------------------------------------------------------

TEST_F(LayerSelect, CopyWritesTheSelectionsBoundingTilesToTheCutBuffer) {
    CRasterLayer layer;
    // The boxes hold 6 * 3 = 18 and 10 * 5 = 50 pixels, and only the first lies in the window
    // selected next.
    Make(layer, 100, 50, {RECT{40, 10, 45, 12}, RECT{90, 45, 99, 49}});
    ASSERT_EQ(layer.SelectWindow({35, 5}, {50, 20}, FALSE), 1);
    Trace();
    ASSERT_EQ(layer.CopySelection(), 1);
    // Copying asks only for the status: no erase and no drawing call may appear.
    EXPECT_EQ(CallNames(), (Strings{"REDIT_FUNCTION", "REDIT_ZOOM", "REDIT_STATUS"}));
    EXPECT_EQ(GetCutBufferPath(), (dir_ / "_C_U_T.$$$").string());
    std::FILE* f = std::fopen(GetCutBufferPath().c_str(), "rb");
    ASSERT_NE(f, nullptr);
    int detected = 0;
    rastImage image = rastImportImage(f, 0, 0, &detected, nullptr);
    // Closed before the assertion, because a failing ASSERT returns at once and would leave the
    // file open.
    std::fclose(f);
    ASSERT_NE(image, nullptr);
    // The same format number that the pastes send as REDIT_PASTE_FMT.
    EXPECT_EQ(detected, 10);
    // The window is the tile column 32..63 and tile row 0..31.
    EXPECT_EQ(rastGetImageWidth(image), 32);
    EXPECT_EQ(rastGetImageHeight(image), 32);
    EXPECT_EQ(Black(image), 18);
    // Pixel (40, 10) of the layer, seen from the window's origin: 40 - 32 = 8 across, 10 - 0 = 10
    // down.
    EXPECT_EQ(PixelIsBlackTPicture(image, 8, 10), 1);
    rastFreeImage(image);
    // The raster keeps its pixels.
    EXPECT_EQ(Black(layer.m_hRaster) + Black(layer.m_hSelection), 18 + 50);

    // Bounds reaching past the raster are cut to its last column and row (the window
    // now holds both boxes: columns 32..127 and rows 0..63 before the cut).
    ASSERT_EQ(layer.SelectWindow({85, 40}, {100, 50}, FALSE), 1);
    ASSERT_EQ(layer.CopySelection(), 1);
    f = std::fopen(GetCutBufferPath().c_str(), "rb");
    ASSERT_NE(f, nullptr);
    image = rastImportImage(f, 0, 0, &detected, nullptr);
    std::fclose(f);
    ASSERT_NE(image, nullptr);
    // The columns 32..127 are cut at the raster's width of 100, which leaves 68; the rows 0..63
    // are cut at 50.
    EXPECT_EQ(rastGetImageWidth(image), 100 - 32);
    EXPECT_EQ(rastGetImageHeight(image), 50);
    rastFreeImage(image);
}

// The order protects the user's pixels: the cut buffer is written first, and the erase is sent
// only if that worked. Otherwise a full disk or a bad folder would destroy the selection with no
// copy of it.
TEST_F(LayerSelect, CutErasesOnlyWhenTheCutBufferWasWritten) {
    CRasterLayer layer;
    Make(layer, 64, 48, {RECT{10, 10, 14, 14}, RECT{50, 40, 52, 42}});
    ASSERT_EQ(layer.SelectWindow({0, 0}, {30, 30}, FALSE), 1);

    // The folder doesn't exist, so the cut buffer file can't be created.
    SetLayerWorkFolder((dir_ / "missing" / "folder").string().c_str());
    Trace();
    EXPECT_EQ(layer.CutSelection(), 0);
    EXPECT_FALSE(Has(Calls(), "REDIT_ERASE"));
    ASSERT_EQ(boxes_.calls.size(), 1u);
    EXPECT_EQ(boxes_.calls[0].id, 50016u);
    // The boxes of 5 * 5 = 25 and 3 * 3 = 9 pixels are both still there after the refused cut.
    EXPECT_EQ(Black(layer.m_hRaster) + Black(layer.m_hSelection), 34);
    EXPECT_EQ(layer.CopySelection(), 0);
    // The recorded boxes add up, so the failed copy has reported its own failure beside the cut's.
    EXPECT_EQ(boxes_.calls.size(), 2u);

    SetLayerWorkFolder(dir_.string().c_str());
    Trace();
    EXPECT_EQ(layer.CutSelection(), 1);
    EXPECT_TRUE(Has(Calls(), "REDIT_ERASE"));
    EXPECT_TRUE(std::filesystem::exists(GetCutBufferPath()));
    // Only the unselected box of 9 pixels remains; the point checked next was the middle of the
    // erased one.
    EXPECT_EQ(Black(layer.m_hRaster), 9);
    EXPECT_EQ(PixelIsBlackTPicture(layer.m_hRaster, 12, 12), 0);

    CRasterLayer other;
    Make(other, 64, 48, {RECT{1, 1, 2, 2}});
    ASSERT_EQ(other.SelectWindow({0, 0}, {10, 10}, FALSE), 1);
    Trace();
    // Deleting erases without going through the cut buffer, so no status query precedes the erase.
    EXPECT_EQ(other.DeleteSelection(), 1);
    EXPECT_EQ(CallNames(),
              (Strings{"REDIT_FUNCTION", "REDIT_ZOOM", "REDIT_ERASE", "REDIT_PICK_SELECT"}));
    EXPECT_EQ(Black(other.m_hRaster), 0);
}

// The file is missing, so all three pastes fail. The tests look at the calls sent around the
// failure and at the blank flag, which must not be cleared by a paste that brought nothing in.
TEST_F(LayerSelect, PastesReportTheEnginesAnswer) {
    CRasterLayer layer;
    // The two resolutions differ on purpose, so that swapping them on the way to the engine would
    // show.
    ASSERT_EQ(layer.CreateRaster(64, 48, 400, 300), 1);
    const std::string missing = Path("nothing.tif");
    Trace();
    EXPECT_EQ(layer.PasteSelectionFromFile(missing.c_str()), 0);
    auto calls = Calls();
    ASSERT_EQ(Names(calls),
              (Strings{"REDIT_FUNCTION", "REDIT_ZOOM", "REDIT_CANCEL", "REDIT_PICK_SELECT",
                       "REDIT_PASTE", "REDIT_ADD", "REDIT_PREVIOUS"}));
    const Call& paste = calls[4];
    EXPECT_EQ(paste.num("G_XPOINT(&REDIT_PASTE_INSERT"), 0);
    // The paste as a selection is inserted at the left edge and at the raster's height, 48, one
    // below its last row.
    EXPECT_EQ(paste.num("G_YPOINT(&REDIT_PASTE_INSERT"), 48);
    EXPECT_EQ(paste.num("REDIT_PASTE_FMT"), 10);
    // x's resolution (the column one) first.
    EXPECT_EQ(paste.num("REDIT_PASTE_ROW_DPI"), 300);
    EXPECT_EQ(paste.num("REDIT_PASTE_COLUMN_DPI"), 400);
    // A failed paste leaves the blank raster blank.
    EXPECT_EQ(layer.m_bRasterBlank, 1);

    EXPECT_EQ(layer.PasteFromFile({-3, 1000}, missing.c_str()), 0);
    // No Trace() comes between: the list expected here shows that each Calls() returns only what
    // was recorded since the last one.
    calls = Calls();
    ASSERT_EQ(Names(calls),
              (Strings{"REDIT_FUNCTION", "REDIT_ZOOM", "REDIT_STATUS", "REDIT_CANCEL",
                       "REDIT_PICK_SELECT", "REDIT_PASTE", "REDIT_ADD", "REDIT_PREVIOUS"}));
    EXPECT_EQ(calls[5].num("G_XPOINT(&REDIT_PASTE_INSERT"), -3);
    // The row 1000 is held to the last row, 47, while the column -3 passes through unchanged.
    EXPECT_EQ(calls[5].num("G_YPOINT(&REDIT_PASTE_INSERT"), 47);

    EXPECT_EQ(layer.PasteCopyFromFile({2, 10}, missing.c_str()), 0);
    calls = Calls();
    // Unlike the two pastes above, this one sends no REDIT_PREVIOUS after the paste.
    ASSERT_EQ(Names(calls), (Strings{"REDIT_FUNCTION", "REDIT_ZOOM", "REDIT_STATUS", "REDIT_CANCEL",
                                     "REDIT_PICK_SELECT", "REDIT_PASTE", "REDIT_ADD"}));
    EXPECT_EQ(calls[5].num("G_YPOINT(&REDIT_PASTE_INSERT"), 10);
    EXPECT_EQ(layer.m_bRasterBlank, 1);
}

TEST_F(LayerSelect, ACopyPastedBackFloatsAsTheSelection) {
    CRasterLayer source;
    Make(source, 64, 48, {RECT{4, 20, 9, 23}});
    ASSERT_EQ(source.SelectWindow({0, 0}, {64, 48}, FALSE), 1);
    // Exports the whole selection image rather than the tiles around the ink, as CopySelection
    // would, so the pixels come back at their old coordinates when pasted.
    ASSERT_EQ(ExportImageFile(GetCutBufferPath().c_str(), source.m_hSelection, 10), 1);

    CRasterLayer target;
    Make(target, 64, 48);
    ASSERT_EQ(target.m_bRasterBlank, 1);
    ASSERT_EQ(target.PasteSelectionFromFile(GetCutBufferPath().c_str()), 1);
    EXPECT_EQ(target.m_bRasterBlank, 0);
    // Brings the flag up to date with the pasted pixels before HasSelection is asked.
    target.UpdateSelectionFlag();
    EXPECT_EQ(target.HasSelection(), 1);
    EXPECT_EQ(PixelIsBlackTPicture(target.m_hSelection, 4, 20), 1);
    EXPECT_EQ(Black(target.m_hSelection), 24);
    // Ending the selection merges the floating pixels into the raster; (9, 23) is the box's last
    // pixel.
    ASSERT_EQ(target.EndSelection(), 1);
    EXPECT_EQ(PixelIsBlackTPicture(target.m_hRaster, 9, 23), 1);
}

// A selection on one layer survives whatever another layer does in between: deselecting
// it later puts every lifted pixel back into its raster, and the other layer keeps its
// own pixels and selection.
TEST_F(LayerSelect, EachLayerDeselectsItsOwnSelectionAfterWorkOnAnother) {
    struct Case {
        const char* name;
        void (*other)(CRasterLayer&);
        bool deselectAll;  // DeselectAll instead of SelectAll(1, 1)
    };
    // Each entry makes the engine work on the second layer while the first still has pixels
    // lifted. What the engine remembers then belongs to the other layer, and the first must not
    // rely on it when it deselects.
    const Case cases[] = {
        {"paste of a copy",
         [](CRasterLayer& o) {
             o.PasteCopyFromFile({10, 10}, GetCutBufferPath().c_str());
         },
         false},
        {"paste of a copy, DeselectAll",
         [](CRasterLayer& o) {
             o.PasteCopyFromFile({10, 10}, GetCutBufferPath().c_str());
         },
         true},
        {"selection ended", [](CRasterLayer& o) { o.EndSelection(); }, false},
        {"select all", [](CRasterLayer& o) { o.SelectAll(0, 0); }, false},
        {"select all, DeselectAll", [](CRasterLayer& o) { o.SelectAll(0, 0); }, true},
        {"window",
         [](CRasterLayer& o) {
             o.SelectWindow({0, 0}, {20, 20}, FALSE);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRasterLayer source, other;
        Make(source, 64, 48, {RECT{4, 20, 9, 23}, RECT{50, 2, 53, 5}});
        Make(other, 64, 48, {RECT{2, 2, 5, 5}});
        // Taken before the selection lifts anything, so the final comparison demands the raster
        // exactly as it was drawn.
        const auto before = Pixels(source.m_hRaster);
        ASSERT_EQ(source.SelectWindow({0, 0}, {30, 48}, FALSE), 1);
        // Also writes the cut buffer file that the paste cases read.
        ASSERT_EQ(source.CopySelection(), 1);
        ASSERT_EQ(Black(source.m_hSelection), 24);

        c.other(other);
        // Measured after the other layer's work and again after the deselection, so only changes
        // caused by the first layer's deselection count.
        const long otherInk = Black(other.m_hRaster) + Black(other.m_hSelection);
        const auto otherSelection = Pixels(other.m_hSelection);

        if (c.deselectAll)
            EXPECT_EQ(source.DeselectAll(), 1);
        else
            EXPECT_EQ(source.SelectAll(1, 1), 1);
        EXPECT_EQ(source.HasSelection(), 0);
        EXPECT_EQ(Black(source.m_hSelection), 0);
        EXPECT_EQ(Pixels(source.m_hRaster), before);
        EXPECT_EQ(Black(other.m_hRaster) + Black(other.m_hSelection), otherInk);
        EXPECT_EQ(Pixels(other.m_hSelection), otherSelection);
    }
}

// The raster is saved to a work file and the selection erased before the warp. The later load and
// paste bring the unwarped raster back and put the warped picture over it as a floating selection.
TEST_F(LayerSelect, TheWarpFloatsOverTheUnwarpedRaster) {
    CRasterLayer layer;
    // Columns 10..20 and rows 10..12 hold 11 * 3 = 33 pixels, the count the raster must show after
    // every outcome below.
    Make(layer, 64, 48, {RECT{10, 10, 20, 12}});
    const CDPoint src[] = {{0, 0}, {63, 0}, {0, 47}}, dst[] = {{1, 0}, {63, 1}, {0, 46}};
    Trace();
    const int result = layer.WarpByControlPoints(src, dst, 3);
    const auto calls = Calls();
    const Strings head{"REDIT_FUNCTION", "REDIT_ZOOM", "REDIT_ERASE", "REDIT_PICK_SELECT",
                       "REDIT_FUNCTION", "REDIT_ZOOM", "REDIT_WARP"};
    // Checked first, because the names are sliced by the length of this expected start.
    ASSERT_GE(calls.size(), head.size());
    const Strings names = Names(calls);
    EXPECT_EQ(Strings(names.begin(), names.begin() + head.size()), head);
    EXPECT_EQ(calls[6].num("REDIT_WARP_MODE"), 1);
    EXPECT_EQ(calls[6].num("REDIT_WARP_NUMBER_OF_POINTS"), 3);
    EXPECT_TRUE(Has(calls, "REDIT_LOAD"));
    EXPECT_TRUE(Has(calls, "REDIT_PASTE"));
    EXPECT_TRUE(std::filesystem::exists(GetWarpWorkFilePath()));
    EXPECT_EQ(GetWarpWorkFilePath(), (dir_ / "_M_B_K.$$$").string());
    // Whatever the warp did, the raster under the floating selection is the unwarped one.
    EXPECT_EQ(Black(layer.m_hRaster), 33);
    EXPECT_EQ(PixelIsBlackTPicture(layer.m_hRaster, 10, 10), 1);
    // The engine may refuse the warp; a floating selection is expected only when the call reports
    // success.
    if (result) {
        layer.UpdateSelectionFlag();
        EXPECT_EQ(layer.HasSelection(), 1);
    }

    // Without a work file nothing is touched.
    SetLayerWorkFolder((dir_ / "missing").string().c_str());
    Trace();
    EXPECT_EQ(layer.WarpByControlPoints(src, dst, 3), 0);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(Black(layer.m_hRaster), 33);
}

}  // namespace
}  // namespace ltest
