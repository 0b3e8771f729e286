#pragma once
// What the DXF import tests compare: the records the readers deliver from the drawing
// read last, and the records data/ezdxf_import.py prints for the same files; and small
// hand-written DXF texts built from (code, value) pairs.
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dxf_fixture.h"
#include "exchange/dxfimport.h"

namespace dxftest {

struct Rec {
    std::string kind;
    std::string layer;  // UTF-8
    std::string lineType;
    std::vector<double> nums;  // empty: position not compared (MTEXT lines)
    std::string text;
};

struct Expected {
    std::string header;
    std::vector<std::string> layers;  // "name color linetype", hex names
    std::map<std::string, std::vector<double>> lineTypes;
    std::vector<Rec> records;
};

std::string Unhex(const std::string& h);
bool HaveEzdxf();
// Runs data/ezdxf_import.py with args; its dump parsed per file name.
std::map<std::string, Expected> RunScript(const TempDir& dir, const std::string& args);
std::string U(const CString& s);
// Every entity the readers deliver from the drawing read last, as records.
std::vector<Rec> Delivered(const CDxfImport& dxf);
// Counts per kind, then each kind's records in order: names, texts, geometry.
void Compare(const std::vector<Rec>& got, const std::vector<Rec>& want);
// Reads through the driver as the add tool does; FAILs when the read fails.
bool Read(CDxfImport& dxf, const std::string& path, int adjust = 0);

using Tags = std::vector<std::pair<int, std::string>>;

// A hand-written DXF of (code, value) pairs, CR LF line ends.
std::string Dxf(const Tags& tags);
Tags Sec(const std::string& name, const Tags& body);
Tags Join(std::initializer_list<Tags> parts);
Tags Eof();
Tags LayerTable(const Tags& entries);
Tags LineOn(const std::string& layer, double x);

// A reader of its own for each test, and a folder for its files.
class DxfReadFixture : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = m_dir.file(name);
        WriteFile(path, bytes);
        return path;
    }
    TempDir m_dir;
    CDxfImport dxf;
};

}  // namespace dxftest
