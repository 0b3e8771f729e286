/*
 * Checks what a DXF importer delivers against a second reading of the same drawings by the ezdxf
 * Python library. RunScript turns the script's text dump into expected records per file, Delivered
 * turns the entities held by a CDxfImport into records of the same shape, and Compare matches the
 * two. Read has to succeed before Delivered, which takes its entities from whatever drawing the
 * importer read last. The helpers at the end build small DXF texts from tag lists, which Dxf
 * serialises.
 */
#include "dxf_records.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "exchange/dxfimport.h"
#include "platform/cp932.h"
#include "support/sourcepaths.h"

namespace dxftest {

// Decodes two hex digits per byte, so "4142" gives "AB"; a leftover odd digit is ignored. The dump
// is split at blanks, where an empty field would vanish, hence "-" for an empty string.
std::string Unhex(const std::string& h) {
    if (h == "-") return std::string();
    std::string out;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        out += static_cast<char>(std::strtol(h.substr(i, 2).c_str(), nullptr, 16));
    return out;
}

// Judged by the exit status alone, with the output discarded; each call starts a new Python
// process.
bool HaveEzdxf() { return std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") == 0; }

// Runs the script with args; its dump parsed per file name.
std::map<std::string, Expected> RunScript(const TempDir& dir, const std::string& args) {
    std::map<std::string, Expected> out;
    const std::string dump = dir.file("dump.txt"), err = dir.file("dump.err");
    // Quotes keep paths with blanks in one piece, while args goes in bare so that it can carry
    // several arguments. Errors go to their own file, which keeps them out of the dump and
    // available for the failure message.
    const std::string cmd = "/usr/bin/python3 '" + std::string(vqtest::TestDataDir()) +
                            "/ezdxf_import.py' " + args + " > '" + dump + "' 2> '" + err + "'";
    if (std::system(cmd.c_str()) != 0) {
        // Non-fatal: the caller goes on with an empty map.
        ADD_FAILURE() << "ezdxf failed: " << ReadFile(err);
        return out;
    }
    std::istringstream in(ReadFile(dump));
    std::string line;
    Expected* cur = nullptr;
    while (std::getline(in, line)) {
        std::istringstream w(line);
        std::string kind;
        w >> kind;
        if (kind == "FILE") {
            std::string name;
            w >> name;
            // The pointer stays valid as more files are added, since std::map never moves its
            // elements. A repeated name continues the same entry.
            cur = &out[name];
            continue;
        }
        // Lines ahead of the first FILE line belong to no drawing and are dropped.
        if (!cur) continue;
        if (kind == "HEADER") {
            cur->header = line.substr(7);
        } else if (kind == "LAYER") {
            std::string name, color, lt;
            w >> name >> color >> lt;
            cur->layers.push_back(Unhex(name) + " " + color + " " + Unhex(lt));
        } else if (kind == "LTYPE") {
            std::string name;
            w >> name;
            // The lookup itself creates the entry, so a line type without numbers is still
            // recorded, with an empty pattern.
            std::vector<double>& d = cur->lineTypes[Unhex(name)];
            double v;
            while (w >> v) d.push_back(v);
        } else {
            Rec r;
            r.kind = kind;
            std::string layer, lt;
            w >> layer >> lt;
            r.layer = Unhex(layer);
            r.lineType = Unhex(lt);
            std::vector<std::string> words;
            std::string word;
            while (w >> word) words.push_back(word);
            // The last word of a TEXT line is the hex-coded string and must stay out of the
            // numbers.
            const size_t numbers = kind == "TEXT" ? words.size() - 1 : words.size();
            if (kind == "TEXT") r.text = Unhex(words.back());
            // A "-" adds no number. When all values are "-", nums stays empty, which tells Compare
            // to check names and text only.
            for (size_t i = 0; i < numbers; ++i)
                if (words[i] != "-") r.nums.push_back(std::strtod(words[i].c_str(), nullptr));
            cur->records.push_back(r);
        }
    }
    return out;
}

std::string U(const CString& s) { return vq::ToUtf8(s.str()); }

// Every entity the readers deliver from the drawing read last, as records.
std::vector<Rec> Delivered(const CDxfImport& dxf) {
    std::vector<Rec> out;
    const int n = dxf.GetEntityCount();
    for (int i = 0; i < n; ++i) {
        Rec r;
        // A continue in here moves on to the next entity and skips the push_back, so an entity
        // that can't be fetched or has another type leaves no record and shows up as a count
        // mismatch in Compare.
        switch (dxf.GetEntityType(i)) {
            case DXFCNV_LINE: {
                CDxfLine e;
                if (!dxf.GetLine(i, &e)) continue;
                r = {"LINE",
                     U(e.m_strLayer),
                     U(e.m_strLineType),
                     {e.m_dStart[0], e.m_dStart[1], e.m_dEnd[0], e.m_dEnd[1]},
                     ""};
                break;
            }
            case DXFCNV_CIRCLE: {
                CDxfCircle e;
                if (!dxf.GetCircle(i, &e)) continue;
                r = {"CIRCLE",
                     U(e.m_strLayer),
                     U(e.m_strLineType),
                     {e.m_dCenter[0], e.m_dCenter[1], e.m_dRadius},
                     ""};
                break;
            }
            case DXFCNV_ARC: {
                CDxfArc e;
                if (!dxf.GetArc(i, &e)) continue;
                r = {"ARC",
                     U(e.m_strLayer),
                     U(e.m_strLineType),
                     {e.m_dCenter[0], e.m_dCenter[1], e.m_dRadius, e.m_dStartAngle, e.m_dEndAngle},
                     ""};
                break;
            }
            case DXFCNV_TEXT: {
                CDxfText e;
                if (!dxf.GetText(i, &e)) continue;
                r = {"TEXT",
                     U(e.m_strLayer),
                     U(e.m_strLineType),
                     {e.m_dInsert[0], e.m_dInsert[1], e.m_dHeight, e.m_dRotation, e.m_dWidthFactor},
                     U(e.m_strText)};
                break;
            }
            case DXFCNV_POLYLINE: {
                CDxfPolyline e;
                if (!dxf.GetPolyline(i, &e)) continue;
                r = {"POLYLINE", U(e.m_strLayer), U(e.m_strLineType), {}, ""};
                // Closed bit and stated vertex count come first, then x, y and bulge per vertex: a
                // closed triangle gives 2 + 3 * 3 = 11 numbers.
                r.nums = {static_cast<double>(e.m_nFlags & 1),
                          static_cast<double>(e.m_nVertexCount)};
                for (const CDxfVertex& v : e.m_vertices)
                    r.nums.insert(r.nums.end(), {v.m_dLocation[0], v.m_dLocation[1], v.m_dBulge});
                break;
            }
            default:
                continue;
        }
        out.push_back(r);
    }
    return out;
}

namespace {
bool NearValue(const std::string& kind, size_t i, double got, double want) {
    // The indexes follow the order in which Delivered fills nums: 3 and 4 are an arc's start and
    // end angle, 3 is a text's rotation. Reordering there means changing this too.
    const bool angle = (kind == "ARC" && i >= 3) || (kind == "TEXT" && i == 3);
    double d = std::fabs(got - want);
    // Measures the short way round, so 359.5 against 0.5 differs by 1, not 359. This expects
    // angles no more than a full turn apart.
    if (angle) d = std::min(d, 360.0 - d);
    return d <= 1e-9;
}

}  // namespace

// Counts per kind, then each kind's records in order: names, texts, geometry.
void Compare(const std::vector<Rec>& got, const std::vector<Rec>& want) {
    // The maps hold pointers into got and want, grouped by kind, so order matters only within a
    // kind.
    std::map<std::string, std::vector<const Rec*>> g, w;
    for (const Rec& r : got) g[r.kind].push_back(&r);
    for (const Rec& r : want) w[r.kind].push_back(&r);
    for (const char* kind : {"LINE", "CIRCLE", "ARC", "TEXT", "POLYLINE"}) {
        SCOPED_TRACE(kind);
        // Leaves Compare at once on a mismatch, which keeps the indexing below in range; later
        // kinds then go unchecked.
        ASSERT_EQ(g[kind].size(), w[kind].size());
        for (size_t k = 0; k < g[kind].size(); ++k) {
            SCOPED_TRACE("record " + std::to_string(k));
            const Rec& a = *g[kind][k];
            const Rec& b = *w[kind][k];
            EXPECT_EQ(a.layer, b.layer);
            EXPECT_EQ(a.lineType, b.lineType);
            EXPECT_EQ(a.text, b.text);
            if (b.nums.empty()) continue;
            ASSERT_EQ(a.nums.size(), b.nums.size());
            for (size_t i = 0; i < a.nums.size(); ++i)
                EXPECT_TRUE(NearValue(kind, i, a.nums[i], b.nums[i]))
                    << "value " << i << ": got " << a.nums[i] << ", want " << b.nums[i];
        }
    }
}

// Reads through the driver as the add tool does; FAILs when the read fails.
bool Read(CDxfImport& dxf, const std::string& path, int adjust) {
    const int ok = dxf.ReadFile(path.c_str(), adjust);
    // Doesn't end the test, so the caller has to look at the returned value before using the
    // entities.
    EXPECT_EQ(ok, 1) << path << ": error " << dxf.LastError();
    return ok == 1;
}

// A hand-written DXF of (code, value) pairs, CR LF line ends.
std::string Dxf(const std::vector<std::pair<int, std::string>>& tags) {
    std::string s;
    for (const auto& [code, value] : tags) s += std::to_string(code) + "\r\n" + value + "\r\n";
    return s;
}

// Wraps the body in SECTION and ENDSEC; the end-of-file tag is left to Eof, which belongs last in
// a Join.
Tags Sec(const std::string& name, const Tags& body) {
    Tags t = {{0, "SECTION"}, {2, name}};
    t.insert(t.end(), body.begin(), body.end());
    t.push_back({0, "ENDSEC"});
    return t;
}

Tags Join(std::initializer_list<Tags> parts) {
    Tags t;
    for (const Tags& p : parts) t.insert(t.end(), p.begin(), p.end());
    return t;
}

Tags Eof() { return {{0, "EOF"}}; }

// Returns a complete TABLES section, ready for Join without another Sec around it.
Tags LayerTable(const Tags& entries) {
    Tags t = {{0, "TABLE"}, {2, "LAYER"}, {70, "1"}};
    t.insert(t.end(), entries.begin(), entries.end());
    t.push_back({0, "ENDTAB"});
    return Sec("TABLES", t);
}

// The line runs from (x, 0) to (1, 1). std::to_string writes six decimals, so 2.5 becomes
// "2.500000" and finer digits are lost.
Tags LineOn(const std::string& layer, double x) {
    return {{0, "LINE"}, {8, layer}, {10, std::to_string(x)}, {20, "0"}, {11, "1"}, {21, "1"}};
}

}  // namespace dxftest
