// The .piw writer and our drawing library behind it.
#include "exchange/piwwriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>

#include "elements/arc.h"
#include "elements/element.h"
#include "elements/line.h"
#include "elements/polyline.h"
#include "elements/text.h"
#include "elements/veclist.h"
#include "platform/filepath.h"
#include "platform/filereplace.h"
#include "platform/msgbox.h"
#include "platform/strings.h"

namespace {

// Converts a list of vector elements into calls on a drawing library, and those calls into
// length-prefixed binary records gathered in one string. ExportPiwFile configures a writer and
// calls Write, which fixes the scale and paper height before anything is converted, then sends
// dates, layers, elements and the optional raster. For each element the writer first stores type,
// colour, layer and line attributes in members, next derives from them the three attributes to
// send, and last emits the geometry. The library touches the output path only in WriteFile, so an
// earlier raster failure is remembered and reported there.
void LocalDate(int* year, int* month, int* day) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    *year = tm.tm_year + 1900;
    *month = tm.tm_mon + 1;
    *day = tm.tm_mday;
}

// Little-endian pieces of a record body.
struct CBody {
    std::string b;
    // Appends sizeof(T) bytes, lowest first, whatever the byte order of the machine: a 16-bit
    // 0x1234 becomes 34 12. The argument's type therefore decides the field's width in the file,
    // which is why callers go through U8, U16 and U32 with their explicit narrowing. Values too
    // large for the field keep only their low bits.
    template <class T>
    CBody& Int(T v) {
        for (std::size_t i = 0; i < sizeof(T); ++i)
            b.push_back(static_cast<char>((static_cast<std::uint64_t>(v) >> (8 * i)) & 0xFF));
        return *this;
    }
    CBody& U8(int v) { return Int(static_cast<std::uint8_t>(v)); }
    CBody& U16(int v) { return Int(static_cast<std::uint16_t>(v)); }
    CBody& U32(std::uint32_t v) { return Int(v); }
    // The bit pattern is copied with memcpy, because reading a double through an integer pointer
    // would break the aliasing rules. Int then lays the 64 bits out lowest byte first.
    CBody& D(double v) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        return Int(bits);
    }
    CBody& P(const CDPoint& p) { return D(p.x).D(p.y); }
    // The length field has 16 bits, so the length and the bytes appended are cut at the same
    // 65535. Were only one of them cut, a reader would lose its place in the record.
    CBody& Str(const std::string& s) {
        U16(static_cast<int>(s.size() > 0xFFFF ? 0xFFFF : s.size()));
        b.append(s, 0, s.size() > 0xFFFF ? 0xFFFF : s.size());
        return *this;
    }
    CBody& Attr(int lt, int col, int lay) { return U8(lt).U8(col).U16(lay); }
};

// Colours 4 and 5 change places in the CAD program's palette.
int Swap45(int c) { return c == 4 ? 5 : c == 5 ? 4 : c; }

constexpr double kHalfPi = 1.5707963267948966;
constexpr double kTwoPi = 6.283185307179586;

}  // namespace

// ---- our library ------------------------------------------------------------------------------

void CPiwFileLibrary::Record(std::uint16_t code, const std::string& body) {
    // The header takes six bytes, and the length in it counts the body alone. An empty body is
    // valid: a group end is 10 00 00 00 00 00.
    CBody head;
    head.U16(code).U32(static_cast<std::uint32_t>(body.size()));
    m_data += head.b;
    m_data += body;
}

void CPiwFileLibrary::Begin() {
    // The size is passed explicitly because the magic contains zero bytes, at which a plain C
    // string assignment would stop. Assigning also discards whatever an earlier drawing left.
    m_data.assign(kPiwMagic, sizeof kPiwMagic);
    m_bFailed = FALSE;
}
void CPiwFileLibrary::Scale(double s) { Record(kPiwScale, CBody().D(s).b); }
void CPiwFileLibrary::Created(int y, int m, int d) {
    Record(kPiwCreated, CBody().U16(y).U8(m).U8(d).b);
}
void CPiwFileLibrary::Updated(int y, int m, int d) {
    Record(kPiwUpdated, CBody().U16(y).U8(m).U8(d).b);
}
void CPiwFileLibrary::Layer(int index, const char* name, int visible) {
    // Any nonzero visibility is stored as 1, so the byte in the file is 0 or 1.
    Record(kPiwLayer, CBody().U16(index).U8(visible ? 1 : 0).Str(name ? name : "").b);
}
void CPiwFileLibrary::CurrentLayer(int index) { Record(kPiwCurrentLayer, CBody().U16(index).b); }
void CPiwFileLibrary::GroupStart(const CDPoint& at, const CString& name) {
    Record(kPiwGroupStart, CBody().P(at).Str(name.str()).b);
}
void CPiwFileLibrary::GroupEnd() { Record(kPiwGroupEnd, std::string()); }
void CPiwFileLibrary::Line(const CDPoint& a, const CDPoint& b, int lt, int col, int lay) {
    Record(kPiwLine, CBody().P(a).P(b).Attr(lt, col, lay).b);
}
void CPiwFileLibrary::Circle(const CDPoint& c, double r, int lt, int col, int lay) {
    Record(kPiwCircle, CBody().P(c).D(r).Attr(lt, col, lay).b);
}
void CPiwFileLibrary::Arc(const CDPoint& c, double r, const CDPoint& s, const CDPoint& e, int lt,
                          int col, int lay) {
    Record(kPiwArc, CBody().P(c).D(r).P(s).P(e).Attr(lt, col, lay).b);
}
void CPiwFileLibrary::Text(const CDPoint& at, const char* text, const double record[9], int col,
                           int lay) {
    // The body is built in steps because the nine doubles come from a loop. Text has no line type,
    // so its record ends with colour and layer instead of the full Attr tail.
    CBody b;
    b.P(at);
    for (int i = 0; i < 9; ++i) b.D(record[i]);
    b.Str(text ? text : "").U8(col).U16(lay);
    Record(kPiwText, b.b);
}
void CPiwFileLibrary::Ellipse(const CDPoint& c, double a, double b, double angle, int lt, int col,
                              int lay) {
    Record(kPiwEllipse, CBody().P(c).D(a).D(b).D(angle).Attr(lt, col, lay).b);
}
void CPiwFileLibrary::EllipticArc(const CDPoint& c, double a, double b, double angle,
                                  const CDPoint& s, const CDPoint& e, int lt, int col, int lay) {
    Record(kPiwEllipticArc, CBody().P(c).D(a).D(b).D(angle).P(s).P(e).Attr(lt, col, lay).b);
}
void CPiwFileLibrary::Raster(const CDPoint& at, const char* tiffPath, double scale) {
    std::ifstream in(tiffPath ? tiffPath : "", std::ios::binary);
    if (!in) {
        // The calls return nothing, so the failure is kept in this flag; it makes WriteFile refuse
        // the drawing and lasts until the next Begin.
        m_bFailed = TRUE;
        return;
    }
    // The extra parentheses round the first iterator keep this from being parsed as a function
    // declaration. The image is held whole in memory because its length has to precede its bytes
    // in the record.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CBody b;
    b.P(at).D(scale).U32(static_cast<std::uint32_t>(bytes.size()));
    b.b += bytes;
    Record(kPiwRaster, b.b);
}
BOOL CPiwFileLibrary::WriteFile(const char* path) {
    if (m_bFailed || !path || !*path) return FALSE;
    // The end record goes onto a copy, so m_data stays without an end mark and a second WriteFile
    // would not write two of them.
    std::string all = m_data;
    all += CBody().U16(kPiwEnd).U32(0).b;
    return WriteFileReplacing(path, all.data(), all.size(), "TMP");
}
// Only the records are dropped. The failure flag is left alone, so Failed() still answers after
// the drawing has ended.
void CPiwFileLibrary::End() { m_data.clear(); }

// ---- the writer -------------------------------------------------------------------------------

CPiwWriter::CPiwWriter(CPiwLibrary* library) : m_lib(library ? library : &m_own) {}

const tagCnvParam& CPiwWriter::P() const {
    return m_pParams ? *m_pParams : AppSettings().m_CnvParam;
}

// Scales a point and turns the y axis over, using the height and scale that Write set beforehand.
// With a height of 297 and a scale of 2, a document y of 97 becomes 594 - 194 = 400.
CDPoint CPiwWriter::Out(const CDPoint& p) const {
    return CDPoint(p.x * m_dScale, m_dPaperHeight * m_dScale - p.y * m_dScale);
}

BOOL CPiwWriter::Write(const tagCnvLayerItem* items, CVecList* list, double paperWidth,
                       double paperHeight, const char* path, BOOL withRaster,
                       const char* rasterPath) {
    (void)paperWidth;
    // Bad arguments are turned away before Begin, so the library sees no calls at all in that
    // case.
    if (!list || !path || !*path) return FALSE;
    m_lib->Begin();
    m_pItems = items;
    // The factor is reset first because a writer can be used again after a scaled drawing. With
    // num 1 and den 50 it becomes 1 / (1 / 50) = 50; if either is zero or negative it stays 1,
    // which also avoids a division by zero.
    m_dScale = 1.0;
    if (m_bApplyScale && m_nScaleNum > 0 && m_nScaleDen > 0)
        m_dScale = 1.0 / (static_cast<double>(m_nScaleNum) / m_nScaleDen);
    m_lib->Scale(m_dScale);
    list->RecalcBounds();
    // Must be set before WriteElements, since Out and the group insertion points measure y from
    // it.
    m_dPaperHeight = paperHeight;
    WriteDates();
    WriteLayers();
    WriteElements(list);
    BOOL ok = TRUE;
    if (withRaster) {
        const std::string tif =
            rasterPath && *rasterPath ? std::string(rasterPath) : PathWithoutExtension(path) + ".tif";
        m_lib->Raster(CDPoint(0, 0), tif.c_str(), 1.0);
        // Deleting here relies on the promise of CPiwLibrary::Raster that the file is no longer
        // needed once the call returns. A library that only kept the path would find nothing at
        // WriteFile.
        std::remove(tif.c_str());
    }
    // The library writes the finished file in one step, so a failure leaves no part of it.
    ok = m_lib->WriteFile(path);
    // Has to follow WriteFile, because our library throws its records away here.
    m_lib->End();
    return ok;
}

// The date source is asked once and the result used for both records, so they agree even when the
// export runs across midnight.
void CPiwWriter::WriteDates() {
    int y = 0, m = 0, d = 0;
    (m_date ? m_date : LocalDate)(&y, &m, &d);
    m_lib->Created(y, m, d);
    m_lib->Updated(y, m, d);
}

void CPiwWriter::WriteLayers() {
    static const char* const kTypeLayers[9] = {"LINE",     "ARC",  "CIRCLE", "TEXT", "ARROW",
                                               "POLYLINE", "OVAL", "EARC",   "FILL"};
    // Without layer items, or past the layer count, the name falls back to an empty string and the
    // visibility below to 1, so the item array is not read beyond its end.
    auto name = [this](int i) { return m_pItems && i < m_nLayerCount ? m_pItems[i].name : ""; };
    auto visible = [this](int i) {
        return m_pItems && i < m_nLayerCount ? m_pItems[i].visible : 1;
    };
    // The layers declared here must fit the numbers SetElementAttributes hands out under the same
    // scheme: the document's own layers for 1, one per element type for 2, a fixed set of 24 for
    // 3, otherwise a single layer. Change both switches together.
    switch (P().layerScheme) {
        case 1:
            for (int i = 0; i < m_nLayerCount; ++i) m_lib->Layer(i, name(i), visible(i));
            m_lib->CurrentLayer(m_nActiveLayer);
            break;
        case 2:
            for (int i = 0; i < 9; ++i) m_lib->Layer(i, kTypeLayers[i], 1);
            m_lib->CurrentLayer(0);
            break;
        case 3:
            for (int i = 0; i < 24; ++i) m_lib->Layer(i, "", 1);
            m_lib->CurrentLayer(0);
            break;
        default:
            m_lib->Layer(0, name(0), 1);
            m_lib->CurrentLayer(0);
            break;
    }
}

// Turns the current element's members into the m_lt, m_col and m_lay that WriteElement sends. It
// relies on WriteElements having refreshed m_nLineType, m_nWidthClass, m_nColor and m_nLayer for
// this same element; otherwise the previous element's values would be used.
void CPiwWriter::SetElementAttributes(const CVecElement* e) {
    const int type = e->GetType();
    // Line types are sent counting from 1, and text gets the first one whatever its attributes
    // say.
    m_lt = type == kVecText ? 1 : m_nLineType + 1;
    switch (P().layerScheme) {
        case 0:
            m_col = Swap45(m_nColor);
            m_lay = 1;
            break;
        case 1:
            m_col = Swap45(m_nColor);
            // No offset is added here because WriteElements has already stored the layer plus one.
            m_lay = m_nLayer;
            break;
        case 2: {
            // Indexed by element type, with slot 0 unused. Types 4 and 5 trade places so that each
            // lands on its name in kTypeLayers, counted from 1: type 4 gives 5, the ARROW entry.
            static const int kByType[10] = {0, 1, 2, 3, 5, 4, 6, 7, 8, 9};
            m_col = 1;
            m_lay = type >= 1 && type <= 9 ? kByType[type] : 1;
            break;
        }
        default: {
            // The clamp to 0..15 keeps the layerColor index in range and the layer within 1..16,
            // inside the 24 declared. A class of 20 counts as 15 and goes to layer 16.
            const int cls = m_nWidthClass < 0 ? 0 : m_nWidthClass > 15 ? 15 : m_nWidthClass;
            // The table entry is raised by one before the swap, as element colours are: an entry
            // of 3 becomes 4 and is sent as 5.
            m_col = type == kVecText ? 1 : Swap45(P().layerColor[cls] + 1);
            m_lay = type == kVecText ? 1 : cls + 1;
            break;
        }
    }
}

// Walks the list once in order, tracking whether a group is open. Groups are kept flat and each
// start gets exactly one end: a new head, the first element outside the group or the end of the
// list closes it.
void CPiwWriter::WriteElements(CVecList* list) {
    bool open = false;
    int group = 0;
    for (int i = 0; i < list->GetCount(); ++i) {
        const CVecElement* e = list->GetAt(i);
        if (!e) continue;
        m_nType = e->GetType();
        // Two neighbouring colour indices share one number, counted from 1: 6 and 7 both give 4.
        m_nColor = e->m_nColor / 2 + 1;
        m_nLayer = e->m_nLayer + 1;
        // Cleared for each element because GetLineAttr is asked only for types 1 to 9; the others
        // would otherwise inherit the values of the element before.
        m_nLineType = 0;
        m_nWidthClass = 0;
        if (P().outputBlocks) {
            if (e->m_nFlags & kElemGroupHead) {
                // A head can directly follow another group's members, so the earlier group is
                // ended before the new one starts.
                if (open) m_lib->GroupEnd();
                CDRect box;
                int last = i;
                list->GetGroupBounds(i, &box, &last);
                char name[32];
                // The counter starts at 0 in each call, so names are unique within a drawing:
                // Group0, Group1 and so on.
                std::snprintf(name, sizeof name, "Group%1d", group++);
                m_lib->GroupStart(CDPoint(box.x1 * m_dScale,
                                          m_dPaperHeight * m_dScale - box.y2 * m_dScale),
                                  CString(name));
                open = true;
            } else if (!(e->m_nFlags & kElemGroupMember) && open) {
                m_lib->GroupEnd();
                open = false;
            }
        }
        if (m_nType >= 1 && m_nType <= 9) e->GetLineAttr(&m_nLineType, &m_nWidthClass);
        SetElementAttributes(e);
        WriteElement(e);
    }
    // A group that runs to the last element meets no later element to close it.
    if (open) m_lib->GroupEnd();
}

// Emits the geometry for the type in m_nType, which also decides which cast of e is valid. Points
// pass through Out and lengths are multiplied by m_dScale; angles need no scaling.
void CPiwWriter::WriteElement(const CVecElement* e) {
    switch (m_nType) {
        case kVecLine: {
            const auto* l = static_cast<const CVecLine*>(e);
            m_lib->Line(Out(l->m_ptStart), Out(l->m_ptEnd), m_lt, m_col, m_lay);
            break;
        }
        case kVecArc: {
            const auto* a = static_cast<const CVecArc*>(e);
            m_lib->Arc(Out(a->m_ptCenter), a->m_dRadius * m_dScale, Out(a->m_ptStart),
                       Out(a->m_ptEnd), m_lt, m_col, m_lay);
            break;
        }
        case kVecCircle: {
            const auto* c = static_cast<const CVecCircle*>(e);
            m_lib->Circle(Out(c->m_ptCenter), c->m_dRadius * m_dScale, m_lt, m_col, m_lay);
            break;
        }
        case kVecArrow: {
            const auto* a = static_cast<const CVecArrow*>(e);
            // An arrow is sent as two separate lines meeting at the tip, barb to tip and tip to
            // barb.
            m_lib->Line(Out(a->m_ptBarb1), Out(a->m_ptTip), m_lt, m_col, m_lay);
            m_lib->Line(Out(a->m_ptTip), Out(a->m_ptBarb2), m_lt, m_col, m_lay);
            break;
        }
        case kVecText: {
            const auto* t = static_cast<const CVecText*>(e);
            std::string s = t->m_strText.str();
            // The closing CR LF is dropped first so that it does not turn into a line break after
            // the last line.
            if (s.size() >= 2 && s.compare(s.size() - 2, 2, "\r\n") == 0) s.resize(s.size() - 2);
            std::string conv;
            for (std::size_t i = 0; i < s.size(); ++i) {
                if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
                    // Each inner CR LF becomes the two bytes 1C and 'n', and the extra step skips
                    // the LF. Other bytes pass unchanged.
                    conv += "\x1C" "n";
                    ++i;
                } else {
                    conv += s[i];
                }
            }
            // The widest line is measured in bytes, so a double-byte character counts as two
            // places.
            std::size_t longest = 0;
            for (const std::string& line : SplitTextLines(t->m_strText.str()))
                longest = std::max(longest, line.size());
            // The pitch per byte is the text width shared over the longest line; empty text gives
            // 0 instead of a division by zero.
            const double p = longest ? t->m_dWidth / static_cast<double>(longest) : 0.0;
            const double h = t->m_dHeight;
            // The direction's y is negated because output y grows upward. With a width of 20, a
            // longest line of 10 bytes and a height of 5, the pitch is 2, the gaps are 0.56 and
            // the reduced height is 4.44.
            const double rec[9] = {t->m_ptDir.x, -t->m_ptDir.y, p,       h - 0.28 * p, 0.28 * p,
                                   0.28 * p,     kHalfPi,       0.0,     0.0};
            m_lib->Text(Out(t->m_ptPos), conv.c_str(), rec, m_col, m_lay);
            break;
        }
        case kVecPolyline: {
            const auto* pl = static_cast<const CVecPolyline*>(e);
            const int n = pl->m_nCount;
            // A closed polyline has one segment more, from the last vertex back to the first: four
            // vertices give 4 segments closed and 3 open.
            const int segments = pl->m_bOpen ? n - 1 : n;
            for (int i = 0; i < segments && n >= 2; ++i)
                m_lib->Line(Out(pl->m_pVertices[i]), Out(pl->m_pVertices[(i + 1) % n]), m_lt,
                            m_col, m_lay);
            break;
        }
        case kVecOval:
        case kVecEArc: {
            const bool isArc = m_nType == kVecEArc;
            // Both casts are made up front, but only the pointer matching isArc may be read.
            const auto* o = static_cast<const CVecOval*>(e);
            const auto* ea = static_cast<const CVecEArc*>(e);
            const CDPoint c = isArc ? ea->m_ptCenter : o->m_ptCenter;
            double a = isArc ? ea->m_dRadiusX : o->m_dRadiusX;
            double b = isArc ? ea->m_dRadiusY : o->m_dRadiusY;
            double theta = isArc ? ea->m_dAngle : o->m_dAngle;
            // The first radius sent is to be the longer one, so the radii are exchanged and the
            // angle turned by a quarter to keep the same shape. Radii 2 and 5 at angle 0 become 5
            // and 2 at half pi. The zero test guards the division.
            if (a != 0.0 && b / a > 1.0) {
                std::swap(a, b);
                theta += kHalfPi;
            }
            // The major axis end turned about the centre, its direction with y upward.
            const CDPoint end(c.x + a * std::cos(theta), c.y - a * std::sin(theta));
            double angle = std::atan2(c.y - end.y, end.x - c.x);
            // atan2 answers between minus pi and pi, so a negative angle gets a full turn added:
            // minus half pi is sent as one and a half pi.
            if (angle < 0) angle += kTwoPi;
            if (isArc)
                m_lib->EllipticArc(Out(c), a * m_dScale, b * m_dScale, angle, Out(ea->m_ptStart),
                                   Out(ea->m_ptEnd), m_lt, m_col, m_lay);
            else
                m_lib->Ellipse(Out(c), a * m_dScale, b * m_dScale, angle, m_lt, m_col, m_lay);
            break;
        }
        default:  // fills, guidelines, dimensions and nested lists have no .piw form
            break;
    }
}

BOOL ExportPiwFile(const char* temp, CVecList* list, const CPiwExportDoc& doc,
                   const tagCnvParam& params, BOOL withRaster, const char* rasterPath) {
    // A fresh writer for each export, so no scale, group or attribute state carries over. It keeps
    // only pointers to params and the layer items, which need to live just until Write returns.
    CPiwWriter writer;
    writer.SetParams(&params);
    writer.SetLayerCount(doc.layerCount);
    writer.SetActiveLayer(doc.activeLayer);
    writer.SetDocScale(doc.scaleNum, doc.scaleDen);
    writer.SetApplyScale(doc.applyScale);
    writer.SetDateSource(doc.date);
    return writer.Write(doc.layers, list, doc.paperWidth, doc.paperHeight, temp, withRaster,
                        rasterPath);
}
