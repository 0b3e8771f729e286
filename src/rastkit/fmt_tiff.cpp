// TIFF through libtiff: bilevel images of every compression libtiff decodes, in strips
// or tiles, either fill order, any page; written as Group 4 in one strip (format 10), or
// in strips of GTX_STRIPS rows as Group 4 (15, 17), uncompressed (22) or Group 3 (23).
// A whole image can also be written as Group 4 strips coded on several threads
// (rastExportImageG4Strips), for files that are written while the user waits.
//
// libtiff's messages about a file are counted for that file: a message that comes while
// rows are decoded marks the data as damaged, since libtiff only warns about some broken
// strips and hands back what it made of them.
#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>

#include "platform/parallel.h"
#include "rastkit/ccitt.h"
#include "rastkit/kit_internal.h"
#include "rastkit/rastfile_rcb.h"
#include "rastkit/tiffcount.h"

namespace rastkit {

namespace {
int countMessage(TIFF*, void* count, const char*, const char*, va_list) {
    ++*static_cast<int*>(count);
    return 1;  // taken: libtiff's process-wide handlers are not called
}
}  // namespace

TIFFOpenOptions* CountingTiffOptions(int* messages) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, countMessage, messages);
    TIFFOpenOptionsSetWarningHandlerExtR(options, countMessage, messages);
    return options;
}

}  // namespace rastkit

namespace rastkit::rio {

namespace {

tsize_t procRead(thandle_t h, tdata_t buf, tsize_t size) {
    auto* s = static_cast<Stream*>(h);
    if (size <= 0) return 0;
    return static_cast<tsize_t>(std::fread(buf, 1, std::size_t(size), s->file()));
}
tsize_t procWrite(thandle_t h, tdata_t buf, tsize_t size) {
    auto* s = static_cast<Stream*>(h);
    if (size <= 0) return 0;
    return s->write(buf, std::size_t(size)) ? size : 0;
}
toff_t procSeek(thandle_t h, toff_t off, int whence) {
    auto* s = static_cast<Stream*>(h);
    if (fseeko(s->file(), static_cast<off_t>(off), whence) != 0) return static_cast<toff_t>(-1);
    return static_cast<toff_t>(ftello(s->file()));
}
int procClose(thandle_t) { return 0; }
toff_t procSize(thandle_t h) {
    const std::int64_t n = static_cast<Stream*>(h)->length();
    return n < 0 ? 0 : static_cast<toff_t>(n);
}
int procMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void procUnmap(thandle_t, tdata_t, toff_t) {}

// Opens the stream with its messages counted in `messages`, which must outlive the TIFF.
TIFF* openTiff(Stream* s, const char* mode, int* messages) {
    TIFFOpenOptions* options = CountingTiffOptions(messages);
    if (!options) return nullptr;
    TIFF* tif = TIFFClientOpenExt("raster", mode, s, procRead, procWrite, procSeek, procClose,
                                  procSize, procMap, procUnmap, options);
    TIFFOpenOptionsFree(options);
    return tif;
}

// Tiles larger than this, or a row of tiles that needs more bytes, are refused.
constexpr std::int64_t kMaxTilePixels = std::int64_t(1) << 24;
constexpr std::int64_t kMaxTileRowBytes = std::int64_t(1) << 28;

struct TiffState final : FormatState {
    int messages = 0;  // libtiff's messages about this file so far
    TIFF* tif = nullptr;
    bool invert = false;  // min-is-black: a set bit is white
    bool tiled = false;
    std::uint32_t tileWidth = 0, tileLength = 0;
    std::vector<std::uint8_t> line;
    std::vector<std::uint8_t> tileRow;  // the tiles of one tile row, side by side
    std::vector<std::int32_t> runs;
    std::uint32_t rowsPerStrip = 0;
    // Group 4 strips are read raw and decoded here straight into runs: libtiff's decoder
    // makes packed bits of them, whose runs would have to be found again. Any trouble
    // hands the rest of the page to libtiff (see skipToRowWithLibtiff).
    std::unique_ptr<ccitt::Decoder> g4in;
    ccitt::Options g4inOptions;
    std::uint32_t imageWidth = 0;
    std::uint32_t inStrip = 0;  // the strip the decoder is in, when it has started one
    bool inStripStarted = false;
    std::vector<std::uint8_t> rawStrip;
    // Group 4 rows are coded here from their runs and handed to libtiff as raw strips:
    // libtiff's own coder would take them as packed bits and look for the runs again.
    std::unique_ptr<ccitt::Encoder> g4;
    std::vector<std::uint8_t> strip;
    std::unique_ptr<ccitt::VectorSink> stripSink;
    std::uint32_t stripIndex = 0, stripRows = 0;
    ~TiffState() override {
        if (tif) TIFFClose(tif);
    }
};

TiffState* state(RCB* rcb) {
    return static_cast<TiffState*>(rcb->writing ? rcb->outState.get() : rcb->inState.get());
}

int tiffOpen(RCB* rcb) {
    std::unique_ptr<TiffState> st;
    try {
        st = std::make_unique<TiffState>();
    } catch (const std::bad_alloc&) {
        return RIO_NO_MEMORY;
    }
    if (rcb->writing) {
        st->tif = openTiff(rcb->out, "w", &st->messages);
        if (!st->tif) return RIO_STREAM_IO;
        rcb->outState = std::move(st);
    } else {
        if (!rcb->in->seek(0)) return RIO_STREAM_IO;
        rcb->readAheadCount = 0;
        st->tif = openTiff(rcb->in, "rm", &st->messages);
        if (!st->tif) return RIO_BAD_HEADER;
        rcb->inState = std::move(st);
    }
    return RIO_OK;
}

double inches(float value, std::uint16_t unit) {
    if (!(value > 0) || !std::isfinite(value)) return 0.0;
    if (unit == RESUNIT_CENTIMETER) return value * 2.54;
    if (unit == RESUNIT_NONE) return 0.0;
    return value;
}

int tiffReadHeader(RCB* rcb) {
    TiffState* st = state(rcb);
    TIFF* tif = st->tif;
    rcb->pages = TIFFNumberOfDirectories(tif);
    if (rcb->driverArg < 0 || rcb->driverArg >= rcb->pages)
        return rcb->setStatus(RIO_BAD_PARAMETER);
    if (rcb->driverArg > 0 && !TIFFSetDirectory(tif, static_cast<tdir_t>(rcb->driverArg)))
        return rcb->setStatus(RIO_BAD_HEADER);
    std::uint32_t width = 0, length = 0;
    std::uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISWHITE,
                  compression = COMPRESSION_NONE;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &length))
        return rcb->setStatus(RIO_BAD_HEADER);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    if (bits != 1 || samples != 1) return rcb->setStatus(RIO_NOT_SUPPORTED);
    if (photometric != PHOTOMETRIC_MINISWHITE && photometric != PHOTOMETRIC_MINISBLACK)
        return rcb->setStatus(RIO_NOT_SUPPORTED);
    if (!TIFFIsCODECConfigured(compression)) return rcb->setStatus(RIO_NOT_SUPPORTED);
    st->invert = photometric == PHOTOMETRIC_MINISBLACK;
    st->imageWidth = width;
    if (width < std::uint32_t(rcb->width)) rcb->width = static_cast<std::int32_t>(width);
    if (length < std::uint32_t(rcb->height)) rcb->height = static_cast<std::int32_t>(length);
    const int size = checkDeclaredSize(rcb);
    if (size != RIO_OK) return rcb->setStatus(size);

    float xres = 0, yres = 0;
    std::uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres)) rcb->rowDpi = inches(xres, unit);
    if (TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres)) rcb->colDpi = inches(yres, unit);

    st->tiled = TIFFIsTiled(tif) != 0;
    if (st->tiled) {
        if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &st->tileWidth) ||
            !TIFFGetField(tif, TIFFTAG_TILELENGTH, &st->tileLength) || st->tileWidth == 0 ||
            st->tileLength == 0 || st->tileWidth % 8 != 0)
            return rcb->setStatus(RIO_BAD_HEADER);
        const std::int64_t tilePixels = std::int64_t(st->tileWidth) * st->tileLength;
        const std::int64_t across = (std::int64_t(rcb->width) + st->tileWidth - 1) / st->tileWidth;
        if (tilePixels > kMaxTilePixels || across * (tilePixels / 8) > kMaxTileRowBytes)
            return rcb->setStatus(RIO_NOT_SUPPORTED);
    } else if (compression == COMPRESSION_CCITTFAX4 &&
               width <= std::uint32_t(ccitt::kMaxDecodeWidth)) {
        std::uint32_t t6 = 0;
        std::uint16_t fillOrder = FILLORDER_MSB2LSB;
        TIFFGetFieldDefaulted(tif, TIFFTAG_GROUP4OPTIONS, &t6);
        TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder);
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &st->rowsPerStrip);
        // Uncompressed mode is libtiff's to decode.
        if ((t6 & GROUP4OPT_UNCOMPRESSED) == 0 && st->rowsPerStrip > 0) {
            try {
                st->g4in = std::make_unique<ccitt::Decoder>();
            } catch (const std::bad_alloc&) {
                return rcb->setStatus(RIO_NO_MEMORY);
            }
            st->g4inOptions.coding = ccitt::Coding::kGroup4;
            st->g4inOptions.lsbFirst = fillOrder == FILLORDER_LSB2MSB;
            st->g4inOptions.strict = true;
        }
    }
    return RIO_OK;
}

int tiffPrepareRows(RCB* rcb) {
    TiffState* st = state(rcb);
    if (!rcb->allocRow()) return RIO_NO_MEMORY;
    try {
        if (rcb->reading && st->tiled) {
            const std::size_t across =
                (std::size_t(rcb->width) + st->tileWidth - 1) / st->tileWidth;
            st->line.assign(across * (st->tileWidth / 8), 0);
            st->tileRow.assign(across * (std::size_t(st->tileWidth) / 8) * st->tileLength, 0);
        } else {
            st->line.assign((std::size_t(rcb->width) + 7) / 8, 0);
        }
        st->runs.reserve(64);
    } catch (const std::bad_alloc&) {
        return RIO_NO_MEMORY;
    }
    return RIO_OK;
}

int readTileRow(RCB* rcb, TiffState* st, std::uint32_t y) {
    const std::size_t tileBytes = std::size_t(st->tileWidth / 8) * st->tileLength;
    const std::size_t across = (std::size_t(rcb->width) + st->tileWidth - 1) / st->tileWidth;
    std::vector<std::uint8_t> tile;
    try {
        tile.resize(std::max<std::size_t>(tileBytes, std::size_t(TIFFTileSize(st->tif))));
    } catch (const std::bad_alloc&) {
        return RIO_NO_MEMORY;
    }
    const std::size_t rowBytes = st->tileWidth / 8;
    for (std::size_t c = 0; c < across; ++c) {
        const std::uint32_t x = static_cast<std::uint32_t>(c * st->tileWidth);
        if (TIFFReadTile(st->tif, tile.data(), x, y, 0, 0) < 0) return RIO_BAD_DATA;
        for (std::uint32_t r = 0; r < st->tileLength; ++r)
            std::memcpy(st->tileRow.data() + (std::size_t(r) * across + c) * rowBytes,
                        tile.data() + r * rowBytes, rowBytes);
    }
    return RIO_OK;
}

// A decoded row's runs, cut to the image's width, as the current row; with the colours
// swapped when a set bit is white.
void setCurrentRowFromRuns(RCB* rcb, std::span<const std::int32_t> runs, bool invert) {
    const std::int32_t width = rcb->width;
    std::int32_t* out = rcb->current;
    std::size_t n = 0;
    if (!invert) {
        for (std::size_t i = 0; i < runs.size() && runs[i] < width; i += 2) {
            out[n++] = runs[i];
            out[n++] = std::min(runs[i + 1], width);
        }
    } else {
        std::int32_t from = 0;
        for (std::size_t i = 0; i < runs.size() && runs[i] < width; i += 2) {
            if (runs[i] > from) {
                out[n++] = from;
                out[n++] = runs[i];
            }
            from = runs[i + 1];
        }
        if (from < width) {
            out[n++] = from;
            out[n++] = width;
        }
    }
    out[n] = -1;
    out[n + 1] = -1;
}

// Decodes row y of a Group 4 page with our own decoder. False, with nothing set, when the
// strip cannot be read or decoded that way: the row is then libtiff's, which warns of
// what is wrong as it would have without us.
bool ownG4Row(RCB* rcb, TiffState* st, std::uint32_t y) {
    const std::uint32_t strip = y / st->rowsPerStrip;
    const int before = st->messages;
    if (!st->inStripStarted || strip != st->inStrip) {
        // Strips are started at their first row only: rows are read in order.
        if (y % st->rowsPerStrip != 0) return false;
        const std::uint64_t bytes = TIFFGetStrileByteCount(st->tif, strip);
        const std::int64_t length = rcb->inputLength();
        if (bytes == 0 || length < 0 || bytes > std::uint64_t(length)) return false;
        try {
            st->rawStrip.resize(std::size_t(bytes));
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (TIFFReadRawStrip(st->tif, strip, st->rawStrip.data(), tmsize_t(bytes)) !=
                tmsize_t(bytes) ||
            st->messages != before)
            return false;
        const int rc =
            st->inStripStarted
                ? st->g4in->restart(st->rawStrip)
                : st->g4in->start(st->g4inOptions, std::int32_t(st->imageWidth), st->rawStrip);
        if (rc != ccitt::kOk) return false;
        st->inStrip = strip;
        st->inStripStarted = true;
    }
    if (st->g4in->decodeRow() != ccitt::kOk) return false;
    setCurrentRowFromRuns(rcb, st->g4in->runs(), st->invert);
    return true;
}

// The rows before row y, decoded by libtiff and dropped, so that libtiff takes over at
// row y in the state its own reading of them leaves: what libtiff makes of damaged data
// depends on the rows it decoded before, those of earlier strips too.
int skipToRowWithLibtiff(TiffState* st, std::uint32_t y) {
    for (std::uint32_t r = 0; r < y; ++r)
        if (TIFFReadScanline(st->tif, st->line.data(), r, 0) < 0) return RIO_BAD_DATA;
    return RIO_OK;
}

int tiffReadSline(RCB* rcb) {
    TiffState* st = state(rcb);
    if (rcb->rowsRead >= rcb->height) return RIO_EOP;
    const std::uint32_t y = static_cast<std::uint32_t>(rcb->rowsRead);
    const int before = st->messages;
    if (st->g4in) {
        if (ownG4Row(rcb, st, y)) return RIO_OK;
        // From here on the page is libtiff's.
        st->g4in.reset();
        if (skipToRowWithLibtiff(st, y) != RIO_OK || st->messages != before) return RIO_BAD_DATA;
    }
    if (st->tiled) {
        if (y % st->tileLength == 0) {
            const int rc = readTileRow(rcb, st, y);
            if (rc != RIO_OK) return rc;
        }
        const std::size_t lineBytes = st->line.size();
        std::memcpy(st->line.data(),
                    st->tileRow.data() + std::size_t(y % st->tileLength) * lineBytes, lineBytes);
    } else if (TIFFReadScanline(st->tif, st->line.data(), y, 0) < 0) {
        return RIO_BAD_DATA;
    }
    if (st->messages != before) return RIO_BAD_DATA;
    return setCurrentRowFromPacked(rcb, st->line, st->invert, st->runs);
}

std::uint32_t stripRows() {
    const char* env = std::getenv("GTX_STRIPS");
    if (env && *env) {
        char* end = nullptr;
        const long v = std::strtol(env, &end, 10);
        if (end && *end == 0 && v > 0 && v <= 0x7FFFFFFF) return static_cast<std::uint32_t>(v);
    }
    return 200;
}

// The tags of a bilevel image written by this module.
bool setWriteTags(TIFF* tif, std::int32_t width, std::int32_t height, std::uint16_t compression,
                  std::uint32_t rowsPerStrip, double rowDpi, double colDpi) {
    bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width)) &&
              TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height)) &&
              TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1) &&
              TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1) &&
              TIFFSetField(tif, TIFFTAG_COMPRESSION, compression) &&
              TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE) &&
              TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB) &&
              TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    if (ok && (rowDpi > 0 || colDpi > 0)) {
        const double x = rowDpi > 0 ? rowDpi : colDpi;
        const double y = colDpi > 0 ? colDpi : rowDpi;
        ok = TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(x)) &&
             TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(y)) &&
             TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    return ok;
}

int tiffWriteHeader(RCB* rcb) {
    TiffState* st = state(rcb);
    TIFF* tif = st->tif;
    std::uint16_t compression = COMPRESSION_CCITTFAX4;
    st->rowsPerStrip = static_cast<std::uint32_t>(std::max(rcb->height, 1));
    switch (rcb->outFormat) {
        case RAST_FMT_TIFF_G4_STRIPS:
        case RAST_FMT_TIFF_G4_STRIPS_B:
            st->rowsPerStrip = stripRows();
            break;
        case RAST_FMT_TIFF_RAW_STRIPS:
            compression = COMPRESSION_NONE;
            st->rowsPerStrip = stripRows();
            break;
        case RAST_FMT_TIFF_G3_STRIPS:
            compression = COMPRESSION_CCITTFAX3;
            st->rowsPerStrip = stripRows();
            break;
        default:
            break;
    }
    if (!setWriteTags(tif, rcb->width, rcb->height, compression, st->rowsPerStrip, rcb->rowDpi,
                      rcb->colDpi))
        return rcb->setStatus(RIO_STREAM_IO);
    if (compression == COMPRESSION_CCITTFAX4) {
        try {
            st->g4 = std::make_unique<ccitt::Encoder>();
            st->stripSink = std::make_unique<ccitt::VectorSink>(st->strip);
        } catch (const std::bad_alloc&) {
            return rcb->setStatus(RIO_NO_MEMORY);
        }
        st->strip.clear();
        // Room for a strip coded to an eighth of its bits, asked for once: a strip that
        // grew by doubling would copy itself into fresh memory every time, and room not
        // written to is never touched. Without it the strip grows as it must.
        const std::size_t room =
            std::size_t(st->rowsPerStrip) * ((std::size_t(std::max(rcb->width, 0)) + 63) / 64);
        try {
            st->strip.reserve(std::min(room, std::size_t(64) << 20));
        } catch (const std::bad_alloc&) {}
        st->stripIndex = st->stripRows = 0;
        ccitt::Options options;
        options.coding = ccitt::Coding::kGroup4;
        const int rc = st->g4->start(options, rcb->width, st->stripSink.get());
        if (rc != ccitt::kOk) return rcb->setStatus(rc);
    }
    return RIO_OK;
}

// The strip coded so far, ended and written; the coder starts the next one.
int writeG4Strip(RCB* rcb, TiffState* st) {
    int rc = st->g4->finish();
    if (rc != ccitt::kOk) return rcb->setStatus(rc);
    if (TIFFWriteRawStrip(st->tif, st->stripIndex, st->strip.data(), tmsize_t(st->strip.size())) <
        0)
        return rcb->setStatus(RIO_STREAM_IO);
    ++st->stripIndex;
    st->stripRows = 0;
    st->strip.clear();
    rc = st->g4->restart();
    return rc == ccitt::kOk ? RIO_OK : rcb->setStatus(rc);
}

int writeRow(RCB* rcb, const std::int32_t* runs) {
    TiffState* st = state(rcb);
    if (st->g4) {
        int rc;
        try {
            rc = st->g4->encodeRunList(runs);
        } catch (const std::bad_alloc&) {
            rc = RIO_NO_MEMORY;
        }
        if (rc != ccitt::kOk) return rcb->setStatus(rc);
        if (++st->stripRows == st->rowsPerStrip) return writeG4Strip(rcb, st);
        return RIO_OK;
    }
    std::size_t n = 0;
    while (runs[n] != -1) n += 2;
    std::fill(st->line.begin(), st->line.end(), 0);
    ccitt::runsToPacked({runs, n}, rcb->width, st->line.data());
    if (TIFFWriteScanline(st->tif, st->line.data(), static_cast<std::uint32_t>(rcb->rowsWritten),
                          0) < 0)
        return rcb->setStatus(RIO_STREAM_IO);
    return RIO_OK;
}

int tiffWriteSline(RCB* rcb) {
    if (rcb->rowsWritten >= rcb->height) {
        rcb->setWarning(RIO_ROWS);
        return RIO_OK;
    }
    return writeRow(rcb, rcb->current);
}

int tiffEndWrite(RCB* rcb) {
    TiffState* st = state(rcb);
    int rc = writeWhiteRowsToHeight(rcb, writeRow);
    if (rc != RIO_OK) return rc;
    if (st->g4 && st->stripRows > 0 && (rc = writeG4Strip(rcb, st)) != RIO_OK) return rc;
    if (!TIFFWriteDirectory(st->tif)) return rcb->setStatus(RIO_STREAM_IO);
    return RIO_OK;
}

}  // namespace

// The close slot only checks the row count: the state closes the TIFF when the RCB frees it.

static_assert(rastG4StripRows % 32 == 0, "strips start at a tile row");

// A tile of one tile row that holds ink: its column and its bits (null: all black).
struct InkTile {
    std::int32_t column;
    const std::uint8_t* bits;
    std::uint32_t mask;  // the tile's columns inside the image
};

// Row r of a tile row as flat run pairs written from `out` on, from the row's tiles with
// ink (a white tile between two of them ends a run); returns the end of the pairs. `out`
// has room for an edge per column and two more.
std::int32_t* runsOfRow(const std::vector<InkTile>& tiles, int r, std::int32_t* out) {
    bool open = false;
    std::int32_t end = 0;  // the column after the last tile visited
    for (const InkTile& t : tiles) {
        const std::uint32_t v = (t.bits ? LoadRow(t.bits, r) : ~0u) & t.mask;
        // A tile's row is mostly white even where the tile holds ink.
        if (!v) {
            if (open) *out++ = end;
            open = false;
            continue;
        }
        const std::int32_t x = 32 * t.column;
        if (open && x != end) {
            *out++ = end;
            open = false;
        }
        // A set bit where a column differs from the one left of it: starts and ends alternate.
        std::uint32_t edges = v ^ ((v >> 1) | (open ? 0x80000000u : 0u));
        // Most words hold up to four edges: each is stored whether or not it exists (the
        // bit of 1 keeps clz defined) and the end moves on only for a real one, which
        // spares a branch per edge that cannot be predicted.
        for (int k = 0; k < 4; ++k) {
            const int z = __builtin_clz(edges | 1u);
            *out = x + z;
            out += edges != 0;
            edges &= ~(0x80000000u >> z);
        }
        while (edges) {
            const int z = __builtin_clz(edges);
            *out++ = x + z;
            edges &= ~(0x80000000u >> z);
        }
        open = (v & 1u) != 0;
        end = x + 32;
    }
    if (open) *out++ = end;
    return out;
}

// What a thread codes its strips with, made once for all of them: an encoder and rows
// as wide as the page, fresh memory that would otherwise be faulted in again for every
// strip. The run row is left unwritten until a row's runs fill it: most rows have few,
// and zeroing all of it would fault in pages that no row reaches.
struct StripCoder {
    explicit StripCoder(std::int32_t tileCols, std::int32_t cols)
        : runs(new std::int32_t[std::size_t(cols) + 2]) {
        tiles.reserve(std::size_t(tileCols));
    }
    ccitt::Encoder g4;
    std::vector<InkTile> tiles;
    std::unique_ptr<std::int32_t[]> runs;
};

// Rows [y0, y1) of the image, whole tile rows from y0, as a Group 4 stream of their own
// appended to `out`. The tiles are read here rather than through the run reader: that
// keeps its view of a tile row in the image, which threads coding other strips at the
// same time would overwrite.
int codeG4Strip(const TPicture* image, std::int32_t y0, std::int32_t y1, StripCoder& coder,
                std::vector<std::uint8_t>& out) {
    ccitt::VectorSink sink(out);
    ccitt::Encoder& g4 = coder.g4;
    std::vector<InkTile>& tiles = coder.tiles;
    std::int32_t* const runs = coder.runs.get();
    ccitt::Options options;
    options.coding = ccitt::Coding::kGroup4;
    int rc = g4.start(options, image->cols, &sink);
    for (std::int32_t tr = y0 / 32; rc == ccitt::kOk && 32 * tr < y1; ++tr) {
        tiles.clear();
        const Tile* row = image->tiles + std::int64_t(tr) * image->tileCols;
        for (std::int32_t tc = 0; tc < image->tileCols; ++tc)
            if (!IsWhite(row[tc]))
                tiles.push_back(
                    InkTile{tc, IsBlack(row[tc]) ? nullptr : row[tc], ColumnMask(image, tc)});
        const int rows = std::min(32, y1 - 32 * tr);
        for (int r = 0; rc == ccitt::kOk && r < rows; ++r) {
            const std::int32_t* end = runsOfRow(tiles, r, runs);
            rc = g4.encodeRow({runs, std::size_t(end - runs)});
        }
    }
    if (rc == ccitt::kOk) rc = g4.finish();
    return rc;
}

extern const FormatRecord kTiffRecord = {
    tiffOpen,       tiffReadHeader, tiffWriteHeader, tiffPrepareRows, tiffReadSline, tiffWriteSline,
    notImplemented, notImplemented, nothing,         tiffEndWrite,    warnOnRowCount};

}  // namespace rastkit::rio

int rastTiffPageCount(std::FILE* file) {
    if (!file) return 0;
    using namespace rastkit::rio;
    Stream stream(file, true, false);
    int pages = 0;
    int messages = 0;
    if (stream.seek(0)) {
        TIFF* tif = openTiff(&stream, "rm", &messages);
        if (tif) {
            pages = TIFFNumberOfDirectories(tif);
            TIFFClose(tif);
        }
    }
    stream.seek(0);
    return pages;
}

int rastExportImageG4Strips(rastImage image, std::FILE* file, int threads) {
    using namespace rastkit::rio;
    const char* const name = "rastExportImageG4Strips";
    if (!image) {
        TraceError(RAST_ERR_NO_IMAGE, name);
        return 0;
    }
    if (!file) {
        TraceError(RAST_ERR_NO_ARGUMENT, name);
        return 0;
    }
    const std::int32_t rows = image->rows, cols = image->cols;
    if (rows <= 0 || cols <= 0)
        return rastExportImage(image, file, RAST_FMT_TIFF, nullptr, nullptr);
    const int strips = int((std::int64_t(rows) + rastG4StripRows - 1) / rastG4StripRows);
    std::vector<std::vector<std::uint8_t>> coded;
    std::vector<int> status;
    int rc = RIO_OK;
    try {
        coded.resize(std::size_t(strips));
        status.assign(std::size_t(strips), RIO_OK);
        // Strips are taken in turn rather than in fixed shares: the ink, and with it the
        // coding work, gathers in some bands of a drawing.
        std::atomic<int> next{0};
        const int shares = std::max(1, std::min(vq::ThreadsOrCores(threads), strips));
        vq::RunBands(shares, [&](int) {
            std::optional<StripCoder> coder;
            for (int s = next++; s < strips; s = next++) {
                const std::int32_t y0 = s * rastG4StripRows;
                const std::int32_t y1 = std::min(rows, y0 + rastG4StripRows);
                try {
                    if (!coder) coder.emplace(image->tileCols, cols);
                    status[std::size_t(s)] =
                        codeG4Strip(image, y0, y1, *coder, coded[std::size_t(s)]);
                } catch (const std::bad_alloc&) {
                    status[std::size_t(s)] = RIO_NO_MEMORY;
                }
            }
        });
    } catch (const std::bad_alloc&) {
        rc = RIO_NO_MEMORY;
    }
    for (std::size_t s = 0; rc == RIO_OK && s < status.size(); ++s) rc = status[s];
    if (rc == RIO_OK) {
        Stream stream(file, true, true);
        int messages = 0;
        TIFF* tif = openTiff(&stream, "w", &messages);
        bool ok = tif && setWriteTags(tif, cols, rows, COMPRESSION_CCITTFAX4,
                                      std::uint32_t(rastG4StripRows), rastGetImageRowDPI(image),
                                      rastGetImageColumnDPI(image));
        for (int s = 0; ok && s < strips; ++s) {
            std::vector<std::uint8_t>& bytes = coded[std::size_t(s)];
            ok =
                TIFFWriteRawStrip(tif, std::uint32_t(s), bytes.data(), tmsize_t(bytes.size())) >= 0;
            // What is written is not needed again; the next strips' bytes stay in memory.
            std::vector<std::uint8_t>().swap(bytes);
        }
        ok = ok && TIFFWriteDirectory(tif);
        if (tif) TIFFClose(tif);
        if (ok && std::fflush(file) != 0) ok = false;
        if (!ok) rc = RIO_STREAM_IO;
    }
    if (rc != RIO_OK) {
        TraceError(rc == RIO_NO_MEMORY ? RAST_ERR_NO_MEMORY : RAST_ERR_FILE, name);
        return 0;
    }
    return 1;
}
