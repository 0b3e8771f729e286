/*
 * Implements binary file access over a C stdio stream, packing each multi-byte value through a
 * byte buffer so the stored order stays little-endian on any host. Typed reads and writes go
 * through Read and Write, which share m_lastOp to know when a repositioning is due. A typed read
 * leaves its output untouched when the bytes run out, though the file position may already have
 * moved.
 */
#include "platform/cfile.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cstring>

#include "platform/filereplace.h"

BOOL CFile::Open(const char* path, UINT flags) {
    Close();
    if (!path || !*path) return FALSE;
    const char* mode = "rb";
    // Without a write flag the mode stays "rb", so modeCreate alone creates nothing.
    bool write = flags & (modeWrite | modeReadWrite);
    if (write) {
        if ((flags & modeCreate) && !(flags & modeNoTruncate)) {
            mode = (flags & modeReadWrite) ? "w+b" : "wb";
        } else if (flags & modeCreate) {
            // Create when absent, keep the contents otherwise.
            std::FILE* probe = std::fopen(path, "ab");
            if (!probe) return FALSE;
            std::fclose(probe);
            // "r+b" requires the file to exist, which the append-mode probe has ensured without
            // truncating it; writing through the probe itself would go to the end whatever the
            // seek position.
            mode = "r+b";
        } else {
            mode = "r+b";
        }
    }
    m_fp = std::fopen(path, mode);
    if (!m_fp) return FALSE;
    m_path = path;
    return TRUE;
}

BOOL CFile::Close() {
    const bool ok = !m_fp || std::fclose(m_fp) == 0;
    m_fp = nullptr;
    m_lastOp = 0;
    return ok ? TRUE : FALSE;
}

void CFile::SwitchTo(int op) {
    if (m_lastOp != 0 && m_lastOp != op) fseeko(m_fp, 0, SEEK_CUR);
    m_lastOp = op;
}

UINT CFile::Read(void* buf, UINT count) {
    if (!m_fp || count == 0) return 0;
    SwitchTo(1);
    return static_cast<UINT>(std::fread(buf, 1, count, m_fp));
}

BOOL CFile::Write(const void* buf, UINT count) {
    if (!m_fp) return FALSE;
    if (count == 0) return TRUE;
    SwitchTo(2);
    const bool ok = std::fwrite(buf, 1, count, m_fp) == count;
    FileWriteStep();
    return ok;
}

long long CFile::Seek(long long off, SeekPosition from) {
    if (!m_fp) return -1;
    int whence = from == begin ? SEEK_SET : from == current ? SEEK_CUR : SEEK_END;
    // The seek below already separates a read from a write, so the next call needs no extra one.
    m_lastOp = 0;
    if (fseeko(m_fp, static_cast<off_t>(off), whence) != 0) return -1;
    return GetPosition();
}

long long CFile::GetPosition() const { return m_fp ? static_cast<long long>(ftello(m_fp)) : -1; }

long long CFile::GetLength() const {
    if (!m_fp) return -1;
    // Pushes buffered writes out first, since fstat would otherwise miss bytes still held in the
    // stream.
    std::fflush(m_fp);
    struct stat st;
    if (fstat(fileno(m_fp), &st) != 0) return -1;
    return static_cast<long long>(st.st_size);
}

BOOL CFile::Flush() { return m_fp && std::fflush(m_fp) == 0; }

// fsync covers only what the system has received, so the stream's buffer is flushed first.
BOOL CFile::Sync() { return Flush() && fsync(fileno(m_fp)) == 0; }

BOOL CFile::ReadU16(WORD& v) {
    std::uint8_t b[2];
    if (Read(b, 2) != 2) return FALSE;
    v = le::GetU16(b);
    return TRUE;
}

BOOL CFile::ReadU32(DWORD& v) {
    std::uint8_t b[4];
    if (Read(b, 4) != 4) return FALSE;
    v = le::GetU32(b);
    return TRUE;
}

BOOL CFile::ReadI32(LONG& v) {
    DWORD u;
    if (!ReadU32(u)) return FALSE;
    v = static_cast<LONG>(u);
    return TRUE;
}

BOOL CFile::ReadF64(double& v) {
    std::uint8_t b[8];
    if (Read(b, 8) != 8) return FALSE;
    v = le::GetF64(b);
    return TRUE;
}

BOOL CFile::WriteU16(WORD v) {
    std::uint8_t b[2];
    le::PutU16(b, v);
    return Write(b, 2);
}
BOOL CFile::WriteU32(DWORD v) {
    std::uint8_t b[4];
    le::PutU32(b, v);
    return Write(b, 4);
}
BOOL CFile::WriteF64(double v) {
    std::uint8_t b[8];
    le::PutF64(b, v);
    return Write(b, 8);
}

BOOL CFile::Remove(const char* path) { return path && std::remove(path) == 0; }
BOOL CFile::Rename(const char* from, const char* to) {
    return from && to && std::rename(from, to) == 0;
}
BOOL CFile::Exists(const char* path) {
    struct stat st;
    return path && stat(path, &st) == 0;
}

namespace le {
void PutF64(std::uint8_t* p, double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, 8);
    // Lowest byte first: 1.0 has the bits 0x3FF0000000000000 and is stored as six zero bytes, then
    // F0, 3F.
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(u >> (8 * i));
}
double GetF64(const std::uint8_t* p) {
    std::uint64_t u = 0;
    for (int i = 0; i < 8; ++i) u |= std::uint64_t(p[i]) << (8 * i);
    double v;
    std::memcpy(&v, &u, 8);
    return v;
}
}  // namespace le
