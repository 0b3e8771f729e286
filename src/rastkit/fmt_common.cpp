/*
 * Reads tile data from stretches of the input and joins decoded columns into rows, and on the
 * output side codes rows as one Group 4 stream or as tiles. Rows travel as start and end pairs of
 * black runs, the end being exclusive. For tiled output, BandedOut collects rows in a Band until a
 * tile row is complete, then has the format's codeBand cut and code it. Single-stream output needs
 * FaxOut::start before any row and finish after the last.
 */
#include "rastkit/fmt_common.h"

#include <algorithm>
#include <cstring>

namespace rastkit::rio {

bool readAt(RCB* rcb, std::int64_t offset, void* buffer, std::size_t bytes) {
    // Bytes read ahead belong to the old position and would be wrong after the seek.
    rcb->readAheadCount = 0;
    if (!rcb->in || !rcb->in->seek(offset)) return false;
    return rcb->in->read(buffer, bytes) == bytes;
}

void RangeSource::reset(Stream* stream, std::int64_t offset, std::int64_t length) {
    stream_ = stream;
    pos_ = offset;
    // A negative length counts as an empty stretch.
    left_ = std::max<std::int64_t>(length, 0);
}

std::span<const std::uint8_t> RangeSource::next() {
    constexpr std::int64_t kChunk = 4096;
    const std::size_t want = std::size_t(std::min(left_, kChunk));
    // Seeks on each call because other columns may have moved the shared stream since the last
    // one. An empty span means the end, and lack of memory below looks the same to the caller.
    if (want == 0 || !stream_ || !stream_->seek(pos_)) return {};
    try {
        if (buf_.size() < want) buf_.resize(want);
    } catch (const std::bad_alloc&) {
        return {};
    }
    const std::size_t got = stream_->read(buf_.data(), want);
    pos_ += std::int64_t(got);
    // A short read ends the stretch, though the bytes that did arrive are still returned. A
    // stretch of 10000 bytes comes as 4096, 4096 and 1808. The span points into buf_ and holds
    // until the next call.
    left_ = got < want ? 0 : left_ - std::int64_t(got);
    return {buf_.data(), got};
}

bool RangeSource::readExact(std::uint8_t* out, std::size_t bytes) {
    // Refuses before reading when the stretch is too short, so nothing is taken from the tile
    // behind it.
    if (std::int64_t(bytes) > left_ || !stream_ || !stream_->seek(pos_)) return false;
    const std::size_t got = stream_->read(out, bytes);
    pos_ += std::int64_t(got);
    left_ -= std::int64_t(got);
    return got == bytes;
}

void RowJoiner::add(std::span<const std::int32_t> runs, std::int32_t shift) {
    const std::int32_t width = rcb_->width;
    for (std::size_t i = 0; i + 1 < runs.size(); i += 2) {
        const std::int32_t a = runs[i] + shift, b = std::min(runs[i + 1] + shift, width);
        if (a >= b) continue;
        // A run that crosses a tile border arrives in two parts: 500 to 512 from column 0 and 0 to
        // 10 from column 1, shifted to 512 to 522, become 500 to 522. This works only if columns
        // are added left to right.
        if (n_ > 0 && out_[n_ - 1] >= a) {
            out_[n_ - 1] = std::max(out_[n_ - 1], b);
            continue;
        }
        out_[n_++] = a;
        out_[n_++] = b;
    }
}

int FaxOut::start(RCB* rcb, bool lsbFirst) {
    try {
        sink = std::make_unique<StreamSink>(rcb->out);
    } catch (const std::bad_alloc&) {
        return rcb->setStatus(RIO_NO_MEMORY);
    }
    ccitt::Options o;
    o.coding = ccitt::Coding::kGroup4;
    o.lsbFirst = lsbFirst;
    o.endCode = true;
    const int rc = encoder.start(o, rcb->width, sink.get());
    if (rc != ccitt::kOk) return rcb->setStatus(rc);
    // Set last, so writeRow and finish refuse to work after a failed start.
    encoding = true;
    return RIO_OK;
}

int FaxOut::writeRow(RCB* rcb) {
    if (rcb->rowsWritten >= rcb->height) {
        rcb->setWarning(RIO_ROWS);
        return RIO_OK;
    }
    if (!encoding) return rcb->setStatus(RIO_INTERNAL);
    const int rc = encoder.encodeRunList(rcb->current);
    return rc == ccitt::kOk ? RIO_OK : rcb->setStatus(rc);
}

int FaxOut::finish(RCB* rcb) {
    // An earlier error is passed on unchanged; RIO_INTERNAL is set only if none was recorded.
    if (!encoding) return rcb->status != RIO_OK ? rcb->status : rcb->setStatus(RIO_INTERNAL);
    return finishFaxBody(rcb, encoder);
}

bool Band::add(const std::int32_t* runList) {
    try {
        std::size_t n = 0;
        while (runList[n] != -1) n += 2;
        // Copies the pairs without the closing -1, so a stored row has an even length and a white
        // row is empty.
        rows_.emplace_back(runList, runList + n);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void Band::cut(std::size_t y, std::int32_t x0, std::int32_t w,
               std::vector<std::int32_t>& out) const {
    out.clear();
    if (y >= rows_.size()) return;
    const std::vector<std::int32_t>& r = rows_[y];
    const std::int32_t x1 = x0 + w;
    // The first run that ends inside or right of the tile, found by halving: wide rows
    // are cut into many tiles.
    std::size_t lo = 0, hi = r.size() / 2;
    // Needs runs in ascending order. With runs 10-20, 500-600 and 1100-1200 and a tile at 512 of
    // width 512, the search stops at 500-600, which is cut to 0-88.
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (r[2 * mid + 1] <= x0)
            lo = mid + 1;
        else
            hi = mid;
    }
    for (std::size_t i = 2 * lo; i + 1 < r.size() && r[i] < x1; i += 2) {
        const std::int32_t a = std::max(r[i], x0), b = std::min(r[i + 1], x1);
        if (a < b) {
            out.push_back(a - x0);
            out.push_back(b - x0);
        }
    }
}

int Band::codeTile(std::int32_t x0, std::int32_t w, std::size_t firstRow, std::size_t rows,
                   std::vector<std::uint8_t>& coded, std::vector<std::uint8_t>& raw) const {
    try {
        coded.clear();
        const std::size_t rowBytes = std::size_t(w + 7) / 8;
        raw.assign(rowBytes * rows, 0);
        ccitt::VectorSink sink(coded);
        // A new encoder for each tile keeps tiles independent, so each can be decoded alone.
        ccitt::Encoder encoder;
        ccitt::Options o;
        o.coding = ccitt::Coding::kGroup4;
        o.endCode = true;
        int rc = encoder.start(o, w, &sink);
        std::vector<std::int32_t> runs;
        for (std::size_t y = 0; rc == ccitt::kOk && y < rows; ++y) {
            cut(firstRow + y, x0, w, runs);
            ccitt::runsToPacked(runs, w, raw.data() + y * rowBytes);
            rc = encoder.encodeRow(runs);
        }
        if (rc == ccitt::kOk) rc = encoder.finish();
        return rc;
    } catch (const std::bad_alloc&) {
        return RIO_NO_MEMORY;
    }
}

int BandedOut::addRow(RCB* rcb, const std::int32_t* runs) {
    if (!band.add(runs)) return rcb->setStatus(RIO_NO_MEMORY);
    // The last band may be shorter: with height 1200 and bands of 512, the third is full at 1200 -
    // 1024 = 176 rows.
    const std::int64_t rows =
        std::min<std::int64_t>(bandHeight, rcb->height - std::int64_t(bandsDone) * bandHeight);
    if (std::int64_t(band.rows()) < rows) return RIO_OK;
    // codeBand runs before the count goes up because it uses bandsDone as the index of the current
    // tile row.
    const int rc = codeBand(rcb);
    band.clear();
    ++bandsDone;
    return rc;
}

int BandedOut::writeRow(RCB* rcb) {
    // A row past the height would make addRow code a band beyond the last tile row.
    if (rcb->rowsWritten >= rcb->height) {
        rcb->setWarning(RIO_ROWS);
        return RIO_OK;
    }
    return addRow(rcb, rcb->current);
}

int BandedOut::finishRows(RCB* rcb) {
    if (rcb->rowsWritten > rcb->height) rcb->setWarning(RIO_ROWS);
    // The white rows go through addRow, so the last band fills up and is coded like the others.
    return writeWhiteRowsToHeight(
        rcb, [this](RCB* r, const std::int32_t* runs) { return addRow(r, runs); });
}

}  // namespace rastkit::rio
