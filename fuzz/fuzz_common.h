#pragma once
// Helpers shared by the fuzz targets: the input as a stream or a scratch file, and the
// kit's process-wide state put back between inputs.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

// A read-only stream over the input bytes (the readers take a FILE*).
inline std::FILE* OpenBytes(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return std::tmpfile();
    return fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
}

// A scratch folder of this process, made once, for the readers that take a path.
inline const std::string& ScratchFolder() {
    static const std::string folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vqfuzzXXXXXX";
        if (!mkdtemp(tmpl.data())) std::abort();
        return tmpl;
    }();
    return folder;
}

// Writes the input to the file at path (replacing it).
inline void PutFileAt(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

// Writes the input to a file of the scratch folder with the given name and returns its path.
inline std::string PutFile(const char* name, const std::uint8_t* data, std::size_t size) {
    const std::string path = ScratchFolder() + "/" + name;
    PutFileAt(path, data, size);
    return path;
}

}  // namespace fuzz
