// The vector block reader: the first byte picks the stored form (current, old, data); what
// reads is written in the same form, read again and written again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "elements/veclist.h"
#include "fuzz_common.h"
#include "platform/cfile.h"
#include "platform/msgbox.h"

namespace {

[[noreturn]] void Finding(const char* what) {
    std::fprintf(stderr, "fuzz_vecblock: %s\n", what);
    std::abort();
}

bool ReadForm(CVecList& list, const std::string& path, int form) {
    CFile f;
    if (!f.Open(path.c_str(), CFile::modeRead | CFile::typeBinary)) return false;
    return form == 0 ? list.Read(&f) : form == 1 ? list.ReadOld(&f) : list.ReadData(&f);
}

bool WriteForm(const CVecList& list, const std::string& path, int form) {
    CFile f;
    if (!f.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary))
        return false;
    return form == 0 ? list.Write(&f) : form == 1 ? list.WriteOld(&f) : list.WriteData(&f);
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static CMessageBoxRecorder boxes;
    static CMessageBoxService* prev = SetMessageBoxService(&boxes);
    (void)prev;
    boxes.calls.clear();
    const int form = data[0] % 3;
    const std::string in = fuzz::PutFile("in.blk", data + 1, size - 1);
    CVecList list;
    if (!ReadForm(list, in, form)) return 0;
    const std::string a = fuzz::ScratchFolder() + "/a.blk", b = fuzz::ScratchFolder() + "/b.blk";
    if (!WriteForm(list, a, form)) Finding("write-back failed");
    CVecList back;
    if (!ReadForm(back, a, form)) Finding("re-read of the write-back failed");
    if (!WriteForm(back, b, form)) Finding("second write failed");
    // The two writes are not compared byte for byte: a block's stored bounding box is
    // carried over as read, so the first write can keep a box the second recomputes.
    if (Slurp(b).size() != Slurp(a).size()) Finding("second write differs in size");
    return 0;
}
