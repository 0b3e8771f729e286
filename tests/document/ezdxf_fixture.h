#pragma once
// DXF files read back with an independent reader, ezdxf (run with Debian's
// /usr/bin/python3), through the exchange tests' dump script: one line per layer and
// entity ("LAYER name colour", "LINE layer=... start=x,y end=x,y", ...).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "support/sourcepaths.h"

namespace ezdxftest {

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The entities and layers of a DXF as ezdxf reads them, one line each ("LAYER name
// colour", "LINE layer=... start=x,y end=x,y", ...), from the exchange tests' dump script.
inline std::vector<std::string> EzdxfDump(const std::string& dxf, const std::string& scratch) {
    const std::string out = scratch + "/dump.txt", err = scratch + "/dump.err";
    const std::string cmd = "PYTHONIOENCODING=utf-8 /usr/bin/python3 '" +
                            std::string(vqtest::SourceDir()) + "/tests/exchange/data/ezdxf_dump.py' '" +
                            dxf + "' > '" + out + "' 2> '" + err + "'";
    std::vector<std::string> lines;
    if (std::system(cmd.c_str()) != 0) {
        ADD_FAILURE() << "ezdxf could not read " << dxf << ": " << ReadText(err);
        return lines;
    }
    std::istringstream in(ReadText(out));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return lines;
}

inline std::vector<std::string> Starting(const std::vector<std::string>& lines, const std::string& head) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.rfind(head, 0) == 0) out.push_back(l);
    return out;
}

}  // namespace ezdxftest
