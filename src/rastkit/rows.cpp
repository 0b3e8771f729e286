// Row access: run lists, spans and row words.
#include "rastkit/kit_internal.h"

using namespace rastkit;

namespace {

inline std::uint32_t RowWord(Tile t, int r) {
  if (!t) return 0;
  if (IsBlack(t)) return 0xFFFFFFFFu;
  return LoadRow(t, r);
}

inline std::uint32_t MaskFrom(int a) { return 0xFFFFFFFFu >> a; }           // bits a..31
inline std::uint32_t MaskTo(int b) { return b >= 31 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> (b + 1)); }  // bits 0..b

// Writes ascending inclusive spans of one row in one colour; all or nothing.
template <class Spans>
int PaintRow(TPicture* p, int row, const Spans& spans, int colour, const char* name) {
  std::int64_t base = std::int64_t(row >> 5) * p->tileCols;
  int r = row & 31;
  auto forTiles = [&](auto f) {
    spans([&](int x0, int x1) {
      if (x0 < 0) x0 = 0;
      if (x1 >= p->cols) x1 = p->cols - 1;
      if (x0 > x1) return;
      int tc0 = x0 >> 5, tc1 = x1 >> 5;
      for (int tc = tc0; tc <= tc1; ++tc) {
        std::uint32_t m = 0xFFFFFFFFu;
        if (tc == tc0) m &= MaskFrom(x0 & 31);
        if (tc == tc1) m &= MaskTo(x1 & 31);
        f(base + tc, m);
      }
    });
  };
  auto changes = [&](Tile t, std::uint32_t m) {
    std::uint32_t v = RowWord(t, r);
    return colour ? (v & m) != m : (v & m) != 0;
  };
  std::int64_t need = 0, last = -1;
  forTiles([&](std::int64_t i, std::uint32_t m) {
    if (i != last && changes(p->tiles[i], m) && WriteNeedsTile(p, i)) {
      ++need;
      last = i;
    }
  });
  TileReserve reserve;
  if (!reserve.Reserve(need)) {
    NoMemory(name);
    return 0;
  }
  forTiles([&](std::int64_t i, std::uint32_t m) {
    if (!changes(p->tiles[i], m)) return;
    Tile t = reserve.Writable(p, i);
    if (!t) return;
    std::uint32_t v = LoadRow(t, r);
    StoreRow(t, r, colour ? (v | m) : (v & ~m));
  });
  return 1;
}

bool RowArgs(const TPicture* p, int row, const char* name) {
  if (!p) {
    TraceError(RAST_ERR_NO_IMAGE, name);
    return false;
  }
  if (row < 0 || row >= p->rows) {
    TraceError(RAST_ERR_RANGE, name);
    return false;
  }
  return true;
}

}  // namespace

namespace {

// The non-white tile columns of tile row tr, kept until a tile of the picture may have
// turned non-white; null when no memory is left for the list (the caller then scans).
const std::int32_t* RowList(const TPicture* p, int tr, int* count) {
  if (p->rowListRow == tr && p->rowListStamp == p->stamp) {
    *count = p->rowListCount;
    return p->rowList;
  }
  if (p->rowListCapacity < p->tileCols) {
    auto* list = static_cast<std::int32_t*>(RawAlloc(std::size_t(p->tileCols) * sizeof(std::int32_t)));
    if (!list) return nullptr;
    if (p->rowList) RawFree(p->rowList, std::size_t(p->rowListCapacity) * sizeof(std::int32_t));
    p->rowList = list;
    p->rowListCapacity = p->tileCols;
  }
  const Tile* trow = p->tiles + std::int64_t(tr) * p->tileCols;
  int n = 0;
  for (int tc = 0; tc < p->tileCols; ++tc)
    if (trow[tc]) p->rowList[n++] = tc;
  p->rowListCount = n;
  p->rowListRow = tr;
  p->rowListStamp = p->stamp;
  *count = n;
  return p->rowList;
}

}  // namespace

// Runs are found as the edges of the row: bit i of v ^ (v >> 1 | previous bit) is set
// where column i differs from the column before it, so starts and ends alternate.
// White tiles are never visited: a gap in the list of non-white tiles ends an open run.
//
// The edges of a row are distinct columns of x0 .. x1 + 1, so at any moment the list
// holds at most x1 - x0 + 1 entries and the caller's x1 - x0 + 4 leave room for two
// more. The writer uses that room: it stores the first two edges of a tile word, and a
// pending run end, without asking whether they exist, and advances by the number that
// do; what it stored beyond the count is overwritten later or by the terminator. This
// keeps the common words (no edge, one or two) free of hard-to-predict branches.
int GetRunsTPicture(const TPicture* picture, int row, int x0, int x1, std::int32_t* runs) {
  if (!runs) {
    TraceError(RAST_ERR_NO_ARGUMENT, "GetRunsTPicture");
    return -1;
  }
  runs[0] = -1;
  if (!RowArgs(picture, row, "GetRunsTPicture")) return -1;
  if (x0 < 0) x0 = 0;
  if (x1 >= picture->cols) x1 = picture->cols - 1;
  if (x0 > x1) return 0;
  const Tile* trow = picture->tiles + std::int64_t(row >> 5) * picture->tileCols;
  const int offset = 4 * (row & 31);
  const int tc0 = x0 >> 5, tc1 = x1 >> 5;
  const std::uint32_t firstMask = MaskFrom(x0 & 31), lastMask = MaskTo(x1 & 31);
  std::int32_t* out = runs;
  std::uint32_t prev = 0;  // the last column seen is black
  int next = -1;           // the tile column after the last one seen
  auto word = [&](int tc, Tile t) {
    std::uint32_t v;
    if (IsBlack(t)) {
      v = 0xFFFFFFFFu;
    } else {
      std::memcpy(&v, t + offset, 4);
      if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) v = ByteSwap(v);
    }
    v &= (tc == tc0 ? firstMask : 0xFFFFFFFFu) & (tc == tc1 ? lastMask : 0xFFFFFFFFu);
    // A run still open at a gap ends where the gap begins.
    const std::uint32_t gap = std::uint32_t(tc != next);
    *out = next * 32;
    out += prev & gap;
    prev &= gap ^ 1u;
    const std::int32_t base = tc << 5;
    std::uint32_t e = v ^ ((v >> 1) | (prev << 31));
    const int k0 = __builtin_clz(e | 1u);
    const std::uint32_t e1 = e & (0x7FFFFFFFu >> k0);
    const int k1 = __builtin_clz(e1 | 1u);
    out[0] = base + k0;
    out[1] = base + k1;
    out += int(e != 0) + int(e1 != 0);
    if (e1 & (e1 - 1)) {  // three edges or more
      std::uint32_t rest = e1 & (0x7FFFFFFFu >> k1);
      do {
        const int k = __builtin_clz(rest);
        *out++ = base + k;
        rest &= 0x7FFFFFFFu >> k;
      } while (rest);
    }
    prev = v & 1u;
    next = tc + 1;
  };
  int count = 0;
  const std::int32_t* list = RowList(picture, row >> 5, &count);
  if (list) {
    const std::int32_t* it = std::lower_bound(list, list + count, tc0);
    const std::int32_t* end = std::upper_bound(it, list + count, tc1);
    // The tiles of a row lie apart in memory; asking for a few ahead hides the wait.
    constexpr int kAhead = 8;
    const std::int32_t* prefetchEnd = end - kAhead;
    for (; it < prefetchEnd; ++it) {
      Tile ahead = trow[it[kAhead]];
      if (IsBitmap(ahead)) __builtin_prefetch(ahead + offset);
      Tile t = trow[*it];
      if (t) word(*it, t);
    }
    for (; it < end; ++it) {
      Tile t = trow[*it];
      if (t) word(*it, t);
    }
  } else {
    for (int tc = tc0; tc <= tc1; ++tc)
      if (trow[tc]) word(tc, trow[tc]);
  }
  *out = next * 32;
  out += prev;
  *out = -1;
  return int(out - runs) / 2;
}

int PutRunsTPicture(TPicture* picture, int row, const std::int32_t* runs, int colour) {
  if (!RowArgs(picture, row, "PutRunsTPicture")) return 0;
  if (!runs) {
    TraceError(RAST_ERR_NO_ARGUMENT, "PutRunsTPicture");
    return 0;
  }
  if (colour != 0 && colour != 1) {
    TraceError(RAST_ERR_COLOR, "PutRunsTPicture");
    return 0;
  }
  auto spans = [&](auto f) {
    for (const std::int32_t* q = runs; q[0] >= 0; q += 2)
      if (q[1] > q[0]) f(q[0], q[1] - 1);
  };
  return PaintRow(picture, row, spans, colour, "PutRunsTPicture");
}

int PutSpanTPicture(TPicture* picture, int row, int x0, int x1, int colour) {
  if (!RowArgs(picture, row, "PutSpanTPicture")) return 0;
  if (colour != 0 && colour != 1) {
    TraceError(RAST_ERR_COLOR, "PutSpanTPicture");
    return 0;
  }
  if (x0 > x1) std::swap(x0, x1);
  auto spans = [&](auto f) { f(x0, x1); };
  return PaintRow(picture, row, spans, colour, "PutSpanTPicture");
}

int GetWordsTPicture(const TPicture* picture, int row, std::uint32_t* words) {
  if (!RowArgs(picture, row, "GetWordsTPicture")) return 0;
  if (!words) {
    TraceError(RAST_ERR_NO_ARGUMENT, "GetWordsTPicture");
    return 0;
  }
  const Tile* trow = picture->tiles + std::int64_t(row >> 5) * picture->tileCols;
  int r = row & 31;
  for (int tc = 0; tc < picture->tileCols; ++tc) words[tc] = RowWord(trow[tc], r) & ColumnMask(picture, tc);
  return 1;
}

int PutWordsTPicture(TPicture* picture, int row, const std::uint32_t* words) {
  if (!RowArgs(picture, row, "PutWordsTPicture")) return 0;
  if (!words) {
    TraceError(RAST_ERR_NO_ARGUMENT, "PutWordsTPicture");
    return 0;
  }
  std::int64_t base = std::int64_t(row >> 5) * picture->tileCols;
  int r = row & 31;
  std::int64_t need = 0;
  for (int tc = 0; tc < picture->tileCols; ++tc) {
    std::uint32_t want = words[tc] & ColumnMask(picture, tc);
    if (RowWord(picture->tiles[base + tc], r) != want && WriteNeedsTile(picture, base + tc)) ++need;
  }
  TileReserve reserve;
  if (!reserve.Reserve(need)) {
    NoMemory("PutWordsTPicture");
    return 0;
  }
  for (int tc = 0; tc < picture->tileCols; ++tc) {
    std::uint32_t want = words[tc] & ColumnMask(picture, tc);
    if (RowWord(picture->tiles[base + tc], r) == want) continue;
    Tile t = reserve.Writable(picture, base + tc);
    if (t) StoreRow(t, r, want);
  }
  return 1;
}
