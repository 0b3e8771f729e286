#include "vectorize/frontend/vrobjsch.h"
#include "vectorize/run/vrparam.h"
#include "vectorize/vrfront_util.h"
#include "vectorize/vrtest.h"

using drawgen::Grid;

namespace {

class ObjectSearch : public VrTest {
protected:
    // Specks of 3 pixels, a 5 x 1 line, a 4 x 4 block, a 6 x 6 block and a 7 x 2 bar.
    static Grid Scene() {
        Grid g(40, 12);
        g.Span(0, 0, 2);                                  // 3 pixels
        g.Span(0, 10, 14);                                // 5 x 1
        for (int y = 2; y < 6; ++y) g.Span(y, 0, 3);      // 4 x 4
        for (int y = 2; y < 8; ++y) g.Span(y, 10, 15);    // 6 x 6
        for (int y = 10; y < 12; ++y) g.Span(y, 20, 26);  // 7 x 2
        return g;
    }
    static vrRecogParam Param(int smin, int smax, int tmin, int tmax, int selector) {
        vrRecogParam p{};
        p.speckMin = std::int16_t(smin);
        p.speckMax = std::int16_t(smax);
        p.smallMin = std::int16_t(tmin);
        p.smallMax = std::int16_t(tmax);
        p.smallListSelector = std::int16_t(selector);
        return p;
    }
    static std::vector<int> Pixels(VrRasterObject* o) {
        std::vector<int> out;
        for (; o; o = o->next) out.push_back(o->pixelCount);
        return out;
    }
};

}  // namespace

TEST_F(ObjectSearch, CadValuesDropSpecksAndObjectsInAFourPixelBox) {
    auto list = vrtest::Grab(Scene()).release();
    vrRecogParam p = Param(0, 4, 0, 0, 2);
    VrSearchResult* r = vrObjectSearch(list, &p);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->main, list);
    EXPECT_EQ(Pixels(list->first), (std::vector<int>{5, 36, 14}));
    EXPECT_EQ(list->count, 3);
    EXPECT_EQ(r->second->count, 0);
    EXPECT_EQ(r->second->first, nullptr);
    vrFreeSearchResult(r);
}

TEST_F(ObjectSearch, SmallObjectsGoToTheChainTheSelectorNames) {
    struct Case {
        int selector;
        std::vector<int> main, chainA, chainB;
    };
    // tmax 7: the 5 x 1 line and the 6 x 6 and 7 x 2 blocks are small.
    const Case cases[] = {
        {2, {}, {5, 36, 14}, {}},
        {1, {}, {}, {5, 36, 14}},
        {3, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        auto list = vrtest::Grab(Scene()).release();
        vrRecogParam p = Param(0, 4, 6, 7, c.selector);
        VrSearchResult* r = vrObjectSearch(list, &p);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(Pixels(list->first), c.main);
        EXPECT_EQ(Pixels(r->second->first), c.chainA);
        EXPECT_EQ(Pixels(r->second->second), c.chainB);
        EXPECT_EQ(r->second->count, 3);
        vrFreeSearchResult(r);
    }
}

TEST_F(ObjectSearch, SelectorZeroRemovesObjectsInTheSmallRange) {
    auto list = vrtest::Grab(Scene()).release();
    // Only the 6 x 6 block lies in 6..6 both ways and is removed at once; the 5 x 1 line
    // fits the small box and, with no chain selected, is freed as well.
    vrRecogParam p = Param(0, 4, 6, 6, 0);
    VrSearchResult* r = vrObjectSearch(list, &p);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Pixels(list->first), (std::vector<int>{14}));
    EXPECT_EQ(r->second->count, 1);
    EXPECT_EQ(r->second->first, nullptr);
    vrFreeSearchResult(r);
}
