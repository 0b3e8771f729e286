// The CAD vectorizer on hand-built trace results, and its partition and conversion
// helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "vectorize/core/vrdbutil.h"
#include "vectorize/core/vrgeom.h"
#include "vectorize/junction/vrextint.h"
#include "vectorize/run/vrcadr2v.h"
#include "vectorize/trace/vrcadvtr.h"
#include "vectorize/trace/vrchain.h"
#include "vectorize/trace/vrfill.h"
#include "vectorize/vrtest.h"

namespace {

// A trace result made by hand: nodes, then links given as (start, end, type, steps).
struct Step {
    int code;
    int width;
};
struct LinkSpec {
    int start, end, type;
    std::vector<Step> steps;
};
struct NodeSpec {
    int x, y, width;
};

VrTraceResult* Build(const std::vector<NodeSpec>& nodes, const std::vector<LinkSpec>& links) {
    auto* r = static_cast<VrTraceResult*>(vrWorkCalloc(1, sizeof(VrTraceResult)));
    std::vector<VrTraceNode*> ns;
    VrTraceNode* lastNode = nullptr;
    r->xmin = r->ymin = 0;
    r->xmax = 200;
    r->ymax = 200;
    for (const NodeSpec& s : nodes) {
        auto* n = static_cast<VrTraceNode*>(vrWorkCalloc(1, sizeof(VrTraceNode)));
        n->x = s.x;
        n->y = s.y;
        n->value = static_cast<std::int16_t>(s.width);
        n->prev = lastNode;
        if (lastNode)
            lastNode->next = n;
        else
            r->nodes = n;
        lastNode = n;
        ns.push_back(n);
    }
    VrTraceLink* lastLink = nullptr;
    for (const LinkSpec& s : links) {
        auto* l = static_cast<VrTraceLink*>(vrWorkCalloc(1, sizeof(VrTraceLink)));
        vrSetTraceType(l, static_cast<unsigned>(s.type));
        l->start = ns[std::size_t(s.start)];
        l->end = ns[std::size_t(s.end)];
        vrTraceAttachLink(l->start, l);
        vrTraceAttachLink(l->end, l);
        std::vector<VrChainEntry> e{{-1, l->start->value}};
        for (const Step& st : s.steps)
            e.push_back({static_cast<std::int16_t>(st.code), static_cast<std::int16_t>(st.width)});
        VrChainBlock* prev = nullptr;
        for (std::size_t i = 0; i < e.size(); i += VR_CHAIN_ENTRIES) {
            auto* b = static_cast<VrChainBlock*>(vrWorkCalloc(1, sizeof(VrChainBlock)));
            for (std::size_t k = 0; k < VR_CHAIN_ENTRIES && i + k < e.size(); ++k)
                b->entries[k] = e[i + k];
            b->prev = prev;
            if (prev)
                prev->next = b;
            else
                l->chain = b;
            prev = b;
        }
        l->lastBlock = prev;
        l->prev = lastLink;
        if (lastLink)
            lastLink->next = l;
        else
            r->links = l;
        lastLink = l;
    }
    return r;
}

std::vector<Step> Straight(int code, int n, int width) {
    return std::vector<Step>(std::size_t(n), Step{code, width});
}

std::vector<VrRecord*> List(VrObject* o, unsigned type) {
    std::vector<VrRecord*> out;
    for (VrRecord* r = o->obj.heads[type]; r; r = r->next) out.push_back(r);
    return out;
}

struct ObjectOwner {
    VrObject* o;
    ~ObjectOwner() { FreeVectorizedObject(o); }
};

class Vectorizer : public VrTest {};

TEST_F(Vectorizer, StraightChainBecomesOneLinkLineBetweenTwoBlobs) {
    VrObject* o = vrCadVectorizer(
        Build({{10, 10, 20}, {60, 10, 20}}, {{0, 1, 2, Straight(0, 50, 20)}}), nullptr);
    ObjectOwner own{o};
    const auto lines = List(o, VR_LINK);
    ASSERT_EQ(lines.size(), 1u);
    const auto blobs = List(o, VR_BLOB);
    ASSERT_EQ(blobs.size(), 2u);
    const VrRecord* l = lines[0];
    EXPECT_EQ(l->link.width, 20);
    EXPECT_EQ(l->link.x1, 10);
    EXPECT_EQ(l->link.x2, 60);
    EXPECT_EQ(l->link.pntlength, 51);
    EXPECT_EQ(l->link.dy, 0);
    for (VrRecord* b : blobs) {
        EXPECT_EQ(b->junc.refCount, 1);
        EXPECT_EQ(b->junc.refs[0], l);
    }
    EXPECT_TRUE((l->link.start == blobs[0] && l->link.end == blobs[1]) ||
                (l->link.start == blobs[1] && l->link.end == blobs[0]));
    EXPECT_TRUE(List(o, VR_NODE).empty());
}

// A thin stroke along a gentle arc (radius 150, chord 56, rising 2.6 pixels): its mean
// scatter from one line is below a pixel, but its ends stray 1.7 pixels from that
// line. Whatever the piece becomes, no straight element (a line, or a nearly straight
// arc, which junction processing makes a line) strays beyond 1.5 pixels.
TEST_F(Vectorizer, NoStraightElementStraysFromAGentleArc) {
    const double r = 150;
    std::vector<Step> steps;
    int py = int(std::lround(200 - std::sqrt(r * r - 28.0 * 28.0)));
    for (int x = -27; x <= 28; ++x) {
        const int y = int(std::lround(200 - std::sqrt(r * r - double(x) * x)));
        steps.push_back(Step{y < py ? 7 : y > py ? 1 : 0, 10});
        py = y;
    }
    const int y0 = int(std::lround(200 - std::sqrt(r * r - 28.0 * 28.0)));
    VrObject* o =
        vrCadVectorizer(Build({{72, y0, 10}, {128, y0, 10}}, {{0, 1, 2, steps}}), nullptr);
    ObjectOwner own{o};
    auto stray = [&](const VrRecord* l, double nx, double ny, double c) {
        double worst = 0;
        for (int x = 72; x <= 128; ++x) {
            const bool covers =
                (l->link.x1 <= x && x <= l->link.x2) || (l->link.x2 <= x && x <= l->link.x1);
            if (!covers) continue;
            const double y = 200 - std::sqrt(r * r - double(x - 100) * (x - 100));
            worst = std::max(worst, std::fabs(x * nx + y * ny - c));
        }
        return worst;
    };
    for (const VrRecord* l : List(o, VR_LINK)) {
        const double len = std::hypot(double(l->link.dx), double(l->link.dy));
        const double nx = -l->link.dy / len, ny = l->link.dx / len;
        EXPECT_LE(stray(l, nx, ny, l->link.cx * nx + l->link.cy * ny), 1.5);
    }
    for (const VrRecord* l : List(o, VR_LINK_ARCCAND)) {
        // Its line is the chord's direction through the middle of its pixels.
        const double dx = double(l->link.x2) - l->link.x1, dy = double(l->link.y2) - l->link.y1;
        const double len = std::hypot(dx, dy);
        const double nx = -dy / len, ny = dx / len;
        const double xm = (l->link.x1 + l->link.x2) / 2.0;
        const double ym = 200 - std::sqrt(r * r - (xm - 100) * (xm - 100));
        const double sag = std::fabs((xm - l->link.x1) * nx + (ym - l->link.y1) * ny);
        EXPECT_LE(sag * 2 / 3, 1.5) << "nearly straight arc rising " << sag;
    }
}

TEST_F(Vectorizer, IsolatedDotsGetADiscFromRadiusTwo) {
    VrObject* o = vrCadVectorizer(Build({{5, 5, 20}, {50, 50, 14}}, {}), nullptr);
    ObjectOwner own{o};
    const auto blobs = List(o, VR_BLOB);
    ASSERT_EQ(blobs.size(), 2u);
    ASSERT_NE(blobs[0]->junc.fill, nullptr);
    EXPECT_EQ(blobs[0]->junc.fill->code, VR_FILL_DISC);
    EXPECT_EQ(vrFillData(blobs[0]->junc.fill)[2], 2);
    EXPECT_EQ(blobs[1]->junc.fill, nullptr);
}

// A line of width 15 ends in a fill stretch: whether the fill is kept depends on how
// much wider than the line it is.
TEST_F(Vectorizer, FillOnOneLineIsKeptOnlyWhenMoreThanTwoPixelsWider) {
    for (const auto& [fillWidth, isFill] : {std::pair{25, false}, std::pair{26, true}}) {
        SCOPED_TRACE(fillWidth);
        // Line stretch of 40 steps, a break, then 8 fill steps.
        std::vector<Step> steps = Straight(0, 40, 15);
        steps.back().code |= 0x8000;
        for (int i = 0; i < 8; ++i) steps.push_back({0, fillWidth});
        VrObject* o = vrCadVectorizer(
            Build({{10, 100, 15}, {58, 100, fillWidth}}, {{0, 1, 2, steps}}), nullptr);
        ObjectOwner own{o};
        ASSERT_EQ(List(o, VR_LINK).size(), 1u);
        const auto blobs = List(o, VR_BLOB);
        ASSERT_EQ(blobs.size(), 2u);  // the group's blob and the line's start
        const VrRecord* group = blobs[0];
        EXPECT_EQ(group->junc.width, fillWidth);
        EXPECT_EQ(group->junc.refCount, 1);
        EXPECT_EQ(group->junc.mergeCount, 1);
        if (isFill) {
            ASSERT_NE(group->junc.fill, nullptr);
            for (const VrFillItem* f = group->junc.fill; f; f = f->next)
                EXPECT_TRUE(f->code == VR_FILL_POLYGON_ATTACHED ||
                            f->code == VR_FILL_DISC_ATTACHED);
            EXPECT_GT(group->junc.pntlength, 0);
        } else {
            EXPECT_EQ(group->junc.fill, nullptr);
        }
    }
}

// A stretch of a line marked as fill but hardly wider than the line on either side is
// no fill. A blot of a few pixels, as a junction makes, becomes the one junction of the
// two lines; a stretch running on well beyond its width is stroke and comes back as a
// line joining them, so none of its ink is lost (shrunk to one junction, the lines on
// either side ended short of each other wherever the stretch was not straight).
TEST_F(Vectorizer, StrokeTooWideForItsLinesComesBackAsALineBetweenThem) {
    struct Case {
        const char* what;
        int fillSteps, fillWidth;
        bool stroke;
    };
    const Case cases[] = {
        {"long stretch", 30, 20, true},
        {"blot", 4, 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Line, fill, line along y = 100, each change after its stretch's last step.
        std::vector<Step> steps = Straight(0, 30, 15);
        steps.back().code |= 0x8000;
        for (int i = 0; i < c.fillSteps; ++i) steps.push_back({0, c.fillWidth});
        steps.back().code |= 0x8000;
        for (const Step& s : Straight(0, 30, 15)) steps.push_back(s);
        const int endX = 10 + 60 + c.fillSteps;
        VrObject* o =
            vrCadVectorizer(Build({{10, 100, 15}, {endX, 100, 15}}, {{0, 1, 2, steps}}), nullptr);
        ObjectOwner own{o};
        auto lines = List(o, VR_LINK);
        std::sort(lines.begin(), lines.end(), [](const VrRecord* a, const VrRecord* b) {
            return std::min(a->link.x1, a->link.x2) < std::min(b->link.x1, b->link.x2);
        });
        const auto blobs = List(o, VR_BLOB);
        for (const VrRecord* b : blobs) EXPECT_EQ(b->junc.fill, nullptr);
        if (c.stroke) {
            // The three stretches as lines, end to end from x 10 to the far end.
            ASSERT_EQ(lines.size(), 3u);
            EXPECT_EQ(blobs.size(), 4u);
            // (A stretch's last step leads onto the junction that ends it.)
            int reach = 10;
            for (const VrRecord* l : lines) {
                EXPECT_NEAR(std::min(l->link.x1, l->link.x2), reach, 1);
                reach = std::max(l->link.x1, l->link.x2);
            }
            EXPECT_EQ(reach, endX);
            // Each joined to the next at a junction of both.
            for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
                const VrLinkBody &a = lines[i]->link, &b = lines[i + 1]->link;
                EXPECT_TRUE(a.start == b.start || a.start == b.end || a.end == b.start ||
                            a.end == b.end);
            }
        } else {
            ASSERT_EQ(lines.size(), 2u);
            ASSERT_EQ(blobs.size(), 3u);
            // The group's blob: the one made of a fill chain.
            const auto at = std::find_if(blobs.begin(), blobs.end(),
                                         [](const VrRecord* b) { return b->junc.mergeCount == 1; });
            ASSERT_NE(at, blobs.end());
            const VrRecord* group = *at;
            EXPECT_EQ(group->junc.refCount, 2);
            EXPECT_EQ(group->junc.width, c.fillWidth);
            for (const VrRecord* l : lines)
                EXPECT_TRUE(l->link.start == group || l->link.end == group);
        }
    }
}

TEST(Partition, SplitsOnlyBeyondTheToleranceAtTheLaterOfEqualVertices) {
    VrEngine engine;
    const VrEngineScope bound(engine);
    struct Case {
        std::vector<std::uint16_t> x, y;
        int tolerance;
        std::vector<std::int16_t> breaks;
    };
    const Case cases[] = {
        {{0, 9}, {0, 4}, 2, {0, 1, -1}},
        {{0, 2, 4, 6, 8}, {0, 1, 2, 3, 4}, 1, {0, 4, -1}},  // collinear
        {{2, 0, 3}, {0, 0, 3}, 2, {0, 2, -1}},              // 1.897 pixels: kept
        {{0, 5, 10}, {0, 2, 0}, 2, {0, 1, 2, -1}},          // 2.0 pixels: split
        {{0, 3, 6, 9}, {0, 2, 2, 0}, 1, {0, 2, 3, -1}},     // tie: the later vertex
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        std::vector<std::int16_t> breaks;
        std::vector<VrSegment> segs;
        Partition_vertices(c.tolerance, segs, breaks, c.x.data(), c.y.data(), int(c.x.size()));
        EXPECT_EQ(breaks, c.breaks);
        ASSERT_EQ(segs.size(), c.breaks.size() - 2);
        EXPECT_EQ(segs.back().x2, c.x.back());
    }
}

// Line pieces join while the joint line keeps to both: a long straight piece does not
// take in the first pixels of an arc tangent to it (they stray up to 6 pixels), however
// low the mean scatter of the whole; a straight continuation and a few bent pixels at
// the end still join.
TEST(FitPieces, ALongLineDoesNotTakeInTheBendOfATangentArc) {
    VrEngine engine;
    const VrEngineScope bound(engine);
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> tail;  // the second piece's points after (190, 30)
        std::size_t pieces;
    };
    std::vector<std::pair<int, int>> bend, straight;
    for (int x = 191; x <= 201; ++x) {
        // The circle about (180, 70) of radius 40, tangent to y = 30 at x = 180.
        bend.push_back({x, int(std::lround(70 - std::sqrt(1600.0 - (x - 180) * (x - 180))))});
        straight.push_back({x, 30});
    }
    const Case cases[] = {
        {"arc's bend", bend, 2},
        {"straight on", straight, 1},
        {"three bent pixels", {{191, 31}, {192, 32}, {193, 33}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<VrSegment> segs = {VrSegment{27, 30, 190, 30}};
        const auto& last = c.tail.back();
        segs.push_back(VrSegment{190, 30, std::uint16_t(last.first), std::uint16_t(last.second)});
        std::vector<VrFitRecord*> fits;
        for (int i = 0; i < 2; ++i) {
            auto* f = vrNewFit();
            ASSERT_NE(f, nullptr);
            f->kind = VR_FIT_LINE;
            fits.push_back(f);
        }
        for (int x = 27; x <= 190; ++x) V_Regres_add_point(&fits[0]->acc, std::uint16_t(x), 30);
        for (const auto& [x, y] : c.tail)
            V_Regres_add_point(&fits[1]->acc, std::uint16_t(x), std::uint16_t(y));
        // A stroke 4 pixels wide: half width 24 tenths.
        Fit_small_pieces(segs, fits, 24);
        std::size_t kept = 0;
        for (VrFitRecord* f : fits) kept += f != nullptr;
        EXPECT_EQ(kept, c.pieces);
        for (VrFitRecord* f : fits) vrFreeFit(f);
    }
}

// Line pieces made from the vertices of a traced chain (their pixels walked from vertex
// to vertex, as the vectorizer accumulates them), split at the given vertexes.
std::vector<VrFitRecord*> Pieces(const std::vector<std::pair<int, int>>& v,
                                 const std::vector<int>& breaks, std::vector<VrSegment>& segs) {
    std::vector<VrFitRecord*> fits;
    for (std::size_t k = 0; k + 1 < breaks.size(); ++k) {
        auto* f = vrNewFit();
        f->kind = VR_FIT_LINE;
        for (int i = breaks[k]; i < breaks[k + 1]; ++i) {
            int x = v[std::size_t(i)].first, y = v[std::size_t(i)].second;
            const int tx = v[std::size_t(i) + 1].first, ty = v[std::size_t(i) + 1].second;
            while (x != tx || y != ty) {
                V_Regres_add_point(&f->acc, std::uint16_t(x), std::uint16_t(y));
                x += (tx > x) - (tx < x);
                y += (ty > y) - (ty < y);
            }
        }
        const auto& [ex, ey] = v[std::size_t(breaks[k + 1])];
        V_Regres_add_point(&f->acc, std::uint16_t(ex), std::uint16_t(ey));
        const auto& [bx, by] = v[std::size_t(breaks[k])];
        segs.push_back(
            VrSegment{std::uint16_t(bx), std::uint16_t(by), std::uint16_t(ex), std::uint16_t(ey)});
        fits.push_back(f);
    }
    return fits;
}

// A small arc on a ragged stroke scatters more than the half pixel an arc of the first
// phase may, yet a circle follows it better than its chords: it comes back as one arc
// on its own circle, not as two chords cutting the curve. Straight sides that meet at a
// corner keep their lines, also at the gentle corners of a polygon with many sides.
TEST(FitPieces, ChordsOfARaggedArcBecomeOneArcAndCornersKeepTheirLines) {
    VrEngine engine;
    const VrEngineScope bound(engine);
    // The centre line of a quarter of radius 20 about (69, 46) on a 4-pixel stroke with
    // ragged edges, from the trace (its ragged free end hooks at the start).
    const std::vector<std::pair<int, int>> quarter = {
        {88, 44}, {89, 44}, {91, 46}, {89, 48}, {89, 49}, {88, 50}, {88, 54},
        {86, 56}, {86, 57}, {85, 58}, {85, 59}, {84, 60}, {84, 61}, {82, 61},
        {79, 64}, {77, 64}, {76, 65}, {71, 65}, {70, 66}, {68, 66}};
    // Sides with a pixel of edge noise: 30 pixels, then 30 more turned by 30 degrees (a
    // twelve-sided polygon's corner), and a hexagon's corner of 60 degrees.
    auto sides = [](double turn) {
        std::vector<std::pair<int, int>> v;
        const int noise[] = {0, 1, 0, 0, -1, 0, 1, 1, 0, -1, 0, 0, 1, -1, 0};
        for (int k = 0; k <= 60; ++k) {
            const double a = k <= 30 ? 0 : turn * 3.14159265358979 / 180;
            const double x = k <= 30 ? 20 + k : 50 + (k - 30) * std::cos(a);
            const double y = k <= 30 ? 40 : 40 + (k - 30) * std::sin(a);
            const int n = noise[k % 15];
            const std::pair<int, int> p{int(std::lround(x - n * std::sin(a))),
                                        int(std::lround(y + n * std::cos(a)))};
            if (v.empty() || v.back() != p) v.push_back(p);
        }
        return v;
    };
    const auto gentle = sides(30), hexagon = sides(60);
    auto corner = [](const std::vector<std::pair<int, int>>& v) {
        for (std::size_t i = 0; i < v.size(); ++i)
            if (v[i].first >= 50) return int(i);
        return 0;
    };
    struct Case {
        const char* what;
        const std::vector<std::pair<int, int>>* v;
        std::vector<int> breaks;
        std::int32_t kind;  // of the first piece
        std::size_t pieces;
    };
    const Case cases[] = {
        {"ragged quarter", &quarter, {0, 2, 12, 19}, VR_FIT_ARC, 1},
        {"gentle corner", &gentle, {0, corner(gentle), int(gentle.size()) - 1}, VR_FIT_LINE, 2},
        {"hexagon's corner",
         &hexagon,
         {0, corner(hexagon), int(hexagon.size()) - 1},
         VR_FIT_LINE,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<VrSegment> segs;
        std::vector<VrFitRecord*> fits = Pieces(*c.v, c.breaks, segs);
        // A stroke 4 pixels wide: half width 22 tenths.
        Fit_pieces(segs, fits, 22);
        std::size_t kept = 0;
        for (VrFitRecord* f : fits) kept += f != nullptr;
        EXPECT_EQ(kept, c.pieces);
        ASSERT_NE(fits[0], nullptr);
        EXPECT_EQ(fits[0]->kind, c.kind);
        if (c.kind == VR_FIT_ARC) {
            EXPECT_NEAR(fits[0]->circle.cx, 69, 2);
            EXPECT_NEAR(fits[0]->circle.cy, 46, 2);
            EXPECT_NEAR(fits[0]->circle.r, 20, 1.5);
            EXPECT_EQ(segs[0].x2, 68);
            EXPECT_EQ(segs[0].y2, 66);
        }
        for (VrFitRecord* f : fits) vrFreeFit(f);
    }
}

TEST(ExtendedIntegers, OwnersReduceToTheLargestAndCoordinatesScale) {
    VrEngine engine;
    VrEngineScope bound(engine);
    VrObject* o = V_Create_object();
    V_Set_current_object(o);
    VrRecord* owners[3];
    const std::uint32_t counts[3] = {120, 300, 300};
    for (int i = 0; i < 3; ++i) {
        owners[i] = V_Create_record(VR_LINE);
        owners[i]->link.reg = V_Create_regres();
        owners[i]->link.reg->n = counts[i];
        V_Link_record(owners[i]);
    }
    VrRecord* link = V_Create_record(VR_LINK);
    link->type |= VR_MARK_OWNED;
    for (int i = 0; i < 3; ++i) link->link.owners[i] = owners[i];
    link->link.x1 = 65535;
    link->link.cx = 3;
    V_Link_record(link);
    V_Resolve_link_owners();
    EXPECT_EQ(link->link.owners[0], owners[1]);
    EXPECT_EQ(link->link.owners[1], nullptr);
    V_Convert_to_extended_integer();
    EXPECT_EQ(link->link.x1, 67107840);
    EXPECT_EQ(link->link.cx, 3072);
    EXPECT_TRUE(vrIsExtended(link));
    EXPECT_TRUE(link->type & VR_MARK_OWNED);
    V_Set_object_chain(o);
    FreeVectorizedObject(o);
}

}  // namespace
