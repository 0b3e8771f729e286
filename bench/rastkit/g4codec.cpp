// Group 4 coding and decoding of an A0 drawing at 400 dots per inch: our codec beside
// libtiff's, in the same run, on the same image.
#include <tiffio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "rastkit/ccitt.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace rastkit::ccitt;

struct Image {
  int width = 0;
  int height = 0;
  std::size_t stride = 0;
  std::vector<std::uint8_t> bits;
  std::uint8_t* row(int y) { return bits.data() + stride * static_cast<std::size_t>(y); }
  void span(int x0, int x1, int y) {
    if (y < 0 || y >= height) return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, width);
    std::uint8_t* r = row(y);
    for (int x = x0; x < x1; ++x) r[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
  }
  void dot(double x, double y, int thick) {
    const int xi = static_cast<int>(x), yi = static_cast<int>(y);
    for (int d = 0; d < thick; ++d) span(xi - thick / 2, xi - thick / 2 + thick, yi - thick / 2 + d);
  }
  void line(double x0, double y0, double x1, double y1, int thick) {
    const int steps = static_cast<int>(std::max(std::abs(x1 - x0), std::abs(y1 - y0))) + 1;
    for (int i = 0; i <= steps; ++i) {
      const double t = static_cast<double>(i) / steps;
      dot(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, thick);
    }
  }
  void circle(double cx, double cy, double r, int thick) {
    const int steps = static_cast<int>(2 * 3.14159265358979 * r) + 8;
    for (int i = 0; i < steps; ++i) {
      const double t = 2 * 3.14159265358979 * i / steps;
      dot(cx + r * std::cos(t), cy + r * std::sin(t), thick);
    }
  }
};

// A mechanical drawing: frame, title block, grid of views with outlines, circles,
// hatching, dimension lines and plenty of lettering.
Image makeDrawing() {
  Image im;
  im.width = 13244;   // 841 mm at 400 dpi
  im.height = 18720;  // 1189 mm
  im.stride = (static_cast<std::size_t>(im.width) + 7) / 8;
  im.bits.assign(im.stride * im.height, 0);
  std::mt19937 rng(12345);
  auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
  const int W = im.width, H = im.height;
  im.line(150, 150, W - 150, 150, 12);
  im.line(W - 150, 150, W - 150, H - 150, 12);
  im.line(W - 150, H - 150, 150, H - 150, 12);
  im.line(150, H - 150, 150, 150, 12);
  for (int k = 0; k < 12; ++k) im.line(W - 4500, H - 1800 + 150 * k, W - 160, H - 1800 + 150 * k, 3);
  for (int vx = 0; vx < 3; ++vx) {
    for (int vy = 0; vy < 4; ++vy) {
      const double x0 = 500 + vx * 4200.0, y0 = 500 + vy * 4300.0;
      im.line(x0, y0, x0 + 3600, y0, 6);
      im.line(x0 + 3600, y0, x0 + 3600, y0 + 3400, 6);
      im.line(x0 + 3600, y0 + 3400, x0, y0 + 3400, 6);
      im.line(x0, y0 + 3400, x0, y0, 6);
      for (int c = 0; c < 6; ++c) im.circle(x0 + uni(500, 3100), y0 + uni(500, 2900), uni(60, 450), 4);
      for (int h = 0; h < 40; ++h) {  // hatching
        const double hx = x0 + 200 + h * 30;
        im.line(hx, y0 + 2400, hx + 600, y0 + 3000, 2);
      }
      for (int d = 0; d < 8; ++d) {  // dimension lines with arrows
        const double y = y0 + 3500 + d * 25;
        im.line(x0, y, x0 + uni(800, 3600), y, 1);
      }
      for (int l = 0; l < 30; ++l) im.line(x0 + uni(0, 3600), y0 + uni(0, 3400), x0 + uni(0, 3600), y0 + uni(0, 3400), 3);
    }
  }
  // Lettering: rows of characters about 60 pixels high made of short strokes.
  for (int line = 0; line < 320; ++line) {
    const double y = 300 + uni(0, H - 600);
    const double x = 300 + uni(0, W - 4000);
    const int chars = 20 + static_cast<int>(uni(0, 40));
    for (int c = 0; c < chars; ++c) {
      const double cx = x + c * 55;
      for (int s = 0; s < 4; ++s) im.line(cx + uni(0, 40), y + uni(0, 60), cx + uni(0, 40), y + uni(0, 60), 5);
    }
  }
  return im;
}

struct MemFile {
  std::vector<std::uint8_t> data;
  std::size_t pos = 0;
};
tmsize_t memRead(thandle_t h, void* buf, tmsize_t n) {
  auto* f = static_cast<MemFile*>(h);
  const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(n), f->data.size() - std::min(f->pos, f->data.size()));
  if (k) std::memcpy(buf, f->data.data() + f->pos, k);
  f->pos += k;
  return static_cast<tmsize_t>(k);
}
tmsize_t memWrite(thandle_t h, void* buf, tmsize_t n) {
  auto* f = static_cast<MemFile*>(h);
  if (f->pos + n > f->data.size()) f->data.resize(f->pos + n);
  std::memcpy(f->data.data() + f->pos, buf, static_cast<std::size_t>(n));
  f->pos += static_cast<std::size_t>(n);
  return n;
}
toff_t memSeek(thandle_t h, toff_t off, int whence) {
  auto* f = static_cast<MemFile*>(h);
  const std::int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<std::int64_t>(f->pos) : static_cast<std::int64_t>(f->data.size());
  f->pos = static_cast<std::size_t>(base + static_cast<std::int64_t>(off));
  return f->pos;
}
int memClose(thandle_t) { return 0; }
toff_t memSize(thandle_t h) { return static_cast<MemFile*>(h)->data.size(); }
int memMap(thandle_t h, void** base, toff_t* size) {
  auto* f = static_cast<MemFile*>(h);
  *base = f->data.data();
  *size = f->data.size();
  return 1;
}
void memUnmap(thandle_t, void*, toff_t) {}
TIFF* openMem(MemFile& f, const char* mode) {
  f.pos = 0;
  return TIFFClientOpen("mem", mode, &f, memRead, memWrite, memSeek, memClose, memSize, memMap, memUnmap);
}

void setTags(TIFF* t, const Image& im) {
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(im.width));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(im.height));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(im.height));
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
}

template <class F>
double bestMs(int reps, F&& f) {
  double best = 1e30;
  for (int i = 0; i < reps; ++i) {
    const auto t0 = Clock::now();
    f();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  return best;
}

}  // namespace

int main() {
  const int reps = 5;
  Image im = makeDrawing();
  std::size_t black = 0;
  for (std::uint8_t b : im.bits) black += static_cast<std::size_t>(__builtin_popcount(b));
  std::printf("image: %d x %d pixels\n", im.width, im.height);
  std::printf("black: %.2f %%\n", 100.0 * static_cast<double>(black) / (static_cast<double>(im.width) * im.height));

  // --- encoding
  MemFile tiffFile;
  const double libEnc = bestMs(reps, [&] {
    tiffFile.data.clear();
    TIFF* t = openMem(tiffFile, "w");
    setTags(t, im);
    TIFFWriteEncodedStrip(t, 0, im.bits.data(), static_cast<tmsize_t>(im.bits.size()));
    TIFFClose(t);
  });
  std::vector<std::uint8_t> raw;
  {
    TIFF* t = openMem(tiffFile, "r");
    raw.resize(static_cast<std::size_t>(TIFFRawStripSize(t, 0)));
    TIFFReadRawStrip(t, 0, raw.data(), static_cast<tmsize_t>(raw.size()));
    TIFFClose(t);
  }
  std::vector<std::uint8_t> ours;
  ours.reserve(raw.size() * 2);
  const double ourEnc = bestMs(reps, [&] {
    ours.clear();
    VectorSink sink(ours);
    Encoder enc;
    enc.start({}, im.width, &sink);
    for (int y = 0; y < im.height; ++y) enc.encodePackedRow(im.row(y));
    enc.finish();
  });
  std::printf("coded size libtiff: %zu bytes\n", raw.size());
  std::printf("coded size ours: %zu bytes\n", ours.size());
  std::printf("coded streams identical: %s\n", raw == ours ? "yes" : "no");

  // --- decoding
  std::vector<std::uint8_t> out(im.bits.size());
  const double libDec = bestMs(reps, [&] {
    TIFF* t = openMem(tiffFile, "r");
    TIFFReadEncodedStrip(t, 0, out.data(), static_cast<tmsize_t>(out.size()));
    TIFFClose(t);
  });
  const bool libOk = out == im.bits;
  std::fill(out.begin(), out.end(), 0);
  const double ourDec = bestMs(reps, [&] {
    Decoder dec;
    dec.start({}, im.width, raw);
    for (int y = 0; y < im.height; ++y) dec.decodeRow(out.data() + im.stride * static_cast<std::size_t>(y));
  });
  const bool ourOk = out == im.bits;
  std::size_t runCount = 0;
  const double ourRuns = bestMs(reps, [&] {
    Decoder dec;
    dec.start({}, im.width, raw);
    runCount = 0;
    for (int y = 0; y < im.height; ++y) {
      dec.decodeRow();
      runCount += dec.runs().size() / 2;
    }
  });
  std::printf("decoded pixels match libtiff: %s, ours: %s\n", libOk ? "yes" : "NO", ourOk ? "yes" : "NO");
  std::printf("black runs: %zu\n", runCount);

  std::printf("libtiff_g4_encode: %.2f ms\n", libEnc);
  std::printf("ours_g4_encode: %.2f ms\n", ourEnc);
  std::printf("encode_ratio_ours_over_libtiff: %.3f\n", ourEnc / libEnc);
  std::printf("libtiff_g4_decode: %.2f ms\n", libDec);
  std::printf("ours_g4_decode: %.2f ms\n", ourDec);
  std::printf("decode_ratio_ours_over_libtiff: %.3f\n", ourDec / libDec);
  std::printf("ours_g4_decode_to_runs: %.2f ms\n", ourRuns);
  return libOk && ourOk ? 0 : 1;
}
