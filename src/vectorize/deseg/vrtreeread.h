#pragma once
// Reads of the spatial tree that may run on any thread while nothing changes, and the
// cells that later changes touched: a spatial pass searches ahead for all its
// candidates at once, then decides them in order and searches again on the spot for
// any candidate whose searched boxes meet a changed cell.
#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "vectorize/core/vrstruct.h"
#include "vectorize/deseg/vrlocread.h"
#include "vectorize/deseg/vrtree.h"

// A box of the tree that a run built ahead searched, in pixels (the read's window keeps
// them within 16 bits).
struct AheadBox {
    std::uint16_t x1, y1, x2, y2;
};

// The records the engine's read by location hands out for a polygon, read straight from
// the spatial tree: no visit stamps on the records and no memory of the engine's, so
// that it may run on any thread while nothing changes. A record filed under two cells
// comes once, as with a read that visits once. Notes every box it searches.
class VrTreeRead {
public:
    VrTreeRead(const VrTree* tree, std::uint16_t typeMask, std::vector<AheadBox>* boxes)
        : tree_(tree), typeMask_(typeMask), boxes_(boxes) {}

    void OpenArea(const VrIPoint* poly, short n) {
        found_.clear();
        at_ = 0;
        polygon_.clear();
        if (n > 0 && poly) Clip_polygon_to_window(poly, n, 0, 0, 65535, 65535, polygon_);
        if (polygon_.empty()) return;
        minx_ = maxx_ = polygon_[0].x;
        miny_ = maxy_ = polygon_[0].y;
        for (const VrIPoint& p : polygon_) {
            minx_ = std::min(minx_, p.x), maxx_ = std::max(maxx_, p.x);
            miny_ = std::min(miny_, p.y), maxy_ = std::max(maxy_, p.y);
        }
        minx_ = std::max(minx_, 0), miny_ = std::max(miny_, 0);
        maxx_ = std::min(maxx_, 65535), maxy_ = std::min(maxy_, 65535);
        boxes_->push_back({static_cast<std::uint16_t>(minx_), static_cast<std::uint16_t>(miny_),
                           static_cast<std::uint16_t>(maxx_), static_cast<std::uint16_t>(maxy_)});
        Tree_records_in_box(tree_, minx_, miny_, maxx_, maxy_, &found_);
        // A record filed under two cells is handed out at its first place only.
        std::size_t size = 16;
        while (size < 2 * found_.size()) size *= 2;
        seen_.assign(size, nullptr);
        std::size_t kept = 0;
        for (VrRecord* r : found_) {
            std::size_t h = (reinterpret_cast<std::uintptr_t>(r) >> 4) * 0x9E3779B97F4A7C15ull;
            for (h >>= 20;; ++h) {
                VrRecord*& slot = seen_[h & (size - 1)];
                if (slot == r) break;
                if (!slot) {
                    slot = r;
                    found_[kept++] = r;
                    break;
                }
            }
        }
        found_.resize(kept);
    }
    VrRecord* Next() {
        while (at_ < found_.size()) {
            VrRecord* r = found_[at_++];
            if (!(typeMask_ & (1u << vrType(r)))) continue;
            const VrLinkBody& l = r->link;
            if (Hit(static_cast<std::uint16_t>(l.x1), static_cast<std::uint16_t>(l.y1)) ||
                Hit(static_cast<std::uint16_t>(l.x2), static_cast<std::uint16_t>(l.y2)))
                return r;
        }
        return nullptr;
    }
    void Close() { found_.clear(); }

private:
    bool Hit(std::int32_t x, std::int32_t y) const {
        if (x < minx_ || x > maxx_ || y < miny_ || y > maxy_) return false;
        return Point_in_polygon(x, y, polygon_.data(), static_cast<int>(polygon_.size()),
                                VR_POLY_NEGATIVE) != 0;
    }

    const VrTree* tree_;
    std::uint16_t typeMask_;
    std::vector<AheadBox>* boxes_;
    std::vector<VrIPoint> polygon_;
    std::vector<VrRecord*> found_;
    std::vector<VrRecord*> seen_;
    std::size_t at_ = 0;
    std::int32_t minx_ = 0, miny_ = 0, maxx_ = 0, maxy_ = 0;
};

// The ends of the records that decisions changed, before and after each change. A read
// ahead is stale when one of them lies in a box it searched: no other record moved, and
// the records of a cell keep their order in it when others are filed or taken out, so
// such a read would hand out the same records in the same order now.
class ChangedEnds {
public:
    explicit ChangedEnds(const VrTree* tree)
        : x0_(tree->minx),
          y0_(tree->miny),
          unit_(tree->cellUnit),
          cols_(tree->width / tree->cellUnit + 1),
          rows_(tree->height / tree->cellUnit + 1),
          bits_((std::size_t(cols_) * std::size_t(rows_) + 63) / 64, 0) {}

    // An end as the read tests it: its coordinates taken to 16 bits.
    void Mark(std::int32_t x, std::int32_t y) {
        const auto ux = static_cast<std::uint16_t>(x), uy = static_cast<std::uint16_t>(y);
        const std::size_t at = Cell(Col(ux), Row(uy));
        bits_[at / 64] |= std::uint64_t(1) << (at % 64);
        std::int32_t& head = heads_[static_cast<std::uint32_t>(at)];
        ends_.push_back({ux, uy, head});
        head = static_cast<std::int32_t>(ends_.size());  // 1-based; 0 ends a cell's list
    }
    // Whether a changed end lies in the box (bounds included).
    bool AnyMet(const AheadBox& b) const {
        if (ends_.empty()) return false;
        const int c1 = Col(b.x1), c2 = Col(b.x2);
        for (int r = Row(b.y1), r2 = Row(b.y2); r <= r2; ++r) {
            for (int c = c1; c <= c2; ++c) {
                const std::size_t at = Cell(c, r);
                if (!(bits_[at / 64] & (std::uint64_t(1) << (at % 64)))) continue;
                for (std::int32_t i = heads_.at(static_cast<std::uint32_t>(at)); i;) {
                    const End& e = ends_[std::size_t(i - 1)];
                    if (e.x >= b.x1 && e.x <= b.x2 && e.y >= b.y1 && e.y <= b.y2) return true;
                    i = e.next;
                }
            }
        }
        return false;
    }

private:
    struct End {
        std::uint16_t x, y;
        std::int32_t next;
    };
    // Points outside the tree's box count in its border cells, as do boxes beyond it.
    int Col(std::int32_t x) const { return std::clamp((x - x0_) / unit_, 0, cols_ - 1); }
    int Row(std::int32_t y) const { return std::clamp((y - y0_) / unit_, 0, rows_ - 1); }
    std::size_t Cell(int c, int r) const {
        return std::size_t(r) * std::size_t(cols_) + std::size_t(c);
    }

    std::int32_t x0_, y0_, unit_;
    int cols_, rows_;
    std::vector<std::uint64_t> bits_;  // cells holding a changed end
    std::unordered_map<std::uint32_t, std::int32_t> heads_;
    std::vector<End> ends_;
};
