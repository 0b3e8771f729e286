/*
 * Moves the contents of g_clipboard out to the system clipboard and back in as one byte block.
 * PublishClipboard encodes and offers a block, TakeClipboard fetches and decodes one, and both
 * note the block's process and serial in g_clipboard, which is how a later take knows what it can
 * skip. Elements pass through a scratch file because the list is written and read through a CFile;
 * raster bytes are copied straight from and to the cut buffer file.
 */
#include "document/clipboard.h"

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "document/convdriver.h"
#include "document/document.h"
#include "document/rasterlayer.h"
#include "platform/cfile.h"
#include "platform/clipboard.h"
#include "platform/filereplace.h"

namespace {

constexpr char kMagic[8] = {'V', 'Q', 'C', 'L', 'I', 'P', '0', '1'};
// Magic plus five 32-bit fields, 28 bytes: kind at 8, process at 12, serial at 16, paper at 20 and
// 24, payload from 28.
constexpr std::size_t kHeader = 8 + 4 * 5;

std::string ScratchPath() {
    // The process id keeps two running instances from writing over each other's scratch file.
    return GetLayerWorkFolder() + "/_C_L_P" + std::to_string(static_cast<long>(getpid())) + ".$$$";
}

// An empty file gives TRUE with no bytes, so the raster branch of EncodeClipboard tests for that
// itself.
BOOL ReadWhole(const std::string& path, std::vector<unsigned char>* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return FALSE;
    out->assign(std::istreambuf_iterator<char>(in), {});
    return TRUE;
}

BOOL WriteWhole(const std::string& path, const unsigned char* p, std::size_t n) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(p), static_cast<std::streamsize>(n));
    return out.good() ? TRUE : FALSE;
}

void Put32(std::vector<unsigned char>& v, std::uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<unsigned char>(x >> (8 * i)));
}
std::uint32_t Get32(const unsigned char* p) {
    // The top byte is widened to unsigned first: 0x80 shifted by 24 does not fit a signed int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

BOOL EncodeClipboard(std::vector<unsigned char>* out) {
    std::vector<unsigned char> payload;
    if (g_clipboard.kind == 2) {
        const std::string path = ScratchPath();
        BOOL ok;
        {
            // The inner block ends the CFile's life before the same path is read back and removed.
            CFile f;
            ok = f.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite) &&
                 g_clipboard.list.Write(&f);
        }
        ok = ok && ReadWhole(path, &payload);
        CFile::Remove(path.c_str());
        if (!ok) return FALSE;
    } else if (g_clipboard.kind == 1) {
        if (!ReadWhole(GetCutBufferPath(), &payload) || payload.empty()) return FALSE;
    } else {
        return FALSE;
    }
    out->assign(kMagic, kMagic + 8);
    Put32(*out, static_cast<std::uint32_t>(g_clipboard.kind));
    Put32(*out, static_cast<std::uint32_t>(getpid()));
    // Counted up only once the payload is in hand, so a failed encode uses no serial.
    Put32(*out, ++g_clipboard.serial);
    Put32(*out, static_cast<std::uint32_t>(g_clipboard.list.GetPaper().cx));
    Put32(*out, static_cast<std::uint32_t>(g_clipboard.list.GetPaper().cy));
    out->insert(out->end(), payload.begin(), payload.end());
    return TRUE;
}

BOOL DecodeClipboard(const std::vector<unsigned char>& block) {
    // A header without payload is refused too, and the fixed offsets read below stay within the
    // block.
    if (block.size() <= kHeader || std::memcmp(block.data(), kMagic, 8) != 0) return FALSE;
    const std::uint32_t kind = Get32(&block[8]);
    const unsigned char* payload = block.data() + kHeader;
    const std::size_t n = block.size() - kHeader;
    if (kind == 2) {
        const std::string path = ScratchPath();
        if (!WriteWhole(path, payload, n)) return FALSE;
        // Read into a local list first, so a payload that fails to read leaves g_clipboard as it
        // was.
        CVecList list;
        BOOL ok;
        {
            CFile f;
            ok = f.Open(path.c_str(), CFile::modeRead) && list.Read(&f);
        }
        CFile::Remove(path.c_str());
        if (!ok) return FALSE;
        g_clipboard.list.RemoveAll();
        g_clipboard.list.SwapContents(list);
        g_clipboard.list.SetPaper(
            CPaperSize{static_cast<LONG>(Get32(&block[20])), static_cast<LONG>(Get32(&block[24]))});
        g_clipboard.kind = 2;
        return TRUE;
    }
    if (kind == 1) {
        // TIFF, either byte order.
        if (n < 8 ||
            !((payload[0] == 'I' && payload[1] == 'I') || (payload[0] == 'M' && payload[1] == 'M')))
            return FALSE;
        // The cut buffer is the internal clipboard: a write that fails leaves it whole.
        if (!WriteFileReplacing(GetCutBufferPath().c_str(), payload, n, "CLP")) return FALSE;
        // The list and its paper size stay untouched here; the block's paper fields are used for
        // elements only.
        g_clipboard.kind = 1;
        return TRUE;
    }
    return FALSE;
}

namespace {

// The process and serial a block of ours names; FALSE for a block too short to name them.
BOOL BlockIdentity(const std::vector<unsigned char>& block, std::uint32_t* process,
                   std::uint32_t* serial) {
    if (block.size() <= kHeader) return FALSE;
    *process = Get32(&block[12]);
    *serial = Get32(&block[16]);
    return TRUE;
}

void MarkHeld(const std::vector<unsigned char>& block) {
    std::uint32_t process = 0, serial = 0;
    // Without an identity the held pair becomes 0/0, which matches no block written by a real
    // process.
    if (!BlockIdentity(block, &process, &serial)) process = serial = 0;
    g_clipboard.heldProcess = process;
    g_clipboard.heldSerial = serial;
}

}  // namespace

void PublishClipboard() {
    CSystemClipboard* cb = CommandUi().clipboard;
    if (!cb) return;
    std::vector<unsigned char> block;
    if (EncodeClipboard(&block) && cb->SetData(kClipboardFormat, block)) {
        MarkHeld(block);
        return;
    }
    // Not offered: whatever block lies there is older than the internal clipboard, and
    // a paste must not take it in over what was just cut or copied.
    std::vector<unsigned char> there;
    if (!cb->GetData(kClipboardFormat, &there)) there.clear();
    MarkHeld(there);
}

void TakeClipboard() {
    CSystemClipboard* cb = CommandUi().clipboard;
    std::vector<unsigned char> block;
    std::uint32_t process = 0, serial = 0;
    if (!cb || !cb->GetData(kClipboardFormat, &block) || !BlockIdentity(block, &process, &serial))
        return;
    // The internal clipboard holds that block already, or something newer.
    if (process == g_clipboard.heldProcess && serial == g_clipboard.heldSerial) return;
    // Marked only after a successful decode, so a refused block is tried again on the next call.
    // With process 4711, serial 3 held, that block is skipped above, while serial 4 gets here.
    if (DecodeClipboard(block)) MarkHeld(block);
}

BOOL SystemClipboardHoldsOurs() {
    const CSystemClipboard* cb = CommandUi().clipboard;
    // Asks for the format alone; a damaged block still counts, though TakeClipboard would then
    // change nothing.
    return cb && cb->HasFormat(kClipboardFormat);
}
