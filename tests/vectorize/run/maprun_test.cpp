// The map conversion run end to end: generated map-like drawings in, lines and point
// lists out; and its parameters, hand-back and stages one by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "rastkit/rastkit.h"
#include "support/drawgen.h"
#include "vectorize/cleanup/vrholes.h"
#include "vectorize/core/vrcheck.h"
#include "vectorize/core/vrdbutil.h"
#include "vectorize/core/vrgeom.h"
#include "vectorize/deseg/vrmapds.h"
#include "vectorize/deseg/vrtree.h"
#include "vectorize/deseg/vrwidth.h"
#include "vectorize/junction/vrjunct.h"
#include "vectorize/run/vrmapr2v.h"
#include "vectorize/vrmapresults.h"
#include "vectorize/vrpicture.h"

namespace {

using vrtest::Blank;
using vrtest::Picture;
using vrtest::PicturePtr;

using vrtest::Collect;
using vrtest::Pt;
using vrtest::SegDist;
using vrtest::Shape;

// Drives the map conversion at two levels: whole runs over drawn pictures, and single pieces such
// as width classes, curve hand-back and the spatial tree called directly. In a whole run the
// picture goes to rastMapConvert, which gives its results to Collect; they gather in shapes_, and
// the tests measure them against the geometry that was drawn. Width, unit, snap and tree settings
// go through free functions rather than the fixture, so a test that depends on them sets them
// first. The stage test makes the same kind of run by hand, with its own parameter record.
class MapRun : public VrMapResultsTest {
protected:
    // Shapes are appended to shapes_ and nothing is cleared here, so a test that runs twice must
    // empty the list in between.
    int Run(TPicture* pic) {
        double widths[8] = {0.1, 0.2, 0.3, 0.5, 0.8, 1.0, 1.5, 2.0};
        return rastMapConvert(pic, 5.0, widths, 2, 1, 1, 1, 0, 'M', Collect);
    }
};

// ---- Parameters ----------------------------------------------------------------------------

TEST_F(MapRun, WidthsBecomeSortedDistinctPixelClasses) {
    // At 400 dpi a millimetre is 15.75 pixels, so 0.1 mm gives 1.57, rounded to 2, and 0.8 mm
    // gives 12.6, rounded to 13. The repeated 0.2 and 1.0 are there to be merged by the sort.
    const double mm[8] = {0.1, 0.2, 0.2, 0.3, 0.5, 0.8, 1.0, 1.0};
    set_mapparam_widths(mm);
    set_mapparam_units('M');
    reset_mapparam();
    const std::int32_t* px = get_mapparam_widths(0, 400);
    int w[8];
    // Classes start at 2 pixels, so thinner widths are raised to that before sorting.
    for (int i = 0; i < 8; ++i) w[i] = std::max(2, px[i]);
    EXPECT_EQ(std::vector<int>(w, w + 8), (std::vector<int>{2, 3, 3, 5, 8, 13, 16, 16}));
    vrSortLineWidths(w);
    // Eight widths shrink to six classes, and -1 marks the end of the list. The slot after the
    // marker is not compared.
    EXPECT_EQ(std::vector<int>(w, w + 7), (std::vector<int>{2, 3, 5, 8, 13, 16, -1}));
    // A second conversion at another resolution uses it.
    reset_mapparam();
    // Entry 6 is 1.0 mm, which is 7.87 pixels at 200 dpi and so 8; a value kept from the first
    // conversion would still be 16.
    EXPECT_EQ(get_mapparam_widths(0, 200)[6], 8);
}

TEST_F(MapRun, SnapClassesAndWidthClassDifferences) {
    // A width goes to the nearest entry: 4 is one away from 3 and two from 6, so it gives 3. At 8,
    // halfway between 6 and 10, the larger entry wins.
    const std::uint8_t table[] = {3, 6, 10, 255};
    Set_snap_values(table);
    struct Case {
        int w, cls;
    } cases[] = {{1, 3}, {4, 3}, {5, 6}, {8, 10}, {12, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        EXPECT_EQ(snap_val(static_cast<std::uint16_t>(c.w)), c.cls);
    }
    VrRecord a{}, b{};
    vrSetType(&a, VR_LINK);
    vrSetType(&b, VR_LINK);
    // 4 and 5 pixels: neighbouring classes, but only a pixel apart.
    a.link.width = 20;
    // Link widths are held in fifths of a pixel, so 20 and 25 stand for 4 and 5 pixels.
    b.link.width = 25;
    a.link.pntlength = b.link.pntlength = 200;
    EXPECT_EQ(Width_classes_differ(&a, &b, 0), 0);
    // 2 and 4 pixels both snap to 3, so the class pair is the same as before; the gap of three
    // pixels instead of one is what changes the answer.
    a.link.width = 10;  // 2 pixels against 5
    EXPECT_EQ(Width_classes_differ(&a, &b, 0), 1);
    b.link.pntlength = 40;  // too short to judge
    EXPECT_EQ(Width_classes_differ(&a, &b, 0), 0);
    // Sub-pixel widths count as a pixel and divide by nothing.
    a.link.width = 0;
    b.link.width = 3;
    EXPECT_EQ(Width_classes_differ(&a, &b, 0), 0);
}

// ---- Hand-back -------------------------------------------------------------------------------

TEST_F(MapRun, CurvePointsEndByTheirCountNotAtTheOrigin) {
    VrRecord* curve = V_Create_record(VR_CURVE);
    curve->curve.width = 10;
    curve->curve.pointCount = 3;
    // The point block is built by hand and tied to its curve in both directions, through back and
    // through curve.points.
    auto* block = static_cast<VrPointBlock*>(vrDbCalloc(1, sizeof(VrPointBlock)));
    block->back = curve;
    // Each point is packed in one word, x in the low 16 bits and y in the high 16, so this is (5,
    // 7). Pixel (0, 0) therefore packs to a zero word, which must not be taken for an end marker.
    block->points[0] = 5u | (7u << 16);
    block->points[1] = 0;  // pixel (0, 0)
    block->points[2] = 9u | (2u << 16);
    curve->curve.points = block;
    rastMapSendCurve(curve, Collect);
    ASSERT_EQ(shapes_.size(), 1u);
    ASSERT_EQ(shapes_[0].points.size(), 3u);
    EXPECT_EQ(shapes_[0].points[1].x, 0);
    EXPECT_EQ(shapes_[0].points[2].x, 9);
    // Width 10 in fifths of a pixel comes back as 2.0 pixels.
    EXPECT_DOUBLE_EQ(shapes_[0].width, 2.0);
    // A curve with no points hands back nothing, so the count of shapes stays at one.
    curve->curve.pointCount = 0;
    rastMapSendCurve(curve, Collect);
    EXPECT_EQ(shapes_.size(), 1u);
    V_Free_record(curve);
}

// Destroying the current tree must also clear the current pointer, or later callers of
// Get_spatial_tree would receive freed memory.
TEST_F(MapRun, DestroyedTreeStopsBeingCurrent) {
    VrTree* tree = Build_map_grid(0, 0, 100, 100);
    Set_spatial_tree(tree);
    Tree_destroy(tree);
    EXPECT_EQ(Get_spatial_tree(), nullptr);
}

// ---- Generated drawings ----------------------------------------------------------------------

TEST_F(MapRun, BlankImageProducesNothing) {
    PicturePtr pic = Blank(200, 100, 400);
    EXPECT_EQ(Run(pic.get()), R2V_NOTHING);
    EXPECT_TRUE(shapes_.empty());
}

// A thick winding road: every point handed back lies within a pixel of the drawn
// centre line, and the road comes back as one shape.
TEST_F(MapRun, WindingRoadFollowsItsCentreLine) {
    // mm is the number of pixels in a millimetre, here 15.75, so lengths below can be written in
    // millimetres and multiplied by it.
    const double dpi = 400, mm = dpi / 25.4;
    const int w = int(80 * mm), h = int(60 * mm);
    PicturePtr pic = Blank(w, h, dpi);
    Picture canvas{pic.get()};
    drawgen::Drawing<Picture> d(canvas, w, h);
    std::vector<Pt> centre;
    // 201 points along one full sine period give 200 short strokes, close enough together to pass
    // for a smooth curve.
    for (int i = 0; i <= 200; ++i) {
        const double t = i / 200.0;
        centre.push_back({10 * mm + 60 * mm * t, 30 * mm + 15 * mm * std::sin(t * 2 * M_PI)});
    }
    const double lw = 0.8 * mm;
    for (std::size_t i = 0; i + 1 < centre.size(); ++i)
        d.Line(centre[i].x, centre[i].y, centre[i + 1].x, centre[i + 1].y, lw);

    ASSERT_EQ(Run(pic.get()), R2V_DONE);
    ASSERT_FALSE(shapes_.empty());
    std::size_t points = 0;
    for (const Shape& s : shapes_) {
        EXPECT_NEAR(s.width, lw, 2.0);
        for (const Pt& p : s.points) {
            // The distance to the road is the smallest distance to any of its 200 segments, since
            // a returned point need not match a drawn one.
            double best = 1e9;
            for (std::size_t i = 0; i + 1 < centre.size(); ++i)
                best = std::min(best, SegDist(p, centre[i], centre[i + 1]));
            EXPECT_LE(best, 1.0) << p.x << "," << p.y;
            ++points;
        }
    }
    // The distance check passes trivially when few points come back, so a minimum number is
    // required as well.
    EXPECT_GT(points, 10u);
    EXPECT_EQ(shapes_.size(), 1u);
    EXPECT_EQ(shapes_[0].kind, R2V_POINT_LIST);
}

// Two roads crossing and a fork: the straight parts of each come back as one shape from
// end to end through the crossing.
TEST_F(MapRun, CrossingRoadsComeBackWholeThroughTheJunction) {
    const double dpi = 400, mm = dpi / 25.4;
    const int w = int(60 * mm), h = int(60 * mm);
    PicturePtr pic = Blank(w, h, dpi);
    Picture canvas{pic.get()};
    drawgen::Drawing<Picture> d(canvas, w, h);
    const double lw = 0.6 * mm;
    d.Line(5 * mm, 30 * mm, 55 * mm, 30 * mm, lw);
    d.Line(30 * mm, 5 * mm, 30 * mm, 55 * mm, lw);
    ASSERT_EQ(Run(pic.get()), R2V_DONE);
    int horizontal = 0, vertical = 0;
    for (const Shape& s : shapes_) {
        const Pt a = s.points.front(), b = s.points.back();
        for (const Pt& p : s.points) {
            // A point near either centre line is accepted, because a shape's direction is not
            // known yet.
            const bool onH = std::fabs(p.y - 30 * mm) <= 1.0;
            const bool onV = std::fabs(p.x - 30 * mm) <= 1.0;
            EXPECT_TRUE(onH || onV) << p.x << "," << p.y;
        }
        // The full length is 50 mm, about 787 pixels, with one road width (9.4 pixels) of slack
        // for the ends. A road cut at the crossing would give pieces of about 394 pixels, which
        // count for neither direction.
        if (std::fabs(std::fabs(a.x - b.x) - 50 * mm) < lw) ++horizontal;
        if (std::fabs(std::fabs(a.y - b.y) - 50 * mm) < lw) ++vertical;
    }
    EXPECT_EQ(horizontal, 1);
    EXPECT_EQ(vertical, 1);
}

// Every stage leaves a consistent database.
TEST_F(MapRun, EveryStageLeavesAConsistentDatabase) {
    const double dpi = 300, mm = dpi / 25.4;
    const int w = int(70 * mm), h = int(50 * mm);
    PicturePtr pic = Blank(w, h, dpi);
    Picture canvas{pic.get()};
    drawgen::Drawing<Picture> d(canvas, w, h);
    // The first three strokes share the point (35, 25), making a crossing with a branch. The short
    // thick stroke, the disc and the circle touch nothing, so the stages also meet isolated
    // objects.
    d.Line(5 * mm, 25 * mm, 65 * mm, 25 * mm, 0.8 * mm);
    d.Line(35 * mm, 5 * mm, 35 * mm, 45 * mm, 0.4 * mm);
    d.Line(35 * mm, 25 * mm, 60 * mm, 45 * mm, 0.4 * mm);
    d.Line(10 * mm, 5 * mm, 20 * mm, 20 * mm, 1.2 * mm);
    d.Disc(55 * mm, 10 * mm, 4 * mm);
    d.Circle(15 * mm, 38 * mm, 6 * mm, 0.3 * mm);

    vrRecogParam* param = vrCreateVrRecogParam(2);
    param->resolution = 300;
    param->smallMax = 0;
    // The class list ends at the first -1, leaving five classes from 2 to 14 pixels.
    vrSetLineWidths(param, 2, 4, 6, 9, 14, -1, 0, 0, -1);
    VrDatabasePair* pair = vrMapR2v(pic.get(), param, nullptr);
    ASSERT_NE(pair, nullptr);
    VrDatabaseHandle* db = pair->first;
    ASSERT_TRUE(db && db->objects);
    EXPECT_EQ(db->kind, 2);
    EXPECT_EQ(db->mapCreated, 1);
    EXPECT_EQ(DBG_vr_data_consistent(__FILE__, __LINE__, db), 1);
    // The stages work on the same database in turn, each taking what the one before left, so a
    // check after every call shows which stage broke it.
    vrDbFillHoles(db);
    EXPECT_EQ(DBG_vr_data_consistent(__FILE__, __LINE__, db), 1);
    VrMapTopoDeseg(db, param);
    EXPECT_EQ(DBG_vr_data_consistent(__FILE__, __LINE__, db), 1);
    VrMapSpatialDeseg(db, param);
    EXPECT_EQ(DBG_vr_data_consistent(__FILE__, __LINE__, db), 1);
    VrProcessJunctions(db);
    EXPECT_EQ(DBG_vr_data_consistent(__FILE__, __LINE__, db), 1);
    vrMapPolylineDeseg(db, param);
    EXPECT_EQ(DBG_vr_data_consistent(__FILE__, __LINE__, db), 1);
    // Hand-back reads the database, so it has to come before the pair is freed.
    rastMapHandBack(db, Collect);
    EXPECT_FALSE(shapes_.empty());
    vrFreeVrDatabasePair(pair);
    vrFreeVrRecogParam(param);
}

TEST_F(MapRun, BadUnitLetterAbortsTheRun) {
    PicturePtr pic = Blank(100, 100, 400);
    Picture canvas{pic.get()};
    drawgen::Drawing<Picture> d(canvas, 100, 100);
    d.Line(10, 50, 90, 50, 5);
    double widths[8] = {};
    EXPECT_EQ(rastMapConvert(pic.get(), 5.0, widths, 2, 1, 1, 1, 0, 'X', Collect), R2V_ABORTED);
    // The log text ties the abort to the unit letter, as the return code alone would not tell it
    // from another failure.
    EXPECT_NE(LogText().find("get_param - invalid Units"), std::string::npos);
}

}  // namespace

namespace {

// The map run's objects, too, go through the front end on several threads: the shapes,
// in their order, are those of one thread.
TEST_F(MapRun, ShapesAreTheSameOnAnyNumberOfThreads) {
    const double dpi = 200, mm = dpi / 25.4;
    const int w = int(200 * mm), h = int(150 * mm);
    PicturePtr pic = Blank(w, h, dpi);
    Picture canvas{pic.get()};
    drawgen::Drawing<Picture> d(canvas, w, h);
    drawgen::DrawSheet(d, dpi, 11);
    // Flattens the shapes in order into one list of kind, width and coordinates, so a single exact
    // comparison catches a changed value as well as a changed order.
    auto key = [](const std::vector<Shape>& shapes) {
        std::vector<double> k;
        for (const Shape& s : shapes) {
            k.push_back(s.kind);
            k.push_back(s.width);
            for (const Pt& p : s.points) k.insert(k.end(), {p.x, p.y});
        }
        return k;
    };
    std::vector<double> single;
    // One thread must come first, because its result is the reference for the other counts.
    for (int threads : {1, 2, 8}) {
        SCOPED_TRACE(threads);
        r2vSetThreadCount(threads);
        shapes_.clear();
        ASSERT_EQ(Run(pic.get()), R2V_DONE);
        // Two empty results would compare equal, so the drawing must yield plenty of shapes for
        // the comparison to mean anything.
        ASSERT_GT(shapes_.size(), 100u);
        if (threads == 1)
            single = key(shapes_);
        else
            EXPECT_EQ(key(shapes_), single);
    }
}

}  // namespace
