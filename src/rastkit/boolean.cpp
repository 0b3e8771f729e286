// Boolean operations tile by tile: markers decide most tiles without touching bits;
// bitmap pairs are combined a 64-bit word at a time.
#include "rastkit/kit_internal.h"

using namespace rastkit;

namespace {

enum class Op { kOr, kAnd, kAndNot, kXor };

enum class Act {
  kNone,         // destination unchanged
  kWhite,        // destination becomes the white marker
  kBlack,        // destination becomes the black marker
  kFromSrc,      // destination becomes a copy of the source tile
  kFromSrcInv,   // destination becomes the inverted source tile
  kCombine,      // both bitmaps: destination op= source
  kInvertDest,   // destination bitmap inverted
};

Act Plan(Op op, Tile d, Tile s) {
  const bool sW = IsWhite(s), sB = IsBlack(s), dW = IsWhite(d), dB = IsBlack(d);
  switch (op) {
    case Op::kOr:
      if (sW || dB) return Act::kNone;
      if (sB) return Act::kBlack;
      return dW ? Act::kFromSrc : Act::kCombine;
    case Op::kAnd:
      if (sB || dW) return Act::kNone;
      if (sW) return Act::kWhite;
      return dB ? Act::kFromSrc : Act::kCombine;
    case Op::kAndNot:
      if (sW || dW) return Act::kNone;
      if (sB) return Act::kWhite;
      return dB ? Act::kFromSrcInv : Act::kCombine;
    case Op::kXor:
      if (sW) return Act::kNone;
      if (sB) return dW ? Act::kBlack : (dB ? Act::kWhite : Act::kInvertDest);
      if (dW) return Act::kFromSrc;
      return dB ? Act::kFromSrcInv : Act::kCombine;
  }
  return Act::kNone;
}

inline void Load16(const std::uint8_t* b, std::uint64_t* w) { std::memcpy(w, b, kTileBytes); }
inline void Store16(std::uint8_t* b, const std::uint64_t* w) { std::memcpy(b, w, kTileBytes); }

// out = a op b, word by word (byte order does not matter for these).
void Combine(Op op, const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out) {
  std::uint64_t x[16], y[16];
  Load16(a, x);
  Load16(b, y);
  switch (op) {
    case Op::kOr:
      for (int i = 0; i < 16; ++i) x[i] |= y[i];
      break;
    case Op::kAnd:
      for (int i = 0; i < 16; ++i) x[i] &= y[i];
      break;
    case Op::kAndNot:
      for (int i = 0; i < 16; ++i) x[i] &= ~y[i];
      break;
    case Op::kXor:
      for (int i = 0; i < 16; ++i) x[i] ^= y[i];
      break;
  }
  Store16(out, x);
}

// Inverts a bitmap in place, keeping the pixels beyond the image white.
void InvertMasked(const TPicture* p, std::int64_t i, std::uint8_t* bits) {
  int tr = int(i / p->tileCols), tc = int(i % p->tileCols);
  std::uint32_t mask = ColumnMask(p, tc);
  int h = TileHeight(p, tr);
  for (int r = 0; r < 32; ++r) StoreRow(bits, r, r < h ? (~LoadRow(bits, r) & mask) : 0u);
}

// Replaces tile i's bitmap by a marker when it became uniform.
void Settle(TPicture* p, std::int64_t i) {
  Tile t = p->tiles[i];
  if (!IsBitmap(t)) return;
  Tile c = Canonical(p, i, t);
  if (c != t) ReplaceTile(p, i, c);
}

int Boolean(Op op, TPicture* d, TPicture* s, int move, const char* name) {
  if (!d || !s) {
    TraceError(RAST_ERR_NO_IMAGE, name);
    return 0;
  }
  if (!SameSize(d, s)) {
    TraceError(RAST_ERR_RANGE, name);
    return 0;
  }
  if (d == s) {
    if (op == Op::kAndNot || op == Op::kXor) {
      std::int64_t n = TileCount(d);
      for (std::int64_t i = 0; i < n; ++i)
        if (d->tiles[i]) ReplaceTile(d, i, nullptr);
    }
    return 1;
  }
  if (move && s->log && s->log->enabled) {
    TraceError(RAST_ERR_LOGGING, name);
    return 0;
  }
  const std::int64_t n = TileCount(d);
  std::int64_t need = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    Act a = Plan(op, d->tiles[i], s->tiles[i]);
    if (move) {
      if (a == Act::kInvertDest && LogWants(d, i)) ++need;
    } else if (a == Act::kFromSrc || a == Act::kFromSrcInv ||
               ((a == Act::kCombine || a == Act::kInvertDest) && LogWants(d, i))) {
      ++need;
    }
  }
  TileReserve reserve;
  if (!reserve.Reserve(need)) {
    NoMemory(name);
    return 0;
  }
  for (std::int64_t i = 0; i < n; ++i) {
    Tile dt = d->tiles[i], st = s->tiles[i];
    if (!dt && !st) continue;
    Act a = Plan(op, dt, st);
    switch (a) {
      case Act::kNone:
        break;
      case Act::kWhite:
        ReplaceTile(d, i, nullptr);
        break;
      case Act::kBlack:
        ReplaceTile(d, i, BlackTile());
        break;
      case Act::kFromSrc:
      case Act::kFromSrcInv: {
        Tile t;
        if (move) {
          t = st;
          SetTileRef(s, i, nullptr);
        } else {
          t = reserve.Take();
          std::memcpy(t, st, kTileBytes);
        }
        if (a == Act::kFromSrcInv) InvertMasked(d, i, t);
        ReplaceTile(d, i, t);
        Settle(d, i);
        break;
      }
      case Act::kCombine:
        if (move && LogWants(d, i)) {
          // The destination's tile goes to its log untouched; the result is built in
          // the source's tile, which changes hands.
          Combine(op, dt, st, st);
          SetTileRef(s, i, nullptr);
          ReplaceTile(d, i, st);
        } else {
          Tile t = reserve.Writable(d, i);
          Combine(op, t, st, t);
        }
        Settle(d, i);
        break;
      case Act::kInvertDest: {
        Tile t = reserve.Writable(d, i);
        InvertMasked(d, i, t);
        Settle(d, i);
        break;
      }
    }
    if (move && s->tiles[i]) {
      FreeTileRef(s->tiles[i]);
      SetTileRef(s, i, nullptr);
    }
  }
  return 1;
}

}  // namespace

int TPictureOrTPicture(TPicture* destination, TPicture* source, int move) {
  return Boolean(Op::kOr, destination, source, move, "TPictureOrTPicture");
}
int TPictureAndTPicture(TPicture* destination, TPicture* source, int move) {
  return Boolean(Op::kAnd, destination, source, move, "TPictureAndTPicture");
}
int TPictureAndNotTPicture(TPicture* destination, TPicture* source, int move) {
  return Boolean(Op::kAndNot, destination, source, move, "TPictureAndNotTPicture");
}
int TPictureXorTPicture(TPicture* destination, TPicture* source, int move) {
  return Boolean(Op::kXor, destination, source, move, "TPictureXorTPicture");
}

int rastOrImage(rastImage destination, rastImage source, int move) {
  return Boolean(Op::kOr, destination, source, move, "rastOrImage");
}
int rastAndImage(rastImage destination, rastImage source, int move) {
  return Boolean(Op::kAnd, destination, source, move, "rastAndImage");
}
int rastAndNotImage(rastImage destination, rastImage source, int move) {
  return Boolean(Op::kAndNot, destination, source, move, "rastAndNotImage");
}
int rastXorImage(rastImage destination, rastImage source, int move) {
  return Boolean(Op::kXor, destination, source, move, "rastXorImage");
}

int rastNotImage(rastImage image) {
  if (!image) {
    TraceError(RAST_ERR_NO_IMAGE, "rastNotImage");
    return 0;
  }
  const std::int64_t n = TileCount(image);
  std::int64_t need = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    Tile t = image->tiles[i];
    if ((IsWhite(t) && !IsFullTileIndex(image, i)) || (IsBitmap(t) && LogWants(image, i))) ++need;
  }
  TileReserve reserve;
  if (!reserve.Reserve(need)) {
    NoMemory("rastNotImage");
    return 0;
  }
  for (std::int64_t i = 0; i < n; ++i) {
    Tile t = image->tiles[i];
    if (IsBlack(t)) {
      ReplaceTile(image, i, nullptr);
    } else if (IsWhite(t) && IsFullTileIndex(image, i)) {
      ReplaceTile(image, i, BlackTile());
    } else {
      Tile w = reserve.Writable(image, i);  // a white edge tile becomes a zero bitmap
      InvertMasked(image, i, w);
      Settle(image, i);
    }
  }
  return 1;
}

int rastImageAndImage(rastImage a, rastImage b, rastImage destination) {
  if (!a || !b || !destination) {
    TraceError(RAST_ERR_NO_IMAGE, "rastImageAndImage");
    return 0;
  }
  if (!SameSize(a, b) || !SameSize(a, destination)) {
    TraceError(RAST_ERR_RANGE, "rastImageAndImage");
    return 0;
  }
  if (destination == a) return Boolean(Op::kAnd, a, b, 0, "rastImageAndImage");
  if (destination == b) return Boolean(Op::kAnd, b, a, 0, "rastImageAndImage");
  const std::int64_t n = TileCount(a);
  auto bitmapResult = [&](std::int64_t i) {
    Tile x = a->tiles[i], y = b->tiles[i];
    return !IsWhite(x) && !IsWhite(y) && (IsBitmap(x) || IsBitmap(y));
  };
  std::int64_t need = 0;
  for (std::int64_t i = 0; i < n; ++i)
    if (bitmapResult(i) && WriteNeedsTile(destination, i)) ++need;
  TileReserve reserve;
  if (!reserve.Reserve(need)) {
    NoMemory("rastImageAndImage");
    return 0;
  }
  for (std::int64_t i = 0; i < n; ++i) {
    Tile x = a->tiles[i], y = b->tiles[i];
    if (IsWhite(x) || IsWhite(y)) {
      if (destination->tiles[i]) ReplaceTile(destination, i, nullptr);
    } else if (IsBlack(x) && IsBlack(y)) {
      ReplaceTile(destination, i, BlackTile());
    } else {
      Tile t = reserve.Writable(destination, i);
      if (IsBlack(x))
        std::memcpy(t, y, kTileBytes);
      else if (IsBlack(y))
        std::memcpy(t, x, kTileBytes);
      else
        Combine(Op::kAnd, x, y, t);
      Settle(destination, i);
    }
  }
  return 1;
}
