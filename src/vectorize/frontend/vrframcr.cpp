#include "vectorize/frontend/vrframcr.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "platform/largepages.h"
#include "vectorize/core/vrbands.h"
#include "vectorize/core/vrerrrtn.h"
#include "vectorize/core/vrraster.h"
#include "vectorize/frontend/vrobjgb.h"

// Distance values are taken from large chunks: an object can have millions of runs, and
// the values live exactly as long as the record. A chunk of a large object's values comes
// whole from the system on large pages: from the heap, its first touch would fault once
// per small page, a few thousand times for an object that holds most of a sheet's ink.
struct VrValueArena {
    static constexpr std::size_t kChunk = 1 << 16;
    struct Chunk {
        Chunk* next;
        std::size_t size;
        std::size_t used;
        bool whole;
        std::int16_t data[1];
    };
    Chunk* chunks = nullptr;

    // `expected` sizes the first chunk: the record's pixel count is exactly what the
    // distance transform takes, so most objects need a single small chunk.
    std::int16_t* Take(std::size_t n, std::size_t expected) {
        if (!chunks || chunks->size - chunks->used < n) {
            const std::size_t size =
                std::max(chunks ? kChunk : std::max<std::size_t>(expected, 256), n);
            const std::size_t bytes = offsetof(Chunk, data) + size * sizeof(std::int16_t);
            const bool whole = vq::WorthLargeAlloc(bytes);
            void* mem = whole ? vq::LargeAlloc(bytes) : std::malloc(bytes);
            if (!mem) return nullptr;
            auto* c = static_cast<Chunk*>(mem);
            c->size = size;
            c->used = 0;
            c->whole = whole;
            c->next = chunks;
            chunks = c;
        }
        std::int16_t* p = chunks->data + chunks->used;
        chunks->used += n;
        return p;
    }
    ~VrValueArena() {
        while (chunks) {
            Chunk* n = chunks->next;
            if (chunks->whole)
                vq::LargeFree(chunks, offsetof(Chunk, data) + chunks->size * sizeof(std::int16_t));
            else
                std::free(chunks);
            chunks = n;
        }
    }
};

std::vector<int> vrRecordBandStarts(const VrWorkRecord* record, int bands, int rows) {
    if (record && record->inkBefore.size() == std::size_t(rows) + 1)
        return vrBandStarts(record->inkBefore, bands);
    std::vector<int> starts(std::size_t(bands) + 1);
    for (int b = 0; b <= bands; ++b) starts[std::size_t(b)] = vrBandStart(b, bands, rows);
    return starts;
}

std::span<VrRowFrame*> vrRecordRows(VrWorkRecord* record) {
    if (!record) return {};
    if (record->rowTable) return {record->rowTable, std::size_t(record->rowCount)};
    if (record->rowsMade.empty())
        for (VrRowFrame* f = record->firstRow; f; f = f->next) record->rowsMade.push_back(f);
    return record->rowsMade;
}

std::int16_t* vrAllocRunValues(VrWorkRecord* record, int length) {
    if (!record || length <= 0) return nullptr;
    if (!record->values) {
        record->values = new (std::nothrow) VrValueArena;
        if (!record->values) return nullptr;
    }
    return record->values->Take(std::size_t(length), std::size_t(std::max(record->pixelCount, 0)));
}

void vrReleaseRunValues(VrWorkRecord*, VrRunEntry* run) {
    if (run) run->values = nullptr;
}

VrRunEntry* vrRowRun(VrRowFrame* frame, int k) {
    if (!frame || k < 0 || k >= frame->runCount) return nullptr;
    if (k < VR_FRAME_RUNS) return &frame->runs[k];
    k -= VR_FRAME_RUNS;
    VrFrameBlock* b = frame->nextBlock;
    while (b && k >= VR_BLOCK_RUNS) {
        b = b->next;
        k -= VR_BLOCK_RUNS;
    }
    return b ? &b->runs[k] : nullptr;
}

void vrBuildRowList(VrRowFrame* frame, std::vector<VrRowListEntry>& out, bool onlyWithValues) {
    out.clear();
    if (frame) {
        out.reserve(std::size_t(frame->runCount) + 1);
        vrForEachRun(frame, [&](VrRunEntry& run) {
            if (onlyWithValues && !run.values) return;
            out.push_back(VrRowListEntry{run.start, run.start + run.length - 1, run.values, &run});
        });
    }
    out.push_back(VrRowListEntry{-1, -1, nullptr, nullptr});
}

namespace {

void FreeRowFrame(VrRowFrame* f) {
    VrFrameBlock* b = f->nextBlock;
    while (b) {
        VrFrameBlock* n = b->next;
        delete b;
        b = n;
    }
    delete f;
}

enum class Made { Ok, NoRuns, NoMemory };

// One run of a row: first and last column.
struct Span {
    std::int32_t start, end;
};

// The continuation blocks a row of `runs` runs needs.
constexpr std::size_t BlocksFor(std::size_t runs) {
    return runs > std::size_t(VR_FRAME_RUNS)
               ? (runs - std::size_t(VR_FRAME_RUNS) + VR_BLOCK_RUNS - 1) / VR_BLOCK_RUNS
               : 0;
}

// Room for a row frame of `runs` runs and its blocks, one after the other.
constexpr std::size_t RowBytes(std::size_t runs) {
    return sizeof(VrRowFrame) + BlocksFor(runs) * sizeof(VrFrameBlock);
}
static_assert(sizeof(VrRowFrame) % alignof(VrFrameBlock) == 0 &&
              sizeof(VrFrameBlock) % alignof(VrRowFrame) == 0);

// The frame of a row's runs, with its blocks in `place` (RowBytes(count) of room) when
// given, else each from the heap.
Made MakeRowFrameOf(const Span* spans, int count, VrRowFrame** out, std::byte* place = nullptr) {
    *out = nullptr;
    if (count <= 0) return Made::NoRuns;
    auto* f = place ? new (place) VrRowFrame{} : new (std::nothrow) VrRowFrame{};
    if (!f) return Made::NoMemory;
    std::byte* nextPlace = place ? place + sizeof(VrRowFrame) : nullptr;
    f->runCount = count;
    VrFrameBlock* block = nullptr;
    for (int k = 0; k < count; ++k) {
        VrRunEntry e{std::int16_t(spans[k].start), std::uint16_t(spans[k].end - spans[k].start + 1),
                     nullptr};
        if (k < VR_FRAME_RUNS) {
            f->runs[k] = e;
            continue;
        }
        const int j = (k - VR_FRAME_RUNS) % VR_BLOCK_RUNS;
        if (j == 0) {
            VrFrameBlock* nb = nullptr;
            if (nextPlace) {
                nb = new (nextPlace) VrFrameBlock{};
                nextPlace += sizeof(VrFrameBlock);
            } else {
                nb = new (std::nothrow) VrFrameBlock{};
            }
            if (!nb) {
                FreeRowFrame(f);
                return Made::NoMemory;
            }
            nb->prev = block;
            if (block)
                block->next = nb;
            else
                f->nextBlock = nb;
            block = nb;
        }
        block->runs[j] = e;
    }
    *out = f;
    return Made::Ok;
}

Made MakeRowFrame(VrRaster* raster, int row, VrRowFrame** out) {
    *out = nullptr;
    if (!raster || row < 0 || row >= raster->rows || !raster->rowTable[row]) return Made::NoRuns;
    std::vector<Span> spans;
    try {
        for (VrRasterRun* r = raster->rowTable[row]; r; r = r->next)
            spans.push_back(Span{r->start, r->end});
    } catch (const std::bad_alloc&) {
        return Made::NoMemory;
    }
    return MakeRowFrameOf(spans.data(), int(spans.size()), out);
}

void FreeRows(VrRowFrame* f) {
    while (f) {
        VrRowFrame* n = f->next;
        FreeRowFrame(f);
        f = n;
    }
}

}  // namespace

VrRowFrame* CreateFrameRecd(VrRaster* raster, int row) {
    VrRowFrame* f = nullptr;
    switch (MakeRowFrame(raster, row, &f)) {
        case Made::Ok:
            return f;
        case Made::NoRuns:
            VR_ERROR_LOG(VR_LEVEL_FATAL, VR_ERR_INTERNAL,
                         "VrFrameCreator - illegal offset in CreateFrameRecd", nullptr, 0);
            return nullptr;
        case Made::NoMemory:
            VrRasterDestroy(raster);
            VR_ERROR_LOG(VR_LEVEL_FATAL, VR_ERR_NO_MEMORY, "VrFrameCreator - Insufficient memory",
                         nullptr, 0);
            return nullptr;
    }
    return nullptr;
}

VrWorkRecord* VrFrameCreator(const VrRasterObject* object) {
    if (!object) return nullptr;
    // Columns are kept in 16 signed bits and rows in 16 unsigned bits; an object beyond
    // that cannot be framed.
    const std::int32_t height = object->ymax - object->ymin + 1;
    if (object->xmin < 0 || object->xmax > 32767 || object->xmax < object->xmin ||
        object->ymin < 0 || object->ymax > 65535 || height < 1 || height > 65535) {
        VR_ERROR_LOG(VR_LEVEL_FATAL, VR_ERR_INTERNAL, "VrFrameCreator - BlackSlice", nullptr, 0);
        return nullptr;
    }

    // The slices hand out a row's runs in no particular column order; bucketing them by
    // row lets each row be sorted, its touching runs joined and its frame made on its own,
    // rows of a large object on several threads.
    struct Cell {
        std::int32_t start;
        std::int32_t length;
    };
    // A split object's tables of rows come whole from the system, as its cells do.
    const bool split = vrBandCount(object->pixelCount, height) > 1;
    // The first cell of each row (and the cells after the last), and beside it where the
    // next cell of each row goes.
    VrScratch<std::int32_t> rowCells;
    std::span<std::int32_t> firstOfRow;
    VrScratch<Cell> cells;
    const char* failure = nullptr;
    int failureCode = 0;
    VrWorkRecord* record = nullptr;
    try {
        rowCells.Reset(2 * (std::size_t(height) + 1), split);
        firstOfRow = {rowCells.data(), std::size_t(height) + 1};
        std::size_t total = 0;
        for (const VrSlice* s = object->firstSlice; s; s = s->next) {
            std::int32_t row = s->firstRow;
            for (const VrRunBlock18* b = s->firstBlock; b; b = b->next) {
                for (const VrRun& run : b->runs) {
                    if (!run.length) continue;
                    if (row < object->ymin || row > object->ymax) {
                        failure = "VrFrameCreator - BlackSlice";
                        failureCode = VR_ERR_INTERNAL;
                        break;
                    }
                    ++firstOfRow[std::size_t(row - object->ymin) + 1];
                    ++total;
                    ++row;
                }
                if (failure) break;
            }
            if (failure) break;
        }
        if (!failure) {
            for (std::size_t y = 1; y < firstOfRow.size(); ++y) firstOfRow[y] += firstOfRow[y - 1];
            cells.Reset(total, split);
            std::int32_t* fill = rowCells.data() + firstOfRow.size();
            std::copy(firstOfRow.begin(), firstOfRow.end() - 1, fill);
            for (const VrSlice* s = object->firstSlice; s && !failure; s = s->next) {
                std::int32_t row = s->firstRow;
                for (const VrRunBlock18* b = s->firstBlock; b && !failure; b = b->next)
                    for (const VrRun& run : b->runs) {
                        if (!run.length) continue;
                        // A run must lie inside the object's columns.
                        if (run.start < 0 || run.length <= 0 ||
                            run.start + run.length - 1 > object->xmax) {
                            failure = "VrFrameCreator - BlackSlice";
                            failureCode = VR_ERR_INTERNAL;
                            break;
                        }
                        cells[std::size_t(fill[std::size_t(row - object->ymin)]++)] =
                            Cell{run.start, run.length};
                        ++row;
                    }
            }
        }
    } catch (const std::bad_alloc&) {
        failure = "VrFrameCreator - Insufficient memory";
        failureCode = VR_ERR_NO_MEMORY;
    }

    if (!failure) {
        record = new (std::nothrow) VrWorkRecord{};
        if (!record) {
            failure = "VrFrameCreator - Insufficient memory";
            failureCode = VR_ERR_NO_MEMORY;
        }
    }
    if (!failure) {
        record->pixelCount = object->pixelCount;
        record->xmin = std::int16_t(object->xmin);
        record->xmax = std::int16_t(object->xmax);
        record->ymin = std::uint16_t(object->ymin);
        record->ymax = std::uint16_t(object->ymax);
        const int bands = vrBandCount(object->pixelCount, height);
        // Each band links its own rows; the bands' chains are joined in order afterwards.
        struct Chain {
            VrRowFrame* first = nullptr;
            VrRowFrame* last = nullptr;
            Made made = Made::Ok;
        };
        std::vector<Chain> chains;
        try {
            chains.resize(std::size_t(bands));
            const std::vector<int> starts = vrBandStarts(firstOfRow, bands);
            // Where each band's row frames start in the record's region: a row has at most
            // as many runs as cells.
            std::vector<std::size_t> bandPlace(std::size_t(bands) + 1, 0);
            // The row table first, then for a split record the pixels of each row, summed
            // once the bands have ended (every row of a record that is made has a frame).
            static_assert(alignof(VrRowFrame) <= sizeof(VrRowFrame*) &&
                          alignof(std::int64_t) <= sizeof(VrRowFrame*) &&
                          sizeof(std::int64_t) % alignof(VrRowFrame) == 0);
            const std::size_t inkAt = std::size_t(height) * sizeof(VrRowFrame*);
            const std::size_t inkCount = bands > 1 ? std::size_t(height) + 1 : 0;
            std::size_t bytes = inkAt + inkCount * sizeof(std::int64_t);
            for (int b = 0, y = 0; b < bands; ++b) {
                bandPlace[std::size_t(b)] = bytes;
                for (; y < starts[std::size_t(b) + 1]; ++y)
                    bytes += RowBytes(
                        std::size_t(firstOfRow[std::size_t(y) + 1] - firstOfRow[std::size_t(y)]));
            }
            record->frameRegionLarge =
                bands > 1 ? vrWorthLargeScratch(bytes) : vq::WorthLargeAlloc(bytes);
            record->frameRegion =
                record->frameRegionLarge ? vq::LargeAlloc(bytes) : std::malloc(bytes);
            if (!record->frameRegion) throw std::bad_alloc();
            record->frameRegionBytes = bytes;
            VrRowFrame** table = static_cast<VrRowFrame**>(record->frameRegion);
            if (inkCount) {
                auto* inkBefore = reinterpret_cast<std::int64_t*>(
                    static_cast<std::byte*>(record->frameRegion) + inkAt);
                if (!record->frameRegionLarge) std::fill_n(inkBefore, inkCount, 0);
                record->inkBefore = {inkBefore, inkCount};
            }
            std::int64_t* ink = record->inkBefore.empty() ? nullptr : record->inkBefore.data() + 1;
            vq::RunBands(bands, [&](int band) {
                Chain& chain = chains[std::size_t(band)];
                std::vector<Span> spans;
                std::byte* at =
                    static_cast<std::byte*>(record->frameRegion) + bandPlace[std::size_t(band)];
                const int y1 = starts[std::size_t(band) + 1];
                for (int y = starts[std::size_t(band)]; y < y1; ++y) {
                    Cell* first = cells.data() + firstOfRow[std::size_t(y)];
                    Cell* last = cells.data() + firstOfRow[std::size_t(y) + 1];
                    std::sort(first, last,
                              [](const Cell& a, const Cell& b) { return a.start < b.start; });
                    // Overlapping and touching runs become one.
                    spans.clear();
                    for (const Cell* c = first; c != last; ++c) {
                        const std::int32_t end = c->start + c->length - 1;
                        if (!spans.empty() && c->start <= spans.back().end + 1)
                            spans.back().end = std::max(spans.back().end, end);
                        else
                            spans.push_back(Span{c->start, end});
                    }
                    if (ink)
                        for (const Span& sp : spans) ink[y] += sp.end - sp.start + 1;
                    VrRowFrame* f = nullptr;
                    const Made m = MakeRowFrameOf(spans.data(), int(spans.size()), &f, at);
                    if (m != Made::Ok) {
                        chain.made = m;
                        return;
                    }
                    at += RowBytes(std::size_t(last - first));
                    table[y] = f;
                    f->prev = chain.last;
                    if (chain.last)
                        chain.last->next = f;
                    else
                        chain.first = f;
                    chain.last = f;
                }
            });
        } catch (const std::bad_alloc&) {
            chains.clear();
            chains.push_back(Chain{nullptr, nullptr, Made::NoMemory});
        }
        // The rows made join the record, which frees them if a row failed; the first
        // failure in row order is the one reported.
        for (const Chain& chain : chains) {
            if (!chain.first) continue;
            chain.first->prev = record->lastRow;
            if (record->lastRow)
                record->lastRow->next = chain.first;
            else
                record->firstRow = chain.first;
            record->lastRow = chain.last;
        }
        if (record->lastRow && chains.size() == std::size_t(bands) &&
            std::all_of(chains.begin(), chains.end(),
                        [](const Chain& c) { return c.made == Made::Ok; })) {
            record->rowTable = static_cast<VrRowFrame**>(record->frameRegion);
            record->rowCount = height;
        }
        for (std::size_t y = 1; y < record->inkBefore.size(); ++y)
            record->inkBefore[y] += record->inkBefore[y - 1];
        for (const Chain& chain : chains) {
            if (chain.made == Made::Ok) continue;
            failure = chain.made == Made::NoRuns
                          ? "VrFrameCreator - illegal offset in CreateFrameRecd"
                          : "VrFrameCreator - Insufficient memory";
            failureCode = chain.made == Made::NoRuns ? VR_ERR_INTERNAL : VR_ERR_NO_MEMORY;
            break;
        }
    }
    if (failure) {
        vrFreeFrameRecord(record);
        VR_ERROR_LOG(VR_LEVEL_FATAL, failureCode, failure, nullptr, 0);
        return nullptr;
    }
    return record;
}

void vrFreeFrameRecord(VrWorkRecord* record) {
    if (!record) return;
    if (!record->frameRegion)
        FreeRows(record->firstRow);
    else if (record->frameRegionLarge)
        vq::LargeFree(record->frameRegion, record->frameRegionBytes);
    else
        std::free(record->frameRegion);
    delete record->values;
    delete record;
}
