// Warp by control points over the triangle mesh, and the mesh itself.
#include <cmath>
#include <vector>

#include "raster/warp.h"
#include "redit_fixture.h"

namespace rtest {
namespace {

// These tests bend a raster by pairs of source and target points and measure where the strokes end
// up. Most go through RasterEdit with REDIT_WARP; the last one calls BuildWarpMesh itself, walks
// the linked triangles and frees them. Drawing happens at the source points, and nearestBlack then
// looks for black near the targets, since a warp may miss by a pixel. The grid and its control
// points both come from sheared, so they agree exactly. Refused or failed warps are checked by
// comparing black pixel counts from before and after.
class Warp : public ReditTest {
protected:
    // A grid of 2-pixel strokes every `step` pixels, sheared: the true point (x, y) is
    // drawn at (x + k (y - c), y). The border of the image is left unsheared near the
    // corners, which the mesh keeps fixed.
    static G_POINT sheared(double x, double y) { return G_POINT{x + 0.08 * (y - 200), y}; }
    // Seven strokes each way, from 80 to 320. The shear shifts row 60 by -11.2 and row 340 by
    // +11.2, so uprights lean while the level strokes only slide along themselves. All of it stays
    // clear of the image border.
    void drawShearedGrid(rastImage image) {
        rastGCRec pen{1, 2};
        for (int v = 80; v <= 320; v += 40) {
            const G_POINT a = sheared(v, 60), b = sheared(v, 340);
            const G_POINT c = sheared(60, v), d = sheared(340, v);
            G_LINE vertical{a.x, a.y, b.x, b.y}, horizontal{c.x, c.y, d.x, d.y};
            ASSERT_EQ(rastLine(image, &pen, &vertical), 1);
            ASSERT_EQ(rastLine(image, &pen, &horizontal), 1);
        }
    }
    // The distance from (x, y) to the nearest black pixel of the raster, searched within
    // `reach` pixels; reach + 1 when there is none.
    double nearestBlack(double x, double y, int reach) {
        // The start value doubles as the answer for nothing found. It also caps the corners of the
        // search square: with a reach of 3 they are 4.24 away, but the result is never above 4.
        double best = reach + 1;
        // Offsets count from the pixel that holds the point, so a limit of 1.0 accepts the pixel
        // and its four direct neighbours but no diagonal one, at 1.41. Near the border the search
        // also asks for pixels outside the image.
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx)
                if (PixelIsBlackTPicture(ctx().raster, int(std::floor(x)) + dx,
                                         int(std::floor(y)) + dy))
                    best = std::min(best, std::hypot(double(dx), double(dy)));
        return best;
    }
};

TEST_F(Warp, AMeshOfTheTruePositionsStraightensASkewedGrid) {
    create(400, 400);
    drawShearedGrid(ctx().raster);
    const std::vector<long> before{blackPixels(ctx().raster)};
    std::vector<G_POINT> src, dst;
    // The 16 points are 80 apart and the strokes 40, so every other stroke runs between control
    // points and is placed by the triangles alone.
    for (int x = 80; x <= 320; x += 80)
        for (int y = 80; y <= 320; y += 80) {
            // The source is where the crossing was drawn: (80, 80) appears at (70.4, 80) and must
            // move back by 9.6 columns.
            src.push_back(sheared(x, y));
            dst.push_back(G_POINT{double(x), double(y)});
        }
    reditWarp w{1, static_cast<std::uint32_t>(src.size()), src.data(), dst.data()};
    ASSERT_EQ(RasterEdit(REDIT_WARP, &w), 0);
    // The selection image holds the raster as it was.
    EXPECT_EQ(blackPixels(ctx().selection), before[0]);
    // At the control points within one pixel; between them within two.
    for (int x = 80; x <= 320; x += 80)
        for (int y = 80; y <= 320; y += 80) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            EXPECT_LE(nearestBlack(x, y, 3), 1.0);
        }
    // The probes stay between 90 and 310, inside the area spanned by the control points. Each pass
    // checks one upright and one level stroke.
    for (int v = 80; v <= 320; v += 40)
        for (int t = 90; t <= 310; t += 10) {
            SCOPED_TRACE(testing::Message() << v << "," << t);
            EXPECT_LE(nearestBlack(v, t, 3), 2.0);
            EXPECT_LE(nearestBlack(t, v, 3), 2.0);
        }
}

TEST_F(Warp, AnIdentityMeshKeepsEveryPixel) {
    create(300, 200);
    fill(ctx().raster, 10, 10, 289, 12);
    fill(ctx().raster, 140, 20, 160, 190);
    std::vector<unsigned char> before;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) before.push_back(PixelIsBlackTPicture(ctx().raster, x, y));
    // A regular grid: its points fall on the edges that earlier points made.
    std::vector<G_POINT> src, dst;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) src.push_back(G_POINT{75.0 * i, 50.0 * j});
    dst = src;
    // The count has to match the nine points pushed above. Mode 2 leaves gaps open, as the gap
    // test below shows, so here each pixel must arrive by the mapping itself.
    reditWarp w{2, 9, src.data(), dst.data()};
    ASSERT_EQ(RasterEdit(REDIT_WARP, &w), 0);
    std::vector<unsigned char> after;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) after.push_back(PixelIsBlackTPicture(ctx().raster, x, y));
    EXPECT_EQ(after, before);
}

TEST_F(Warp, GapFillingClosesTheHolesOfAnEnlargingWarp) {
    // Indexed directly by mode, 1 or 2; entry 0 stays unused.
    long white[3] = {};
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        create(256, 256);
        fill(ctx().raster, 100, 100, 155, 155);
        // The box around the centre is stretched to one and a half times its size.
        std::vector<G_POINT> src{{100, 100}, {156, 100}, {156, 156}, {100, 156}, {128, 128}};
        // The sides grow from 56 to 84 pixels while the centre stays in place. The source holds
        // 3136 black pixels and the target 7056, so moving each pixel once leaves at least 3920
        // white.
        std::vector<G_POINT> dst{{86, 86}, {170, 86}, {170, 170}, {86, 170}, {128, 128}};
        reditWarp w{mode, 5, src.data(), dst.data()};
        ASSERT_EQ(RasterEdit(REDIT_WARP, &w), 0);
        // The far edge at 170 is exclusive: columns 86..169 are 84 pixels.
        white[mode] = 84 * 84 - blackIn(ctx().raster, 86, 86, 169, 169);
    }
    EXPECT_GT(white[2], 1000);
    EXPECT_LT(white[1], white[2] / 10);
}

TEST_F(Warp, UnusableControlPointsAreRefusedAndChangeNothing) {
    struct Case {
        const char* name;
        std::vector<G_POINT> src;
        int mode;
        int status;
    };
    // The raster is 160 by 120, so (160, 0) coincides with a corner that the mesh already holds,
    // and (170, 30) lies beyond the right edge. The points of the last case are usable; only its
    // mode is refused.
    const Case cases[] = {
        {"none", {}, 1, redit::kFailed},
        {"duplicate", {{50, 50}, {50, 50}, {100, 30}}, 1, redit::kFailed},
        {"on a corner", {{160, 0}, {100, 30}}, 1, redit::kFailed},
        {"outside", {{50, 50}, {170, 30}}, 1, redit::kFailed},
        {"mode", {{50, 50}, {100, 30}, {60, 90}}, 3, redit::kFailed},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        create(160, 120);
        fill(ctx().raster, 30, 30, 90, 40);
        // A selection is left floating because a successful warp merges it and overwrites the
        // selection image. A refusal must come before either happens.
        ASSERT_EQ(RasterEdit(REDIT_ADD, nullptr), 0);
        ASSERT_EQ(window(0, 0, 50, 50), 0);
        // The two images are counted apart, so pixels that moved from one to the other would show
        // as well.
        const long raster = blackPixels(ctx().raster), selected = blackPixels(ctx().selection);
        std::vector<G_POINT> src = k.src, dst = k.src;
        for (G_POINT& p : dst) p.x += 3;
        reditWarp w{k.mode, static_cast<std::uint32_t>(src.size()), src.data(), dst.data()};
        EXPECT_EQ(RasterEdit(REDIT_WARP, &w), k.status);
        EXPECT_EQ(blackPixels(ctx().raster), raster);
        EXPECT_EQ(blackPixels(ctx().selection), selected);
    }
}

// The corners seed the mesh, so a single pair already bends the raster round it, and
// pairs on one line or on the border are as good as any.
TEST_F(Warp, OneOrTwoPairsPointsOnALineAndOnTheBorderWarp) {
    struct Case {
        const char* name;
        std::vector<G_POINT> src, dst;
        bool vertical;  // the stroke through the points runs down, else across
    };
    // The targets are 8 or 12 pixels away from their sources, more than the search reach of 3, so
    // a stroke that stayed put cannot pass for a moved one.
    const Case cases[] = {
        {"one pair", {{80, 60}}, {{92, 60}}, true},
        {"two pairs", {{50, 60}, {110, 60}}, {{50, 72}, {110, 48}}, false},
        {"on one line", {{40, 60}, {80, 60}, {120, 60}}, {{40, 68}, {80, 68}, {120, 68}}, false},
        {"on the border", {{0, 60}}, {{0, 72}}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        create(160, 120);
        // The stroke is one pixel wide and passes through every source point, which is why all the
        // points of the level cases lie on row 60.
        if (k.vertical)
            fill(ctx().raster, int(k.src[0].x), 0, int(k.src[0].x), 119);
        else
            fill(ctx().raster, 0, 60, 159, 60);
        std::vector<G_POINT> src = k.src, dst = k.dst;
        reditWarp w{1, static_cast<std::uint32_t>(src.size()), src.data(), dst.data()};
        ASSERT_EQ(RasterEdit(REDIT_WARP, &w), 0);
        for (size_t i = 0; i < k.src.size(); ++i) {
            EXPECT_LE(nearestBlack(k.dst[i].x, k.dst[i].y, 3), 1.0) << i;
            // The stroke must have left its old place as well; a copy at the target alone is not
            // enough.
            EXPECT_FALSE(PixelIsBlackTPicture(ctx().raster, int(k.src[i].x), int(k.src[i].y)))
                << i;
        }
        // The far border does not move.
        if (k.vertical)
            EXPECT_TRUE(PixelIsBlackTPicture(ctx().raster, int(k.src[0].x), 0));
        else
            EXPECT_TRUE(PixelIsBlackTPicture(ctx().raster, 159, 60));
    }
}

TEST_F(Warp, AFloatingSelectionIsWarpedNotLost) {
    create(200, 200);
    fill(ctx().raster, 20, 20, 40, 40);
    fill(ctx().raster, 120, 120, 140, 140);
    ASSERT_EQ(RasterEdit(REDIT_ADD, nullptr), 0);
    ASSERT_EQ(window(0, 0, 60, 60), 0);
    G_POINT src[] = {{50, 50}, {150, 60}, {100, 150}};
    G_POINT dst[] = {{52, 50}, {152, 60}, {102, 150}};
    reditWarp w{1, 3, src, dst};
    ASSERT_EQ(RasterEdit(REDIT_WARP, &w), 0);
    EXPECT_EQ(ctx().selActive, 0);
    // Each box has 21 * 21 = 441 pixels. Finding both here shows that the floating one was put
    // back into the raster before the old image was kept.
    EXPECT_EQ(blackPixels(ctx().selection), 2 * 21 * 21);
    // The box moves by about 2 columns, within the margin of 5 around it. Up to 40 of its 441
    // pixels may be lost to rounding.
    EXPECT_GT(blackIn(ctx().raster, 15, 15, 45, 45), 400);
    EXPECT_GT(blackIn(ctx().raster, 115, 115, 145, 145), 400);
}

TEST_F(Warp, RunningOutOfMemoryChangesNothing) {
    create(200, 200);
    fill(ctx().raster, 20, 20, 180, 30);
    const long before = blackPixels(ctx().raster);
    // The points are distinct and inside the raster, so running out of memory is the only reason
    // left for the warp to fail.
    G_POINT src[] = {{50, 50}, {150, 60}, {100, 150}};
    G_POINT dst[] = {{55, 50}, {150, 65}, {100, 150}};
    rastSetAllocHook([](std::size_t, void*) { return 1; }, nullptr);
    reditWarp w{1, 3, src, dst};
    EXPECT_EQ(RasterEdit(REDIT_WARP, &w), redit::kNoMemory);
    // The hook must go before the next test allocates images. The check above is an EXPECT, so a
    // mismatch there does not skip this line.
    rastSetAllocHook(nullptr, nullptr);
    EXPECT_EQ(blackPixels(ctx().raster), before);
}

TEST_F(Warp, OnePointMakesFourTrianglesAndFlipsKeepTheCircleEmpty) {
    create(100, 100);
    G_POINT src[] = {{50, 50}, {20, 30}, {70, 80}, {80, 20}};
    G_POINT dst[] = {{50, 50}, {20, 30}, {70, 80}, {80, 20}};
    // The count is 1, so only (50, 50) enters the mesh although the arrays hold four points.
    reditWarp w{1, 1, src, dst};
    WarpTriangle* mesh = nullptr;
    ASSERT_NE(BuildWarpMesh(&w, ctx().raster, &mesh), nullptr);
    int n = 0;
    for (WarpTriangle* t = mesh; t; t = t->next) {
        ++n;
        // The coefficients are computed here and not read from the freshly built mesh. Equal
        // source and target points must give the identity, so a and e are 1 and c is 0.
        SetTriangleAffine(t);
        EXPECT_NEAR(t->a, 1, 1e-12);
        EXPECT_NEAR(t->e, 1, 1e-12);
        EXPECT_NEAR(t->c, 0, 1e-12);
    }
    // Five vertices, four of them corners: 2 * 5 - 2 - 4 = 4 triangles.
    EXPECT_EQ(n, 4);
    // The first mesh has to be freed before the pointer is reused for the second.
    FreeWarpMesh(&mesh);

    G_POINT src2[] = {{50, 50}, {20, 30}, {70, 80}, {83, 22}};
    G_POINT dst2[] = {{50, 50}, {20, 30}, {70, 80}, {83, 22}};
    reditWarp w2{1, 4, src2, dst2};
    ASSERT_NE(BuildWarpMesh(&w2, ctx().raster, &mesh), nullptr);
    std::vector<G_POINT*> vertices;
    n = 0;
    for (WarpTriangle* t = mesh; t; t = t->next) ++n;
    // Four corners and four points: 2 (4 + 4) - 2 - 4 = 10 triangles.
    EXPECT_EQ(n, 10);
    // Delaunay: no vertex lies strictly inside another triangle's circumcircle.
    for (WarpTriangle* t = mesh; t; t = t->next) {
        const G_POINT *a = t->src[0], *b = t->src[1], *c = t->src[2];
        const double ax = a->x, ay = a->y, bx = b->x, by = b->y, cx = c->x, cy = c->y;
        // Four times the signed area, used as the divisor for the centre, so it must not be zero:
        // three points on one line have no circumcircle. For (0, 0), (100, 0), (50, 50) it is
        // 10000, which gives the centre (50, 0) and a radius of 50.
        const double d = 2 * (ax * (by - cy) + bx * (cy - ay) + cx * (ay - by));
        const double ux = ((ax * ax + ay * ay) * (by - cy) + (bx * bx + by * by) * (cy - ay) +
                           (cx * cx + cy * cy) * (ay - by)) /
                          d;
        const double uy = ((ax * ax + ay * ay) * (cx - bx) + (bx * bx + by * by) * (ax - cx) +
                           (cx * cx + cy * cy) * (bx - ax)) /
                          d;
        const double r = std::hypot(ax - ux, ay - uy);
        // The triangle's own corners are tested too and lie exactly on the circle, so the small
        // tolerance is needed to absorb rounding.
        for (WarpTriangle* o = mesh; o; o = o->next)
            for (const G_POINT* v : o->src)
                EXPECT_GE(std::hypot(v->x - ux, v->y - uy), r - 1e-9)
                    << ax << "," << ay << " " << bx << "," << by << " " << cx << "," << cy << " v "
                    << v->x << "," << v->y;
    }
    FreeWarpMesh(&mesh);
}

}  // namespace
}  // namespace rtest
