// The edge image, tile by tile.
//
// A tile row is a 32-bit value in pixel order (column 0 in bit 31). For every tile that
// can hold an edge, each row is compared with its four neighbour rows at once: the row
// shifted by one column either way (with the adjacent column of the left or right tile
// shifted in) and the rows above and below (the last row of the tile above, the first of
// the tile below at the tile's border). A black pixel is an edge when any of the four is
// white there.
//
// Pixels outside the image count as black. The store keeps the part of an edge tile that
// lies beyond the image white, so those bits are forced black before comparing; that way
// the right and bottom borders behave like the left and top ones.
#include "raster/edgeimage.h"

#include <cstdint>

namespace {

constexpr std::uint32_t kAll = 0xFFFFFFFFu;

struct TileView {
    int kind = TILE_BLACK;  // a missing neighbour reads as black
    const std::uint8_t* bits = nullptr;
    std::uint32_t outside = 0;  // row bits beyond the image's right edge
    int height = kTileSide;     // rows inside the image
};

class EdgeMaker {
public:
    explicit EdgeMaker(const TPicture* source)
        : src_(source), rows_(TileRowsTPicture(source)), cols_(TileColumnsTPicture(source)) {}

    int TileRows() const { return rows_; }
    int TileCols() const { return cols_; }

    TileView View(int tr, int tc) const {
        TileView v;
        if (tr < 0 || tc < 0 || tr >= rows_ || tc >= cols_) return v;
        v.kind = GetTileKindTPicture(src_, tr, tc);
        v.bits = v.kind == TILE_BITMAP ? GetTileBitsTPicture(src_, tr, tc) : nullptr;
        v.outside = ~TileColumnMaskTPicture(src_, tc);
        v.height = TileHeightTPicture(src_, tr);
        return v;
    }

    // Row r of a tile with the outside of the image black.
    static std::uint32_t Row(const TileView& v, int r) {
        if (r >= v.height) return kAll;
        switch (v.kind) {
            case TILE_WHITE:
                return v.outside;
            case TILE_BITMAP:
                return TileRowBits(v.bits, r) | v.outside;
            default:
                return kAll;
        }
    }
    // Only the pixels that are really black.
    static std::uint32_t Black(const TileView& v, int r) {
        switch (v.kind) {
            case TILE_BITMAP:
                return TileRowBits(v.bits, r);
            case TILE_BLACK:
                return kAll;
            default:
                return 0;
        }
    }

    // The edge rows of tile (tr, tc); false when it has none.
    bool Edges(int tr, int tc, std::uint32_t out[kTileSide]) const {
        const TileView t = View(tr, tc);
        if (t.kind == TILE_WHITE) return false;
        const TileView up = View(tr - 1, tc), down = View(tr + 1, tc);
        const TileView left = View(tr, tc - 1), right = View(tr, tc + 1);
        // Inside a black tile nothing is an edge; only a side facing a non-black tile can
        // give one.
        if (t.kind == TILE_BLACK && up.kind == TILE_BLACK && down.kind == TILE_BLACK &&
            left.kind == TILE_BLACK && right.kind == TILE_BLACK)
            return false;

        std::uint32_t cur[kTileSide];
        for (int r = 0; r < kTileSide; ++r) cur[r] = Row(t, r);
        const std::uint32_t above = Row(up, kTileSide - 1);
        const std::uint32_t below = Row(down, 0);

        bool any = false;
        for (int r = 0; r < kTileSide; ++r) {
            const std::uint32_t black = Black(t, r);
            if (!black) {
                out[r] = 0;
                continue;
            }
            const std::uint32_t leftIn = (Row(left, r) & 1u) << 31;  // left tile's column 31
            const std::uint32_t rightIn = Row(right, r) >> 31;       // right tile's column 0
            const std::uint32_t l = (cur[r] >> 1) | leftIn;
            const std::uint32_t rt = (cur[r] << 1) | rightIn;
            const std::uint32_t u = r == 0 ? above : cur[r - 1];
            const std::uint32_t d = r == kTileSide - 1 ? below : cur[r + 1];
            out[r] = black & ~(l & rt & u & d);
            any = any || out[r] != 0;
        }
        return any;
    }

private:
    const TPicture* src_;
    int rows_, cols_;
};

}  // namespace

void EdgeRestore(rastImage raster, rastImage source, rastImage destination) {
    bool back = true;
    if (raster && source) {
        // Handing the tiles over needs no memory, which has just run out; a logging
        // source cannot hand tiles over and is copied instead. A copy that fails too
        // leaves the pixels in the source rather than losing them.
        back = rastOrImage(raster, source, rastUndoIsLogging(source) ? 0 : 1) != 0;
    }
    if (source && back) rastClearImage(source);
    if (destination) rastClearImage(destination);
}

int EdgeTPicture(rastImage raster, rastImage source, rastImage destination) {
    if (!raster || !source || !destination) return 0;
    if (TPictureRows(source) != TPictureRows(destination) ||
        TPictureColumns(source) != TPictureColumns(destination))
        return 0;
    rastClearImage(destination);
    const EdgeMaker maker(source);
    std::uint32_t rows[kTileSide];
    for (int tr = 0; tr < maker.TileRows(); ++tr) {
        for (int tc = 0; tc < maker.TileCols(); ++tc) {
            if (!maker.Edges(tr, tc, rows)) continue;
            std::uint8_t* bits = MakeTileBitmapTPicture(destination, tr, tc);
            if (!bits) {
                EdgeRestore(raster, source, destination);
                return 0;
            }
            for (int r = 0; r < kTileSide; ++r) SetTileRowBits(bits, r, rows[r]);
        }
    }
    return 1;
}
