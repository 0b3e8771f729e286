#include "rastkit/ccitt.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "rastkit/ccitt_tables.h"

namespace rastkit::ccitt {

namespace {

using tables::kBlackDecode;
using tables::kModes;
using tables::kWhiteDecode;

// Rows are kept as arrays of changing elements: the columns where the colour changes,
// starting from white. A run list's flat pairs are exactly that. The arrays carry one
// slot in front (-1, so that stepping back from the first element is harmless and a
// zero-length first run can be recognised) and sentinels equal to the width behind.
constexpr int kFront = 1;
constexpr int kBehind = 4;

inline std::uint64_t loadBe64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}

inline std::uint64_t reverseBitsInBytes(std::uint64_t v) {
    v = ((v >> 1) & 0x5555555555555555ull) | ((v & 0x5555555555555555ull) << 1);
    v = ((v >> 2) & 0x3333333333333333ull) | ((v & 0x3333333333333333ull) << 2);
    v = ((v >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((v & 0x0F0F0F0F0F0F0F0Full) << 4);
    return v;
}

inline std::uint8_t reverseByte(std::uint8_t b) {
    return static_cast<std::uint8_t>(reverseBitsInBytes(b));
}

// A growable array of changing elements with the front slot and sentinels. Its room is
// left unwritten until rows fill it: most rows change colour a few times, and zeroing it
// all would fault in pages that are never read (nothing past the sentinels is read).
struct ChangeRow {
    std::unique_ptr<std::int32_t[]> buf;
    std::int32_t* c = nullptr;  // buf.get() + kFront
    int count = 0;
    int capacity = 0;  // usable elements before the sentinels must go

    bool reserve(int n) {
        if (n <= capacity) return true;
        const std::size_t had = buf ? static_cast<std::size_t>(capacity) + kFront + kBehind : 0;
        const std::size_t want =
            static_cast<std::size_t>(std::max(n, capacity * 2)) + kFront + kBehind;
        std::unique_ptr<std::int32_t[]> grown(new (std::nothrow) std::int32_t[want]);
        if (!grown) return false;
        if (had) std::memcpy(grown.get(), buf.get(), had * sizeof(std::int32_t));
        buf = std::move(grown);
        buf[0] = -1;
        c = buf.get() + kFront;
        capacity = static_cast<int>(want) - kFront - kBehind;
        return true;
    }
    void seal(std::int32_t width) {
        for (int i = 0; i < kBehind; ++i) c[count + i] = width;
    }
    void setWhite(std::int32_t width) {
        count = 0;
        seal(width);
    }
};

// Initial room for changing elements; rows with more grow their arrays.
inline int initialCapacity(std::int32_t width) {
    return static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(width) + 2, 1 << 16));
}

}  // namespace

bool VectorSink::write(std::span<const std::uint8_t> bytes) {
    try {
        out_.insert(out_.end(), bytes.begin(), bytes.end());
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// ===================================================================================
// Decoding

namespace {

// Bit window over the coded bytes: the next bits of the stream sit at the top of `w`,
// `n` of them valid. Bits below the valid ones are either zero or the true following
// bits, so that or-ing a reload over them is harmless. Past the end of the data the
// window is filled with zero bytes counted in `pad`: consuming any of them means the
// data was cut short.
struct BitReader {
    std::uint64_t w = 0;
    int n = 0;
    int pad = 0;
    bool lsb = false;
    const std::uint8_t* p = nullptr;
    const std::uint8_t* end = nullptr;
    ByteSource* more = nullptr;

    void reset(std::span<const std::uint8_t> data, ByteSource* src, bool lsbFirst) {
        w = 0;
        n = 0;
        pad = 0;
        lsb = lsbFirst;
        p = data.data();
        end = data.data() + data.size();
        more = src;
    }

    __attribute__((noinline)) void refillSlow() {
        while (n <= 56) {
            std::uint8_t b;
            if (p < end) {
                b = *p++;
                if (lsb) b = reverseByte(b);
            } else if (more != nullptr && pad == 0) {
                std::span<const std::uint8_t> next = more->next();
                if (next.empty()) {
                    more = nullptr;
                } else {
                    p = next.data();
                    end = next.data() + next.size();
                }
                continue;
            } else {
                b = 0;
                pad += 8;
            }
            w |= static_cast<std::uint64_t>(b) << (56 - n);
            n += 8;
        }
    }

    // Leaves at least 57 bits in the window.
    inline void refill() {
        if (n > 56) return;
        if (end - p >= 8) {
            std::uint64_t v = loadBe64(p);
            if (lsb) v = reverseBitsInBytes(v);
            w |= v >> n;
            const int bytes = (64 - n) >> 3;
            p += bytes;
            n += bytes << 3;
        } else {
            refillSlow();
        }
    }
    inline void need(int bits) {
        if (n < bits) refill();
    }
    inline std::uint32_t peek(int bits) const {
        return static_cast<std::uint32_t>(w >> (64 - bits));
    }
    inline void consume(int bits) {
        w <<= bits;
        n -= bits;
    }
    bool overrun() const { return n < pad; }
    // Real bits still in the window (meaningful once the data has ended, pad > 0).
    int realBits() const { return n - pad; }
    bool atEndOfData() const {
        // The data has ended and only zero bits of it remain.
        if (pad == 0) return false;
        const int real = realBits();
        return real <= 0 || (w >> (64 - real)) == 0;
    }
    void alignToByte() { consume(n & 7); }
};

}  // namespace

struct Decoder::State {
    Options opt;
    std::int32_t width = 0;
    BitReader br;
    ChangeRow rowA, rowB;
    ChangeRow* cur = &rowA;
    ChangeRow* ref = &rowB;
    std::vector<std::int32_t> outRuns;
    int error = 0;
    bool started = false;
    std::int64_t rows = 0;

    int fail(int code) {
        // A code that could not be read because the data ended (the lookup reached into
        // the zero fill past the end) is a cut stream rather than a bad one.
        if (code == kBadData && br.pad > 0 && br.realBits() < 16) code = kTruncated;
        error = code;
        cur->count = 0;
        return code;
    }

    // Pushes a changing element; an element equal to the last one cancels it (a run of
    // length zero), which keeps the colour parity right.
    static inline void push(std::int32_t* c, int& m, std::int32_t x) {
        if (c[m - 1] == x) {
            --m;
        } else {
            c[m++] = x;
        }
    }

    // Reads one run (make-up codes and a terminating code) of at most `limit` pixels.
    // Returns the run or -1 when the codes are invalid or exceed the limit.
    template <bool Black>
    static inline std::int32_t readRun(BitReader& b, std::int32_t limit) {
        std::int32_t total = 0;
        for (;;) {
            b.need(16);
            const tables::RunEntry e = Black ? kBlackDecode.e[b.peek(tables::kBlackBits)]
                                             : kWhiteDecode.e[b.peek(tables::kWhiteBits)];
            if (e.kind == tables::kTerminating) {
                b.consume(e.len);
                total += e.run;
                return total <= limit ? total : -1;
            }
            if (e.kind != tables::kMakeup) return -1;
            b.consume(e.len);
            total += e.run;
            if (total > limit) return -1;
        }
    }

    // One row coded against the reference row (Group 4, and Group 3 two-dimensional rows).
    int decode2D() {
        const std::int32_t W = width;
        const std::int32_t* r = ref->c;
        std::int32_t* c = cur->c;
        int cap = cur->capacity;
        int m = 0;
        int j = 0;
        std::int32_t a0 = -1;
        BitReader b = br;
        for (;;) {
            if (__builtin_expect(m + 4 > cap, 0)) {
                if (!cur->reserve(m + 4)) {
                    br = b;
                    return fail(kNoMemory);
                }
                c = cur->c;
                cap = cur->capacity;
            }
            // b1: the first changing element of the reference row right of a0 whose colour
            // is opposite to a0's; its index has the parity of a0's colour.
            while (r[j] <= a0) j += 2;
            b.need(32);
            const tables::ModeEntry e = kModes.e[b.peek(7)];
            if (e.kind == tables::kModeVertical) {
                b.consume(e.len);
                const std::int32_t a1 = r[j] + e.delta;
                if (static_cast<std::uint32_t>(a1) > static_cast<std::uint32_t>(W) || a1 < a0 ||
                    (a1 == a0 && opt.strict)) {
                    br = b;
                    return fail(kBadData);
                }
                push(c, m, a1);
                a0 = a1;
                j += e.delta < 0 ? -1 : 1;
                if (a0 >= W) break;
            } else if (e.kind == tables::kModeHorizontal) {
                b.consume(3);
                const std::int32_t start = a0 < 0 ? 0 : a0;
                std::int32_t run1, run2;
                if ((m & 1) == 0) {
                    run1 = readRun<false>(b, W - start);
                    if (run1 < 0) {
                        br = b;
                        return fail(kBadData);
                    }
                    run2 = readRun<true>(b, W - start - run1);
                } else {
                    run1 = readRun<true>(b, W - start);
                    if (run1 < 0) {
                        br = b;
                        return fail(kBadData);
                    }
                    run2 = readRun<false>(b, W - start - run1);
                }
                if (run2 < 0) {
                    br = b;
                    return fail(kBadData);
                }
                const std::int32_t a1 = start + run1;
                // A first run may be empty at the row's start, a second one at its end.
                if (opt.strict && ((run1 == 0 && a0 >= 0) || (run2 == 0 && a1 < W))) {
                    br = b;
                    return fail(kBadData);
                }
                push(c, m, a1);
                a0 = a1 + run2;
                push(c, m, a0);
                if (a0 >= W) break;
            } else if (e.kind == tables::kModePass) {
                if (opt.strict && r[j + 1] >= W) {
                    br = b;
                    return fail(kBadData);
                }
                b.consume(4);
                a0 = r[j + 1];
                j += 2;
                if (a0 >= W) break;
            } else {
                br = b;
                return fail(kBadData);
            }
        }
        br = b;
        if (m & 1) push(c, m, W);
        cur->count = m;
        return kOk;
    }

    // One row of Modified Huffman runs.
    int decode1D() {
        const std::int32_t W = width;
        std::int32_t* c = cur->c;
        int cap = cur->capacity;
        int m = 0;
        std::int32_t pos = 0;
        BitReader b = br;
        for (;;) {
            if (__builtin_expect(m + 4 > cap, 0)) {
                if (!cur->reserve(m + 4)) {
                    br = b;
                    return fail(kNoMemory);
                }
                c = cur->c;
                cap = cur->capacity;
            }
            const std::int32_t run =
                (m & 1) ? readRun<true>(b, W - pos) : readRun<false>(b, W - pos);
            if (run < 0) {
                br = b;
                return fail(kBadData);
            }
            pos += run;
            if (pos >= W) break;
            push(c, m, pos);
        }
        br = b;
        if (m & 1) push(c, m, W);
        cur->count = m;
        return kOk;
    }

    // Consumes zero bits up to the next one bit, which stays. False when the data ends
    // in zeros.
    bool skipZeros() {
        for (;;) {
            br.refill();
            if (br.atEndOfData()) return false;
            const int avail = br.pad > 0 ? br.realBits() : br.n;
            const int z = br.w == 0 ? 64 : __builtin_clzll(br.w);
            if (z < avail) {
                br.consume(z);
                return true;
            }
            br.consume(std::min(avail, 56));
        }
    }

    // Group 3: finds the row's end-of-line code (after any fill) and the tag bit.
    // Returns kOk with `twoD` set, or kEndOfData.
    int g3RowStart(bool& twoD) {
        twoD = false;
        if (opt.byteAlign && !opt.eol && rows > 0) br.alignToByte();
        br.refill();
        if (br.atEndOfData()) return kEndOfData;
        const bool mr = opt.coding == Coding::kModifiedRead;
        // Only zero bits before a one bit are consumed here; when there are fewer than
        // eleven, no code is present and the bits belong to the row.
        const int z = br.w == 0 ? 64 : __builtin_clzll(br.w);
        if (z >= 11) {
            if (!skipZeros()) return kEndOfData;
            br.consume(1);  // the one bit closing the end-of-line code
            if (mr) {
                br.need(1);
                twoD = br.peek(1) == 0;
                br.consume(1);
            }
            // A second end-of-line code right after the first is the return-to-control
            // sequence that ends the page.
            br.refill();
            if (br.atEndOfData()) return kEndOfData;
            const int z2 = br.w == 0 ? 64 : __builtin_clzll(br.w);
            if (z2 >= 11) return kEndOfData;
            return kOk;
        }
        if (mr) return kBadData;  // a two-dimensional coding cannot do without the tag bit
        return kOk;
    }

    int decodeRow() {
        if (!started) return kBadParameter;
        if (error != 0) return error;
        std::swap(cur, ref);
        int rc;
        if (opt.coding == Coding::kGroup4) {
            br.refill();
            if (br.atEndOfData() || br.peek(12) == 1) {
                // End-of-block, or the data ran out between rows.
                std::swap(cur, ref);
                return kEndOfData;
            }
            rc = decode2D();
        } else {
            bool twoD = false;
            rc = g3RowStart(twoD);
            if (rc != kOk) {
                std::swap(cur, ref);
                if (rc == kEndOfData) return rc;
                return fail(rc);
            }
            rc = twoD ? decode2D() : decode1D();
        }
        if (rc != kOk) return rc;
        if (br.overrun()) return fail(kTruncated);
        cur->seal(width);
        ++rows;
        return kOk;
    }

    int begin(std::span<const std::uint8_t> data, ByteSource* more) {
        br.reset(data, more, opt.lsbFirst);
        if (!rowA.reserve(initialCapacity(width)) || !rowB.reserve(initialCapacity(width))) {
            error = kNoMemory;
            return kNoMemory;
        }
        rowA.setWhite(width);
        rowB.setWhite(width);
        error = 0;
        rows = 0;
        started = true;
        return kOk;
    }
};

Decoder::Decoder() : s_(std::make_unique<State>()) {}
Decoder::~Decoder() = default;

int Decoder::start(const Options& options, std::int32_t width, std::span<const std::uint8_t> data,
                   ByteSource* more) {
    s_->started = false;
    if (width <= 0 || width > kMaxDecodeWidth) return kBadParameter;
    s_->opt = options;
    // Modified READ rows always begin with an end-of-line code, as the encoder writes them;
    // reading them as rows without one would take the code's fill for row alignment.
    if (s_->opt.coding == Coding::kModifiedRead) s_->opt.eol = true;
    s_->width = width;
    return s_->begin(data, more);
}

int Decoder::restart(std::span<const std::uint8_t> data, ByteSource* more) {
    if (s_->width <= 0) return kBadParameter;
    return s_->begin(data, more);
}

int Decoder::decodeRow() { return s_->decodeRow(); }

int Decoder::decodeRow(std::uint8_t* packed) {
    const int rc = s_->decodeRow();
    if (rc == kOk) runsToPacked(runs(), s_->width, packed);
    return rc;
}

std::span<const std::int32_t> Decoder::runs() const {
    if (!s_->started || s_->cur->c == nullptr) return {};
    return {s_->cur->c, static_cast<std::size_t>(s_->cur->count)};
}

std::int32_t Decoder::width() const { return s_->width; }
const Options& Decoder::options() const { return s_->opt; }
std::int64_t Decoder::rows() const { return s_->rows; }

// ===================================================================================
// Encoding

namespace {

// Bits gather right-aligned in `acc`; whole 32-bit words go to the byte buffer, which
// goes to the sink when it fills.
struct BitWriter {
    std::uint64_t acc = 0;
    int nb = 0;
    bool lsb = false;
    // Written from the front only: left unzeroed, a strip's few kilobytes touch a page or
    // two of it instead of all sixteen.
    std::unique_ptr<std::uint8_t[]> buf;
    std::size_t used = 0;
    std::uint64_t flushed = 0;
    ByteSink* sink = nullptr;
    bool sinkFailed = false;

    static constexpr std::size_t kBufSize = 1 << 16;

    void reset(ByteSink* s, bool lsbFirst) {
        acc = 0;
        nb = 0;
        lsb = lsbFirst;
        if (!buf) buf.reset(new std::uint8_t[kBufSize]);
        used = 0;
        flushed = 0;
        sink = s;
        sinkFailed = false;
    }

    void drain() {
        if (used == 0) return;
        if (!sinkFailed && (sink == nullptr || !sink->write({buf.get(), used}))) sinkFailed = true;
        flushed += used;
        used = 0;
    }

    inline void emit32(std::uint32_t word) {
        if (__builtin_expect(used + 4 > kBufSize, 0)) drain();
        std::uint32_t be = __builtin_bswap32(word);
        if (lsb) be = static_cast<std::uint32_t>(reverseBitsInBytes(be));
        std::memcpy(buf.get() + used, &be, 4);
        used += 4;
    }

    inline void put(std::uint32_t code, int len) {
        acc = (acc << len) | code;
        nb += len;
        if (nb >= 32) {
            nb -= 32;
            emit32(static_cast<std::uint32_t>(acc >> nb));
        }
    }

    void padToByte() {
        if (nb & 7) put(0, 8 - (nb & 7));
    }

    // Moves whole bytes out of the accumulator (after padToByte: all of them).
    void flushBytes() {
        while (nb >= 8) {
            if (used + 1 > kBufSize) drain();
            nb -= 8;
            std::uint8_t b = static_cast<std::uint8_t>(acc >> nb);
            if (lsb) b = reverseByte(b);
            buf[used++] = b;
        }
    }

    std::uint64_t bytes() const { return flushed + used + static_cast<unsigned>((nb + 7) / 8); }
};

inline void putRun(BitWriter& w, const tables::EncodeTable& t, std::int32_t run) {
    while (run >= 2560 + 64) {
        w.put(t.makeup[40].bits, t.makeup[40].len);
        run -= 2560;
    }
    if (run >= 64) {
        const tables::Code& mk = t.makeup[run >> 6];
        w.put(mk.bits, mk.len);
        run &= 63;
    }
    w.put(t.terminating[run].bits, t.terminating[run].len);
}

constexpr tables::Code kPassCode = tables::parse(tables::kPass);
constexpr tables::Code kHorizontalCode = tables::parse(tables::kHorizontal);
constexpr tables::Code kEolCode = tables::parse(tables::kEol);
constexpr tables::Code kVerticalCodes[7] = {
    tables::parse(tables::kVertical[0]), tables::parse(tables::kVertical[1]),
    tables::parse(tables::kVertical[2]), tables::parse(tables::kVertical[3]),
    tables::parse(tables::kVertical[4]), tables::parse(tables::kVertical[5]),
    tables::parse(tables::kVertical[6])};

}  // namespace

struct Encoder::State {
    Options opt;
    std::int32_t width = 0;
    BitWriter bw;
    ChangeRow rowA, rowB;
    ChangeRow* cur = &rowA;
    ChangeRow* ref = &rowB;
    std::vector<std::int32_t> scratch;
    bool started = false;
    bool finished = false;
    std::int64_t rows = 0;

    int status() const { return bw.sinkFailed ? kStreamError : kOk; }

    void putEol() {
        if (opt.byteAlign) {
            const int r = (bw.nb + 12) & 7;
            if (r != 0) bw.put(0, 8 - r);
        }
        bw.put(kEolCode.bits, kEolCode.len);
    }

    void encode2D() {
        const std::int32_t W = width;
        const std::int32_t* c = cur->c;
        const std::int32_t* r = ref->c;
        BitWriter& w = bw;
        std::int32_t a0 = -1;
        int i = 0;  // index of a1 in the current row; its parity is a0's colour
        int j = 0;
        for (;;) {
            const std::int32_t a1 = c[i];
            while (r[j] <= a0) j += 2;
            const std::int32_t b1 = r[j];
            const std::int32_t b2 = r[j + 1];
            if (b2 < a1) {
                w.put(kPassCode.bits, kPassCode.len);
                a0 = b2;
                j += 2;
                continue;
            }
            const std::int32_t d = a1 - b1;
            if (d >= -3 && d <= 3) {
                w.put(kVerticalCodes[d + 3].bits, kVerticalCodes[d + 3].len);
                a0 = a1;
                ++i;
                j += d < 0 ? -1 : 1;
                if (a0 >= W) break;
                continue;
            }
            const std::int32_t a2 = c[i + 1];
            const std::int32_t start = a0 < 0 ? 0 : a0;
            w.put(kHorizontalCode.bits, kHorizontalCode.len);
            if ((i & 1) == 0) {
                putRun(w, tables::kWhiteEncode, a1 - start);
                putRun(w, tables::kBlackEncode, a2 - a1);
            } else {
                putRun(w, tables::kBlackEncode, a1 - start);
                putRun(w, tables::kWhiteEncode, a2 - a1);
            }
            a0 = a2;
            i += 2;
            if (a0 >= W) break;
        }
    }

    void encode1D() {
        const std::int32_t* c = cur->c;
        const int m = cur->count;
        std::int32_t pos = 0;
        for (int i = 0; i < m; ++i) {
            putRun(bw, (i & 1) ? tables::kBlackEncode : tables::kWhiteEncode, c[i] - pos);
            pos = c[i];
        }
        if (pos < width) putRun(bw, tables::kWhiteEncode, width - pos);
    }

    // Codes the row now in `cur`, then makes it the reference row.
    int encodeCurrent() {
        cur->seal(width);
        switch (opt.coding) {
            case Coding::kGroup4:
                encode2D();
                break;
            case Coding::kModifiedHuffman:
                if (opt.eol) {
                    putEol();
                } else if (opt.byteAlign) {
                    bw.padToByte();
                }
                encode1D();
                break;
            case Coding::kModifiedRead: {
                const int k = std::max(1, opt.k);
                const bool oneD = rows % k == 0;
                putEol();
                bw.put(oneD ? 1 : 0, 1);
                if (oneD) {
                    encode1D();
                } else {
                    encode2D();
                }
                break;
            }
        }
        std::swap(cur, ref);
        ++rows;
        return status();
    }

    int check() const {
        // Rows go into a started stream that has not been finished.
        if (!started || finished) return kBadParameter;
        return kOk;
    }

    // Copies flat pairs into `cur`, clipping to the width and merging runs that touch or
    // overlap. Returns kBadParameter for a list that goes backwards.
    int loadRuns(const std::int32_t* runs, std::size_t count) {
        if (count > static_cast<std::size_t>(1) << 30) return kBadParameter;
        if (!cur->reserve(static_cast<int>(count) + 2)) return kNoMemory;
        std::int32_t* c = cur->c;
        int m = 0;
        std::int32_t lastEnd = -1;
        std::int32_t lastFirst = INT32_MIN;
        for (std::size_t k = 0; k + 1 < count; k += 2) {
            std::int32_t a = runs[k];
            std::int32_t e = runs[k + 1];
            if (a < lastFirst) return kBadParameter;
            lastFirst = a;
            if (a < 0) a = 0;
            if (e > width) e = width;
            if (e <= a) continue;
            if (m > 0 && a <= lastEnd) {
                if (e > lastEnd) c[m - 1] = lastEnd = e;
                continue;
            }
            c[m++] = a;
            c[m++] = e;
            lastEnd = e;
        }
        cur->count = m;
        return kOk;
    }
};

Encoder::Encoder() : s_(std::make_unique<State>()) {}
Encoder::~Encoder() = default;

int Encoder::start(const Options& options, std::int32_t width, ByteSink* sink) {
    State& s = *s_;
    s.started = false;
    if (width <= 0 || sink == nullptr) return kBadParameter;
    s.opt = options;
    if (s.opt.coding == Coding::kModifiedRead) s.opt.eol = true;
    s.width = width;
    try {
        s.bw.reset(sink, options.lsbFirst);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    if (!s.rowA.reserve(initialCapacity(width)) || !s.rowB.reserve(initialCapacity(width)))
        return kNoMemory;
    s.started = true;
    s.finished = false;
    return restart();
}

int Encoder::restart() {
    State& s = *s_;
    if (!s.started) return kBadParameter;
    if (!s.finished) {
        s.bw.padToByte();
        s.bw.flushBytes();
    }
    s.finished = false;
    s.cur->setWhite(s.width);
    s.ref->setWhite(s.width);
    s.rows = 0;
    return s.status();
}

int Encoder::encodeRow(std::span<const std::int32_t> runs) {
    State& s = *s_;
    if (int rc = s.check(); rc != kOk) return rc;
    if (int rc = s.loadRuns(runs.data(), runs.size() & ~static_cast<std::size_t>(1)); rc != kOk)
        return rc;
    return s.encodeCurrent();
}

int Encoder::encodeRunList(const std::int32_t* runList) {
    std::size_t n = 0;
    if (runList != nullptr) {
        while (runList[n] >= 0) n += 2;
    }
    return encodeRow({runList, n});
}

int Encoder::encodePackedRow(const std::uint8_t* packed) {
    State& s = *s_;
    if (int rc = s.check(); rc != kOk) return rc;
    try {
        packedToRuns(packed, s.width, s.scratch);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    if (!s.cur->reserve(static_cast<int>(s.scratch.size()) + 2)) return kNoMemory;
    if (!s.scratch.empty())
        std::memcpy(s.cur->c, s.scratch.data(), s.scratch.size() * sizeof(std::int32_t));
    s.cur->count = static_cast<int>(s.scratch.size());
    return s.encodeCurrent();
}

int Encoder::finish() {
    State& s = *s_;
    if (!s.started) return kBadParameter;
    if (s.finished) return s.status();
    if (s.opt.endCode) {
        if (s.opt.coding == Coding::kGroup4) {
            s.bw.put(kEolCode.bits, kEolCode.len);
            s.bw.put(kEolCode.bits, kEolCode.len);
        } else if (s.opt.eol) {
            for (int i = 0; i < 6; ++i) {
                s.putEol();
                if (s.opt.coding == Coding::kModifiedRead) s.bw.put(1, 1);
            }
        }
    }
    s.bw.padToByte();
    s.bw.flushBytes();
    s.bw.drain();
    s.finished = true;
    return s.status();
}

std::uint64_t Encoder::bytesWritten() const { return s_->bw.bytes(); }
std::int32_t Encoder::width() const { return s_->width; }
const Options& Encoder::options() const { return s_->opt; }
std::int64_t Encoder::rows() const { return s_->rows; }

// ===================================================================================
// Row helpers

void packedToRuns(const std::uint8_t* packed, std::int32_t width, std::vector<std::int32_t>& runs) {
    runs.clear();
    if (width <= 0) return;
    const std::int64_t nbytes = (static_cast<std::int64_t>(width) + 7) / 8;
    std::uint64_t prev = 0;  // colour of the pixel left of the word
    for (std::int64_t x = 0; x < width; x += 64) {
        const std::int64_t byteAt = x >> 3;
        std::uint64_t v;
        if (nbytes - byteAt >= 8) {
            v = loadBe64(packed + byteAt);
        } else {
            v = 0;
            for (std::int64_t k = byteAt; k < nbytes; ++k)
                v |= static_cast<std::uint64_t>(packed[k]) << (56 - 8 * (k - byteAt));
        }
        const std::int64_t valid = width - x;
        if (valid < 64) v &= ~0ull << (64 - valid);
        std::uint64_t t = v ^ ((v >> 1) | (prev << 63));
        prev = v & 1;
        while (t != 0) {
            const int z = __builtin_clzll(t);
            runs.push_back(static_cast<std::int32_t>(x + z));
            t &= ~(1ull << (63 - z));
        }
    }
    if (runs.size() & 1) runs.push_back(width);
}

void runsToPacked(std::span<const std::int32_t> runs, std::int32_t width, std::uint8_t* packed) {
    const std::size_t nbytes = (static_cast<std::size_t>(width) + 7) / 8;
    std::memset(packed, 0, nbytes);
    for (std::size_t k = 0; k + 1 < runs.size(); k += 2) {
        const std::int32_t a = runs[k];
        const std::int32_t e = runs[k + 1];
        if (e <= a) continue;
        const std::size_t fa = static_cast<std::size_t>(a) >> 3;
        const std::size_t la = static_cast<std::size_t>(e - 1) >> 3;
        const std::uint8_t headMask = static_cast<std::uint8_t>(0xFFu >> (a & 7));
        const std::uint8_t tailMask = static_cast<std::uint8_t>(0xFFu << (7 - ((e - 1) & 7)));
        if (fa == la) {
            packed[fa] |= headMask & tailMask;
        } else {
            packed[fa] |= headMask;
            if (la > fa + 1) std::memset(packed + fa + 1, 0xFF, la - fa - 1);
            packed[la] |= tailMask;
        }
    }
}

}  // namespace rastkit::ccitt
