// Arc desegmentation, the end-point geometry of arc candidates and the three-link arcs
// of broken lines, on small databases laid out the way the CAD vectorizer leaves a
// drawn arc: a chain of short links between junctions.
#include <algorithm>
#include <cmath>
#include <vector>

#include "vectorize/core/vrgeom.h"
#include "vectorize/deseg/vrarc3.h"
#include "vectorize/deseg/vrarcsect.h"
#include "vectorize/deseg/vrcombine.h"
#include "vectorize/deseg/vrdesega.h"
#include "vectorize/deseg/vrdesegv.h"
#include "vectorize/deseg/vrlocread.h"
#include "vectorize/deseg/vrtree.h"
#include "vectorize/vrdb_util.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Circle {
    double cx, cy, r;
    VrIPoint At(double t) const {
        return VrIPoint{static_cast<std::int32_t>(std::lround(cx + r * std::cos(t))),
                        static_cast<std::int32_t>(std::lround(cy + r * std::sin(t)))};
    }
};

std::vector<VrRecord*> Owned(const VrRecord* link) {
    std::vector<VrRecord*> v;
    for (VrRecord* o : link->link.owners)
        if (o) v.push_back(o);
    return v;
}

class ArcDesegTest : public VrDbTest {
protected:
    void TearDown() override {
        if (tree_) Tree_destroy(tree_);
        VrDbTest::TearDown();
    }

    VrRecord* Blob(VrIPoint p) { return Junction(VR_BLOB, p.x, p.y); }

    // Regression data of the pixels along the circle from angle t1 down to t0, about
    // one per pixel of arc (records run in the sense of decreasing angle).
    static regres* ArcPixels(const Circle& c, double t1, double t0) {
        regres* reg = V_Create_regres();
        const int n = std::max(2, static_cast<int>(std::lround(c.r * (t1 - t0))));
        for (int i = 0; i < n; ++i) {
            const VrIPoint p = c.At(t1 - (t1 - t0) * (i + 0.5) / n);
            V_Regres_add_point(reg, static_cast<std::uint16_t>(p.x),
                               static_cast<std::uint16_t>(p.y));
        }
        return reg;
    }

    // A link of `type` on the circle from junction a (at angle t1) to junction b (at
    // t0 < t1). Straight kinds get their fitted line, the others the true circle.
    VrRecord* ArcLink(unsigned type, VrRecord* a, VrRecord* b, const Circle& c, double t1,
                      double t0, int width = 10) {
        VrRecord* l = Link(type, a, b);
        l->link.width = static_cast<std::uint16_t>(width);
        const VrIPoint s = c.At(t1), e = c.At(t0);
        l->link.x1 = s.x, l->link.y1 = s.y, l->link.x2 = e.x, l->link.y2 = e.y;
        l->link.reg = ArcPixels(c, t1, t0);
        l->link.pntlength = static_cast<std::uint16_t>(l->link.reg->n);
        if (type == VR_LINK) {
            VrLineFit f{};
            V_Fit_line(l->link.reg, 0, &f);
            l->link.cx = f.cx, l->link.cy = f.cy, l->link.dx = f.dx, l->link.dy = f.dy;
        } else {
            l->link.cx = static_cast<std::int32_t>(c.cx),
            l->link.cy = static_cast<std::int32_t>(c.cy);
            l->link.radius = static_cast<std::int32_t>(c.r);
        }
        return l;
    }

    // n links of equal sweep from angle t1 down to t0, sharing junctions; closed runs
    // (t1 - t0 a full turn) come back to the first junction.
    std::vector<VrRecord*> Run(unsigned type, const Circle& c, double t1, double t0, int n,
                               bool closed = false) {
        std::vector<VrRecord*> junctions;
        for (int i = 0; i <= n; ++i) {
            if (closed && i == n)
                junctions.push_back(junctions[0]);
            else
                junctions.push_back(Blob(c.At(t1 - (t1 - t0) * i / n)));
        }
        std::vector<VrRecord*> links;
        for (int i = 0; i < n; ++i)
            links.push_back(ArcLink(type, junctions[i], junctions[i + 1], c, t1 - (t1 - t0) * i / n,
                                    t1 - (t1 - t0) * (i + 1) / n));
        return links;
    }

    // Dashes of a broken line: separate link lines each between two junctions of its own.
    std::vector<VrRecord*> Dashes(const Circle& c, double t1, double dash, double gap, int n) {
        std::vector<VrRecord*> v;
        for (int i = 0; i < n; ++i) {
            const double a = t1 - i * (dash + gap), b = a - dash;
            v.push_back(ArcLink(VR_LINK, Blob(c.At(a)), Blob(c.At(b)), c, a, b));
        }
        return v;
    }

    void BuildTree() {
        tree_ = Set_spatial_tree(Build_cad_grid(0, 0, 1000, 1000));
        ASSERT_NE(tree_, nullptr);
    }

    std::vector<VrRecord*> Records(unsigned type) const {
        std::vector<VrRecord*> v;
        for (VrRecord* r = obj_->obj.heads[type]; r; r = r->next) v.push_back(r);
        return v;
    }

    // Runs `body` on a one-object database of its own, made current for the call, and
    // gives the number of records of `type` it left there.
    template <class Body>
    int InScratch(unsigned type, Body body) {
        VrDatabaseHandle* db = vrCreateVrDatabaseHandle();
        VrObject* o = V_Create_record(VR_OBJECT);
        vrDbAddObject(o, db);
        V_Set_object_chain(o);
        V_Set_current_object(o);
        body();
        int n = 0;
        for (VrRecord* r = o->obj.heads[type]; r; r = r->next) ++n;
        if (tree_) Tree_destroy(tree_);
        tree_ = nullptr;
        vrFreeVrDatabase(db);
        V_Set_object_chain(obj_);
        V_Set_current_object(obj_);
        return n;
    }

    VrTree* tree_ = nullptr;
};

// ---- Topological runs ------------------------------------------------------------------

TEST_F(ArcDesegTest, ClosedRunOfLinkArcsBecomesOneCircleOwningEveryLink) {
    const Circle c{200, 200, 60};
    const auto links = Run(VR_LINK_ARC, c, 2 * kPi, 0, 8, true);
    Deseg_arcs(VR_LINK_ARC, VR_MASK_LINKS, 0, 10, 3);

    ASSERT_EQ(Count(VR_LINE_CIRCLE), 1);
    EXPECT_EQ(Count(VR_LINE_ARC), 0);
    const VrRecord* circle = obj_->obj.heads[VR_LINE_CIRCLE];
    EXPECT_NEAR(circle->link.cx, 200, 1);
    EXPECT_NEAR(circle->link.cy, 200, 1);
    EXPECT_NEAR(circle->link.radius, 60, 1);
    EXPECT_EQ(circle->link.start, circle->link.end);
    EXPECT_EQ(circle->link.width, 10);
    std::uint32_t points = 0;
    for (VrRecord* l : links) {
        EXPECT_EQ(Owned(l), std::vector<VrRecord*>{const_cast<VrRecord*>(circle)});
        EXPECT_EQ(l->type & 0x3FF, VR_FLAG_ARC_ONCE);
        EXPECT_TRUE(l->type & VR_MARK_OWNED);
        points += l->link.reg->n;
    }
    EXPECT_EQ(circle->link.reg->n, points);
    EXPECT_EQ(circle->link.pntlength, points);
}

TEST_F(ArcDesegTest, OpenRunBecomesArcFromTheRunsStartToItsEnd) {
    const Circle c{300, 250, 80};
    const auto links = Run(VR_LINK_ARC, c, 2.0, 0.2, 3);
    Deseg_arcs(VR_LINK_ARC, VR_MASK_LINKS, 0, 10, 3);

    ASSERT_EQ(Count(VR_LINE_ARC), 1);
    const VrRecord* arc = obj_->obj.heads[VR_LINE_ARC];
    // The arc runs like its links, in the sense of decreasing angle.
    EXPECT_EQ(arc->link.start, links.front()->link.start);
    EXPECT_EQ(arc->link.end, links.back()->link.end);
    EXPECT_EQ(arc->link.x1, links.front()->link.x1);
    EXPECT_EQ(arc->link.y2, links.back()->link.y2);
    EXPECT_NEAR(arc->link.radius, 80, 1);
    for (VrRecord* l : links) EXPECT_EQ(l->link.owners[0], arc);
}

TEST_F(ArcDesegTest, ARunIsFoundFromAnyOfItsLinks) {
    // The seed is the first link the scan offers (the last one made); the run must grow
    // from it at both ends.
    const Circle c{300, 300, 90};
    std::vector<VrRecord*> j;
    for (int i = 0; i <= 4; ++i) j.push_back(Blob(c.At(2.4 - 0.5 * i)));
    VrRecord* first = ArcLink(VR_LINK_ARC, j[0], j[1], c, 2.4, 1.9);
    VrRecord* last = ArcLink(VR_LINK_ARC, j[3], j[4], c, 0.9, 0.4);
    VrRecord* third = ArcLink(VR_LINK_ARC, j[2], j[3], c, 1.4, 0.9);
    VrRecord* second = ArcLink(VR_LINK_ARC, j[1], j[2], c, 1.9, 1.4);  // the seed
    Deseg_arcs(VR_LINK_ARC, VR_MASK_LINKS, 0, 10, 3);
    ASSERT_EQ(Count(VR_LINE_ARC), 1);
    const VrRecord* arc = obj_->obj.heads[VR_LINE_ARC];
    EXPECT_EQ(arc->link.start, j[0]);
    EXPECT_EQ(arc->link.end, j[4]);
    for (VrRecord* l : {first, second, third, last}) EXPECT_EQ(l->link.owners[0], arc);
}

TEST_F(ArcDesegTest, RunsThatCannotStartOrGrowAreLeftAlone) {
    struct Case {
        const char* name;
        double radius;
        int links;
        int crowd;  // extra references on both outer junctions (each already has 1)
        int arcs;
    };
    const Case cases[] = {
        {"two links through a junction", 60, 2, 0, 1},
        {"one link alone", 60, 1, 0, 0},
        {"radius 7 never seeds", 7, 2, 0, 0},
        {"radius 8 seeds", 8, 2, 0, 1},
        {"radius 15 seeds", 15, 2, 0, 1},
        {"49 references still seed", 60, 2, 48, 1},
        {"50 references never seed", 60, 2, 49, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const int arcs = InScratch(VR_LINE_ARC, [&] {
            const Circle c{200, 200, k.radius};
            const auto links = Run(VR_LINK_ARC, c, 1.6, 1.6 - 0.6 * k.links, k.links);
            for (VrRecord* j : {links.front()->link.start, links.back()->link.end})
                for (int i = 0; i < k.crowd; ++i)
                    V_Add_topo_ref(j, Link(VR_LINK, Blob({0, 0}), Blob({5, 0}), false));
            Deseg_arcs(VR_LINK_ARC, VR_MASK_LINKS, 0, 2, 1);
            for (VrRecord* l : links) EXPECT_EQ(l->link.owners[0] != nullptr, k.arcs == 1);
        });
        EXPECT_EQ(arcs, k.arcs);
    }
}

TEST_F(ArcDesegTest, SeedsAlreadyArcOwnedStartNoSecondRun) {
    const Circle c{200, 200, 60};
    const auto links = Run(VR_LINK_ARC, c, 2.0, 0.4, 2);
    Deseg_arcs(VR_LINK_ARC, VR_MASK_LINKS, 0, 10, 3);
    Deseg_arcs(VR_LINK_ARC, VR_MASK_LINKS, 0, 10, 3);
    EXPECT_EQ(Count(VR_LINE_ARC), 1);
    for (VrRecord* l : links) EXPECT_EQ(Owned(l).size(), 1u);
}

TEST_F(ArcDesegTest, ShortRunFailsElongation) {
    // 2 links of about 20 points each at width 10: elongation 40 x 5 / 10 = 20.
    const Circle c{200, 200, 40};
    Run(VR_LINK_ARC, c, 1.5, 0.5, 2);
    Deseg_arcs(VR_LINK_ARC, VR_MASK_LINKS, 0, 21, 1);
    EXPECT_EQ(Count(VR_LINE_ARC), 0);
    Deseg_arcs(VR_LINK_ARC, VR_MASK_LINKS, 0, 20, 1);
    EXPECT_EQ(Count(VR_LINE_ARC), 1);
}

TEST_F(ArcDesegTest, StraightRunOfPlainLinksBecomesALine) {
    // Links of type 2 along a circle so large that the run is straight within a pixel.
    const Circle c{500, 1400, 900};
    const auto links = Run(VR_LINK_ARCCAND, c, -kPi / 2 + 0.08, -kPi / 2 - 0.08, 3);
    Deseg_arcs(VR_LINK_ARCCAND, VR_MASK_LINKS, 0, 10, 3);
    ASSERT_EQ(Count(VR_LINE_ARCCAND), 1);
    EXPECT_EQ(Count(VR_LINE_ARC), 0);
    const VrRecord* line = obj_->obj.heads[VR_LINE_ARCCAND];
    // It keeps circle geometry until junction processing refits it.
    EXPECT_GT(line->link.radius, 0);
    for (VrRecord* l : links) EXPECT_EQ(l->link.owners[0], line);
}

TEST_F(ArcDesegTest, PlainLinksOwnedByAnotherLineAreNotJoined) {
    const Circle c{200, 200, 70};
    const auto links = Run(VR_LINK_ARCCAND, c, 2.0, 0.8, 2);
    VrRecord* other = Link(VR_LINE, Blob({0, 0}), Blob({30, 0}), false);
    other->link.reg = V_Create_regres();
    for (VrRecord* l : links) Own(l, other);
    Deseg_arcs(VR_LINK_ARCCAND, VR_MASK_LINKS, 0, 2, 1);
    EXPECT_EQ(Count(VR_LINE_ARC), 0);
    EXPECT_EQ(Count(VR_LINE_ARCCAND), 0);
}

TEST_F(ArcDesegTest, ShortLinesMadeOnlyOfTheArcsLinksAreDeleted) {
    const Circle c{200, 200, 80};
    const auto links = Run(VR_LINK_ARC, c, 2.2, 0.4, 3);
    // A short line over the first two links, and one that also holds pixels of its own.
    auto line = [&](VrRecord* a, VrRecord* b, std::uint32_t extra) {
        VrRecord* l = Link(VR_LINE, a->link.start, b->link.end, false);
        l->link.reg = V_Create_regres();
        V_Regres_add(a->link.reg, b->link.reg, l->link.reg);
        l->link.reg->n += extra;
        Own(a, l);
        Own(b, l);
        return l;
    };
    line(links[0], links[1], 0);
    VrRecord* kept = line(links[1], links[2], 5);
    Deseg_arcs(VR_LINK_ARC, VR_MASK_LINKS, 0, 10, 3);
    ASSERT_EQ(Count(VR_LINE_ARC), 1);
    const VrRecord* arc = obj_->obj.heads[VR_LINE_ARC];
    EXPECT_EQ(Records(VR_LINE), std::vector<VrRecord*>{kept});
    EXPECT_EQ(Owned(links[0]), std::vector<VrRecord*>{const_cast<VrRecord*>(arc)});
    EXPECT_EQ(Owned(links[1]), (std::vector<VrRecord*>{kept, const_cast<VrRecord*>(arc)}));
    EXPECT_EQ(Owned(links[2]), (std::vector<VrRecord*>{kept, const_cast<VrRecord*>(arc)}));
    EXPECT_EQ(links[0]->type & 0x3FF, VR_FLAG_ARC_ONCE);
}

TEST_F(ArcDesegTest, SecondFlagWhenAWorkFlagWasSet) {
    const Circle c{200, 200, 60};
    const auto links = Run(VR_LINK_ARC, c, 2.0, 0.4, 2);
    links[0]->type |= VR_FLAG_LINE_ONCE;
    Deseg_arcs(VR_LINK_ARC, VR_MASK_LINKS, 0, 10, 3);
    ASSERT_EQ(Count(VR_LINE_ARC), 1);
    EXPECT_EQ(links[0]->type & 0x3FF, VR_FLAG_LINE_ONCE | VR_FLAG_ARC_AGAIN);
    EXPECT_EQ(links[1]->type & 0x3FF, VR_FLAG_ARC_ONCE);
    // Arc-owned again is arc-owned all the same: that link starts no second arc.
    Deseg_arcs(VR_LINK_ARC, VR_MASK_LINKS, 0, 10, 3);
    EXPECT_EQ(Count(VR_LINE_ARC), 1);
}

TEST_F(ArcDesegTest, AStraightLinkLineOffTheCircleIsNotTaken) {
    // Two arc links, then a link line leaving the circle along its tangent.
    const Circle c{200, 200, 60};
    const auto links = Run(VR_LINK_ARC, c, 2.0, 0.8, 2);
    VrRecord* end = links.back()->link.end;
    const VrIPoint e{end->junc.cx, end->junc.cy};
    VrRecord* far = Blob({e.x + 30, e.y - 70});
    VrRecord* tangent = Link(VR_LINK, end, far);
    tangent->link.width = 10;
    tangent->link.reg = V_Create_regres();
    for (int i = 0; i <= 76; ++i)
        V_Regres_add_point(tangent->link.reg, static_cast<std::uint16_t>(e.x + 30 * i / 76),
                           static_cast<std::uint16_t>(e.y - 70 * i / 76));
    Deseg_arcs(VR_LINK_ARC, VR_MASK_LINKS, 0, 10, 3);
    ASSERT_EQ(Count(VR_LINE_ARC), 1);
    EXPECT_EQ(tangent->link.owners[0], nullptr);
    EXPECT_EQ(obj_->obj.heads[VR_LINE_ARC]->link.end, end);
}

// ---- Spatial runs -------------------------------------------------------------------------

TEST_F(ArcDesegTest, SpatialRunJumpsGapsAndMergesTouchingLinks) {
    // Two pieces of one arc with a 6-pixel gap; the first piece is two links through a
    // junction, which the spatial run merges into one link arc.
    const Circle c{400, 400, 120};
    const auto near = Run(VR_LINK_ARC, c, 2.0, 1.4, 2);
    const auto far = Run(VR_LINK_ARC, c, 1.35, 0.9, 1);
    BuildTree();
    Deseg_arcs(VR_LINK_ARC, VR_MASK_LINKS, 40, 10, 3);

    ASSERT_EQ(Count(VR_LINE_ARC), 1);
    const VrRecord* arc = obj_->obj.heads[VR_LINE_ARC];
    EXPECT_NEAR(arc->link.radius, 120, 2);
    EXPECT_EQ(arc->link.start, near.front()->link.start);
    EXPECT_EQ(arc->link.end, far.back()->link.end);
    // One of the two touching links survives with the other's pixels; the other is gone.
    const auto arcs = Records(VR_LINK_ARC);
    ASSERT_EQ(arcs.size(), 2u);
    for (VrRecord* l : arcs) {
        EXPECT_EQ(l->link.owners[0], arc);
        EXPECT_FALSE(l->type & VR_FLAG_ABSORBED);
    }
}

TEST_F(ArcDesegTest, SpatialClosedRunMergesIntoOneLinkCircle) {
    // Every member meets the next, the last meets the first: all merge into one loop,
    // which becomes a link circle; no owning record is made for a single member.
    const Circle c{300, 300, 70};
    Run(VR_LINK_ARC, c, 2 * kPi, 0, 6, true);
    BuildTree();
    Deseg_arcs(VR_LINK_ARC, VR_MASK_LINKS, 40, 10, 3);
    ASSERT_EQ(Count(VR_LINK_CIRCLE), 1);
    EXPECT_EQ(Count(VR_LINK_ARC), 0);
    EXPECT_EQ(Count(VR_LINE_CIRCLE) + Count(VR_LINE_ARC), 0);
    const VrRecord* loop = obj_->obj.heads[VR_LINK_CIRCLE];
    EXPECT_EQ(loop->link.start, loop->link.end);
    EXPECT_NEAR(loop->link.radius, 70, 1);
}

TEST_F(ArcDesegTest, TopologicalRunDoesNotJumpGaps) {
    const Circle c{400, 400, 120};
    Run(VR_LINK_ARC, c, 2.0, 1.4, 1);
    Run(VR_LINK_ARC, c, 1.35, 0.9, 1);
    Deseg_arcs(VR_LINK_ARC, VR_MASK_LINKS, 0, 2, 1);
    EXPECT_EQ(Count(VR_LINE_ARC), 0);
}

// ---- Three link lines -------------------------------------------------------------------

TEST_F(ArcDesegTest, DashedArcBecomesOneArc) {
    const Circle c{400, 400, 100};
    // Dashes of 20 pixels with gaps of 8 (elongation 10 at width 2 pixels).
    const auto dashes = Dashes(c, 2.8, 0.20, 0.08, 6);
    BuildTree();
    Find_three_link_arcs(40, 20, 5);

    ASSERT_EQ(Count(VR_LINE_ARC), 1);
    const VrRecord* arc = obj_->obj.heads[VR_LINE_ARC];
    EXPECT_NEAR(arc->link.cx, 400, 2);
    EXPECT_NEAR(arc->link.cy, 400, 2);
    EXPECT_NEAR(arc->link.radius, 100, 2);
    EXPECT_EQ(arc->link.x1, dashes.front()->link.x1);
    EXPECT_EQ(arc->link.x2, dashes.back()->link.x2);
    for (VrRecord* d : dashes) {
        EXPECT_EQ(Owned(d), std::vector<VrRecord*>{const_cast<VrRecord*>(arc)});
        EXPECT_TRUE(d->type & VR_MARK_OWNED);
    }
}

TEST_F(ArcDesegTest, ThreeLinkArcsNeedThreeFreeSimilarDashes) {
    const Circle c{400, 400, 100};
    struct Case {
        const char* name;
        int dashes;
        bool ownFirst;  // the first dash already belongs to a line
        bool straight;  // the dashes lie on one straight line
        int arcs;
    };
    const Case cases[] = {
        {"three dashes", 3, false, false, 1},
        {"two dashes: one end finds nothing", 2, false, false, 0},
        {"a neighbour with an owner is never taken", 3, true, false, 0},
        {"collinear dashes make no arc", 3, false, true, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const int arcs = InScratch(VR_LINE_ARC, [&] {
            std::vector<VrRecord*> dashes;
            if (k.straight) {
                // Dashes of 20 pixels along y = 300 with 8-pixel gaps, as link lines.
                for (int i = 0; i < k.dashes; ++i) {
                    const int x = 100 + 28 * i;
                    VrRecord* l = Link(VR_LINK, Blob({x, 300}), Blob({x + 19, 300}));
                    l->link.reg = V_Create_regres();
                    for (int p = 0; p < 20; ++p)
                        V_Regres_add_point(l->link.reg, static_cast<std::uint16_t>(x + p), 300);
                    l->link.pntlength = 20;
                    l->link.cx = x + 9, l->link.cy = 300, l->link.dx = 32767, l->link.dy = 0;
                    dashes.push_back(l);
                }
            } else {
                dashes = Dashes(c, 2.0, 0.20, 0.08, k.dashes);
            }
            if (k.ownFirst) {
                // Owned but not marked: still offered by the read, refused for its owner.
                dashes[0]->link.owners[0] = Link(VR_LINE, Blob({0, 0}), Blob({1, 0}), false);
            }
            BuildTree();
            Find_three_link_arcs(40, 20, 5);
        });
        EXPECT_EQ(arcs, k.arcs);
    }
}

TEST_F(ArcDesegTest, DashesOutsideTheElongationRangeAreNeverUsed) {
    // Elongation = points / width in pixels (2): 12-pixel dashes give 6, 14 give 7, 50
    // give 25, 52 give 26. Short dashes need a tight circle to show their curvature.
    struct Case {
        double dash, radius;
        int arcs;
    };
    const Case cases[] = {{12, 60, 0}, {14, 60, 1}, {50, 200, 1}, {52, 200, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.dash);
        const int arcs = InScratch(VR_LINE_ARC, [&] {
            const Circle c{400, 400, k.radius};
            Dashes(c, 2.5, k.dash / k.radius, 6.0 / k.radius, 3);
            BuildTree();
            Find_three_link_arcs(40, 20, 5);
        });
        EXPECT_EQ(arcs, k.arcs);
    }
}

TEST_F(ArcDesegTest, ThreeLinkChainThatFallsBackToItsTemporarySeedJoinsNothing) {
    // The middle dash L and the dash A below it carry pixels of a circle bending the
    // other way, and the dash B above it runs radially. Growing drops B, the refit swings
    // the centre far away and the chain falls back to the temporary seed alone. A link
    // line X continuing A beyond their shared junction J must then be neither joined to
    // nor merged into that temporary record, which the pass frees afterwards.
    const Circle c{400, 400, 100};
    const double tangent = 1.68;
    const Circle other{400 + 250 * std::cos(tangent), 400 + 250 * std::sin(tangent), 150};
    auto onOther = [&](double t1, double t0, int n) {  // pixels of the span t1..t0 of c, on `other`
        regres* reg = V_Create_regres();
        for (int i = 0; i < n; ++i) {
            const double t = t1 - (t1 - t0) * (i + 0.5) / n;
            const VrIPoint p = other.At(tangent + kPi - (t - tangent) * c.r / other.r);
            V_Regres_add_point(reg, static_cast<std::uint16_t>(p.x),
                               static_cast<std::uint16_t>(p.y));
        }
        return reg;
    };
    auto dash = [&](VrRecord* a, VrRecord* b, regres* reg) {
        VrRecord* l = Link(VR_LINK, a, b);
        l->link.width = 45;  // 9 pixels: elongation 90 / 9 = 10
        l->link.reg = reg;
        l->link.pntlength = static_cast<std::uint16_t>(reg->n);
        VrLineFit f{};
        V_Fit_line(reg, 0, &f);
        l->link.cx = (l->link.x1 + l->link.x2) / 2, l->link.cy = (l->link.y1 + l->link.y2) / 2;
        l->link.dx = f.dx, l->link.dy = f.dy;
        return l;
    };
    VrRecord* J = Blob(c.At(1.44));
    VrRecord* A = dash(Blob(c.At(1.64)), J, onOther(1.64, 1.44, 90));
    VrRecord* L = dash(Blob(c.At(1.92)), Blob(c.At(1.72)), onOther(1.92, 1.72, 90));
    const Circle out{c.cx, c.cy, 102}, in{c.cx, c.cy, 98};
    regres* bReg = V_Create_regres();
    for (int i = 0; i < 90; ++i) {
        const VrIPoint p = c.At(2.0);
        V_Regres_add_point(bReg, static_cast<std::uint16_t>(p.x), static_cast<std::uint16_t>(p.y));
    }
    VrRecord* B = dash(Blob(in.At(2.0)), Blob(out.At(2.0)), bReg);
    B->link.dx = 0, B->link.dy = 32767;
    // X: 25 pixels on the true circle from J, weighty enough to carry any fit.
    VrRecord* X = Link(VR_LINK, J, Blob(c.At(1.19)));
    X->link.width = 45;
    X->link.reg = V_Create_regres();
    for (int k = 0; k < 64; ++k) {
        for (int i = 0; i < 25; ++i) {
            const VrIPoint p = c.At(1.44 - 0.25 * (i + 0.5) / 25);
            V_Regres_add_point(X->link.reg, static_cast<std::uint16_t>(p.x),
                               static_cast<std::uint16_t>(p.y));
        }
    }
    X->link.pntlength = static_cast<std::uint16_t>(X->link.reg->n);
    BuildTree();
    Find_three_link_arcs(40, 20, 5);

    EXPECT_EQ(Count(VR_LINE_ARC) + Count(VR_LINE_CIRCLE), 0);
    EXPECT_FALSE(X->type & VR_FLAG_ABSORBED);
    EXPECT_EQ(Refs(J), (std::vector<VrRecord*>{A, X}));
    for (VrRecord* r : {A, L, B, X}) EXPECT_TRUE(Owned(r).empty());
}

// On several threads the pass looks for every middle dash's neighbours ahead and decides
// in order, trying again on the spot any dash whose searched areas an earlier arc
// changed. Dashed rings of differing radii, gaps and starts cross their neighbours, so
// that a dash of one ring may lie nearer to a dash's end than the next dash of its own
// ring until an arc of the first ring has taken it: the arcs made and the dashes they
// own are those of one thread.
TEST_F(ArcDesegTest, ThreeLinkArcsAreTheSameOnAnyNumberOfThreads) {
    struct Outcome {
        std::vector<std::vector<int>> arcs, dashes;
        bool operator==(const Outcome&) const = default;
    };
    auto run = [&](int threads) {
        Outcome out;
        vrRunState().conversion.threads = threads;
        InScratch(VR_LINE_ARC, [&] {
            for (int row = 0; row < 7; ++row) {
                for (int col = 0; col < 7; ++col) {
                    const int k = row * 7 + col;
                    const Circle c{90.0 + 120 * col, 90.0 + 120 * row, 50.0 + 4 * (k % 5)};
                    const double dash = 20.0 / c.r, gap = (6.0 + k % 4) / c.r;
                    const int n = 5 + k % 6;
                    Dashes(c, 1.0 + 0.7 * (k % 9), dash, gap, n);
                }
            }
            BuildTree();
            Find_three_link_arcs(40, 20, 5);
            VrObject* o = V_Get_current_object();
            std::vector<VrRecord*> arcs;
            for (unsigned t : {VR_LINE_ARC, VR_LINE_CIRCLE}) {
                for (VrRecord* r = o->obj.heads[t]; r; r = r->next) {
                    const VrLinkBody& l = r->link;
                    arcs.push_back(r);
                    out.arcs.push_back(
                        {int(t), l.x1, l.y1, l.x2, l.y2, l.cx, l.cy, l.radius, int(l.reg->n)});
                }
            }
            for (unsigned t : {VR_LINK, VR_LINK_ARC, VR_LINK_CIRCLE}) {
                for (VrRecord* r = o->obj.heads[t]; r; r = r->next) {
                    const VrLinkBody& l = r->link;
                    std::vector<int> v{int(t), l.x1, l.y1, l.x2, l.y2, r->type & 0x0FFF};
                    for (VrRecord* owner : Owned(r))
                        v.push_back(int(std::find(arcs.begin(), arcs.end(), owner) - arcs.begin()));
                    out.dashes.push_back(v);
                }
            }
        });
        vrRunState().conversion.threads = 0;
        return out;
    };
    const Outcome one = run(1);
    ASSERT_GT(one.arcs.size(), 10u);
    ASSERT_GT(one.dashes.size(), 256u);
    for (int threads : {2, 8}) {
        SCOPED_TRACE(threads);
        EXPECT_TRUE(run(threads) == one);
    }
}

// ---- End points of candidates ----------------------------------------------------------

class ArcSectorTest : public ArcDesegTest {
protected:
    // A chain along the circle of radius 100 about (500, 500) from 90 degrees (start)
    // down to 0 (end).
    void SetUp() override {
        ArcDesegTest::SetUp();
        VrLinkBody& h = chain_.rec.link;
        h.cx = 500, h.cy = 500, h.radius = 100;
        h.x1 = 500, h.y1 = 600;  // start, angle 90
        h.x2 = 600, h.y2 = 500;  // end, angle 0
    }
    VrRecord* Rec(unsigned type, VrIPoint s, VrIPoint e, int r = 100) {
        VrRecord* x = V_Create_record(static_cast<std::uint16_t>(type));
        x->link.x1 = s.x, x->link.y1 = s.y, x->link.x2 = e.x, x->link.y2 = e.y;
        x->link.cx = 500, x->link.cy = 500, x->link.radius = r;
        made_.push_back(x);
        return x;
    }
    void TearDown() override {
        for (VrRecord* r : made_) V_Free_record(r);
        ArcDesegTest::TearDown();
    }
    ArcChain chain_;
    std::vector<VrRecord*> made_;
};

TEST_F(ArcSectorTest, NearAndFarEnds) {
    const Circle c{500, 500, 100};
    struct Case {
        const char* name;
        unsigned type;
        VrIPoint s, e;
        int side;
        int answer;
        VrIPoint n, f;
    };
    const VrIPoint start{500, 600}, end{600, 500};
    const Case cases[] = {
        // Straight candidates: near by distance; the far end must lie beyond the chain's end.
        {"straight beyond the start", VR_LINK, c.At(1.9), start, ARC_START_SIDE, 1, start,
         c.At(1.9)},
        {"straight doubling back", VR_LINK, start, c.At(1.2), ARC_START_SIDE, 0, {}, {}},
        {"straight beyond the end", VR_LINK_ARCCAND, end, c.At(-0.3), ARC_END_SIDE, 1, end,
         c.At(-0.3)},
        {"straight at the other end", VR_LINE, end, c.At(-0.3), ARC_START_SIDE, 0, {}, {}},
        // Arc candidates by the sector of the chain's circle (0 to 90 degrees).
        {"both ends inside", VR_LINK_ARC, c.At(1.2), c.At(0.3), ARC_END_SIDE, 1, c.At(0.3),
         c.At(1.2)},
        {"both ends beyond the start", VR_LINK_ARC, c.At(2.4), c.At(1.8), ARC_START_SIDE, 1,
         c.At(1.8), c.At(2.4)},
        {"no end inside, none beyond",
         VR_LINK_ARC,
         c.At(-0.3),
         c.At(-1.2),
         ARC_START_SIDE,
         0,
         {},
         {}},
        {"one inside, one beyond the start", VR_LINE_ARC, c.At(1.9), c.At(1.3), ARC_START_SIDE, 1,
         c.At(1.3), c.At(1.9)},
        {"one inside, one beyond the end", VR_LINK_ARC, c.At(0.5), c.At(-0.7), ARC_END_SIDE, 1,
         c.At(0.5), c.At(-0.7)},
        {"one inside near the end, none beyond", VR_LINK_ARC, c.At(2.1), c.At(0.5), ARC_END_SIDE, 1,
         c.At(0.5), c.At(2.1)},
        {"one inside near the other end, none beyond",
         VR_LINK_ARC,
         c.At(2.1),
         c.At(1.3),
         ARC_END_SIDE,
         0,
         {},
         {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        VrRecord* r = Rec(k.type, k.s, k.e);
        VrIPoint n{-1, -1}, f{-1, -1};
        ASSERT_EQ(Get_near_and_far_points(&chain_, r, k.side, &n, &f), k.answer);
        if (k.answer) {
            EXPECT_EQ(n.x, k.n.x);
            EXPECT_EQ(n.y, k.n.y);
            EXPECT_EQ(f.x, k.f.x);
            EXPECT_EQ(f.y, k.f.y);
        }
    }
}

TEST_F(ArcSectorTest, EqualDistancesMakeTheFirstPointNear) {
    VrIPoint n, f;
    Order_by_distance({0, 0}, {3, 4}, {4, 3}, &n, &f);
    EXPECT_EQ(n.x, 3);
    EXPECT_EQ(f.x, 4);
    Order_by_distance({0, 0}, {3, 5}, {4, 3}, &n, &f);
    EXPECT_EQ(n.x, 4);
    EXPECT_EQ(f.x, 3);
}

TEST_F(ArcSectorTest, CrossingsAreKeptOnlyWithinTheArc) {
    // The arc of radius 100 about (500, 500) from 120 down to 30 degrees meets the line
    // x = 500 at (500, 600) only; the line y = 500 not at all.
    VrRecord* r = Rec(VR_LINK_ARC, Circle{500, 500, 100}.At(2.09), Circle{500, 500, 100}.At(0.52));
    VrIPoint pts[2];
    ASSERT_EQ(arc_intersect_points_line(r, {500, 600}, {500, 500}, pts), 1);
    EXPECT_EQ(pts[0].x, 500);
    EXPECT_EQ(pts[0].y, 600);
    EXPECT_EQ(arc_intersect_points_line(r, {600, 500}, {500, 500}, pts), 0);
    // A line missing the circle.
    EXPECT_EQ(arc_intersect_points_line(r, {700, 0}, {700, 10}, pts), 0);
}

TEST_F(ArcSectorTest, UnknownTypeIsAnInternalError) {
    VrRecord* r = Rec(VR_LINE_CIRCLE, {0, 0}, {1, 1});
    VrIPoint n, f;
    EXPECT_THROW(Get_near_and_far_points(&chain_, r, ARC_START_SIDE, &n, &f), VrAbort);
    EXPECT_NE(LogText().find("Get_near_and_far_points() : Internal Error 62"), std::string::npos);
}

// ---- Fit limits ----------------------------------------------------------------------------

TEST_F(ArcDesegTest, FitLimitGrowsWithArcLength) {
    // A chain about (100, 100) from (100, 200) (angle 90 degrees) to (200, 100) (0).
    ArcChain chain;
    VrLinkBody& h = chain.rec.link;
    h.x1 = 100, h.y1 = 200, h.x2 = 200, h.y2 = 100;
    struct Case {
        const char* name;
        std::int32_t r;
        VrIPoint f;  // the new end at the end side
        int limit;
    };
    const Case cases[] = {
        {"arc of 16 pixels: the floor", 10, {200, 100}, 256},
        {"quarter turn of 157 pixels", 100, {200, 100}, 302},
        {"143 degrees, under half a turn", 100, {160, 20}, 337},
        {"243 degrees: more allowed past half a turn", 100, {0, 50}, 426},
        {"arc of 1571 pixels: the ceiling", 1000, {200, 100}, 512},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(Arc_fit_limit(ARC_END_SIDE, k.f.x, k.f.y, &chain, VrCircleFit{100, 100, k.r}),
                  k.limit);
    }
    // At the start side the sweep runs from F to the chain's end.
    EXPECT_EQ(Arc_fit_limit(ARC_START_SIDE, 100, 200, &chain, VrCircleFit{100, 100, 100}), 302);
}

TEST_F(ArcDesegTest, MergeKeepsToThePathOrToTheChainsCircle) {
    const ArcCircle Q{100, 100, 50, 2500, 0, 0, 0};
    struct Case {
        const char* name;
        VrCircleFit merged;
        int spread, width;  // 1/256 pixel; fifths of a pixel
        int keeps;
    } cases[] = {
        {"tight fit, circle moved", {140, 100, 90}, 144, 10, 1},
        {"loose fit, circle moved (ellipse quadrants)", {140, 100, 90}, 145, 10, 0},
        {"loose fit, same circle (rough skeleton)", {101, 101, 51}, 400, 10, 1},
        {"loose fit, radius off by two pixels", {100, 100, 52}, 400, 10, 0},
        {"wide stroke: a quarter of its width", {140, 100, 90}, 288, 60, 1},
        {"wide stroke, same circle within three pixels", {102, 102, 53}, 400, 60, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(Merge_keeps_to_path(Q, k.merged, k.spread, k.width), k.keeps);
    }
}

TEST_F(ArcDesegTest, RadiiConsistency) {
    regres a{}, b{};
    a.n = 100, b.n = 150;
    struct Case {
        std::int32_t ra, rb;
        int width;
        int answer;
    };
    const Case cases[] = {
        {20, 22, 25, 1},    // small circle, within a width (5 px)
        {100, 101, 10, 1},  // one pixel apart
        {100, 150, 10, 1},  // quotient 0
        {100, 250, 10, 0},  // quotient 1 > 0.4 x 50 / 100
        {4, 4, 0, 1},       // a width under one pixel counts as one pixel
        {0, 5, 10, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.rb);
        EXPECT_EQ(Radii_consistent({0, 0, k.ra}, &a, {0, 0, k.rb}, &b, k.width), k.answer);
    }
}

}  // namespace
