// CALS raster type 1: sixteen 128-byte text records ("key: value", padded with blanks)
// followed by the whole image as one Group 4 stream, most significant bit first.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "rastkit/rastfile_rcb.h"

namespace rastkit::rio {

namespace {

constexpr int kRecordBytes = 128;
constexpr int kRecords = 16;
// 128 * 16 = 2048 bytes, read and written as one block, with the Group 4 data directly behind it.
constexpr int kHeaderBytes = kRecordBytes * kRecords;

struct CalsIn final : FormatState {
    FaxBodyReader body;
};

// The encoder writes through sink, so sink must stay in place while rows are coded. encoding turns
// true once the header is out and the encoder has started; calsWriteSline and calsEndWrite both
// test it.
struct CalsOut final : FormatState {
    bool encoding = false;
    ccitt::Encoder encoder;
    std::unique_ptr<StreamSink> sink;
};

// Reading and writing both take their options from here, so a change affects both directions.
ccitt::Options group4() {
    ccitt::Options o;
    o.coding = ccitt::Coding::kGroup4;
    o.endCode = true;
    return o;
}

std::string trim(std::string s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    // The explicit count of 5 makes the NUL part of the set; as a plain C string the set would end
    // before it. Text followed by NUL padding is therefore cut like text followed by blanks.
    const auto last = s.find_last_not_of(" \t\r\n\0", std::string::npos, 5);
    return s.substr(first, last - first + 1);
}

// A decimal number of at most nine digits (no sign); false otherwise.
bool parseNumber(const std::string& text, std::int32_t* value) {
    const std::string t = trim(text);
    // Nine digits reach 999999999, which still fits in 32 bits, so the loop below cannot overflow.
    // On failure *value keeps what it held.
    if (t.empty() || t.size() > 9) return false;
    std::int32_t v = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    *value = v;
    return true;
}

int calsOpen(RCB* rcb) {
    try {
        if (rcb->writing)
            rcb->outState = std::make_unique<CalsOut>();
        else
            rcb->inState = std::make_unique<CalsIn>();
    } catch (const std::bad_alloc&) {
        return RIO_NO_MEMORY;
    }
    return RIO_OK;
}

// Records are matched by key, so their order does not matter, and unknown keys are skipped. Only
// rpelcnt must be present; rtype and rorient are checked when they occur, and a missing rdensty
// leaves the resolution as it was.
int calsReadHeader(RCB* rcb) {
    char header[kHeaderBytes];
    if (rcb->readIn(header, sizeof header) < sizeof header) return rcb->setStatus(RIO_STREAM_IO);
    bool havePels = false;
    for (int r = 0; r < kRecords; ++r) {
        const std::string record(header + r * kRecordBytes, kRecordBytes);
        // The first colon splits the record, so a value may contain further colons. A record
        // without one, such as a blank one, is passed over.
        const auto colon = record.find(':');
        if (colon == std::string::npos) continue;
        const std::string key = trim(record.substr(0, colon));
        const std::string value = trim(record.substr(colon + 1));
        if (key == "rtype") {
            std::int32_t type = 0;
            if (!parseNumber(value, &type)) return rcb->setStatus(RIO_BAD_HEADER);
            if (type != 1) return rcb->setStatus(RIO_NOT_SUPPORTED);
        } else if (key == "rorient") {
            if (value != "000,270") return rcb->setStatus(RIO_NOT_SUPPORTED);
        } else if (key == "rpelcnt") {
            // "001728,002200" gives w = 1728 and h = 2200. Each half is trimmed by parseNumber, so
            // blanks around the comma do no harm.
            const auto comma = value.find(',');
            std::int32_t w = 0, h = 0;
            if (comma == std::string::npos || !parseNumber(value.substr(0, comma), &w) ||
                !parseNumber(value.substr(comma + 1), &h))
                return rcb->setStatus(RIO_BAD_HEADER);
            // The declared size can only lower the limits already in rcb: a limit of 1000 stays
            // 1000 when the file says 1728.
            rcb->width = std::min(rcb->width, w);
            rcb->height = std::min(rcb->height, h);
            havePels = true;
        } else if (key == "rdensty") {
            std::int32_t dpi = 0;
            if (!parseNumber(value, &dpi)) return rcb->setStatus(RIO_BAD_HEADER);
            rcb->rowDpi = rcb->colDpi = dpi;
        }
    }
    if (!havePels) return rcb->setStatus(RIO_BAD_HEADER);
    const int size = checkDeclaredSize(rcb);
    if (size != RIO_OK) return rcb->setStatus(size);
    return RIO_OK;
}

// Replaces as many characters as it inserts, so the header keeps its 2048 bytes and the blanks
// behind the text remain as padding. Text beyond 128 characters is cut so that it cannot run into
// the next record.
void putRecord(std::string& header, int index, const std::string& text) {
    header.replace(std::size_t(index) * kRecordBytes,
                   std::min<std::size_t>(text.size(), kRecordBytes), text, 0,
                   std::min<std::size_t>(text.size(), kRecordBytes));
}

int calsWriteHeader(RCB* rcb) {
    auto* st = static_cast<CalsOut*>(rcb->outState.get());
    // The default goes into rcb itself, not just into the header, so later users of rcb see 200 as
    // well.
    if (rcb->rowDpi == 0.0) rcb->rowDpi = 200.0;
    if (rcb->colDpi == 0.0) rcb->colDpi = 200.0;
    std::string header(kHeaderBytes, ' ');
    char line[kRecordBytes + 1];
    putRecord(header, 0, "srcdocid: NONE");
    putRecord(header, 1, "dstdocid: NONE");
    putRecord(header, 2, "txtfilid: NONE");
    putRecord(header, 3, "figid: NONE");
    putRecord(header, 4, "srcgph: NONE");
    putRecord(header, 5, "docls: NONE");
    putRecord(header, 6, "rtype: 1");
    putRecord(header, 7, "rorient: 000,270");
    // 1728 by 2200 becomes "rpelcnt: 001728,002200". Six digits is a minimum width; larger numbers
    // are printed in full.
    std::snprintf(line, sizeof line, "rpelcnt: %06d,%06d", rcb->width, rcb->height);
    putRecord(header, 8, line);
    // One density for both directions: the horizontal one.
    const long dpi = std::lround(std::min(rcb->rowDpi, 999999.0));
    // The cap above limits the number to six digits, within the nine parseNumber accepts; 200 is
    // written as 0200.
    std::snprintf(line, sizeof line, "rdensty: %04ld", dpi);
    putRecord(header, 9, line);
    putRecord(header, 10, "notes: NONE");
    if (!rcb->out->write(header.data(), header.size())) return rcb->setStatus(RIO_STREAM_IO);
    try {
        // Made only after the header is written, because the coded rows follow it on the same
        // output.
        st->sink = std::make_unique<StreamSink>(rcb->out);
    } catch (const std::bad_alloc&) {
        return rcb->setStatus(RIO_NO_MEMORY);
    }
    const int rc = st->encoder.start(group4(), rcb->width, st->sink.get());
    if (rc != ccitt::kOk) return rcb->setStatus(rc);
    st->encoding = true;
    return RIO_OK;
}

int calsPrepareRows(RCB* rcb) { return rcb->allocRows() ? RIO_OK : RIO_NO_MEMORY; }

int calsReadSline(RCB* rcb) {
    auto* st = static_cast<CalsIn*>(rcb->inState.get());
    // The height from the header ends the page, whatever data is left in the stream.
    if (rcb->rowsRead >= rcb->height) return RIO_EOP;
    return st->body.readRow(rcb, group4());
}

int calsWriteSline(RCB* rcb) {
    auto* st = static_cast<CalsOut*>(rcb->outState.get());
    // The height is already in the header, so extra rows are dropped with a warning and the call
    // still succeeds.
    if (rcb->rowsWritten >= rcb->height) {
        rcb->setWarning(RIO_ROWS);
        return RIO_OK;
    }
    if (!st->encoding) return rcb->setStatus(RIO_INTERNAL);
    const int rc = st->encoder.encodeRunList(rcb->current);
    return rc == ccitt::kOk ? RIO_OK : rcb->setStatus(rc);
}

int calsEndWrite(RCB* rcb) {
    auto* st = static_cast<CalsOut*>(rcb->outState.get());
    // Without a started encoder there is no stream to end; the failure that prevented it was
    // reported by calsWriteHeader.
    if (!st || !st->encoding) return RIO_OK;
    return finishFaxBody(rcb, st->encoder);
}

}  // namespace

// The slots are filled by position, so their order must match FormatRecord. A const at namespace
// scope is local to its file unless declared extern, which lets other files refer to this record.
extern const FormatRecord kCalsRecord = {
    calsOpen,       calsReadHeader, calsWriteHeader, calsPrepareRows, calsReadSline, calsWriteSline,
    notImplemented, notImplemented, nothing,         calsEndWrite,    warnOnRowCount};

}  // namespace rastkit::rio
