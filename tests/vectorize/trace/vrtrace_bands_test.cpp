// A large object's tracing and vectorizing on several threads (its centre pixels read and
// its centre line scanned in bands of rows, its line pieces and fills found ahead) give
// exactly what one thread gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "vectorize/core/vrbands.h"
#include "vectorize/core/vrdbutil.h"
#include "vectorize/run/vrcadr2v.h"
#include "vectorize/run/vrparam.h"
#include "vectorize/trace/vranalyz.h"
#include "vectorize/trace/vrcadvtr.h"
#include "vectorize/trace/vrfill.h"
#include "vectorize/trace/vrtracer.h"
#include "vectorize/vrfront_util.h"
#include "vectorize/vrtest.h"

using drawgen::Grid;

namespace {

class TraceBands : public VrTest {};

// A page whose frame holds whatever is drawn inside it together as one object.
Grid FramedPage() {
    Grid g(900, 1300);
    drawgen::Drawing<Grid> d(g, g.width, g.height);
    d.Rect(0, 0, 899, 5);
    d.Rect(0, 1294, 899, 1299);
    d.Rect(0, 0, 5, 1299);
    d.Rect(894, 0, 899, 1299);
    return g;
}

// One object well over the size that splits: a frame that holds it together; on its left,
// strokes of several widths across the band edges at many angles, rings and arcs, a disc
// and blocks that become fills, and short branches that the pruning takes off; on its
// right, a thin stroke alone that bends once, steep enough for a vertex at every row,
// whose walk stops at its vertex limit and goes on from the node there.
Grid LargeSheet() {
    Grid g = FramedPage();
    drawgen::Drawing<Grid> d(g, g.width, g.height);
    d.Rect(60, 300, 180, 520);
    d.Disc(200, 900, 60);
    d.Rect(250, 700, 390, 1000);
    drawgen::Rng rng(5);
    for (int k = 0; k < 30; ++k) {
        d.Line(rng.Real(10, 400), 3, rng.Real(10, 400), 1296, rng.Real(1, 7));
        d.Line(3, rng.Real(10, 1290), 420, rng.Real(10, 1290), rng.Real(1, 5));
    }
    for (int k = 0; k < 8; ++k)
        d.Circle(rng.Real(80, 340), rng.Real(100, 1200), rng.Real(15, 70), rng.Real(1, 5));
    for (int k = 0; k < 20; ++k) {
        const double y = rng.Real(20, 1280);
        d.Line(420, y, 420 + rng.Real(2, 12), y + rng.Real(-12, 12), 2);
    }
    d.Line(420, 3, 420, 1296, 3);
    d.Line(440, 3, 870, 863, 1);
    d.Line(870, 863, 650, 1296, 1);
    return g;
}

// Rows where anything may begin or end: one-pixel rules three rows apart, which any band
// edge falls on or next to, crossed by upright and slanting strokes and joined to the
// frame at one end, so that the centre line has branch points, ends and long level runs
// on the rows each band scans again and on its first. Bars and a block on the right make
// the object large enough to split.
Grid SeamSheet() {
    Grid g = FramedPage();
    drawgen::Drawing<Grid> d(g, g.width, g.height);
    for (int y = 10; y < 1290; y += 3) d.Span(y, 6, 60 + (y * 7) % 260);
    for (int x = 90; x < 330; x += 40) d.Line(x, 5, x, 1294, 1);
    d.Line(340, 5, 580, 1294, 1);
    d.Line(580, 5, 340, 1294, 2);
    d.Line(360, 5, 420, 1294, 3);
    for (int x = 600; x <= 700; x += 50) d.Line(x, 5, x, 1294, 16);
    d.Rect(740, 0, 899, 1280);
    return g;
}

// The grid's largest object taken through the front end: its thinned work record.
vrtest::RecordPtr ThinLargest(const Grid& g) {
    vrtest::ListPtr list = vrtest::Grab(g);
    VrRasterObject* largest = list ? list->first : nullptr;
    for (VrRasterObject* o : vrtest::Objects(list.get()))
        if (o->pixelCount > largest->pixelCount) largest = o;
    if (!largest) return nullptr;
    VrWorkRecord* rec = VrFrameCreator(largest);
    if (rec) rec = VrDistTransform(rec);
    if (rec) rec = VrCenterLocate(rec);
    if (rec) rec = vrConnect(rec);
    if (rec) rec = VrThinning(rec);
    return vrtest::RecordPtr(rec);
}

// Everything later stages read of a trace result: its nodes and links in list order, with
// the references between them as list positions, and every chain entry.
std::vector<std::int64_t> TraceSnapshot(const VrTraceResult* r) {
    std::map<const VrTraceNode*, std::int64_t> node;
    std::map<const VrTraceLink*, std::int64_t> link;
    for (const VrTraceNode* n = r->nodes; n; n = n->next)
        node.emplace(n, std::int64_t(node.size()));
    for (const VrTraceLink* l = r->links; l; l = l->next)
        link.emplace(l, std::int64_t(link.size()));
    auto at = [](const auto& index, const auto* p) {
        const auto it = index.find(p);
        return it == index.end() ? std::int64_t(-1) : it->second;
    };
    std::vector<std::int64_t> out{r->pixelCount, r->xmin, r->xmax, r->ymin, r->ymax};
    for (const VrTraceNode* n = r->nodes; n; n = n->next) {
        out.insert(out.end(), {-2, n->x, n->y, n->value, n->flags, n->linkCount});
        for (int k = 0; k < n->linkCount; ++k) out.push_back(at(link, n->links[k]));
    }
    for (const VrTraceLink* l = r->links; l; l = l->next) {
        out.insert(out.end(),
                   {-3, l->flags, at(node, l->start), at(node, l->end), l->steps, l->evenSteps});
        for (const VrChainBlock* b = l->chain; b; b = b->next) {
            out.push_back(-4);
            for (const VrChainEntry& e : b->entries) out.insert(out.end(), {e.code, e.value});
        }
    }
    return out;
}

// The vectorized object's records, list by list, with their geometry and fits.
std::vector<std::int64_t> ObjectSnapshot(const VrObject* o) {
    std::vector<std::int64_t> out;
    for (int k = 0; k < VR_LIST_COUNT; ++k) {
        out.push_back(-1 - k);
        for (const VrRecord* r = o->obj.heads[k]; r; r = r->next) {
            out.push_back(r->type);
            if (k == VR_NODE || k == VR_BLOB) {
                const VrJunctionBody& j = r->junc;
                out.insert(out.end(), {j.cx, j.cy, j.width, j.refCount});
                if (k != VR_BLOB) continue;
                // A fill's shapes, found ahead of the blobs on several threads.
                out.insert(out.end(), {j.pntlength, j.mergeCount});
                for (const VrFillItem* f = j.fill; f; f = f->next) {
                    const bool disc = f->code == VR_FILL_DISC || f->code == VR_FILL_DISC_ATTACHED;
                    const std::uint16_t* d = vrFillData(f);
                    out.push_back(f->code);
                    out.insert(out.end(), d, d + (disc ? 3 : 2 * vrFillCount(f)));
                }
                continue;
            }
            const VrLinkBody& b = r->link;
            out.insert(out.end(), {b.x1, b.y1, b.x2, b.y2, b.cx, b.cy, b.dx, b.dy, b.radius,
                                   b.width, b.pntlength});
            if (b.reg) out.insert(out.end(), {b.reg->n, b.reg->sx, b.reg->sy});
        }
    }
    return out;
}

}  // namespace

TEST_F(TraceBands, TracingAndVectorizingOnAnyThreadsIsTheOneThreadResult) {
    vrRecogParam* param = vrCreateCadRecogParam(400, 0, 0);
    for (const bool seams : {false, true}) {
        SCOPED_TRACE(seams ? "seam sheet" : "large sheet");
        const Grid g = seams ? SeamSheet() : LargeSheet();
        std::vector<std::int64_t> trace1, object1;
        for (const int threads : {1, 2, 3, 5, 8}) {
            SCOPED_TRACE(threads);
            r2vSetThreadCount(threads);
            vrtest::RecordPtr rec = ThinLargest(g);
            ASSERT_TRUE(rec);
            ASSERT_EQ(vrBandCount(rec->pixelCount, g.height), threads);
            VrTraceResult* traced = VrTracer(rec.release());
            ASSERT_NE(traced, nullptr);
            const std::vector<std::int64_t> trace = TraceSnapshot(traced);
            VrObject* o = vrCadVectorizer(VrAnalyzer(traced, param), param);
            ASSERT_NE(o, nullptr);
            const std::vector<std::int64_t> object = ObjectSnapshot(o);
            if (threads == 1 && !seams) {
                // The sheet gives what the walk makes: lines, arcs or circles, filled blobs.
                auto count = [o](int list) {
                    int n = 0;
                    for (const VrRecord* r = o->obj.heads[list]; r; r = r->next)
                        n += list != VR_BLOB || r->junc.fill != nullptr;
                    return n;
                };
                EXPECT_GT(count(VR_LINK), 100);
                EXPECT_GT(count(VR_LINK_ARC) + count(VR_LINK_CIRCLE), 0);
                EXPECT_GT(count(VR_BLOB), 0);
            }
            FreeVectorizedObject(o);
            if (threads == 1) {
                trace1 = trace;
                object1 = object;
                continue;
            }
            EXPECT_TRUE(trace == trace1);
            EXPECT_TRUE(object == object1);
        }
    }
    r2vSetThreadCount(0);
    vrFreeVrRecogParam(param);
}
