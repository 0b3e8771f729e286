// Refinement of junction shapes into triangles and the raster check behind it.
#include <cmath>
#include <cstring>
#include <vector>

#include "vectorize/cleanup/vrrefine.h"
#include "vectorize/core/vrgeom.h"
#include "vectorize/core/vrraster.h"
#include "vectorize/trace/vrfill.h"
#include "vectorize/vrdb_util.h"

namespace {

class RefineTest : public VrDbTest {
protected:
    // A straight link with its fitted line and the regression data of its pixels.
    VrRecord* Straight(VrRecord* a, VrRecord* b, int width, int weight = 0) {
        VrRecord* l = Link(VR_LINK, a, b);
        l->link.width = static_cast<std::uint16_t>(width);
        FitLine(l);
        const double len = std::sqrt(Dist2({l->link.x1, l->link.y1}, {l->link.x2, l->link.y2}));
        l->link.pntlength = static_cast<std::uint16_t>(weight ? weight : int(len));
        return l;
    }
    static double Dist2(RefinePoint a, RefinePoint b) {
        const double dx = a.x - b.x, dy = a.y - b.y;
        return dx * dx + dy * dy;
    }
    static void FitLine(VrRecord* l) {
        VrLinkBody& k = l->link;
        k.cx = (k.x1 + k.x2) / 2;
        k.cy = (k.y1 + k.y2) / 2;
        Unit_direction(k.x2 - k.x1, k.y2 - k.y1, &k.dx, &k.dy);
        if (!k.reg) k.reg = V_Create_regres();
        const int steps = std::max(std::abs(k.x2 - k.x1), std::abs(k.y2 - k.y1));
        for (int s = 0; s <= steps; ++s) {
            const double t = steps ? double(s) / steps : 0;
            V_Regres_add_point(k.reg,
                               static_cast<std::uint16_t>(std::lround(k.x1 + t * (k.x2 - k.x1))),
                               static_cast<std::uint16_t>(std::lround(k.y1 + t * (k.y2 - k.y1))));
        }
    }
    static void SetPolygon(VrRecord* blob, const std::vector<RefinePoint>& pts,
                           std::uint16_t code = VR_FILL_POLYGON) {
        VrFillItem* f = vrNewFillPolygon(static_cast<std::uint16_t>(pts.size()), "test");
        f->code = code;
        for (std::size_t k = 0; k < pts.size(); ++k) {
            vrFillData(f)[2 * k] = static_cast<std::uint16_t>(pts[k].x);
            vrFillData(f)[2 * k + 1] = static_cast<std::uint16_t>(pts[k].y);
        }
        vrAppendFillShape(blob, f);
    }
    static std::vector<RefinePoint> Triangle(const VrRecord* blob) {
        const VrFillItem* f = blob->junc.fill;
        if (!f || f->next || f->code != VR_FILL_POLYGON || vrFillCount(f) != 3) return {};
        const std::uint16_t* d = vrFillData(f);
        EXPECT_EQ(d[6], 0xFFFF);
        return {{d[0], d[1]}, {d[2], d[3]}, {d[4], d[5]}};
    }
    // Pixels of a filled triangle as the work rasters draw it.
    static int TrianglePixels(RefinePoint a, RefinePoint b, RefinePoint c) {
        VrRaster* r = VrRasterCreate(400, 2000);
        const std::int16_t pts[6] = {std::int16_t(a.x), std::int16_t(a.y), std::int16_t(b.x),
                                     std::int16_t(b.y), std::int16_t(c.x), std::int16_t(c.y)};
        VrRasterFillPolygon(1, r, pts, 3);
        int n = 0;
        std::int16_t len;
        VrRasterRewind(r);
        while (VrRasterNextRun(r, nullptr, nullptr, &len)) n += len;
        VrRasterDestroy(r);
        return n;
    }
};

// ---- Raster check ---------------------------------------------------------------------

TEST_F(RefineTest, RasterCheckAcceptsAShapeItExplainsAndRefusesSizesOutsideItsLimits) {
    // Find triangles of exactly 100 and 10000 pixels and one just inside each limit.
    RefinePoint at100{}, at101{}, at10000{}, below10000{};
    for (int a = 5; a < 40; ++a)
        for (int b = 5; b < 40; ++b) {
            const int n = TrianglePixels({100, 100}, {100 + a, 100}, {100, 100 + b});
            if (n == 100 && !at100.x) at100 = {a, b};
            if (n > 100 && n < 200 && !at101.x) at101 = {a, b};
        }
    for (int a = 130; a < 160 && !at10000.x; ++a)
        for (int b = 2 * 10000 / a - 10; b < 2 * 10000 / a + 10 && !at10000.x; ++b) {
            const int n = TrianglePixels({100, 100}, {100 + a, 100}, {100, 100 + b});
            if (n == 10000) at10000 = {a, b};
            if (n < 10000 && n > 9000 && !below10000.x) below10000 = {a, b};
        }
    struct Size {
        RefinePoint legs;
        int expected;
    };
    std::vector<Size> sizes = {{at101, 1}, {below10000, 1}};
    if (at100.x) sizes.push_back({at100, 0});
    if (at10000.x) sizes.push_back({at10000, 0});
    for (const Size& s : sizes) {
        SCOPED_TRACE(testing::Message() << "case " << (&s - sizes.data()));
        VrRecord* j = Junction(VR_BLOB, 100, 100, 10);
        const RefinePoint b1{100, 100}, b2{100 + s.legs.x, 100}, p2{100, 100 + s.legs.y};
        SetPolygon(j, {b1, b2, p2});
        RefineItem c;
        c.junction = j;
        c.p1 = {100 + s.legs.x / 2, 100};
        c.p2 = p2;
        RefineInvolved inv;
        inv.entries[inv.length++] = j;
        EXPECT_EQ(Triangle_matches_raster(c, inv, b1, b2, p2), s.expected)
            << s.legs.x << "x" << s.legs.y;
    }
}

TEST_F(RefineTest, RasterCheckRefusesTallRecordsAndWeighsMismatchByBaseOverHeight) {
    VrRecord* j = Junction(VR_BLOB, 100, 40100, 10);
    const RefinePoint b1{80, 40080}, b2{120, 40080}, p2{100, 40140};
    SetPolygon(j, {b1, b2, p2});
    RefineItem c;
    c.junction = j;
    c.p1 = {100, 40080};
    c.p2 = p2;
    RefineInvolved inv;
    inv.entries[inv.length++] = j;
    // Far below row 32767 the check still works on the rows the records occupy.
    EXPECT_EQ(Triangle_matches_raster(c, inv, b1, b2, p2), 1);

    // A thin stub hanging out of the triangle: a small mismatch, accepted while the
    // triangle is as tall as wide, refused for a flat reading of the same pixels.
    VrRecord* k = Junction(VR_NODE, 100, 40170, 10);
    VrRecord* stub = Straight(j, k, 10);
    stub->link.x1 = 100, stub->link.y1 = 40140;
    inv.entries[inv.length++] = stub;
    EXPECT_EQ(Triangle_matches_raster(c, inv, b1, b2, p2), 1);
    RefineItem flat = c;
    flat.p1 = {100, 40130};  // height 10 against a base of 40: the mismatch counts four times
    EXPECT_EQ(Triangle_matches_raster(flat, inv, b1, b2, p2), 0);

    // Records reaching 200 rows refuse; one row less is still judged by pixels.
    stub->link.width = 5;
    stub->link.y2 = 40080 + 198;  // widened by its width, the rows span 199
    EXPECT_EQ(Triangle_matches_raster(c, inv, b1, b2, p2), 1);
    stub->link.y2 = 40080 + 199;
    EXPECT_EQ(Triangle_matches_raster(c, inv, b1, b2, p2), 0);
}

// ---- Geometry of the triangle ----------------------------------------------------------------

TEST_F(RefineTest, TriangleAtEndBuildsTheBaseAcrossTheAxisAndRefusesOddShapes) {
    VrRecord* j = Junction(VR_BLOB, 100, 100, 50);  // half base at the junction: 6
    VrRecord* k = Junction(VR_BLOB, 200, 100, 10);
    VrRecord* axis = Straight(j, k, 10);
    RefineItem c;
    c.junction = j;
    c.axis = axis;
    RefinePoint b1, b2;
    ASSERT_EQ(Triangle_at_end(c, {90, 100}, {120, 100}, &b1, &b2), 1);
    // Sides from (100, 94) and (100, 106) to the apex, met at x = 90.
    EXPECT_EQ(b1, (RefinePoint{90, 91}));
    EXPECT_EQ(b2, (RefinePoint{90, 109}));

    struct Case {
        RefinePoint p1, p2;
        const char* why;
    };
    const Case refused[] = {
        {{100, 100}, {100, 100}, "apex on the base point"},
        {{98, 100}, {101, 100}, "base above 1.5 heights"},
        {{99, 100}, {200, 100}, "base below 0.2 heights"},
    };
    for (const Case& r : refused) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(Triangle_at_end(c, r.p1, r.p2, &b1, &b2), 0);
    }

    // On an arc, base point and apex may lie at most 40 degrees apart about the centre.
    VrRecord* arc = Straight(j, k, 10);
    vrSetType(arc, VR_LINK_ARC);
    arc->link.cx = 0, arc->link.cy = 100, arc->link.radius = 100;
    j->junc.width = 100;
    c.axis = arc;
    const double pi = 3.141592653589793;
    auto onArc = [&](double deg) {
        return RefinePoint{int(std::lround(100 * std::cos(deg * pi / 180))),
                           100 + int(std::lround(100 * std::sin(deg * pi / 180)))};
    };
    EXPECT_EQ(Triangle_at_end(c, onArc(0), onArc(30), &b1, &b2), 1);
    EXPECT_EQ(Triangle_at_end(c, onArc(0), onArc(50), &b1, &b2), 0);
}

TEST_F(RefineTest, TipChoosersTellTipFromShaftByWidthStubAndDistance) {
    VrRecord* j = Junction(VR_BLOB, 100, 100);
    VrRecord* a = Straight(j, Junction(VR_NODE, 200, 100), 10);
    VrRecord* b = Straight(j, Junction(VR_NODE, 0, 100), 10);
    struct Case {
        int wa, wb, ga, gb;
        int byWidth, orStub;  // 1: a is the tip, 2: b is the tip, 0: no choice
    };
    const Case cases[] = {
        {16, 10, 50, 50, 1, 1},  // at least 1.5 times wider
        {10, 16, 50, 50, 2, 2},
        {15, 10, 50, 50, 0, 0},  // 5 x 32767 / 10 truncates to just below the half
        {14, 10, 50, 50, 0, 0},  // wider but longer
        {10, 10, 3, 50, 0, 0},   // equal widths never choose
        {12, 10, 11, 20, 0, 1},  // wider and shorter: 55 / 12 = 4
        {12, 10, 13, 20, 0, 0},  // 65 / 12 = 5
        {10, 12, 20, 11, 0, 2},
        {10, 12, 20, 13, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&k - cases));
        a->link.width = std::uint16_t(k.wa), b->link.width = std::uint16_t(k.wb);
        a->link.pntlength = std::uint16_t(k.ga), b->link.pntlength = std::uint16_t(k.gb);
        VrRecord *tip = nullptr, *shaft = nullptr;
        const int w = Tip_by_width(a, b, &tip, &shaft);
        EXPECT_EQ(w ? (tip == a ? 1 : 2) : 0, k.byWidth) << k.wa << "/" << k.wb;
        tip = shaft = nullptr;
        const int s = Tip_by_width_or_stub(a, b, &tip, &shaft);
        EXPECT_EQ(s ? (tip == a ? 1 : 2) : 0, k.orStub)
            << k.wa << "/" << k.wb << " " << k.ga << "/" << k.gb;
        if (s) {
            EXPECT_EQ(shaft, tip == a ? b : a);
        }
    }
    // By distance: the link whose end at the junction lies nearer the tip point.
    a->link.x1 = 110, b->link.x1 = 95;
    VrRecord *tip = nullptr, *shaft = nullptr;
    EXPECT_EQ(Tip_by_distance(a, b, j, {120, 100}, &tip, &shaft), 1);
    EXPECT_EQ(tip, a);
    b->link.x1 = 129;  // 100 against 81: too close to tell
    EXPECT_EQ(Tip_by_distance(a, b, j, {120, 100}, &tip, &shaft), 0);
}

TEST_F(RefineTest, FitTwoRecordsMakesALineOrAnArcOrFails) {
    VrRecord* j = Junction(VR_BLOB, 100, 100);
    VrRecord* a = Straight(Junction(VR_NODE, 40, 70), j, 10);
    VrRecord* b = Straight(j, Junction(VR_NODE, 160, 130), 10);
    VrRecord work{};
    regres reg{};
    work.link.reg = &reg;
    EXPECT_LT(Fit_two_records(a, b, &work), 512);
    EXPECT_EQ(vrType(&work), VR_LINK);
    EXPECT_LT(V_Dist2_to_record(100, 100, &work), 2.0);

    // Two chords of one circle give the circle.
    VrRecord* c = Straight(j, Junction(VR_NODE, 100, 200), 10);
    std::memset(a->link.reg, 0, sizeof(regres));
    std::memset(c->link.reg, 0, sizeof(regres));
    for (int deg = 0; deg < 90; ++deg) {
        const double t = deg * 3.141592653589793 / 180;
        V_Regres_add_point(deg < 45 ? a->link.reg : c->link.reg,
                           std::uint16_t(std::lround(300 + 100 * std::cos(t))),
                           std::uint16_t(std::lround(300 + 100 * std::sin(t))));
    }
    EXPECT_LT(Fit_two_records(a, c, &work), 512);
    EXPECT_EQ(vrType(&work), VR_LINK_ARC);
    EXPECT_NEAR(work.link.cx, 300, 2);
    EXPECT_NEAR(work.link.radius, 100, 2);

    // A right angle is neither.
    VrRecord* d = Straight(j, Junction(VR_NODE, 100, 300), 10);
    VrRecord* e = Straight(j, Junction(VR_NODE, 300, 100), 10);
    EXPECT_EQ(Fit_two_records(d, e, &work), 32767);
}

TEST_F(RefineTest, RowRangesFollowRecordKindsAndArcSense) {
    std::int32_t x0, y0, x1, y1;
    // Decreasing angle from (200, 100) about (100, 100): through -y only.
    Arc_bounds({200, 100}, {0, 100}, {100, 100}, 100, &x0, &y0, &x1, &y1);
    EXPECT_EQ(y0, 0);
    EXPECT_EQ(y1, 100);
    Arc_bounds({0, 100}, {200, 100}, {100, 100}, 100, &x0, &y0, &x1, &y1);
    EXPECT_EQ(y0, 100);
    EXPECT_EQ(y1, 200);
    // Same quadrant with the end reached only after a full turn: the whole circle.
    Arc_bounds({171, 29}, {170, 30}, {100, 100}, 100, &x0, &y0, &x1, &y1);
    EXPECT_EQ(x0, 0);
    EXPECT_EQ(y1, 200);

    VrRecord* j = Junction(VR_BLOB, 100, 100, 25);
    Record_row_range(j, &y0, &y1);  // no shape: the centre widened by 5 pixels
    EXPECT_EQ(y0, 95);
    EXPECT_EQ(y1, 105);
    SetPolygon(j, {{90, 80}, {110, 80}, {100, 130}});
    Record_row_range(j, &y0, &y1);  // shapes: their box, no widening
    EXPECT_EQ(y0, 80);
    EXPECT_EQ(y1, 130);
    VrRecord* l = Straight(Junction(VR_NODE, 10, 2), j, 25);
    Record_row_range(l, &y0, &y1);
    EXPECT_EQ(y0, 0);
    EXPECT_EQ(y1, 105);
}

TEST_F(RefineTest, PolygonTipPointIsTheShapePointFarthestOutAlongTheAxis) {
    VrRecord* j = Junction(VR_BLOB, 100, 100, 50);
    VrRecord* axis = Straight(j, Junction(VR_NODE, 200, 100), 10);
    SetPolygon(j, {{90, 90}, {90, 110}, {125, 101}});
    RefinePoint t;
    std::int32_t m;
    ASSERT_EQ(Polygon_tip_point(j, axis, &t, &m), 1);
    EXPECT_EQ(t, (RefinePoint{125, 101}));
    EXPECT_EQ(m, 100);
    // A blunt shape has no point out along the axis farther than it is wide.
    VrRecord* k = Junction(VR_BLOB, 100, 100, 50);
    SetPolygon(k, {{90, 90}, {90, 110}, {105, 110}, {105, 90}});
    EXPECT_EQ(Polygon_tip_point(k, axis, &t, &m), 0);
}

// ---- The pass ---------------------------------------------------------------------------

// An arrow head: a disc-shaped junction at the base of a wide, short link that narrows
// to its far end.
struct Arrow {
    VrRecord* j;
};

TEST_F(RefineTest, DiscEndBecomesATriangleWhenTheLinkIsWideEnough) {
    auto build = [&](int tipWidth) {
        VrRecord* j = Junction(VR_BLOB, 100, 100, 60);  // 12 pixels
        vrAddFillDisc(j, 100, 100, 6, "test");
        VrRecord* k = Junction(VR_BLOB, 140, 100, 10);
        Straight(j, k, tipWidth);
        return Arrow{j};
    };
    const Arrow wide = build(45);
    Refine_junction_shapes();
    const std::vector<RefinePoint> tri = Triangle(wide.j);
    ASSERT_EQ(tri.size(), 3u);
    EXPECT_EQ(tri[2], (RefinePoint{140, 100}));  // apex at the link's far end
    EXPECT_EQ(tri[0].x, 88);                     // base pushed back by the junction width
    EXPECT_EQ(tri[1].x, 88);
    EXPECT_LT(tri[0].y, 100);
    EXPECT_GT(tri[1].y, 100);

    // A link no wider than a third of the junction leaves the disc alone; so do a heavy
    // junction and a junction without shapes.
    const Arrow thin = build(20);
    const Arrow heavy = build(45);
    heavy.j->junc.pntlength = 10000;
    VrRecord* bare = Junction(VR_BLOB, 300, 100, 60);
    Straight(bare, Junction(VR_BLOB, 340, 100, 10), 45);
    wide.j->junc.pntlength = 10000;
    Refine_junction_shapes();
    EXPECT_EQ(thin.j->junc.fill->code, VR_FILL_DISC);
    EXPECT_EQ(heavy.j->junc.fill->code, VR_FILL_DISC);
    EXPECT_EQ(bare->junc.fill, nullptr);
    EXPECT_EQ(Triangle(wide.j), tri);
}

TEST_F(RefineTest, DiscPassNeedsTwoLinksOfDifferentWidth) {
    auto build = [&](int w0, int w1) {
        VrRecord* j = Junction(VR_BLOB, 100, 100, 60);
        vrAddFillDisc(j, 100, 100, 6, "test");
        Straight(Junction(VR_BLOB, 40, 100, 10), j, w0);
        Straight(j, Junction(VR_BLOB, 140, 100, 10), w1);
        return j;
    };
    VrRecord* equal = build(45, 45);
    VrRecord* arrow = build(10, 45);
    Refine_junction_shapes();
    EXPECT_EQ(equal->junc.fill->code, VR_FILL_DISC);
    const std::vector<RefinePoint> tri = Triangle(arrow);
    ASSERT_EQ(tri.size(), 3u);
    EXPECT_EQ(tri[2], (RefinePoint{140, 100}));
    EXPECT_EQ(tri[0].x, 100);  // base at the shaft's end
}

TEST_F(RefineTest, PolygonEndWedgeBecomesTheTriangleFromTheShaftEndToItsTip) {
    VrRecord* j = Junction(VR_BLOB, 100, 100, 50);
    SetPolygon(j, {{100, 94}, {100, 106}, {128, 101}, {130, 100}});
    Straight(Junction(VR_BLOB, 80, 100, 10), j, 10);
    Refine_junction_shapes();
    EXPECT_EQ(Triangle(j), (std::vector<RefinePoint>{{100, 94}, {100, 106}, {130, 100}}));
}

TEST_F(RefineTest, TipWalkStopsAtAWiderLinkAndAtFourJunctionWidths) {
    // Shaft, junction J, tip to node K1, next link K1 to K2 on the same owner line.
    struct Case {
        int nextWidth, nextWeight;
        int apexX;
    };
    const Case cases[] = {
        {45, 10, 150},  // walked: 20 + 10 stays below 4 x 10
        {50, 10, 140},  // wider than the tip
        {45, 20, 140},  // 20 + 20 reaches four junction widths
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&k - cases));
        VrRecord* j = Junction(VR_BLOB, 100, 100, 50);
        vrAddFillDisc(j, 100, 100, 5, "test");
        VrRecord* s = Junction(VR_BLOB, 40, 100, 10);
        VrRecord* k1 = Junction(VR_NODE, 140, 100, 10);
        VrRecord* k2 = Junction(VR_BLOB, 150, 100, 10);
        VrRecord* shaft = Straight(s, j, 10);
        VrRecord* tip = Straight(j, k1, 45, 20);
        VrRecord* next = Straight(k1, k2, k.nextWidth, k.nextWeight);
        VrRecord* owner = Link(VR_LINE, j, k2, false);
        owner->link.width = 45;
        FitLine(owner);
        Own(tip, owner);
        Own(next, owner);
        (void)shaft;
        Refine_junction_shapes();
        const std::vector<RefinePoint> tri = Triangle(j);
        ASSERT_EQ(tri.size(), 3u) << k.nextWidth << "/" << k.nextWeight;
        EXPECT_EQ(tri[2].x, k.apexX) << k.nextWidth << "/" << k.nextWeight;
        j->junc.pntlength = 10000;  // out of the next round's way
    }
}

}  // namespace
