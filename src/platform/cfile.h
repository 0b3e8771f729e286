#pragma once
// CFile: a binary file with the framework's open modes, and little-endian reads and
// writes of the stored formats. Failures are reported through return values (never
// exceptions), so readers can stop cleanly at the end of short or damaged files.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/types.h"

class CFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeBinary = 0x8000,
        shareDenyNone = 0x0040,
        shareDenyWrite = 0x0020,
        shareExclusive = 0x0010,
    };
    enum SeekPosition { begin = 0, current = 1, end = 2 };

    CFile() = default;
    ~CFile() { Close(); }
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    BOOL Open(const char* path, UINT flags);
    // FALSE when the data could not all be handed to the file (a full disk often shows
    // only here): a written file whose close fails is not saved.
    BOOL Close();
    BOOL IsOpen() const { return m_fp != nullptr; }
    const std::string& GetFilePath() const { return m_path; }

    // Bytes read; fewer than asked at the end of the file or on an error.
    UINT Read(void* buf, UINT count);
    // FALSE when not every byte was written.
    BOOL Write(const void* buf, UINT count);
    // New position from the start, or -1 on failure.
    long long Seek(long long off, SeekPosition from);
    long long SeekToBegin() { return Seek(0, begin); }
    long long SeekToEnd() { return Seek(0, end); }
    long long GetPosition() const;
    long long GetLength() const;
    BOOL Flush();
    // Flushes the file's data to the disk itself, for files that are renamed into place.
    BOOL Sync();

    // Little-endian helpers; each returns FALSE when the file ends or fails first.
    BOOL ReadU8(BYTE& v) { return Read(&v, 1) == 1; }
    BOOL ReadU16(WORD& v);
    BOOL ReadU32(DWORD& v);
    BOOL ReadI32(LONG& v);
    BOOL ReadF64(double& v);
    BOOL WriteU8(BYTE v) { return Write(&v, 1); }
    BOOL WriteU16(WORD v);
    BOOL WriteU32(DWORD v);
    BOOL WriteI32(LONG v) { return WriteU32(static_cast<DWORD>(v)); }
    BOOL WriteF64(double v);

    static BOOL Remove(const char* path);
    static BOOL Rename(const char* from, const char* to);
    static BOOL Exists(const char* path);

private:
    // The C library needs a seek between a write and a read on one stream; Read and
    // Write put one in when the direction changes.
    void SwitchTo(int op);
    std::FILE* m_fp = nullptr;
    std::string m_path;
    int m_lastOp = 0;  // 0 none or seek, 1 read, 2 write
};

// Little-endian packing into and out of byte buffers, for fixed-layout records.
namespace le {
inline void PutU16(std::uint8_t* p, std::uint16_t v) {
    p[0] = v & 0xFF;
    p[1] = v >> 8;
}
inline void PutU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void PutF64(std::uint8_t* p, double v);
inline std::uint16_t GetU16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t GetU32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
double GetF64(const std::uint8_t* p);

// Appending writer and bounds-checked reader over a byte vector.
class Writer {
public:
    std::vector<std::uint8_t>& bytes() { return m_b; }
    void U8(std::uint8_t v) { m_b.push_back(v); }
    void U16(std::uint16_t v) {
        std::uint8_t t[2];
        PutU16(t, v);
        m_b.insert(m_b.end(), t, t + 2);
    }
    void U32(std::uint32_t v) {
        std::uint8_t t[4];
        PutU32(t, v);
        m_b.insert(m_b.end(), t, t + 4);
    }
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    void F64(double v) {
        std::uint8_t t[8];
        PutF64(t, v);
        m_b.insert(m_b.end(), t, t + 8);
    }
    void Bytes(const void* p, size_t n) {
        auto* c = static_cast<const std::uint8_t*>(p);
        m_b.insert(m_b.end(), c, c + n);
    }
    void Zeros(size_t n) { m_b.insert(m_b.end(), n, 0); }

private:
    std::vector<std::uint8_t> m_b;
};

class Reader {
public:
    Reader(const std::uint8_t* p, size_t n) : m_p(p), m_n(n) {}
    size_t pos() const { return m_pos; }
    size_t left() const { return m_n - m_pos; }
    bool ok() const { return m_ok; }
    bool U8(std::uint8_t& v) {
        if (!Need(1)) return false;
        v = m_p[m_pos++];
        return true;
    }
    bool U16(std::uint16_t& v) {
        if (!Need(2)) return false;
        v = GetU16(m_p + m_pos);
        m_pos += 2;
        return true;
    }
    bool U32(std::uint32_t& v) {
        if (!Need(4)) return false;
        v = GetU32(m_p + m_pos);
        m_pos += 4;
        return true;
    }
    bool I32(std::int32_t& v) {
        std::uint32_t u;
        if (!U32(u)) return false;
        v = static_cast<std::int32_t>(u);
        return true;
    }
    bool F64(double& v) {
        if (!Need(8)) return false;
        v = GetF64(m_p + m_pos);
        m_pos += 8;
        return true;
    }
    bool Bytes(void* dst, size_t n) {
        if (!Need(n)) return false;
        std::copy(m_p + m_pos, m_p + m_pos + n, static_cast<std::uint8_t*>(dst));
        m_pos += n;
        return true;
    }
    bool Skip(size_t n) {
        if (!Need(n)) return false;
        m_pos += n;
        return true;
    }

private:
    bool Need(size_t n) {
        if (!m_ok || n > m_n - m_pos) {
            m_ok = false;
            return false;
        }
        return true;
    }
    const std::uint8_t* m_p;
    size_t m_n;
    size_t m_pos = 0;
    bool m_ok = true;
};
}  // namespace le
