// The CAD conversion run end to end: generated drawings in, result records out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "rastkit/rastkit.h"
#include "support/drawgen.h"
#include "vectorize/core/vrbands.h"
#include "vectorize/core/vrcheck.h"
#include "vectorize/core/vrdbutil.h"
#include "vectorize/core/vrdebug.h"
#include "vectorize/core/vrerrrtn.h"
#include "vectorize/core/vrgeom.h"
#include "vectorize/deseg/vrlocread.h"
#include "vectorize/frontend/vrobjgb.h"
#include "vectorize/junction/vrextint.h"
#include "vectorize/run/vrcadr2v.h"
#include "vectorize/run/vrcadstages.h"
#include "vectorize/vrpicture.h"
#include "vectorize/vrtest.h"

namespace {

using vrtest::Blank;
using vrtest::Picture;
using vrtest::PicturePtr;

struct Result {
    int kind;
    r2vResultRecord rec;
};
std::vector<Result>* g_results = nullptr;
int Collect(int kind, const void* record) {
    if (g_results) g_results->push_back(Result{kind, *static_cast<const r2vResultRecord*>(record)});
    return 0;
}
std::vector<int>* g_progress = nullptr;
void Progress(int percent) {
    if (g_progress) g_progress->push_back(percent);
}

class CadRun : public VrTest {
protected:
    void SetUp() override {
        VrTest::SetUp();
        g_results = &results_;
        g_progress = &progress_;
    }
    void TearDown() override {
        g_results = nullptr;
        g_progress = nullptr;
        VrTest::TearDown();
    }
    // Runs `pic` on each of `threads` (one first), with the plain settings and with every
    // option on; `check` looks at each run's records, which must be those of one thread.
    void ExpectAlikeOnThreads(TPicture* pic, std::initializer_list<int> threads,
                              const std::function<void()>& check);
    int Run(TPicture* pic, int promote = 0, int refineEnds = 0, int joinDistance = 0) {
        G_POINT vertices[5] = {};
        G_PGON frames{};
        frames.vertcnt = 5;
        frames.vertlst = vertices;
        return r2vConvertCad(pic, 5.0, 1, 5.0, 1, 1, promote, Collect, &frames, refineEnds, 0, 0,
                             joinDistance);
    }
    std::vector<Result> results_;
    std::vector<int> progress_;
};
// Whole sheets converted on several thread counts and compared: the longest cases, each
// suite run as a test of its own beside the others.
class CadRunThreads : public CadRun {};
class CadRunBands : public CadRun {};
class CadRunWrap : public CadRun {};

double Px(std::int32_t v) { return v / VR_EXT_SCALE; }

TEST_F(CadRun, LineAndCircleComeBackAsOneLineAndOneCircle) {
    const double dpi = 300, mm = dpi / 25.4;
    const int w = int(120 * mm), h = int(60 * mm);
    PicturePtr pic = Blank(w, h, dpi);
    Picture canvas{pic.get()};
    drawgen::Drawing<Picture> d(canvas, w, h);
    const double lx1 = 10 * mm, ly1 = 10 * mm, lx2 = 10 * mm + 50 * mm * std::cos(0.3),
                 ly2 = 10 * mm + 50 * mm * std::sin(0.3);
    const double lw = 0.5 * mm;
    d.Line(lx1, ly1, lx2, ly2, lw);
    const double cx = 90 * mm, cy = 30 * mm, cr = 15 * mm;
    d.Circle(cx, cy, cr, lw);

    ASSERT_EQ(Run(pic.get()), R2V_DONE);
    int lines = 0, circles = 0;
    for (const Result& r : results_) {
        if (r.kind == R2V_LINE) {
            ++lines;
            double x1 = Px(r.rec.v[0]), y1 = Px(r.rec.v[1]), x2 = Px(r.rec.v[2]),
                   y2 = Px(r.rec.v[3]);
            if (std::hypot(x1 - lx1, y1 - ly1) > std::hypot(x2 - lx1, y2 - ly1)) {
                std::swap(x1, x2);
                std::swap(y1, y2);
            }
            const double angle = std::atan2(y2 - y1, x2 - x1) - 0.3;
            EXPECT_LT(std::fabs(angle), 0.5 * M_PI / 180) << angle;
            EXPECT_LT(std::hypot(x1 - lx1, y1 - ly1), lw / 2 + 1);
            EXPECT_LT(std::hypot(x2 - lx2, y2 - ly2), lw / 2 + 1);
        } else if (r.kind == R2V_CIRCLE) {
            ++circles;
            EXPECT_NEAR(Px(r.rec.v[0]), cx, 1.0);
            EXPECT_NEAR(Px(r.rec.v[1]), cy, 1.0);
            EXPECT_NEAR(Px(r.rec.v[2]), cr, 1.0);
            EXPECT_NEAR(Px(r.rec.v[3]), 6.0, 1.0);
        }
    }
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(circles, 1);
    EXPECT_EQ(results_.size(), 2u);
}

// The run leaves a line crossed by others as a chain of links between junctions; the
// clean-up stages join it again. The long line is crossed once and met by a T: it comes
// back whole, from end to end, and its ends at the T and the cross stay where they were.
TEST_F(CadRun, LineCrossedTwiceComesBackWhole) {
    const double dpi = 200, mm = dpi / 25.4;
    const int w = int(90 * mm), h = int(60 * mm);
    PicturePtr pic = Blank(w, h, dpi);
    Picture canvas{pic.get()};
    drawgen::Drawing<Picture> d(canvas, w, h);
    const double lw = 0.75 * mm;
    d.Line(5 * mm, 30 * mm, 85 * mm, 30 * mm, lw);
    d.Line(45 * mm, 5 * mm, 45 * mm, 55 * mm, lw);
    d.Line(60 * mm, 10 * mm, 60 * mm, 30 * mm, lw);

    ASSERT_EQ(Run(pic.get()), R2V_DONE);
    int whole = 0, lines = 0;
    for (const Result& r : results_) {
        ASSERT_EQ(r.kind, R2V_LINE);
        ++lines;
        const double x1 = Px(r.rec.v[0]), y1 = Px(r.rec.v[1]), x2 = Px(r.rec.v[2]),
                     y2 = Px(r.rec.v[3]);
        if (std::fabs(y1 - 30 * mm) < 1 && std::fabs(y2 - 30 * mm) < 1 &&
            std::fabs(std::fabs(x2 - x1) - 80 * mm) < lw)
            ++whole;
        // The T's stem ends on the long line, within a pixel.
        if (std::fabs(x1 - 60 * mm) < 1 && std::fabs(x2 - 60 * mm) < 1) {
            EXPECT_NEAR(std::max(y1, y2), 30 * mm, 1.0);
        }
    }
    EXPECT_EQ(whole, 1);
    // The long line, the stem and the crossing line (in one or two pieces).
    EXPECT_GE(lines, 3);
    EXPECT_LE(lines, 4);
}

TEST_F(CadRun, ArcComesBackAsOneArc) {
    const double dpi = 300, mm = dpi / 25.4;
    const int w = int(60 * mm), h = int(60 * mm);
    PicturePtr pic = Blank(w, h, dpi);
    Picture canvas{pic.get()};
    drawgen::Drawing<Picture> d(canvas, w, h);
    const double cx = 30 * mm, cy = 30 * mm, r = 20 * mm, a0 = 0.3, a1 = 2.0;
    d.Arc(cx, cy, r, a0, a1, 0.4 * mm);
    ASSERT_EQ(Run(pic.get()), R2V_DONE);
    ASSERT_EQ(results_.size(), 1u);
    const Result& res = results_[0];
    ASSERT_EQ(res.kind, R2V_ARC);
    EXPECT_NEAR(Px(res.rec.v[0]), cx, 1.5);
    EXPECT_NEAR(Px(res.rec.v[1]), cy, 1.5);
    EXPECT_NEAR(Px(res.rec.v[2]), r, 1.5);
    const double ex[2] = {cx + r * std::cos(a0), cx + r * std::cos(a1)};
    const double ey[2] = {cy - r * std::sin(a0), cy - r * std::sin(a1)};
    for (int k = 0; k < 2; ++k) {
        const double x = Px(res.rec.v[3 + 2 * k]), y = Px(res.rec.v[4 + 2 * k]);
        EXPECT_LT(std::min(std::hypot(x - ex[0], y - ey[0]), std::hypot(x - ex[1], y - ey[1])),
                  0.2 * mm + 1.5);
    }
}

// A drawing with a bit of everything: crossings, a T, arcs, dashes, text, a filled
// blob on a line and specks.
PicturePtr Mixed(double dpi) {
    const double mm = dpi / 25.4;
    const int w = int(80 * mm), h = int(60 * mm);
    PicturePtr pic = Blank(w, h, dpi);
    Picture canvas{pic.get()};
    drawgen::Drawing<Picture> d(canvas, w, h);
    d.Line(5 * mm, 5 * mm, 70 * mm, 5 * mm, 0.5 * mm);
    d.Line(20 * mm, 2 * mm, 20 * mm, 40 * mm, 0.35 * mm);
    d.Line(5 * mm, 20 * mm, 70 * mm, 35 * mm, 0.25 * mm);
    d.Arc(50 * mm, 30 * mm, 12 * mm, 0.2, 2.5, 0.35 * mm);
    d.Circle(55 * mm, 48 * mm, 6 * mm, 0.3 * mm);
    d.Dashed(5 * mm, 55 * mm, 45 * mm, 55 * mm, 0.25 * mm, 4 * mm, 1.5 * mm);
    d.Disc(40 * mm, 5 * mm, 2.5 * mm);
    drawgen::Rng rng(7);
    d.Text(rng, 25 * mm, 42 * mm, 5, 3 * mm, 0.3 * mm);
    d.Rect(int(75 * mm), int(50 * mm), int(75 * mm) + 1, int(50 * mm) + 1);
    return pic;
}

TEST_F(CadRun, BlankImageProducesNothing) {
    PicturePtr pic = Blank(300, 200, 300);
    r2vSetProgressCallback(Progress);
    EXPECT_EQ(Run(pic.get()), R2V_NOTHING);
    EXPECT_TRUE(results_.empty());
    EXPECT_TRUE(progress_.empty());
}

TEST_F(CadRun, ProgressClimbsToNinetyThenThroughTheStagesTo100) {
    PicturePtr pic = Mixed(200);
    r2vSetProgressCallback(Progress);
    ASSERT_EQ(Run(pic.get()), R2V_DONE);
    ASSERT_GE(progress_.size(), 8u);
    const std::vector<int> tail(progress_.end() - 7, progress_.end());
    EXPECT_EQ(tail, (std::vector<int>{91, 93, 94, 95, 97, 99, 100}));
    for (std::size_t i = 0; i + 7 < progress_.size(); ++i) {
        EXPECT_LE(progress_[i], 90);
        if (i) {
            EXPECT_GT(progress_[i], progress_[i - 1]);
        }
    }
    EXPECT_EQ(progress_[progress_.size() - 8], 90);

    // The pipeline's last value is remembered across runs: 90 is not reported again
    // until something else came in between.
    progress_.clear();
    PicturePtr one = Blank(100, 100, 200);
    Picture canvas{one.get()};
    drawgen::Drawing<Picture> d(canvas, 100, 100);
    d.Line(10, 10, 90, 60, 4);
    ASSERT_EQ(Run(one.get()), R2V_DONE);
    EXPECT_EQ(progress_, (std::vector<int>{91, 93, 94, 95, 97, 99, 100}));
}

// Every kind handed back lies on the image, has a width, and is one of the kinds a run
// without dash analysis and rectification gives: with the driver's plain settings, and
// with promotion, joining across gaps and end refinement on.
TEST_F(CadRun, MixedDrawingGivesPlausibleRecordsOnly) {
    for (int options : {0, 1}) {
        SCOPED_TRACE(options);
        results_.clear();
        PicturePtr pic = Mixed(300);
        const double w = TPictureColumns(pic.get()), h = TPictureRows(pic.get());
        ASSERT_EQ(options ? Run(pic.get(), 1, 1, 50) : Run(pic.get()), R2V_DONE);
        int counts[5] = {};
        for (const Result& r : results_) {
            ASSERT_GE(r.kind, 1);
            ASSERT_LE(r.kind, 4);
            ++counts[r.kind];
            auto inside = [&](std::int32_t x, std::int32_t y) {
                EXPECT_GE(Px(x), -1);
                EXPECT_GE(Px(y), -1);
                EXPECT_LE(Px(x), w + 1);
                EXPECT_LE(Px(y), h + 1);
            };
            if (r.kind == R2V_LINE) {
                inside(r.rec.v[0], r.rec.v[1]);
                inside(r.rec.v[2], r.rec.v[3]);
                EXPECT_GT(r.rec.v[4], 0);
            } else if (r.kind == R2V_ARC) {
                inside(r.rec.v[3], r.rec.v[4]);
                inside(r.rec.v[5], r.rec.v[6]);
                EXPECT_GT(r.rec.v[2], 0);
                EXPECT_GT(r.rec.v[7], 0);
            } else if (r.kind == R2V_CIRCLE) {
                inside(r.rec.v[0], r.rec.v[1]);
                EXPECT_GT(r.rec.v[3], 0);
            }
        }
        EXPECT_GE(counts[R2V_LINE], 8);  // the dashes alone are seven
        EXPECT_GE(counts[R2V_ARC], 1);
        EXPECT_GE(counts[R2V_CIRCLE], 1);
    }
}

// The consistency checker's verdict on a database (1 consistent), with a marker junction
// for its reports.
int Consistent(VrDatabaseHandle* db) {
    VrRecord* marker = V_Create_record(VR_BLOB);
    DBG_Set_error_junction(marker);
    const int consistent = DBG_vr_data_consistent(__FILE__, __LINE__, db);
    DBG_Set_error_junction(nullptr);
    V_Free_record(marker);
    return consistent;
}

// The database the pipeline leaves passes the consistency checker.
TEST_F(CadRun, PipelineDatabaseIsConsistent) {
    PicturePtr pic = Mixed(300);
    int consistent = -1;
    const int status = vrRunGuarded([&] {
        vrRecogParam* param = vrCreateCadRecogParam(300, 0, 0);
        VrDatabasePair* pair = vrCadR2v(pic.get(), param, nullptr);
        vrFreeVrRecogParam(param);
        if (!pair) return R2V_NOTHING;
        EXPECT_TRUE(pair->first && pair->first->objects);
        consistent = Consistent(pair->first);
        vrFreeVrDatabasePair(pair);
        return R2V_DONE;
    });
    EXPECT_EQ(status, R2V_DONE);
    EXPECT_EQ(consistent, 1);
}

// Stops and failures from anywhere inside unwind the run with its status and leave
// nothing behind (the fixture checks the database blocks, the sanitizer the heap); the
// next run works.
int g_interfereAt = 0;
int g_failKind = 0;
bool g_fired = false;
void Interfere(int percent) {
    if (g_fired || percent < g_interfereAt) return;
    g_fired = true;
    if (g_failKind == 0)
        r2vStopConversion();
    else
        Err_Rtn("test interference", 1);
}

TEST_F(CadRun, StopAndInternalErrorFromTheProgressCallback) {
    struct Case {
        int kind;  // 0 stop, 1 internal error
        int at;
        int status;
    };
    for (const Case c : {Case{0, 45, R2V_ABORTED}, Case{0, 93, R2V_ABORTED}, Case{0, 100, R2V_DONE},
                         Case{1, 30, R2V_ABORTED}, Case{1, 97, R2V_ABORTED}}) {
        SCOPED_TRACE(testing::Message() << c.kind << " at " << c.at);
        PicturePtr pic = Mixed(200);
        g_interfereAt = c.at;
        g_failKind = c.kind;
        g_fired = false;
        results_.clear();
        r2vSetProgressCallback(Interfere);
        EXPECT_EQ(Run(pic.get()), c.status);
        EXPECT_EQ(results_.empty(), c.status != R2V_DONE);
        EXPECT_EQ(vrDbLiveBlocks(), 0u);
    }
    r2vSetProgressCallback(nullptr);
    PicturePtr pic = Mixed(200);
    EXPECT_EQ(Run(pic.get()), R2V_DONE);
    EXPECT_FALSE(results_.empty());
}

TEST_F(CadRun, AllocationFailureAnywhereReturns27AndFreesEverything) {
    PicturePtr pic = Mixed(150);
    // Count the requests of a whole run first.
    long requests = 0;
    for (long n = 1;; n *= 2) {
        vrDbFailAllocation(n);
        results_.clear();
        const int status = Run(pic.get());
        vrDbFailAllocation(0);
        if (status == R2V_DONE) {
            requests = n;
            break;
        }
        ASSERT_EQ(status, R2V_NO_MEMORY) << n;
        EXPECT_EQ(vrDbLiveBlocks(), 0u);
    }
    for (long n : {3L, requests / 3, requests / 2 + 1, (requests * 3) / 4}) {
        vrDbFailAllocation(n);
        results_.clear();
        const int status = Run(pic.get());
        vrDbFailAllocation(0);
        EXPECT_TRUE(status == R2V_NO_MEMORY || status == R2V_DONE) << n;
        EXPECT_EQ(vrDbLiveBlocks(), 0u);
    }
    EXPECT_NE(LogText().find("Insufficient memory"), std::string::npos);
    results_.clear();
    EXPECT_EQ(Run(pic.get()), R2V_DONE);
}

// A generated sheet (frame, parts, holes, arcs, dashed centre lines, hatching, text) as
// the promote setting converts it: spatial joining across gaps, three-link arcs and every
// further option on. Joins across gaps leave records absorbed into others; none of them
// may survive the spatial stage, or later stages follow owners and references into
// records that are gone.
using vrtest::Sheet;

// The sheet as a poor scan: stray strokes at every angle, blots, rings, specks and
// pin holes all over it.
PicturePtr NoisySheet(double dpi, std::uint64_t seed) {
    PicturePtr pic = Sheet(dpi, seed);
    const int w = TPictureColumns(pic.get()), h = TPictureRows(pic.get());
    Picture canvas{pic.get()};
    drawgen::Drawing<Picture> d(canvas, w, h);
    drawgen::Rng rng(seed * 7919);
    for (int i = 0; i < 300; ++i) {
        const double x = rng.Real(0, w), y = rng.Real(0, h), a = rng.Real(0, 6.3),
                     l = rng.Real(2, 200);
        d.Line(x, y, x + l * std::cos(a), y + l * std::sin(a), rng.Real(1, 12));
    }
    for (int i = 0; i < 200; ++i) d.Disc(rng.Real(0, w), rng.Real(0, h), rng.Real(0.5, 15));
    for (int i = 0; i < 200; ++i)
        d.Circle(rng.Real(0, w), rng.Real(0, h), rng.Real(3, 150), rng.Real(1, 8));
    for (int i = 0; i < 20000; ++i) {
        const int x = rng.Int(0, w - 1), y = rng.Int(0, h - 1);
        PutSpanTPicture(pic.get(), y, x, x + rng.Int(0, 2), rng.Int(0, 1));
    }
    return pic;
}

TEST_F(CadRun, SpatialJoiningLeavesAConsistentDatabase) {
    for (bool noisy : {false, true}) {
        SCOPED_TRACE(noisy);
        // Found by converting many generated sheets: the clean one absorbs records in the
        // three-link pass, the noisy one absorbs, across a node, a record that had absorbed
        // another one before.
        const double dpi = noisy ? 140 : 130;
        PicturePtr pic = noisy ? NoisySheet(dpi, 16) : Sheet(dpi, 3);
        int consistent = -1;
        const int status = vrRunGuarded([&] {
            vrRecogParam* param = vrCreateCadRecogParam(dpi, 50, 0);
            VrDatabasePair* pair = vrCadR2v(pic.get(), param, nullptr);
            if (pair && pair->first) {
                VrDatabaseHandle* db = pair->first;
                vrDbFillHoles(db);
                VrCadTopoDeseg(db, param);
                vrCadFindCrossovers(db, param);
                VrCadSpatialDeseg(db, param);
                consistent = Consistent(db);
            }
            vrFreeVrRecogParam(param);
            vrFreeVrDatabasePair(pair);
            return R2V_DONE;
        });
        EXPECT_EQ(status, R2V_DONE);
        EXPECT_EQ(consistent, 1);
    }
}

TEST_F(CadRun, SheetConvertsWithEveryOptionOn) {
    PicturePtr pic = Sheet(130, 3);
    G_POINT vertices[5] = {};
    G_PGON frames{};
    frames.vertcnt = 5;
    frames.vertlst = vertices;
    EXPECT_EQ(r2vConvertCad(pic.get(), 5.0, 1, 5.0, 1, 1, 1, Collect, &frames, 1, 1, 1, 50),
              R2V_DONE);
    EXPECT_GT(results_.size(), 1000u);
}

}  // namespace

namespace {

// A canvas that paints everything shifted by a whole number of pixels.
struct ShiftedPicture {
    TPicture* p;
    int dx, dy;
    void Span(int y, int x0, int x1) { PutSpanTPicture(p, y + dy, x0 + dx, x1 + dx, 1); }
};

// The records of a run moved back by (dx, dy) pixels.
std::vector<Result> MovedBack(std::vector<Result> rs, int dx, int dy) {
    const std::int32_t ex = dx * VR_EXT_UNIT, ey = dy * VR_EXT_UNIT;
    for (Result& r : rs) {
        std::int32_t* v = r.rec.v;
        switch (r.kind & 15) {
            case R2V_LINE:
                v[0] -= ex, v[1] -= ey, v[2] -= ex, v[3] -= ey;
                break;
            case R2V_ARC:
                v[0] -= ex, v[1] -= ey, v[3] -= ex, v[4] -= ey, v[5] -= ex, v[6] -= ey;
                break;
            case R2V_CIRCLE:
                v[0] -= ex, v[1] -= ey;
                break;
            default:
                break;
        }
    }
    return rs;
}

}  // namespace

// A figure converts to the same elements wherever it lies on the sheet: moved by whole
// pixels, thousands of pixels out on an A0 sheet at 300 dpi, it comes back moved by as
// much; only a junction computed in floating point may differ in its last bit (1/1024
// pixel). Glyphs of the generated sheet's notes, at places where the arc test of their
// chains once read fourth powers of the coordinates that cancel in floating point: the
// same A, E or T then came back with a bar split or bent at some places and not others.
TEST_F(CadRun, AFigureConvertsAlikeWhereverItLies) {
    const double dpi = 300, mm = dpi / 25.4;
    const double size = 3 * mm, width = std::max(1.5, 0.35 * mm);
    const struct {
        const char* what;
        int glyph;
        double fx, fy;  // where the glyph's box starts within its first pixel
        int dx, dy;     // the move
    } cases[] = {
        {"A", 0, 0.6, 0.3, 8907, 10921}, {"A", 0, 0.6, 0.6, 8916, 10918},
        {"A", 0, 0.6, 0.3, 8929, 10907}, {"E", 1, 0.3, 0.6, 8922, 10906},
        {"T", 3, 0.3, 0.6, 8900, 10890}, {"T", 3, 0.3, 0.6, 8919, 10927},
        {"T", 3, 0.3, 0.6, 8925, 10915}, {"S", 8, 0.3, 0.3, 9400, 13500},
    };
    for (const auto& c : cases) {
        std::vector<Result> reference;
        for (bool moved : {false, true}) {
            const int dx = moved ? c.dx : 0, dy = moved ? c.dy : 0;
            SCOPED_TRACE(testing::Message() << c.what << " moved by " << dx << ", " << dy);
            PicturePtr pic = Blank(dx + 200, dy + 200, dpi);
            ShiftedPicture canvas{pic.get(), dx, dy};
            drawgen::Drawing<ShiftedPicture> d(canvas, 200, 200);
            d.Glyph(c.glyph, 20 + c.fx, 20 + c.fy, size, width);
            results_.clear();
            ASSERT_EQ(Run(pic.get()), R2V_DONE);
            std::vector<Result> here = MovedBack(results_, dx, dy);
            if (!moved) {
                reference = here;
                ASSERT_FALSE(reference.empty());
                continue;
            }
            // Each record has its partner, equal but for the last bit of a value.
            ASSERT_EQ(here.size(), reference.size());
            std::vector<bool> taken(here.size());
            for (const Result& r : reference) {
                bool found = false;
                for (std::size_t i = 0; i < here.size() && !found; ++i) {
                    if (taken[i] || here[i].kind != r.kind) continue;
                    bool near = true;
                    for (int j = 0; j < 8 && near; ++j)
                        near = std::abs(here[i].rec.v[j] - r.rec.v[j]) <= 1;
                    if (near) taken[i] = found = true;
                }
                EXPECT_TRUE(found)
                    << "kind " << r.kind << " at " << Px(r.rec.v[0]) << ", " << Px(r.rec.v[1])
                    << " .. " << Px(r.rec.v[2]) << ", " << Px(r.rec.v[3]);
            }
        }
    }
}

namespace {

bool SameRecords(const std::vector<Result>& a, const std::vector<Result>& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const Result& x, const Result& y) {
               return x.kind == y.kind && std::memcmp(&x.rec, &y.rec, sizeof x.rec) == 0;
           });
}

}  // namespace

void CadRun::ExpectAlikeOnThreads(TPicture* pic, std::initializer_list<int> threads,
                                  const std::function<void()>& check) {
    for (int options : {0, 1}) {
        SCOPED_TRACE(options);
        std::vector<Result> single;
        for (int n : threads) {
            SCOPED_TRACE(n);
            r2vSetThreadCount(n);
            results_.clear();
            ASSERT_EQ(options ? Run(pic, 1, 1, 50) : Run(pic), R2V_DONE);
            check();
            if (HasFatalFailure()) return;
            if (n == 1)
                single = results_;
            else
                EXPECT_TRUE(SameRecords(results_, single));
        }
    }
    r2vSetThreadCount(0);
}

// The objects go through the front end on several threads; the records, their order
// included, are those of one thread, with the plain settings and with every option on.
TEST_F(CadRunThreads, RecordsAreTheSameOnAnyNumberOfThreads) {
    PicturePtr pic = NoisySheet(75, 5);
    ExpectAlikeOnThreads(pic.get(), {1, 3, 8}, [&] { ASSERT_GT(results_.size(), 500u); });
}

// Rounds placed one after another, their fitting done ahead on the run's threads: a tee's
// two rounds meet its stem at one junction and a rounded rectangle's corners share its
// sides, so that placing a round changes records that the next one's fitting read, and
// that one is fitted again. The runs, chains and joints through the links are looked for
// in shares of the links too, a chain or a joint reached from links of two shares. The
// records are those of one thread.
TEST_F(CadRunThreads, RoundsFittedAheadOnSeveralThreadsGiveTheRecordsOfOneThread) {
    constexpr double kPi = 3.14159265358979323846;
    const int w = 2400, h = 2600;
    PicturePtr pic = vrtest::Blank(w, h, 300);
    Picture canvas{pic.get()};
    drawgen::Drawing<Picture> d(canvas, w, h);
    const double width = 4;
    // Walls with stems rounded into them on both sides.
    for (int row = 0; row < 6; ++row) {
        const double y = 60 + row * 160, r = 24;
        d.Line(40, y, w - 40, y, width);
        for (double x = 120; x + 80 < w; x += 110) {
            d.Line(x, y + r, x, y + 120, width);
            d.Arc(x - r, y + r, r, 0, kPi / 2, width);
            d.Arc(x + r, y + r, r, kPi / 2, kPi, width);
        }
    }
    // Rounded rectangles.
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 12; ++col) {
            const double x0 = 40 + col * 195, y0 = 1020 + row * 190, x1 = x0 + 170, y1 = y0 + 150,
                         r = 24;
            d.Line(x0 + r, y0, x1 - r, y0, width);
            d.Line(x0 + r, y1, x1 - r, y1, width);
            d.Line(x0, y0 + r, x0, y1 - r, width);
            d.Line(x1, y0 + r, x1, y1 - r, width);
            d.Arc(x0 + r, y0 + r, r, kPi / 2, kPi, width);
            d.Arc(x1 - r, y0 + r, r, 0, kPi / 2, width);
            d.Arc(x0 + r, y1 - r, r, kPi, 3 * kPi / 2, width);
            d.Arc(x1 - r, y1 - r, r, 3 * kPi / 2, 2 * kPi, width);
        }
    ExpectAlikeOnThreads(pic.get(), {1, 2, 8}, [&] {
        const long arcs = std::count_if(results_.begin(), results_.end(),
                                        [](const Result& r) { return (r.kind & 15) == R2V_ARC; });
        ASSERT_GT(arcs, 400);
    });
}

// Small rings are looked for among the links on the run's threads, each share keeping
// the pieces and ways on of its own links, joined in scan order: rings at the crossings
// of a grid of lines, cut into pieces there, and rings touching a line give the records
// of one thread.
TEST_F(CadRunThreads, SmallRingsFoundOnSeveralThreadsGiveTheRecordsOfOneThread) {
    constexpr double kPi = 3.14159265358979323846;
    const int w = 2400, h = 1600;
    PicturePtr pic = vrtest::Blank(w, h, 300);
    Picture canvas{pic.get()};
    drawgen::Drawing<Picture> d(canvas, w, h);
    for (double y = 40; y < h - 20; y += 48) d.Line(20, y, w - 20, y, 3);
    for (double x = 40; x < w - 20; x += 48) d.Line(x, 20, x, h - 20, 3);
    for (int row = 0; row < 32; ++row)
        for (int col = 0; col < 49; ++col) {
            const double r = 8 + (col + row) % 4 * 2;
            const double x = 40 + col * 48, y = 40 + row * 48;
            d.Arc((col + row) % 3 ? x : x + 24, (col + row) % 3 ? y : y + r + 1, r, 0, 2 * kPi, 3);
        }
    ExpectAlikeOnThreads(pic.get(), {1, 2, 8}, [&] {
        const long circles = std::count_if(results_.begin(), results_.end(), [](const Result& r) {
            return (r.kind & 15) == R2V_CIRCLE;
        });
        ASSERT_GT(circles, 300);
    });
}

// The desegmentation's visit counter starts again at 1 after 65,535 reads, and a wrap
// clears the stamps of the objects in hand only: the stamps other objects keep must not
// make their records look visited to a later read. Started near the wrap just before the
// passes across objects, the counter wraps inside them, and the records stay those of a
// run that never wraps.
std::uint16_t g_startGeneration = 0;
void StartGenerationBeforeTheDesegmentation(int percent) {
    if (percent == 91) vrSetVisitGeneration(g_startGeneration);
}

TEST_F(CadRunWrap, TheVisitCounterWrappingLeavesTheRecordsAsTheyAre) {
    PicturePtr pic = NoisySheet(75, 5);
    auto run = [&](std::uint16_t start) {
        g_startGeneration = start;
        r2vSetProgressCallback(StartGenerationBeforeTheDesegmentation);
        results_.clear();
        // Joining across gaps: the spatial pass reads by location, across objects.
        EXPECT_EQ(Run(pic.get(), 1, 1, 50), R2V_DONE);
        r2vSetProgressCallback(nullptr);
        return results_;
    };
    const std::vector<Result> plain = run(0);
    ASSERT_GT(plain.size(), 500u);
    for (int before : {30, 3000}) {
        SCOPED_TRACE(before);
        EXPECT_TRUE(SameRecords(run(std::uint16_t(65535 - before)), plain));
    }
}

// Each object's hole filling and topological desegmentation run as soon as it is
// vectorized, on the thread that vectorized it; the records are those of the passes over
// the whole database, also when the visit counter wraps inside the topological passes
// (on each worker's engine, which starts from the run's counter).
TEST_F(CadRunWrap, EachObjectsOwnPassesGiveTheRecordsOfTheWholeDatabasePasses) {
    PicturePtr pic = NoisySheet(75, 5);
    auto run = [&](bool objectPasses, int threads, int wrapBefore) {
        r2vSetThreadCount(threads);
        results_.clear();
        const int status = vrRunGuarded([&] {
            vrRecogParam* param = vrCreateCadRecogParam(75, 50, 0);
            if (wrapBefore) vrSetVisitGeneration(std::uint16_t(65535 - wrapBefore));
            VrDatabasePair* pair =
                vrCadR2v(pic.get(), param, nullptr, objectPasses ? vrCadObjectPasses : nullptr);
            if (pair && pair->first && pair->first->objects) {
                VrDatabaseHandle* db = pair->first;
                if (!objectPasses) vrDbFillHoles(db);
                VrCadTopoDeseg(db, param, objectPasses);
                vrCadFindCrossovers(db, param);
                VrCadSpatialDeseg(db, param);
                r2vHandBack(db, Collect);
            }
            vrFreeVrRecogParam(param);
            vrFreeVrDatabasePair(pair);
            return R2V_DONE;
        });
        EXPECT_EQ(status, R2V_DONE);
        return results_;
    };
    const std::vector<Result> whole = run(false, 1, 0);
    ASSERT_GT(whole.size(), 500u);
    struct Case {
        bool objectPasses;
        int threads, wrapBefore;
    };
    for (const Case c : {Case{false, 1, 30}, Case{true, 1, 0}, Case{true, 4, 0}, Case{true, 1, 30},
                         Case{true, 4, 30}, Case{true, 4, 3000}}) {
        SCOPED_TRACE(testing::Message()
                     << c.objectPasses << " " << c.threads << " " << c.wrapBefore);
        EXPECT_TRUE(SameRecords(run(c.objectPasses, c.threads, c.wrapBefore), whole));
    }
    r2vSetThreadCount(0);
}

// The sheet's frame, made heavy and joined to a wide blot, is one object far over the size
// whose per-pixel stages split into bands of rows on the run's threads: the records are
// still those of one thread.
TEST_F(CadRunBands, ALargeObjectSplitIntoBandsGivesTheRecordsOfOneThread) {
    PicturePtr pic = NoisySheet(50, 9);
    const int w = TPictureColumns(pic.get()), h = TPictureRows(pic.get());
    Picture canvas{pic.get()};
    drawgen::Drawing<Picture> d(canvas, w, h);
    d.Line(20, 20, w - 21, 20, 30);
    d.Line(20, h - 21, w - 21, h - 21, 30);
    d.Line(20, 20, 20, h - 21, 30);
    d.Line(w - 21, 20, w - 21, h - 21, 30);
    d.Disc(w / 2.0, 20, 220);
    d.Line(20, 20, w - 21, h - 21, 4);
    VrObjectList* grabbed = VrObjectGrabberImage(pic.get());
    ASSERT_TRUE(grabbed);
    std::int32_t largest = 0, rows = 0;
    for (const VrRasterObject* o = grabbed->first; o; o = o->next)
        if (o->pixelCount > largest) {
            largest = o->pixelCount;
            rows = o->ymax - o->ymin + 1;
        }
    vrFreeObjectList(grabbed);
    ASSERT_GE(largest, VR_BAND_MIN_PIXELS);
    std::vector<Result> single;
    for (int threads : {1, 3, 8}) {
        SCOPED_TRACE(threads);
        r2vSetThreadCount(threads);
        EXPECT_EQ(vrBandCount(largest, rows) > 1, threads > 1);
        results_.clear();
        ASSERT_EQ(Run(pic.get()), R2V_DONE);
        ASSERT_GT(results_.size(), 500u);
        if (threads == 1)
            single = results_;
        else
            EXPECT_TRUE(SameRecords(results_, single));
    }
}

// A building plan whose frame, walls, table rules and dimension lines are one object
// holding most of the ink: that object's stages split into bands of rows or follow one
// another down its rows on the run's threads, and the records are still those of one
// thread, with the plain settings and with every option on.
TEST_F(CadRunBands, APlanThatIsMostlyOneObjectGivesTheRecordsOfOneThread) {
    const double dpi = 200, mm = dpi / 25.4;
    const int w = int(297 * mm), h = int(420 * mm);
    PicturePtr pic = Blank(w, h, dpi);
    Picture canvas{pic.get()};
    drawgen::Drawing<Picture> d(canvas, w, h);
    drawgen::DrawPlanSheet(d, dpi, 5);
    VrObjectList* grabbed = VrObjectGrabberImage(pic.get());
    ASSERT_TRUE(grabbed);
    std::int64_t ink = 0, largest = 0;
    for (const VrRasterObject* o = grabbed->first; o; o = o->next) {
        ink += o->pixelCount;
        largest = std::max<std::int64_t>(largest, o->pixelCount);
    }
    vrFreeObjectList(grabbed);
    ASSERT_GE(largest, VR_BAND_MIN_PIXELS);
    ASSERT_GT(largest * 3, ink * 2);
    ExpectAlikeOnThreads(pic.get(), {1, 2, 4, 8}, [&] { ASSERT_GT(results_.size(), 500u); });
}

// An object that fails in the front end on a worker thread ends the run as it would on
// one thread: status 24, the entry in the log, nothing left behind; the engine runs again.
// So does a largest object, split into bands, failing while the others run beside it.
TEST_F(CadRun, AnObjectFailingOnAWorkerThreadEndsTheRun) {
    // Columns beyond 32767 cannot be framed.
    PicturePtr small = Blank(33000, 60, 200);
    for (int x = 100; x < 32900; x += 4000)
        for (int y = 10; y < 14; ++y) PutSpanTPicture(small.get(), y, x, x + 200, 1);
    for (int y = 30; y < 34; ++y) PutSpanTPicture(small.get(), y, 32780, 32990, 1);
    PicturePtr large = Blank(33500, 260, 200);
    for (int y = 10; y < 250; ++y) PutSpanTPicture(large.get(), y, 32200, 33400, 1);
    for (int x = 100; x < 30000; x += 2000)
        for (int y = 10; y < 14; ++y) PutSpanTPicture(large.get(), y, x, x + 200, 1);
    ASSERT_GE(std::int64_t(240) * 1201, VR_BAND_MIN_PIXELS);
    struct Case {
        const char* what;
        TPicture* pic;
        int threads;
    };
    for (const Case& c : {Case{"small", small.get(), 1}, Case{"small", small.get(), 4},
                          Case{"large", large.get(), 2}, Case{"large", large.get(), 8}}) {
        SCOPED_TRACE(testing::Message() << c.what << " " << c.threads);
        r2vSetThreadCount(c.threads);
        results_.clear();
        EXPECT_EQ(Run(c.pic), R2V_ABORTED);
        EXPECT_TRUE(results_.empty());
        EXPECT_EQ(vrDbLiveBlocks(), 0u);
    }
    r2vSetThreadCount(0);
    EXPECT_NE(LogText().find("VrFrameCreator - BlackSlice"), std::string::npos);
    PicturePtr fine = Mixed(150);
    EXPECT_EQ(Run(fine.get()), R2V_DONE);
    EXPECT_FALSE(results_.empty());
}

// Engines are the callers' own: a progress callback of one engine's run converts on a
// second engine, which gives the records it gives alone, while the first run goes on to
// give its own; the fixture's engine keeps its callback and memory throughout.
struct Nested {
    TPicture* pic = nullptr;
    std::vector<Result> records;
    int status = -1;
    int reports = 0;
    bool done = false;
};
Nested* g_nested = nullptr;
void CountNestedReport(int) { ++g_nested->reports; }
int CollectNested(int kind, const void* record) {
    g_nested->records.push_back(Result{kind, *static_cast<const r2vResultRecord*>(record)});
    return 0;
}
void ConvertOnAnotherEngine(int percent) {
    Progress(percent);
    if (g_nested->done || percent < 30) return;
    g_nested->done = true;
    VrEngine engine;
    VrEngineScope bound(engine);
    r2vSetProgressCallback(CountNestedReport);
    G_POINT vertices[5] = {};
    G_PGON frames{};
    frames.vertcnt = 5;
    frames.vertlst = vertices;
    g_nested->status =
        r2vConvertCad(g_nested->pic, 5.0, 1, 5.0, 1, 1, 0, CollectNested, &frames, 0, 0, 0, 0);
    EXPECT_EQ(vrDbLiveBlocks(), 0u);
}

TEST_F(CadRun, AnotherEngineConvertsInsideARun) {
    PicturePtr pic = Mixed(200);
    PicturePtr other = Sheet(60, 2);
    Nested nested;
    nested.pic = other.get();
    {
        VrEngine engine;
        VrEngineScope bound(engine);
        ASSERT_EQ(Run(other.get()), R2V_DONE);
    }
    const std::vector<Result> otherAlone = results_;
    results_.clear();
    ASSERT_EQ(Run(pic.get()), R2V_DONE);
    const std::vector<Result> alone = results_;

    results_.clear();
    progress_.clear();
    g_nested = &nested;
    r2vSetProgressCallback(ConvertOnAnotherEngine);
    EXPECT_EQ(Run(pic.get()), R2V_DONE);
    g_nested = nullptr;
    EXPECT_TRUE(nested.done);
    EXPECT_EQ(nested.status, R2V_DONE);
    EXPECT_TRUE(SameRecords(nested.records, otherAlone));
    EXPECT_GT(nested.reports, 0);
    EXPECT_TRUE(SameRecords(results_, alone));
    EXPECT_EQ(progress_.back(), 100);
    EXPECT_EQ(r2vGetProgressCallback(), &ConvertOnAnotherEngine);
}
