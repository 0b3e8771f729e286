/*
 * Turns a rectangle of device pixels into a packed bitmap block, decodes such blocks, and saves
 * 1-bit bitmaps to disk. A capture reads the pixels, converts them row by row and hands header,
 * palette and bits to PackDib; the CPackedDib accessors decode those bytes afresh on each call.
 * Packing, decoding and the file writer rely on one header field order, so a change to it must
 * reach both PutHeader and Header(). A CP932 string search stands apart from the rest.
 */
#include "platform/dib.h"

#include <cstring>

#include "platform/cfile.h"
#include "platform/msgbox.h"
#include "platform/strings.h"

namespace {

void PutHeader(le::Writer& w, const BITMAPINFOHEADER& h) {
    w.U32(h.biSize);
    w.I32(h.biWidth);
    w.I32(h.biHeight);
    w.U16(h.biPlanes);
    w.U16(h.biBitCount);
    w.U32(h.biCompression);
    w.U32(h.biSizeImage);
    w.I32(h.biXPelsPerMeter);
    w.I32(h.biYPelsPerMeter);
    w.U32(h.biClrUsed);
    w.U32(h.biClrImportant);
}

void PutColor(le::Writer& w, const RGBQUAD& q) {
    w.U8(q.rgbBlue);
    w.U8(q.rgbGreen);
    w.U8(q.rgbRed);
    w.U8(q.rgbReserved);
}

// The weights add up to 1000, so white stays 255; full green gives 149 and full red 76.
int Luma(COLORREF c) {
    return (GetRValue(c) * 299 + GetGValue(c) * 587 + GetBValue(c) * 114) / 1000;
}

}  // namespace

// Reads the fields in the order PutHeader writes them. A block under 40 bytes yields the default
// header, whose biClrUsed of 0 means no colours, and Bits() is then null.
BITMAPINFOHEADER CPackedDib::Header() const {
    BITMAPINFOHEADER h;
    if (bytes.size() < 40) return h;
    le::Reader r(bytes.data(), bytes.size());
    std::uint32_t u = 0;
    std::int32_t i = 0;
    std::uint16_t s = 0;
    r.U32(u);
    h.biSize = u;
    r.I32(i);
    h.biWidth = i;
    r.I32(i);
    h.biHeight = i;
    r.U16(s);
    h.biPlanes = s;
    r.U16(s);
    h.biBitCount = s;
    r.U32(u);
    h.biCompression = u;
    r.U32(u);
    h.biSizeImage = u;
    r.I32(i);
    h.biXPelsPerMeter = i;
    r.I32(i);
    h.biYPelsPerMeter = i;
    r.U32(u);
    h.biClrUsed = u;
    r.U32(u);
    h.biClrImportant = u;
    return h;
}

int CPackedDib::ColorCount() const { return static_cast<int>(Header().biClrUsed); }

RGBQUAD CPackedDib::Color(int i) const {
    RGBQUAD q;
    size_t at = 40 + static_cast<size_t>(i) * 4;
    if (i < 0 || i >= ColorCount() || at + 4 > bytes.size()) return q;
    q.rgbBlue = bytes[at];
    q.rgbGreen = bytes[at + 1];
    q.rgbRed = bytes[at + 2];
    q.rgbReserved = bytes[at + 3];
    return q;
}

DWORD CPackedDib::BitsOffset() const { return 40 + static_cast<DWORD>(ColorCount()) * 4; }

const BYTE* CPackedDib::Bits() const {
    return BitsOffset() <= bytes.size() ? bytes.data() + BitsOffset() : nullptr;
}

// biClrUsed is overwritten with the real table size because BitsOffset() depends on it: two
// colours put the bits at 40 + 2 * 4 = 48. Non-null bits must hold biSizeImage bytes; null gives a
// zeroed image.
CPackedDib PackDib(const BITMAPINFOHEADER& header, const std::vector<RGBQUAD>& colors,
                   const BYTE* bits) {
    le::Writer w;
    BITMAPINFOHEADER h = header;
    h.biClrUsed = static_cast<DWORD>(colors.size());
    PutHeader(w, h);
    for (const RGBQUAD& q : colors) PutColor(w, q);
    if (bits)
        w.Bytes(bits, h.biSizeImage);
    else
        w.Zeros(h.biSizeImage);
    return CPackedDib{std::move(w.bytes())};
}

std::vector<RGBQUAD> CreateSystemPalette(const CDC& dc, int entries) {
    int bits = dc.GetDeviceCaps(BITSPIXEL) * dc.GetDeviceCaps(PLANES);
    // The result is cut to 16 bits: depth 1 gives 2 entries and 8 gives 256, but 24 gives 0, and
    // 32 wraps to 1 << 0, a single black entry.
    if (entries == 0) entries = static_cast<int>(static_cast<std::uint16_t>(1u << (bits % 32)));
    std::vector<RGBQUAD> pal(static_cast<size_t>(entries));
    if (entries == 2) pal[1] = RGBQUAD{255, 255, 255, 0};
    return pal;
}

std::optional<CPackedDib> CaptureScreenDIB(const CDC& dc, const RECT& rc) {
    if (rc.IsEmpty()) return std::nullopt;
    std::vector<COLORREF> px;
    if (!dc.ReadPixels(rc, px)) return std::nullopt;
    int bits = dc.GetDeviceCaps(BITSPIXEL) * dc.GetDeviceCaps(PLANES);
    if (bits > 8 && bits < 24) bits = 24;
    if (bits != 1 && bits != 24 && bits != 32) return std::nullopt;
    const LONG w = rc.Width(), h = rc.Height();
    if (px.size() != static_cast<size_t>(w) * static_cast<size_t>(h)) return std::nullopt;

    BITMAPINFOHEADER hdr;
    hdr.biWidth = w;
    hdr.biHeight = h;
    hdr.biBitCount = static_cast<WORD>(bits);
    DWORD stride = DibRowStride(w, bits);
    hdr.biSizeImage = stride * static_cast<DWORD>(h);
    // The colour table: 2^bits entries (exponent modulo 32), none at 24 bits.
    std::vector<RGBQUAD> colors;
    if (bits != 24) colors = CreateSystemPalette(dc, 0);

    // The zero fill supplies the row padding, black 1-bit pixels and the fourth byte at 32 bits,
    // which the loop leaves alone.
    std::vector<BYTE> data(hdr.biSizeImage, 0);
    for (LONG y = 0; y < h; ++y) {
        // ReadPixels delivers the top row first, the DIB stores it last: with h = 3, y = 0 lands
        // in row 2.
        BYTE* row = data.data() + static_cast<size_t>(h - 1 - y) * stride;
        const COLORREF* src = px.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
        for (LONG x = 0; x < w; ++x) {
            COLORREF c = src[x];
            if (bits == 1) {
                // Nearest of the two palette entries: black 0, white 1.
                if (Luma(c) >= 128) row[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
            } else {
                BYTE* p = row + static_cast<size_t>(x) * (bits / 8);
                p[0] = GetBValue(c);
                p[1] = GetGValue(c);
                p[2] = GetRValue(c);
            }
        }
    }
    return PackDib(hdr, colors, data.data());
}

BOOL WriteBmp1(const char* path, const BITMAPINFO1& info, const void* bits) {
    CFile f;
    if (!path || !f.Open(path, CFile::modeCreate | CFile::modeWrite)) {
        MessageBoxId(kMsgCannotSave, MB_ICONERROR);
        return FALSE;
    }
    const BITMAPINFOHEADER& h = info.bmiHeader;
    le::Writer w;
    w.U16(0x4D42);
    // The 62 is 14 + 40 + 2 * 4. A 10 by 3 image has 4-byte rows, so biSizeImage is 12 and the
    // file 74 bytes.
    w.U32(h.biSizeImage + 62);
    w.U16(0);
    w.U16(0);
    w.U32(62);
    PutHeader(w, h);
    PutColor(w, info.bmiColors[0]);
    PutColor(w, info.bmiColors[1]);
    bool ok = f.Write(w.bytes().data(), static_cast<UINT>(w.bytes().size()));
    if (ok && h.biSizeImage) ok = bits && f.Write(bits, h.biSizeImage);
    if (ok) ok = f.Flush();
    // Close() stands first so that it runs even after a failed write; its own failure also counts.
    ok = f.Close() && ok;
    if (!ok) {
        MessageBoxId(kMsgCannotSave, MB_ICONERROR);
        return FALSE;
    }
    return TRUE;
}

const char* ReverseFindChar(const char* s, char ch) {
    if (!s) return nullptr;
    size_t len = std::strlen(s);
    if (ch == 0) return s + len;
    // Character starts, walking forward, since a trail byte cannot be told from a lead
    // byte when stepping back.
    const char* last = nullptr;
    // A trail byte can equal an ASCII character, as 0x5C does in the pair 0x83 0x5C, so pairs are
    // stepped over whole. A lead byte at the very end counts as one byte, which keeps i from
    // passing len.
    for (size_t i = 0; i < len;) {
        if (i > 0 && s[i] == ch) last = s + i;
        size_t step = IsCp932LeadByte(static_cast<unsigned char>(s[i])) && i + 1 < len ? 2 : 1;
        i += step;
    }
    return last;
}
