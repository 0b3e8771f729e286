#include <gtest/gtest.h>

#include "rastkit/rastkit.h"

// A boolean result is stored in canonical form: a tile whose result is uniform becomes a
// marker, and an edge tile (part of it lies outside the image) is never a black marker,
// because the pixels beyond the edge must stay white.
namespace {

void Fill(TPicture* p, int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) SetPixelTPicture(p, x, y, 1);
}

struct Pair {
    TPicture* dst;
    TPicture* src;
    Pair() : dst(AllocTPicture(70, 70)), src(AllocTPicture(70, 70)) {}
    ~Pair() {
        FreeTPicture(dst);
        FreeTPicture(src);
    }
};

}  // namespace

TEST(BooleanCanonicalForm, UniformResultsBecomeMarkersButEdgeTilesStayBitmaps) {
    Pair p;
    ASSERT_NE(p.dst, nullptr);
    ASSERT_NE(p.src, nullptr);
    // Tile (0,0): top half in one image, bottom half in the other: their union is all black.
    Fill(p.dst, 0, 0, 32, 16);
    Fill(p.src, 0, 16, 32, 32);
    // Tile (2,2) is an edge tile (70 = 2 * 32 + 6): every pixel inside the image black.
    Fill(p.dst, 64, 64, 70, 67);
    Fill(p.src, 64, 67, 70, 70);
    // Tile (1,1): the same pixels in both images, so their exclusive-or is white.
    Fill(p.dst, 40, 40, 50, 50);
    Fill(p.src, 40, 40, 50, 50);

    ASSERT_EQ(TPictureOrTPicture(p.dst, p.src, 0), 1);
    EXPECT_EQ(GetTileKindTPicture(p.dst, 0, 0), TILE_BLACK);
    EXPECT_EQ(GetTileKindTPicture(p.dst, 2, 2), TILE_BITMAP);
    for (int y = 64; y < 70; ++y)
        for (int x = 64; x < 70; ++x)
            ASSERT_TRUE(PixelIsBlackTPicture(p.dst, x, y)) << x << "," << y;

    ASSERT_EQ(rastXorImage(p.dst, p.src, 0), 1);
    EXPECT_EQ(GetTileKindTPicture(p.dst, 1, 1), TILE_WHITE);
    // The source is unchanged by the copying forms.
    EXPECT_EQ(GetTileKindTPicture(p.src, 1, 1), TILE_BITMAP);
    EXPECT_TRUE(PixelIsBlackTPicture(p.src, 45, 45));
}

TEST(BooleanCanonicalForm, AndOfDisjointBitmapsIsWhite) {
    Pair p;
    Fill(p.dst, 0, 0, 10, 10);
    Fill(p.src, 20, 20, 30, 30);
    ASSERT_EQ(rastAndImage(p.dst, p.src, 0), 1);
    EXPECT_EQ(GetTileKindTPicture(p.dst, 0, 0), TILE_WHITE);
    EXPECT_TRUE(TPictureIsWhite(p.dst));
}
