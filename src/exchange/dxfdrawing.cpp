/*
 * Parses a text DXF into a flat list of simple entities plus header variables, layers and line
 * types. LoadDxf checks the bytes and runs a Loader, which pulls code/value pairs from Tagger and
 * strings through Decoder. Entities are first read into Src records; blocks keep theirs, while
 * those of the ENTITIES section go straight to Emit, which explodes inserts recursively and turns
 * curves into polylines. Blocks therefore have to be read before the inserts that use them. Spend
 * limits the work and Charge the memory; a broken limit or bad input throws Failure, which LoadDxf
 * turns into an error code and an empty Drawing.
 */
#include "exchange/dxfdrawing.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <new>

#include "platform/cp932.h"
#include "platform/cstring.h"

namespace vq::dxf {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kDegPerRad = 180.0 / kPi;
constexpr double kRadPerDeg = kPi / 180.0;
// Curves that become polylines: segments per full turn of an ellipse or a circle.
constexpr int kCurveSegments = 96;
// Files with entities stop now and then to ask whether to go on.
constexpr std::size_t kStopInterval = 4096;

// Thrown from any depth of the parser and caught in LoadDxf, so the reading code needs no error
// returns; unwinding closes the decoder's iconv handle.
struct Failure {
    LoadError error;
};
[[noreturn]] void Fail(LoadError e) { throw Failure{e}; }

// ---- names and numbers ----

// The key a name is matched by: ASCII letters upper-cased, double-byte characters kept.
std::string NameKey(std::string_view name) {
    CString s{std::string(name)};
    s.MakeUpper();
    return s.str();
}

// A carriage return is cut only at the end, where a CR LF line leaves one.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// from_chars ignores the locale, so the decimal sign is a point everywhere, but it refuses a
// leading '+', which is cut first. The whole text must be a finite number. v may have been changed
// even when false is returned: "12x" stores 12 before the rest is refused.
bool TryDouble(std::string_view s, double& v) {
    s = Trim(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    const char* end = s.data() + s.size();
    auto r = std::from_chars(s.data(), end, v, std::chars_format::general);
    return r.ec == std::errc() && r.ptr == end && std::isfinite(v);
}

bool TryInt(std::string_view s, std::int32_t& v) {
    s = Trim(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    const char* end = s.data() + s.size();
    long long n = 0;
    auto r = std::from_chars(s.data(), end, n);
    if (r.ec == std::errc() && r.ptr == end) {
        // A whole number outside 32 bits is refused rather than wrapped.
        if (n < INT32_MIN || n > INT32_MAX) return false;
        v = static_cast<std::int32_t>(n);
        return true;
    }
    // Some writers store integers as reals.
    double d = 0.0;
    // The fraction is cut off, so "3.0" gives 3 and "2.9" gives 2. The range is tested before the
    // cast, which is undefined for a double that does not fit.
    if (!TryDouble(s, d) || d < INT32_MIN || d > INT32_MAX) return false;
    v = static_cast<std::int32_t>(d);
    return true;
}

// For values the drawing depends on: one unreadable number ends the whole load with BadValue.
double Real(std::string_view s) {
    double v = 0.0;
    if (!TryDouble(s, v)) Fail(LoadError::BadValue);
    return v;
}

std::int32_t Int(std::string_view s) {
    std::int32_t v = 0;
    if (!TryInt(s, v)) Fail(LoadError::BadValue);
    return v;
}

// Group codes whose values are reals. With IsIntCode it decides which header values are checked as
// numbers and which are decoded as text at the end.
bool IsRealCode(int code) {
    return (code >= 10 && code <= 59) || (code >= 110 && code <= 149) ||
           (code >= 210 && code <= 239) || (code >= 460 && code <= 469);
}
bool IsIntCode(int code) {
    return (code >= 60 && code <= 79) || (code >= 90 && code <= 99) ||
           (code >= 170 && code <= 179) || (code >= 270 && code <= 289) ||
           (code >= 370 && code <= 389) || (code >= 400 && code <= 409);
}

// ---- text encodings ----

void AppendUtf8(std::string& out, std::uint32_t cp) {
    // Three bytes are enough, since an escape holds four hex digits and so at most 0xFFFF.
    // Example: 0x3042 becomes E3 81 82.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
        // Half of a surrogate pair is no character by itself and has no valid UTF-8 form.
        out += '?';
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code point of a "\U+XXXX" escape at s[i], or -1.
long UnicodeEscapeAt(std::string_view s, std::size_t i) {
    // An escape takes seven characters: backslash, U, plus sign and four digits. A shorter rest or
    // a wrong character gives -1, and the callers then copy the backslash as ordinary text.
    if (i + 7 > s.size() || s[i] != '\\' || (s[i + 1] != 'U' && s[i + 1] != 'u') || s[i + 2] != '+')
        return -1;
    long cp = 0;
    for (std::size_t k = 3; k < 7; ++k) {
        const int d = HexDigit(s[i + k]);
        if (d < 0) return -1;
        cp = cp * 16 + d;
    }
    return cp;
}

// Converts a single-byte or foreign code page to UTF-8; undecodable bytes become '?'.
std::string ForeignToUtf8(iconv_t cd, std::string_view in) {
    std::string out;
    // The descriptor is shared by all strings, so each one starts from the initial shift state,
    // not from where the last one ended.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* ip = const_cast<char*>(in.data());
    std::size_t il = in.size();
    char buf[1024];
    while (il > 0) {
        char* op = buf;
        std::size_t ol = sizeof buf;
        const std::size_t r = iconv(cd, &ip, &il, &op, &ol);
        out.append(buf, static_cast<std::size_t>(op - buf));
        // E2BIG only says that buf is full; iconv has moved ip and il past what it converted, and
        // the next round goes on from there. Any other error skips one byte, so the loop always
        // moves forward and ends.
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            out += '?';
            ++ip;
            --il;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

// Turns the file's strings into CP932: UTF-8 for R2007 and later, else the code page the
// header declares (CP932 when it declares none); "\U+XXXX" escapes in every version.
class Decoder {
public:
    Decoder() = default;
    ~Decoder() { Close(); }
    // The decoder owns its iconv handle; a copy would close the same handle a second time.
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    void Configure(std::string_view acadVer, std::string_view codePage) {
        Close();
        m_mode = Mode::Cp932;
        // The part after "AC" is compared as text, which orders four-digit versions correctly:
        // "1015" comes before "1021", "1032" after it.
        if (acadVer.size() >= 6 && acadVer.substr(0, 2) == "AC" && acadVer.substr(2) >= "1021") {
            m_mode = Mode::Utf8;
            return;
        }
        // Brings the declared name into the form iconv knows: "ANSI_1252" becomes "CP1252",
        // "DOS850" becomes "CP850". Other names are tried as they stand.
        std::string cp = NameKey(Trim(codePage));
        if (cp.rfind("ANSI_", 0) == 0)
            cp = "CP" + cp.substr(5);
        else if (cp.rfind("DOS", 0) == 0)
            cp = "CP" + cp.substr(3);
        if (cp.empty() || cp == "CP932") return;
        if (cp == "UTF8" || cp == "UTF-8") {
            m_mode = Mode::Utf8;
            return;
        }
        iconv_t cd = iconv_open("UTF-8", cp.c_str());
        if (cd == reinterpret_cast<iconv_t>(-1)) return;  // unknown: taken as CP932
        m_cd = cd;
        ++m_opened;
        m_mode = Mode::Foreign;
    }

    std::size_t Opened() const { return m_opened; }
    std::size_t Decoded() const { return m_decoded; }

    std::string operator()(std::string_view raw) const {
        ++m_decoded;
        bool plain = true;
        // Plain ASCII without a backslash reads the same in every supported encoding and can hold
        // no escape, so most names skip the conversion.
        for (char c : raw)
            if (static_cast<unsigned char>(c) >= 0x80 || c == '\\') {
                plain = false;
                break;
            }
        if (plain) return std::string(raw);
        switch (m_mode) {
            case Mode::Utf8:
                // In UTF-8 the byte of a backslash never occurs inside a longer character, so
                // escapes can be searched byte by byte before the conversion.
                return FromUtf8(Unescape(raw));
            case Mode::Foreign:
                // Converted first, because Unescape writes its characters as UTF-8 and the text
                // around them has to be in the same encoding.
                return FromUtf8(Unescape(ForeignToUtf8(m_cd, raw)));
            case Mode::Cp932:
            default:
                return Cp932Unescape(raw);
        }
    }

private:
    enum class Mode { Cp932, Utf8, Foreign };

    static std::string FromUtf8(const std::string& utf8) { return vq::FromUtf8(utf8).str(); }

    static std::string Unescape(std::string_view s) {
        std::string out;
        out.reserve(s.size());
        for (std::size_t i = 0; i < s.size();) {
            const long cp = s[i] == '\\' ? UnicodeEscapeAt(s, i) : -1;
            if (cp >= 0) {
                AppendUtf8(out, static_cast<std::uint32_t>(cp));
                i += 7;
            } else {
                out += s[i++];
            }
        }
        return out;
    }

    // CP932 text: a trail byte may be 0x5C, so double-byte characters are stepped whole.
    static std::string Cp932Unescape(std::string_view s) {
        std::string out;
        out.reserve(s.size());
        for (std::size_t i = 0; i < s.size();) {
            const unsigned char c = static_cast<unsigned char>(s[i]);
            // A lead byte that ends the string has no partner; it falls through and is copied
            // alone.
            if (IsCp932LeadByte(c) && i + 1 < s.size()) {
                out.append(s.substr(i, 2));
                i += 2;
                continue;
            }
            const long cp = c == '\\' ? UnicodeEscapeAt(s, i) : -1;
            if (cp >= 0) {
                // The text around the escape is already CP932, so only the escaped character goes
                // through UTF-8.
                std::string u;
                AppendUtf8(u, static_cast<std::uint32_t>(cp));
                out += vq::FromUtf8(u).str();
                i += 7;
            } else {
                out += s[i++];
            }
        }
        return out;
    }

    void Close() {
        if (m_cd != reinterpret_cast<iconv_t>(-1)) iconv_close(m_cd);
        // Marks the handle as closed, so that Configure can be called again and the destructor
        // does not close it twice.
        m_cd = reinterpret_cast<iconv_t>(-1);
    }

    Mode m_mode = Mode::Cp932;
    iconv_t m_cd = reinterpret_cast<iconv_t>(-1);
    std::size_t m_opened = 0;
    mutable std::size_t m_decoded = 0;
};

// ---- group codes ----

struct Tag {
    int code = 0;
    // A view into the file's bytes, not a copy: it is good only as long as the data given to the
    // Tagger, and has to be copied or decoded to be kept.
    std::string_view value;
};

// Reads code / value line pairs; comments (999) are passed over.
class Tagger {
public:
    explicit Tagger(std::string_view data) : m_p(data.data()), m_end(data.data() + data.size()) {}

    // The next tag; fails with Truncated at the end of the data.
    Tag Next() {
        // Only one tag can be put back; a second Back before the next call changes nothing.
        if (m_back) {
            m_back = false;
            return m_last;
        }
        for (;;) {
            std::string_view codeLine;
            if (!Line(codeLine)) Fail(LoadError::Truncated);
            codeLine = Trim(codeLine);
            int code = 0;
            const char* end = codeLine.data() + codeLine.size();
            auto r = std::from_chars(codeLine.data(), end, code);
            // The code line must be an integer from 0 to 1071 and nothing else. Since codes and
            // values alternate, one lost line shifts all that follow and usually shows up here.
            if (codeLine.empty() || r.ec != std::errc() || r.ptr != end || code < 0 || code > 1071)
                Fail(LoadError::BadCode);
            std::string_view value;
            if (!Line(value)) Fail(LoadError::Truncated);
            // The comment's value line has been read already, so the pairs stay in step.
            if (code == 999) continue;
            // Only the markers are trimmed, as they are compared with exact words; blanks in other
            // values may belong to a text.
            if (code == 0) value = Trim(value);
            m_last = Tag{code, value};
            return m_last;
        }
    }
    // The tag read last comes again.
    void Back() { m_back = true; }
    // Blanks, line ends and the byte 0x1A after the last tag do not count as data. A tag that was
    // put back does, so callers can test this before asking for the next one.
    bool AtEnd() const {
        const char* p = m_p;
        while (p < m_end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == 0x1A))
            ++p;
        return p == m_end && !m_back;
    }

private:
    // The last line counts even without a line end, and a CR before the LF is dropped, so both
    // kinds of line ends work.
    bool Line(std::string_view& line) {
        if (m_p >= m_end) return false;
        const char* nl = static_cast<const char*>(std::memchr(m_p, '\n', m_end - m_p));
        const char* stop = nl ? nl : m_end;
        line = std::string_view(m_p, static_cast<std::size_t>(stop - m_p));
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        m_p = nl ? nl + 1 : m_end;
        return true;
    }

    const char* m_p;
    const char* m_end;
    Tag m_last;
    bool m_back = false;
};

// ---- entities as the file holds them ----

enum class Kind {
    Line,
    Arc,
    Circle,
    Text,
    MText,
    Polyline,
    LwPolyline,
    Vertex,
    SeqEnd,
    Insert,
    Attrib,
    AttDef,
    Ellipse,
    Spline,
    Dimension,
    Point,
    Trace,
    Solid,
    Shape,
    Face3d,
    Other,
};

Kind KindOf(std::string_view name) {
    static const std::pair<std::string_view, Kind> kKinds[] = {
        {"LINE", Kind::Line},
        {"ARC", Kind::Arc},
        {"CIRCLE", Kind::Circle},
        {"TEXT", Kind::Text},
        {"MTEXT", Kind::MText},
        {"POLYLINE", Kind::Polyline},
        {"LWPOLYLINE", Kind::LwPolyline},
        {"VERTEX", Kind::Vertex},
        {"SEQEND", Kind::SeqEnd},
        {"INSERT", Kind::Insert},
        {"ATTRIB", Kind::Attrib},
        {"ATTDEF", Kind::AttDef},
        {"ELLIPSE", Kind::Ellipse},
        {"SPLINE", Kind::Spline},
        {"DIMENSION", Kind::Dimension},
        {"POINT", Kind::Point},
        {"TRACE", Kind::Trace},
        {"SOLID", Kind::Solid},
        {"SHAPE", Kind::Shape},
        {"3DFACE", Kind::Face3d},
    };
    // Compared exactly, in upper case. A name not in the table becomes Other, which ReadEntities
    // passes over with all its groups.
    for (const auto& k : kKinds)
        if (k.first == name) return k.second;
    return Kind::Other;
}

// The properties that any entity may carry. The initial values stand for groups the file leaves
// out; hasLayer and hasLineType tell a missing name from one that was given.
struct Head {
    bool hasLayer = false;
    bool hasLineType = false;
    std::int32_t color = 256;
    std::int32_t paper = 0;
    std::string layer;
    std::string lineType;
    double extrusion[3] = {0.0, 0.0, 1.0};
    double thickness = 0.0;
};

struct Vtx {
    Head head;
    bool ownHead = false;  // a VERTEX of the file; else the polyline's head applies
    double p[3] = {};
    double w0 = 0.0, w1 = 0.0, bulge = 0.0, tangent = 0.0;
    std::int32_t flags = 0;
    std::int32_t index[4] = {};
};

using P3 = std::array<double, 3>;

// One entity as read, with the fields named after their group codes. What a field means depends on
// kind: g40 is a radius for a circle, a height for a text and an axis ratio for an ellipse.
struct Src {
    Kind kind = Kind::Other;
    Head head;
    double p[4][3] = {};  // groups 10..13, 20..23, 30..33
    bool has11 = false;
    double g38 = 0.0, g40 = 0.0, g41 = 0.0, g42 = 0.0, g43 = 0.0, g44 = 0.0, g45 = 0.0;
    double g50 = 0.0, g51 = 0.0;
    std::int32_t g66 = 0, g70 = 0, g71 = 0, g72 = 0, g73 = 0, g74 = 0, g75 = 0;
    std::string s1, s2, s7;  // text, name or tag, style
    std::vector<Vtx> verts;
    std::vector<double> knots, weights;
    std::vector<P3> ctrl, fit;
    std::vector<Src> attribs;

    // Groups the file leaves out have defaults that differ by kind: a text has width factor 1, an
    // insert scale 1 and a single row and column, an ellipse runs from 0 to a full turn.
    explicit Src(Kind k) : kind(k) {
        switch (k) {
            case Kind::Text:
            case Kind::Attrib:
            case Kind::AttDef:
                g41 = 1.0;
                break;
            case Kind::Insert:
                g41 = g42 = g43 = 1.0;
                g70 = g71 = 1;
                break;
            case Kind::MText:
                g44 = 1.0;
                g71 = 1;
                break;
            case Kind::Ellipse:
                g40 = 1.0;
                g42 = kTwoPi;
                break;
            default:
                break;
        }
    }
};

struct Block {
    // The point of the block that lands on the insertion point; EmitInsert subtracts it before it
    // scales and rotates.
    double base[3] = {};
    std::vector<Src> entities;
    std::size_t charged = 0;  // what the block holds, given back when it is replaced
};

// ---- the loader ----

class Loader {
public:
    Loader(std::string_view data, const LoadOptions& options, Drawing* out)
        : m_tg(data), m_options(options), m_out(out) {}

    void Run();
    LoadCounters Counters() const {
        return {m_work, m_bytes, m_dec.Decoded(), m_dec.Opened()};
    }

private:
    // sections
    void ReadHeader();
    void ReadHeaderVariables(bool loose);
    void SettleHeader();
    void DecodeHeader();
    void ReadTables();
    void ReadTable(std::string_view name);
    void ReadBlocks();
    void SkipSection();
    void SkipGroups();

    // entities of the file
    template <class Sink>
    void ReadEntities(std::string_view endName, Sink&& sink);
    void ReadGroups(Src& s);
    void ReadVertex(Vtx& v);
    void CheckStop();

    // the flat list
    struct Xf {
        // An affine map: x' = a*x + b*y + c and y' = d*x + e*y + f, while z is only scaled by sz
        // and shifted by tz.
        double a = 1, b = 0, c = 0, d = 0, e = 1, f = 0, sz = 1, tz = 0;
        // Kept by hand and not worked out from the numbers: code that changes a coefficient has to
        // clear it, or the entity is taken over unchanged.
        bool identity = true;
        void Map(const double* in, double* out) const {
            const double x = in[0], y = in[1];
            out[0] = a * x + b * y + c;
            out[1] = d * x + e * y + f;
            out[2] = sz * in[2] + tz;
        }
        // For directions: the shift c, f is left out.
        void Vec(double x, double y, double& ox, double& oy) const {
            ox = a * x + b * y;
            oy = d * x + e * y;
        }
        double Det() const { return a * e - b * d; }
        // this after inner
        Xf After(const Xf& in) const {
            // The matrix product with inner applied first. With inner doubling x and this one
            // shifting by 10, r.a is 2 and r.c is 10, so x = 3 goes to 16.
            Xf r;
            r.a = a * in.a + b * in.d;
            r.b = a * in.b + b * in.e;
            r.c = a * in.c + b * in.f + c;
            r.d = d * in.a + e * in.d;
            r.e = d * in.b + e * in.e;
            r.f = d * in.c + e * in.f + f;
            r.sz = sz * in.sz;
            r.tz = sz * in.tz + tz;
            r.identity = identity && in.identity;
            return r;
        }
        // rotation and uniform scale, possibly mirrored: circles stay circles
        bool Conformal() const {
            // The tolerance follows the largest coefficient, so the test works alike for tiny and
            // huge scales. The first pair of conditions holds for rotations, the second for
            // mirrored ones; scales of 2 and 3 along x and y meet neither.
            const double m = std::max({std::fabs(a), std::fabs(b), std::fabs(d), std::fabs(e)});
            const double tol = 1e-12 * m;
            return (std::fabs(a - e) <= tol && std::fabs(b + d) <= tol) ||
                   (std::fabs(a + e) <= tol && std::fabs(b - d) <= tol);
        }
    };
    // Where an entity stands in the explosion. parent points to a Head on the stack of the
    // EmitInsert that is running, so a Ctx must not outlive that call.
    struct Ctx {
        Xf xf;
        const Head* parent = nullptr;  // the insert that the entity belongs to
        int depth = 0;
    };

    void Emit(const Src& s, const Ctx& ctx);
    Entity& Push(std::int16_t type, const Head& head, const Ctx& ctx);
    Head Resolve(const Head& h, const Ctx& ctx) const;
    static Xf OcsOf(const Head& h);
    void EmitText(const Src& s, const Ctx& ctx, bool attrib);
    void EmitPolyline(const Src& s, const Ctx& ctx);
    void EmitPoints(const Head& h, const std::vector<P3>& pts, bool closed, const Ctx& ctx);
    void EmitArcLike(const Src& s, const Ctx& ctx, bool circle);
    void EmitEllipse(const Src& s, const Ctx& ctx);
    void EmitSpline(const Src& s, const Ctx& ctx);
    void EmitMText(const Src& s, const Ctx& ctx);
    void EmitInsert(const Src& s, const Ctx& ctx, bool dimension);
    static Src LwToPolyline(const Src& s);
    void Spend(std::size_t n);
    void Charge(std::size_t bytes);
    void Release(std::size_t bytes) { m_bytes -= bytes; }
    template <class T>
    void Grow(std::vector<T>& v);
    void ChargeStrings(const Src& s);
    std::size_t LeastBytes(const Block& block, int depth);
    std::size_t LeastBytes(const Src& s, int depth);
    const std::vector<std::string>& LinesOf(const Src& blockEntity);

    Tagger m_tg;
    // Held by reference: the options, and the stop function in them, have to live as long as the
    // loader.
    const LoadOptions& m_options;
    Drawing* m_out;
    Decoder m_dec;
    // Filled by ReadBlocks and searched by EmitInsert. The map does not move its entries when it
    // grows, so the Block pointers in m_stack and m_leastBytes stay good while it is only added
    // to.
    std::unordered_map<std::string, Block> m_blocks;
    std::vector<const Block*> m_stack;  // blocks being exploded
    std::size_t m_work = 0;
    // Held by the drawing and by what the loader keeps of the file; at most m_maxBytes.
    std::size_t m_bytes = 0;
    // Initialized from m_options, which therefore has to be declared before it.
    const std::size_t m_maxBytes = m_options.maxBytes;
    // The fewest bytes one copy of a block adds to the list.
    std::unordered_map<const Block*, std::size_t> m_leastBytes;
    // The lines of the blocks' multi-line texts.
    std::unordered_map<const Src*, std::vector<std::string>> m_mtextLines;
    std::size_t m_nextStop = kStopInterval;
    bool m_settled = false;  // the decoder and the curve steps are fixed
    int m_splineSegs = 8;
};

void Loader::CheckStop() {
    if (m_options.stop && m_options.stop()) Fail(LoadError::Stopped);
}

// Counts steps of work, not bytes. stop is asked once the count reaches m_nextStop, however far
// one call jumps: a count of 5000 sets the next question at 9096.
void Loader::Spend(std::size_t n) {
    m_work += n;
    if (m_work > kMaxWork) Fail(LoadError::TooLarge);
    if (m_work >= m_nextStop) {
        m_nextStop = m_work + kStopInterval;
        CheckStop();
    }
}

void Loader::Charge(std::size_t bytes) {
    // Compared with the room that is left, since adding first could wrap around. This relies on
    // m_bytes never being above m_maxBytes.
    if (bytes > m_maxBytes - m_bytes) Fail(LoadError::TooLarge);
    m_bytes += bytes;
}

// The heap bytes a string of n characters needs beyond its object; none while it fits in
// place.
std::size_t HeapBytesOf(std::size_t n) {
    // The length a string holds without the heap is taken from the library itself. Where it is 15,
    // a string of 15 characters costs nothing and one of 16 costs 17, with its terminator.
    static const std::size_t inPlace = std::string().capacity();
    return n > inPlace ? n + 1 : 0;
}

std::size_t HeapBytes(const std::string& s) { return HeapBytesOf(s.capacity()); }

// What a hash table's entry costs beside its key and value: the node's link and hash,
// and its bucket.
constexpr std::size_t kNodeBytes = 3 * sizeof(void*);

// Charged before the vector grows, as the library grows it: the next push_back does not
// allocate what the budget has not allowed.
template <class T>
void Loader::Grow(std::vector<T>& v) {
    if (v.size() < v.capacity()) return;
    // The capacity goes 0, 1, 2, 4, 8 and so on, and only the difference is charged: from 4 to 8,
    // four more elements.
    const std::size_t grown = std::max<std::size_t>(v.capacity() * 2, 1);
    Charge((grown - v.capacity()) * sizeof(T));
    v.reserve(grown);
}

// The strings an entity of the file holds, its vertices' and attributes' among them; its
// vectors were charged as they grew.
void Loader::ChargeStrings(const Src& s) {
    std::size_t n = HeapBytes(s.head.layer) + HeapBytes(s.head.lineType) + HeapBytes(s.s1) +
                    HeapBytes(s.s2) + HeapBytes(s.s7);
    for (const Vtx& v : s.verts) n += HeapBytes(v.head.layer) + HeapBytes(v.head.lineType);
    Charge(n);
    for (const Src& a : s.attribs) ChargeStrings(a);
}

std::size_t SaturatingMul(std::size_t a, std::size_t b) {
    // A product too large for the type becomes the largest value instead of wrapping to a small
    // one, which would slip past the budget test in EmitInsert.
    if (a != 0 && b > std::numeric_limits<std::size_t>::max() / a)
        return std::numeric_limits<std::size_t>::max();
    return a * b;
}

std::size_t SaturatingAdd(std::size_t a, std::size_t b) {
    return b > std::numeric_limits<std::size_t>::max() - a ? std::numeric_limits<std::size_t>::max()
                                                          : a + b;
}

// The name strings an entity of this head surely keeps: those it does not take from its
// insert.
std::size_t HeadBytes(const Head& h) {
    std::size_t n = 0;
    // Layer "0" and line type BYBLOCK are left out because the insert's names replace them, and
    // those may be short enough to cost nothing.
    if (h.hasLayer && h.layer != "0") n += HeapBytesOf(h.layer.size());
    if (h.hasLineType && NameKey(h.lineType) != "BYBLOCK") n += HeapBytesOf(h.lineType.size());
    return n;
}

// A lower bound of what exploding s adds to the list: only what it surely becomes.
std::size_t Loader::LeastBytes(const Src& s, int depth) {
    // A bound that is too high would refuse drawings that fit, so kinds whose outcome is uncertain
    // count as 0. A circle counts as one entity even though an uneven scale turns it into many.
    const std::size_t entity = sizeof(Entity) + HeadBytes(s.head);
    switch (s.kind) {
        case Kind::Line:
        case Kind::Circle:
        case Kind::Arc:
        case Kind::Point:
        case Kind::Trace:
        case Kind::Solid:
        case Kind::Shape:
        case Kind::Face3d:
            return entity;
        case Kind::Text:
            return entity + HeapBytesOf(s.s1.size()) + HeapBytesOf(s.s7.size());
        case Kind::MText: {
            std::size_t n = 0;
            // Empty lines count nothing, because EmitMText makes no entity for them.
            for (const std::string& line : LinesOf(s))
                if (!line.empty())
                    n += entity + HeapBytesOf(line.size()) + HeapBytesOf(s.s7.size());
            return n;
        }
        case Kind::Insert: {
            auto it = m_blocks.find(NameKey(s.s2));
            std::size_t n = 0;
            if (it != m_blocks.end()) {
                // Rows and columns below 1 count as 1, just as EmitInsert takes them.
                const std::size_t cells = static_cast<std::size_t>(std::max(1, s.g70)) *
                                          static_cast<std::size_t>(std::max(1, s.g71));
                n = SaturatingMul(cells, LeastBytes(it->second, depth + 1));
            }
            // Attributes are counted once and not per cell, as they are emitted after the grid;
            // those with bit 1 in g70 are invisible and never emitted.
            for (const Src& a : s.attribs)
                if (!(a.g70 & 1))
                    n = SaturatingAdd(n, sizeof(Entity) + HeapBytesOf(a.s1.size()) +
                                             HeapBytesOf(a.s7.size()));
            return n;
        }
        default:
            return 0;
    }
}

// Past the nesting the explosion allows, nothing is counted: still a lower bound, and the
// walk stays shallow whatever chain of blocks the file holds.
std::size_t Loader::LeastBytes(const Block& block, int depth) {
    if (depth > kMaxBlockDepth) return 0;
    // The entry goes in as 0 before the walk starts, so a block that contains itself finds it and
    // the recursion ends.
    auto [it, fresh] = m_leastBytes.try_emplace(&block, 0);
    if (!fresh) return it->second;  // known, or a cycle that the explosion refuses anyway
    std::size_t n = 0;
    for (const Src& s : block.entities) n = SaturatingAdd(n, LeastBytes(s, depth));
    // Looked up again because the recursion may have added entries, and a rehash makes the
    // iterator invalid.
    m_leastBytes[&block] = n;
    return n;
}

void Loader::SkipGroups() {
    for (;;) {
        const Tag t = m_tg.Next();
        if (t.code == 0) {
            // The code-0 tag starts the next item, so it is left for the caller.
            m_tg.Back();
            return;
        }
    }
}

void Loader::SkipSection() {
    for (;;) {
        const Tag t = m_tg.Next();
        if (t.code != 0) continue;
        if (t.value == "ENDSEC") return;
        // A section that runs into the end of the file or into another section has lost its
        // ENDSEC.
        if (t.value == "EOF" || t.value == "SECTION") Fail(LoadError::Truncated);
    }
}

// Reads the sections one after the other. At the top of the loop t already holds a tag: SECTION,
// EOF, or a header variable (code 9) standing outside its section.
void Loader::Run() {
    Tag t = m_tg.Next();
    if (t.code != 0 || t.value != "SECTION") Fail(LoadError::NotDxf);
    for (;;) {
        if (t.code == 9) {
            // Header variables between sections, as one known writer puts them after the
            // header's ENDSEC and closes them with a second ENDSEC of its own.
            m_tg.Back();
            ReadHeaderVariables(true);
            if (m_tg.AtEnd()) break;
            t = m_tg.Next();
            if (t.code == 0 && t.value == "ENDSEC") {
                if (m_tg.AtEnd()) break;
                t = m_tg.Next();
            }
        }
        if (t.code != 0) Fail(LoadError::BadStructure);
        if (t.value == "EOF") break;
        if (t.value != "SECTION") Fail(LoadError::BadStructure);
        const Tag name = m_tg.Next();
        if (name.code != 2) Fail(LoadError::BadStructure);
        const std::string section = NameKey(Trim(name.value));
        if (section == "HEADER") {
            ReadHeader();
        } else if (section == "TABLES") {
            // Done before every section that decodes names or texts, so that the encoding is fixed
            // before the first string is turned.
            SettleHeader();
            ReadTables();
        } else if (section == "BLOCKS") {
            SettleHeader();
            ReadBlocks();
        } else if (section == "ENTITIES") {
            SettleHeader();
            m_out->hasEntitySection = true;
            // An entity of the section is held only while it is exploded.
            ReadEntities("ENDSEC", [this](Src&& s, std::size_t held) {
                // The empty context marks an entity of the drawing itself: identity transform, no
                // parent, depth 0.
                Emit(s, Ctx{});
                // held covers only what reading the entity cost. What Emit charged for the drawing
                // came later and stays.
                Release(held);
            });
        } else {
            SkipSection();
        }
        // Some writers end the file with its last section and leave out the EOF.
        if (m_tg.AtEnd()) break;
        t = m_tg.Next();
    }
    // Covers a file that had none of the sections above; DecodeHeader needs the decoder set up.
    SettleHeader();
    DecodeHeader();
}

// The encoding and the curve steps come from the header read before the first section
// that needs them; variables that come later are kept but change neither.
void Loader::SettleHeader() {
    if (m_settled) return;
    m_settled = true;
    const std::string* ver = m_out->HeaderValue("$ACADVER", 1);
    const std::string* cp = m_out->HeaderValue("$DWGCODEPAGE", 3);
    m_dec.Configure(ver ? *ver : std::string(), cp ? *cp : std::string());
    if (const std::string* segs = m_out->HeaderValue("$SPLINESEGS", 70)) {
        // The sign is dropped and the number kept between 1 and 64: -8 gives 8, 0 gives 1 and 500
        // gives 64. Without the variable it stays 8.
        m_splineSegs = std::abs(Int(*segs));
        m_splineSegs = std::clamp(m_splineSegs, 1, 64);
    }
}

// Header strings are kept as the file holds them until the end, then decoded once each.
void Loader::DecodeHeader() {
    // Numeric groups are left alone. Each string may be decoded only once: a second pass would
    // take CP932 bytes for the file's encoding.
    for (auto& var : m_out->header)
        for (auto& [code, value] : var.second)
            if (!IsRealCode(code) && !IsIntCode(code)) value = m_dec(value);
}

void Loader::ReadHeader() {
    ReadHeaderVariables(false);
    const Tag t = m_tg.Next();
    if (t.value != "ENDSEC") Fail(LoadError::Truncated);
}

// Variables up to the next code-0 tag, which is left to the caller; outside a section
// the data may also end.
void Loader::ReadHeaderVariables(bool loose) {
    std::vector<std::pair<int, std::string>>* current = nullptr;
    for (;;) {
        if (loose && m_tg.AtEnd()) return;
        const Tag t = m_tg.Next();
        if (t.code == 0) {
            m_tg.Back();
            return;
        }
        Spend(1);
        if (t.code == 9) {
            // The first definition of a variable counts; for a repeated one current becomes null
            // and its groups are dropped below.
            auto [it, fresh] = m_out->header.try_emplace(std::string(Trim(t.value)));
            current = fresh ? &it->second : nullptr;
            if (fresh)
                Charge(sizeof(*it) + kNodeBytes + HeapBytesOf(it->first.size()));
            continue;
        }
        // Groups before the first variable and those of a repeated one are passed over.
        if (!current) continue;
        // The results are thrown away: the calls only make a malformed number fail now. The value
        // itself is kept as text.
        if (IsRealCode(t.code)) Real(t.value);
        if (IsIntCode(t.code)) Int(t.value);
        Grow(*current);
        Charge(HeapBytesOf(t.value.size()));
        current->emplace_back(t.code, std::string(t.value));
    }
}

void Loader::ReadTables() {
    for (;;) {
        // Walks from TABLE to TABLE. Each one goes to ReadTable with its name, and only LAYER and
        // LTYPE entries are kept there.
        Tag t = m_tg.Next();
        if (t.code != 0) continue;
        if (t.value == "ENDSEC") return;
        if (t.value == "EOF" || t.value == "SECTION") Fail(LoadError::Truncated);
        if (t.value != "TABLE") continue;
        t = m_tg.Next();
        if (t.code != 2) Fail(LoadError::BadStructure);
        const std::string name = NameKey(Trim(t.value));
        ReadTable(name);
    }
}

void Loader::ReadTable(std::string_view name) {
    // Passes over the table's own groups, so that the loop starts at its first entry.
    SkipGroups();
    for (;;) {
        const Tag t = m_tg.Next();
        if (t.code != 0) Fail(LoadError::BadStructure);
        if (t.value == "ENDTAB") {
            SkipGroups();
            return;
        }
        if (t.value == "ENDSEC" || t.value == "EOF" || t.value == "SECTION" || t.value == "TABLE")
            Fail(LoadError::Truncated);
        if (name == "LAYER" && t.value == "LAYER") {
            Layer l;
            // Groups may come in any order, and a later one overrides an earlier one of the same
            // code. The tag that ends the loop starts the next entry and is put back.
            for (Tag g = m_tg.Next(); g.code != 0; g = m_tg.Next()) {
                switch (g.code) {
                    case 2:
                        l.name = m_dec(g.value);
                        break;
                    case 70:
                        l.flags = Int(g.value);
                        break;
                    case 62:
                        l.color = Int(g.value);
                        break;
                    case 6:
                        l.lineType = m_dec(g.value);
                        break;
                    default:
                        break;
                }
            }
            m_tg.Back();
            if (l.name.empty()) continue;
            // Only a new name is charged, since a replaced layer gives up its place in the map.
            // The name counts twice because it is both the key and part of the entry.
            if (!m_out->layers.Find(l.name))
                Charge(sizeof(std::pair<const std::string, Layer>) + kNodeBytes +
                       2 * HeapBytes(l.name) + HeapBytes(l.lineType));
            m_out->layers.Put(std::move(l));
        } else if (name == "LTYPE" && t.value == "LTYPE") {
            // The dashes are charged while the entry is read; this mark lets the charge be taken
            // back if the entry is dropped.
            const std::size_t before = m_bytes;
            LineType lt;
            for (Tag g = m_tg.Next(); g.code != 0; g = m_tg.Next()) {
                switch (g.code) {
                    case 2:
                        lt.name = m_dec(g.value);
                        break;
                    case 70:
                        lt.flags = Int(g.value);
                        break;
                    case 3:
                        lt.description = m_dec(g.value);
                        break;
                    case 72:
                        lt.alignment = Int(g.value);
                        break;
                    case 73:
                        lt.dashCount = Int(g.value);
                        break;
                    case 40:
                        lt.totalLength = Real(g.value);
                        break;
                    case 49:
                        Grow(lt.dashes);
                        lt.dashes.push_back(Real(g.value));
                        break;
                    default:
                        break;
                }
            }
            m_tg.Back();
            // A nameless entry is dropped; one that replaces another is counted as that one
            // was.
            if (lt.name.empty() || m_out->lineTypes.Find(lt.name)) {
                Release(m_bytes - before);
                if (lt.name.empty()) continue;
            } else {
                Charge(sizeof(std::pair<const std::string, LineType>) + kNodeBytes +
                       2 * HeapBytes(lt.name) + HeapBytes(lt.description));
            }
            // The last entry of a name wins.
            m_out->lineTypes.Put(std::move(lt));
        } else {
            SkipGroups();
        }
    }
}

void Loader::ReadBlocks() {
    for (;;) {
        Tag t = m_tg.Next();
        if (t.code != 0) continue;
        if (t.value == "ENDSEC") return;
        if (t.value == "EOF" || t.value == "SECTION") Fail(LoadError::Truncated);
        if (t.value != "BLOCK") Fail(LoadError::BadStructure);
        // Everything charged from here to the end of the block is recorded in block.charged.
        const std::size_t before = m_bytes;
        Block block;
        std::string name;
        for (Tag g = m_tg.Next(); g.code != 0; g = m_tg.Next()) {
            if (g.code == 2)
                name = m_dec(g.value);
            else if (g.code == 10)
                block.base[0] = Real(g.value);
            else if (g.code == 20)
                block.base[1] = Real(g.value);
            else if (g.code == 30)
                block.base[2] = Real(g.value);
        }
        // The tag that ended the block's own groups is its first entity, or ENDBLK, and
        // ReadEntities has to see it.
        m_tg.Back();
        // The block keeps its entities as the file gives them, charged as they were read.
        ReadEntities("ENDBLK", [this, &block](Src&& s, std::size_t) {
            Grow(block.entities);
            block.entities.push_back(std::move(s));
        });
        // ENDBLK has groups of its own, which carry nothing that is kept.
        SkipGroups();
        std::string key = NameKey(name);
        Charge(sizeof(std::pair<const std::string, Block>) + kNodeBytes + HeapBytes(key));
        block.charged = m_bytes - before;
        auto [it, fresh] = m_blocks.try_emplace(std::move(key));
        // A second block of the same name replaces the first, so the first one's charge is given
        // back and the total keeps matching what is held.
        if (!fresh) Release(it->second.charged);
        it->second = std::move(block);
        m_leastBytes.clear();  // a block of the same name may have been replaced
        m_mtextLines.clear();
    }
}

template <class Sink>
void Loader::ReadEntities(std::string_view endName, Sink&& sink) {
    // Reads entities up to endName and hands each to sink, together with the bytes charged for it.
    // The sink decides what becomes of both: blocks keep them, the ENTITIES section gives them
    // back.
    std::size_t count = 0;
    for (;;) {
        Tag t = m_tg.Next();
        if (t.code != 0) Fail(LoadError::BadStructure);
        if (t.value == endName) return;
        // Any other closing word means that the expected one is missing.
        if (t.value == "ENDSEC" || t.value == "ENDBLK" || t.value == "EOF" ||
            t.value == "SECTION" || t.value == "BLOCK")
            Fail(LoadError::Truncated);
        // Skipped entities count too, so a long run of unknown kinds can still be stopped.
        if (++count % kStopInterval == 0) CheckStop();
        const Kind kind = KindOf(t.value);
        if (kind == Kind::Other || kind == Kind::Vertex || kind == Kind::SeqEnd) {
            SkipGroups();  // strays and kinds that have no counterpart
            continue;
        }
        const std::size_t before = m_bytes;
        Src s(kind);
        ReadGroups(s);
        if (s.kind == Kind::Polyline) {
            // The vertices follow as entities of their own, up to SEQEND. If that is missing, the
            // first other entity ends the polyline and is put back, so nothing is lost.
            for (;;) {
                t = m_tg.Next();
                const Kind k = t.code == 0 ? KindOf(t.value) : Kind::Other;
                if (k == Kind::Vertex) {
                    Vtx v;
                    ReadVertex(v);
                    Grow(s.verts);
                    s.verts.push_back(std::move(v));
                } else {
                    if (k == Kind::SeqEnd)
                        SkipGroups();
                    else
                        m_tg.Back();
                    break;
                }
            }
        } else if (s.kind == Kind::Insert) {
            for (;;) {
                t = m_tg.Next();
                const Kind k = t.code == 0 ? KindOf(t.value) : Kind::Other;
                if (k == Kind::Attrib) {
                    Src a(Kind::Attrib);
                    ReadGroups(a);
                    Grow(s.attribs);
                    s.attribs.push_back(std::move(a));
                } else {
                    // A SEQEND belongs to the insert only when attributes came before it.
                    // Otherwise it is put back, and the main loop passes over it as a stray.
                    if (k == Kind::SeqEnd && !s.attribs.empty())
                        SkipGroups();
                    else
                        m_tg.Back();
                    break;
                }
            }
        }
        // Strings are charged once the entity is complete, because a text can still grow while its
        // groups are read. This has to come before the sink, which moves the entity away.
        ChargeStrings(s);
        sink(std::move(s), m_bytes - before);
    }
}

void Loader::ReadVertex(Vtx& v) {
    // From here on the vertex shows with its own layer, colour and line type, not with the
    // polyline's.
    v.ownHead = true;
    for (Tag g = m_tg.Next(); g.code != 0; g = m_tg.Next()) {
        switch (g.code) {
            case 8:
                v.head.layer = m_dec(g.value);
                v.head.hasLayer = true;
                break;
            case 6:
                v.head.lineType = m_dec(g.value);
                v.head.hasLineType = true;
                break;
            case 62:
                v.head.color = Int(g.value);
                break;
            case 67:
                v.head.paper = Int(g.value);
                break;
            case 10:
            case 20:
            case 30:
                // Codes 10, 20 and 30 give the indexes 0, 1 and 2.
                v.p[g.code / 10 - 1] = Real(g.value);
                break;
            case 40:
                v.w0 = Real(g.value);
                break;
            case 41:
                v.w1 = Real(g.value);
                break;
            case 42:
                v.bulge = Real(g.value);
                break;
            case 50:
                v.tangent = Real(g.value);
                break;
            case 70:
                v.flags = Int(g.value);
                break;
            case 71:
            case 72:
            case 73:
            case 74:
                v.index[g.code - 71] = Int(g.value);
                break;
            default:
                break;
        }
    }
    m_tg.Back();
}

void Loader::ReadGroups(Src& s) {
    const bool mtext = s.kind == Kind::MText;
    const bool lw = s.kind == Kind::LwPolyline;
    const bool spline = s.kind == Kind::Spline;
    bool embedded = false;  // groups after 101 belong to an embedded object
    for (Tag g = m_tg.Next(); g.code != 0; g = m_tg.Next()) {
        // Extended data starts at code 1000 and uses codes of its own. Both it and an embedded
        // object would otherwise overwrite the entity's fields.
        if (embedded || g.code >= 1000) continue;
        const int c = g.code;
        switch (c) {
            case 101:
                embedded = true;
                break;
            case 8:
                s.head.layer = m_dec(g.value);
                s.head.hasLayer = true;
                break;
            case 6:
                s.head.lineType = m_dec(g.value);
                s.head.hasLineType = true;
                break;
            case 62:
                s.head.color = Int(g.value);
                break;
            case 67:
                s.head.paper = Int(g.value);
                break;
            case 39:
                s.head.thickness = Real(g.value);
                break;
            case 210:
            case 220:
            case 230:
                // Codes 210, 220 and 230 give the indexes 0, 1 and 2.
                s.head.extrusion[c / 10 - 21] = Real(g.value);
                break;
            case 1:
                // A long MTEXT comes in pieces, code 3 for the leading ones and code 1 for the
                // last, so they are joined in file order. For other kinds a later string replaces
                // the earlier one.
                if (mtext)
                    s.s1 += m_dec(g.value);
                else
                    s.s1 = m_dec(g.value);
                break;
            case 3:
                if (mtext) s.s1 += m_dec(g.value);
                break;
            case 2:
                s.s2 = m_dec(g.value);
                break;
            case 7:
                s.s7 = m_dec(g.value);
                break;
            case 10:
            case 20:
            case 30:
            case 11:
            case 21:
            case 31: {
                const double v = Real(g.value);
                // The tens give the axis and the units the point: code 21 is the y (axis 1) of
                // point 1.
                const int axis = c / 10 - 1, point = c % 10;
                if (lw && point == 0) {
                    // Each code 10 starts a new vertex, and the y, widths and bulge that follow go
                    // to the vertex begun last. Order therefore matters; a y before the first x is
                    // dropped.
                    if (axis == 0) {
                        Grow(s.verts);
                        s.verts.emplace_back();
                        s.verts.back().p[0] = v;
                    } else if (!s.verts.empty()) {
                        s.verts.back().p[axis] = v;
                    }
                } else if (spline) {
                    // For a spline, codes 10 to 30 are control points and 11 to 31 fit points.
                    // Again the x opens a new point, with y and z at 0 until they come.
                    std::vector<P3>& list = point == 0 ? s.ctrl : s.fit;
                    if (axis == 0) {
                        Grow(list);
                        list.push_back(P3{v, 0.0, 0.0});
                    }
                    if (!list.empty()) list.back()[static_cast<std::size_t>(axis)] = v;
                } else {
                    s.p[point][axis] = v;
                    if (point == 1) s.has11 = true;
                }
                break;
            }
            case 12:
            case 22:
            case 32:
            case 13:
            case 23:
            case 33:
                // A spline keeps its points in ctrl and fit; its codes 12 and 13 are not used.
                if (!spline) s.p[c % 10][c / 10 - 1] = Real(g.value);
                break;
            case 38:
                s.g38 = Real(g.value);
                break;
            case 40:
                // Code 40 has three meanings: a knot, repeated, for a spline; the start width of
                // the current vertex for a lightweight polyline; and a single value for the rest.
                if (spline) {
                    Grow(s.knots);
                    s.knots.push_back(Real(g.value));
                }
                else if (lw && !s.verts.empty())
                    s.verts.back().w0 = Real(g.value);
                else
                    s.g40 = Real(g.value);
                break;
            case 41:
                if (spline) {
                    Grow(s.weights);
                    s.weights.push_back(Real(g.value));
                }
                else if (lw && !s.verts.empty())
                    s.verts.back().w1 = Real(g.value);
                else
                    s.g41 = Real(g.value);
                break;
            case 42:
                if (lw && !s.verts.empty())
                    s.verts.back().bulge = Real(g.value);
                else if (!spline)
                    s.g42 = Real(g.value);
                break;
            case 43:
                if (!spline) s.g43 = Real(g.value);
                break;
            case 44:
                if (!spline) s.g44 = Real(g.value);
                break;
            case 45:
                s.g45 = Real(g.value);
                break;
            case 50:
                s.g50 = Real(g.value);
                break;
            case 51:
                s.g51 = Real(g.value);
                break;
            case 66:
                s.g66 = Int(g.value);
                break;
            case 70:
                s.g70 = Int(g.value);
                break;
            case 71:
                s.g71 = Int(g.value);
                break;
            case 72:
                s.g72 = Int(g.value);
                break;
            case 73:
                s.g73 = Int(g.value);
                break;
            case 74:
                s.g74 = Int(g.value);
                break;
            case 75:
                s.g75 = Int(g.value);
                break;
            default:
                break;
        }
    }
    m_tg.Back();
}

// ---- bringing the entities down to the old kinds ----

Head Loader::Resolve(const Head& h, const Ctx& ctx) const {
    // One step is enough at any depth, because the parent's head was itself resolved in the
    // EmitInsert that made it.
    if (!ctx.parent) return h;
    const Head& p = *ctx.parent;
    Head r = h;
    // What a block holds on layer 0, in colour BYBLOCK or line type BYBLOCK shows as the
    // insert does.
    if (!h.hasLayer || h.layer == "0") {
        r.layer = p.layer;
        r.hasLayer = p.hasLayer;
    }
    // Colour 0 means BYBLOCK; any other number is the entity's own.
    if (h.color == 0) r.color = p.color;
    if (h.hasLineType && NameKey(h.lineType) == "BYBLOCK") {
        r.lineType = p.lineType;
        r.hasLineType = p.hasLineType;
    }
    r.paper = p.paper;
    // The insert's plane is part of the transform handed to its children, so keeping the extrusion
    // as well would apply it twice.
    r.extrusion[0] = r.extrusion[1] = 0.0;
    r.extrusion[2] = 1.0;
    return r;
}

// A plane's own coordinates seen from above: an extrusion pointing down mirrors x.
Loader::Xf Loader::OcsOf(const Head& h) {
    Xf x;
    const double* n = h.extrusion;
    // Only an extrusion straight down is turned: with (0, 0, -1) the point (3, 4, 5) becomes (-3,
    // 4, -5). Any other direction gives the identity.
    if (n[2] < 0.0 && std::fabs(n[0]) < 1e-9 && std::fabs(n[1]) < 1e-9) {
        x.a = -1.0;
        x.sz = -1.0;
        x.identity = false;
    }
    return x;
}

// Adds one entity with its head filled in. The reference is good only until the next Push, which
// may move the list, so callers finish one entity before they add another.
Entity& Loader::Push(std::int16_t type, const Head& head, const Ctx& ctx) {
    if (m_out->entities.size() >= kMaxEntities) Fail(LoadError::TooLarge);
    // The list's growth is charged before it happens, as the doubling the library does.
    std::vector<Entity>& list = m_out->entities;
    std::size_t charged = list.capacity();
    if (list.size() == charged) {
        const std::size_t grown = std::max<std::size_t>(charged * 2, 1);
        Charge((grown - charged) * sizeof(Entity));
        charged = grown;
    }
    Entity& e = list.emplace_back();
    // Covers a library that reserves more than double: the excess is charged once it is known.
    if (list.capacity() > charged) Charge((list.capacity() - charged) * sizeof(Entity));
    // As Resolve gives it, without copying the head: its names may be long, and every
    // copy of a block's entity would copy them twice.
    const Head* p = ctx.parent;
    const Head& layerFrom = p && (!head.hasLayer || head.layer == "0") ? *p : head;
    const Head& lineTypeFrom =
        p && head.hasLineType && NameKey(head.lineType) == "BYBLOCK" ? *p : head;
    Charge(HeapBytesOf(layerFrom.layer.size()) + HeapBytesOf(lineTypeFrom.lineType.size()));
    e.type = type;
    e.hasLayer = layerFrom.hasLayer;
    e.hasLineType = lineTypeFrom.hasLineType;
    e.color = p && head.color == 0 ? p->color : head.color;
    e.paper = p ? p->paper : head.paper;
    e.layer = layerFrom.layer;
    e.lineType = lineTypeFrom.lineType;
    // Only an entity of the drawing itself keeps its plane. One from a block has been brought into
    // world coordinates, so its extrusion becomes (0, 0, 1) and its thickness follows the z scale.
    const bool keep = ctx.xf.identity && !ctx.parent;
    for (int i = 0; i < 3; ++i) e.extrusion[i] = keep ? head.extrusion[i] : (i == 2 ? 1.0 : 0.0);
    e.thickness = head.thickness * (keep ? 1.0 : std::fabs(ctx.xf.sz));
    return e;
}

double NormDeg(double deg) {
    double a = std::fmod(deg, 360.0);
    // fmod keeps the sign of its argument: -90 stays -90 and becomes 270 here, while 720 gives 0.
    if (a < 0.0) a += 360.0;
    return a;
}

// The direction angle, in degrees, of a vector.
double AngleDeg(double x, double y) { return NormDeg(std::atan2(y, x) * kDegPerRad); }

void Loader::EmitText(const Src& s, const Ctx& ctx, bool attrib) {
    if (attrib && (s.g70 & 1)) return;  // invisible attribute
    Entity& e = Push(kText, s.head, ctx);
    double wf = s.g41;
    // Fit and aligned texts keep their length between their two points.
    if (m_options.adjustTextWidth && (s.g72 == 3 || s.g72 == 5) && s.g40 > 0.0 && !s.s1.empty()) {
        const double len = std::hypot(s.p[1][0] - s.p[0][0], s.p[1][1] - s.p[0][1]);
        // A byte is taken to be as wide as the text is high. Ten bytes of height 5 are 50 wide at
        // factor 1, so a distance of 100 gives factor 2.
        if (len > 0.0) wf = len / (static_cast<double>(s.s1.size()) * s.g40);
    }
    Charge(HeapBytes(s.s1) + HeapBytes(s.s7));
    e.text = s.s1;
    e.style = s.s7;
    e.i71 = s.g71;
    e.i72 = s.g72;
    // Attributes hold their vertical alignment in group 74, plain texts in group 73.
    e.i73 = attrib ? s.g74 : s.g73;
    e.r51 = s.g51;
    if (ctx.xf.identity && !ctx.parent) {
        std::copy_n(s.p[0], 3, e.p10);
        std::copy_n(s.p[1], 3, e.p11);
        e.r40 = s.g40;
        e.r41 = wf;
        e.r50 = s.g50;
        return;
    }
    // The plane first, then the insert's transform.
    const Xf m = ctx.xf.After(OcsOf(s.head));
    m.Map(s.p[0], e.p10);
    m.Map(s.p[1], e.p11);
    const double th = s.g50 * kRadPerDeg;
    double ux, uy, vx, vy;
    // The unit vectors along and across the baseline are mapped, and their new lengths are the
    // scales. For an unrotated text under scales 2 and 3 the height grows by 3 and the width
    // factor by 2/3.
    m.Vec(std::cos(th), std::sin(th), ux, uy);
    m.Vec(-std::sin(th), std::cos(th), vx, vy);
    const double along = std::hypot(ux, uy), up = std::hypot(vx, vy);
    e.r50 = AngleDeg(ux, uy);
    e.r40 = s.g40 * up;
    e.r41 = up > 0.0 ? wf * along / up : wf;
    // The bit is flipped, not set: a text that was already written backwards reads normally after
    // a mirror.
    if (m.Det() < 0.0) e.i71 ^= 2;  // seen mirrored
}

// Writes points as POLYLINE, VERTEX entities and SEQEND. ctx.xf is applied here, so callers pass
// points with their own plane already resolved. Fewer than two points give nothing at all.
void Loader::EmitPoints(const Head& h, const std::vector<P3>& pts, bool closed, const Ctx& ctx) {
    if (pts.size() < 2) return;
    Spend(pts.size());
    Entity& pl = Push(kPolyline, h, ctx);
    pl.i66 = 1;
    pl.i70 = closed ? 1 : 0;
    const double z = ctx.xf.sz * pts.front()[2] + ctx.xf.tz;
    pl.p10[2] = z;
    for (const P3& q : pts) {
        Entity& v = Push(kVertex, h, ctx);
        ctx.xf.Map(q.data(), v.p10);
    }
    Push(kSeqEnd, h, ctx);
}

void Loader::EmitArcLike(const Src& s, const Ctx& ctx, bool circle) {
    // At the top level the arc is taken over as it is, angles and extrusion included.
    if (ctx.xf.identity && !ctx.parent) {
        Entity& e = Push(circle ? kCircle : kArc, s.head, ctx);
        std::copy_n(s.p[0], 3, e.p10);
        e.r40 = s.g40;
        e.r50 = s.g50;
        e.r51 = s.g51;
        return;
    }
    const Xf m = ctx.xf.After(OcsOf(s.head));
    if (m.Conformal()) {
        Entity& e = Push(circle ? kCircle : kArc, s.head, ctx);
        m.Map(s.p[0], e.p10);
        // The determinant is the scale of areas, so its root is the scale of lengths: a uniform
        // scale of 3 has determinant 9 and triples the radius.
        e.r40 = s.g40 * std::sqrt(std::fabs(m.Det()));
        if (!circle) {
            double sx, sy, ex, ey;
            // The end directions are mapped as vectors, which covers rotation and mirror at once.
            // An arc from 0 to 90 degrees mirrored in x has them at 180 and 90, and after the swap
            // runs from 90 to 180.
            m.Vec(std::cos(s.g50 * kRadPerDeg), std::sin(s.g50 * kRadPerDeg), sx, sy);
            m.Vec(std::cos(s.g51 * kRadPerDeg), std::sin(s.g51 * kRadPerDeg), ex, ey);
            e.r50 = AngleDeg(sx, sy);
            e.r51 = AngleDeg(ex, ey);
            // A mirror turns the arc round: it runs counter-clockwise from the other end.
            if (m.Det() < 0.0) std::swap(e.r50, e.r51);
        }
        return;
    }
    // Scaled unevenly the curve is an ellipse: a polyline through its points.
    double a0 = 0.0, span = kTwoPi;
    if (!circle) {
        a0 = s.g50 * kRadPerDeg;
        // The sweep runs counter-clockwise: from 350 to 10 degrees is NormDeg(-340), that is 20.
        // Equal angles give 0 and are taken as a full turn.
        span = NormDeg(s.g51 - s.g50) * kRadPerDeg;
        if (span <= 0.0) span = kTwoPi;
    }
    const bool full = circle;
    const int n = std::max(4, static_cast<int>(std::ceil(kCurveSegments * span / kTwoPi)));
    std::vector<P3> pts;
    // A closed curve leaves out the last point, which would repeat the first; an open one needs
    // its end and so has n + 1 points.
    for (int i = 0; i < (full ? n : n + 1); ++i) {
        const double t = a0 + span * i / n;
        const double local[3] = {s.p[0][0] + s.g40 * std::cos(t), s.p[0][1] + s.g40 * std::sin(t),
                                 s.p[0][2]};
        P3 q{};
        // Only the arc's own plane is applied; EmitPoints adds the insert's transform.
        OcsOf(s.head).Map(local, q.data());
        pts.push_back(q);
    }
    EmitPoints(s.head, pts, full, ctx);
}

void Loader::EmitPolyline(const Src& s, const Ctx& ctx) {
    const bool keep = ctx.xf.identity && !ctx.parent;
    const bool is3d = (s.g70 & (8 | 16 | 64)) != 0;  // world coordinates, no plane
    const Xf m = is3d ? ctx.xf : ctx.xf.After(OcsOf(s.head));
    const bool mirrored = m.Det() < 0.0;
    // Widths have no direction, so under an uneven scale they take the geometric mean: scales of 2
    // and 8 give 4.
    const double ws = keep ? 1.0 : std::sqrt(std::fabs(m.Det()));
    // Arcs between vertices stay arcs only under a conformal transform.
    const bool flatten =
        !keep && !is3d && !m.Conformal() &&
        std::any_of(s.verts.begin(), s.verts.end(), [](const Vtx& v) { return v.bulge != 0.0; });
    Spend(s.verts.size() + 1);
    Entity& pl = Push(kPolyline, s.head, ctx);
    pl.i66 = s.g66;
    pl.i70 = s.g70;
    pl.r40 = s.g40 * ws;
    pl.r41 = s.g41 * ws;
    pl.i71 = s.g71;
    pl.i72 = s.g72;
    pl.i73 = s.g73;
    pl.i74 = s.g74;
    pl.i75 = s.g75;
    if (keep) {
        std::copy_n(s.p[0], 3, pl.p10);
    } else {
        // The header carries only an elevation; x and y stay 0.
        pl.p10[2] = m.sz * s.p[0][2] + m.tz;
    }
    const Head polyHead = s.head;
    auto addVertex = [&](const Vtx& v, const double* local, double bulge, double w0, double w1) {
        // A vertex read from a VERTEX entity has its own head; one from a lightweight polyline
        // uses the polyline's.
        Entity& e = Push(kVertex, v.ownHead ? v.head : polyHead, ctx);
        e.extrusion[2] = 1.0;
        e.extrusion[0] = e.extrusion[1] = 0.0;
        if (keep) {
            std::copy_n(local, 3, e.p10);
        } else {
            m.Map(local, e.p10);
        }
        e.r40 = w0 * ws;
        e.r41 = w1 * ws;
        // The bulge is positive for a counter-clockwise arc, and a mirror turns the direction
        // round.
        e.r42 = mirrored ? -bulge : bulge;
        e.i70 = v.flags;
        e.r50 = v.tangent;
        e.i71 = v.index[0];
        e.i72 = v.index[1];
        e.i73 = v.index[2];
        e.i74 = v.index[3];
    };
    const std::size_t n = s.verts.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Vtx& v = s.verts[i];
        // A straight segment needs no extra points. The last vertex of an open polyline has no
        // segment after it, so its bulge draws nothing.
        if (!flatten || v.bulge == 0.0 || (i + 1 == n && !(s.g70 & 1))) {
            addVertex(v, v.p, flatten ? 0.0 : v.bulge, v.w0, v.w1);
            continue;
        }
        // The arc from this vertex to the next one, through points.
        const Vtx& w = s.verts[(i + 1) % n];
        const double dx = w.p[0] - v.p[0], dy = w.p[1] - v.p[1];
        const double chord = std::hypot(dx, dy);
        // The bulge is the tangent of a quarter of the angle: 1 is a half circle, about 0.414 a
        // quarter circle.
        const double theta = 4.0 * std::atan(v.bulge);  // signed included angle
        const int steps =
            std::max(2, static_cast<int>(std::ceil(kCurveSegments * std::fabs(theta) / kTwoPi)));
        // Half the chord is the radius times the sine of half the angle. A chord of 2 with bulge 1
        // gives radius 1, and the centre then lies on the middle of the chord.
        const double r = chord / (2.0 * std::sin(std::fabs(theta) / 2.0));
        const double mx = (v.p[0] + w.p[0]) / 2.0, my = (v.p[1] + w.p[1]) / 2.0;
        // For a half circle the difference is 0, and rounding could make it slightly negative,
        // which sqrt would turn into NaN.
        const double h = std::sqrt(std::max(0.0, r * r - chord * chord / 4.0));
        // The centre lies left of the chord for a counter-clockwise arc under half a turn.
        const double sgn = (std::fabs(theta) < kPi) == (theta > 0.0) ? 1.0 : -1.0;
        const double cx = mx - sgn * h * dy / chord, cy = my + sgn * h * dx / chord;
        const double a0 = std::atan2(v.p[1] - cy, v.p[0] - cx);
        for (int k = 0; k < steps; ++k) {
            const double t = a0 + theta * k / steps;
            const double q[3] = {cx + r * std::cos(t), cy + r * std::sin(t), v.p[2]};
            // The first point is the vertex itself, free of rounding. The end of the arc is not
            // added here, because the next vertex supplies it.
            addVertex(v, k == 0 ? v.p : q, 0.0, v.w0, v.w1);
        }
    }
    Push(kSeqEnd, s.head, ctx);
}

Src Loader::LwToPolyline(const Src& s) {
    Src p(Kind::Polyline);
    p.head = s.head;
    p.g66 = 1;
    // Keeps only the bits 1 (closed) and 128, so that EmitPolyline never takes the result for a 3D
    // polyline or a mesh.
    p.g70 = s.g70 & (1 | 128);
    p.g40 = p.g41 = s.g43;
    p.p[0][2] = s.g38;
    p.verts = s.verts;
    for (Vtx& v : p.verts) {
        // A lightweight polyline has one elevation for all its vertices.
        v.p[2] = s.g38;
        // The constant width fills in only where a vertex gives no width of its own.
        if (s.g43 != 0.0 && v.w0 == 0.0 && v.w1 == 0.0) v.w0 = v.w1 = s.g43;
    }
    return p;
}

// Centre and major axis are in world coordinates, so OcsOf is not applied. The extrusion only
// tells which way the minor axis points, and the result is written with an upward one.
void Loader::EmitEllipse(const Src& s, const Ctx& ctx) {
    const double* n = s.head.extrusion;
    const double* c = s.p[0];
    const double* major = s.p[1];
    const double ratio = s.g40;
    // minor = extrusion x major, scaled by the ratio
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // An extrusion of length 0 is replaced by (0, 0, 1), which also avoids the division.
    const double nx = len > 0 ? n[0] / len : 0, ny = len > 0 ? n[1] / len : 0,
                 nz = len > 0 ? n[2] / len : 1;
    // Example: extrusion (0, 0, 1), major axis (4, 0, 0) and ratio 0.5 give the minor axis (0, 2,
    // 0).
    const double minor[3] = {(ny * major[2] - nz * major[1]) * ratio,
                             (nz * major[0] - nx * major[2]) * ratio,
                             (nx * major[1] - ny * major[0]) * ratio};
    // The angles are curve parameters in radians. An end below the start runs on past the full
    // turn: from 5 to 1 is -4, and one turn added makes about 2.28.
    double t0 = s.g41, t1 = s.g42;
    double span = t1 - t0;
    while (span <= 0.0) span += kTwoPi;
    // A full ellipse is closed by its flag and leaves out the repeated end point.
    const bool full = std::fabs(span - kTwoPi) < 1e-9 || span > kTwoPi;
    if (span > kTwoPi) span = kTwoPi;
    const int steps = std::max(4, static_cast<int>(std::ceil(kCurveSegments * span / kTwoPi)));
    std::vector<P3> pts;
    for (int i = 0; i < (full ? steps : steps + 1); ++i) {
        const double t = t0 + span * i / steps;
        const double ct = std::cos(t), st = std::sin(t);
        pts.push_back(P3{c[0] + major[0] * ct + minor[0] * st, c[1] + major[1] * ct + minor[1] * st,
                         c[2] + major[2] * ct + minor[2] * st});
    }
    Head h = s.head;
    h.extrusion[0] = h.extrusion[1] = 0.0;
    h.extrusion[2] = 1.0;
    EmitPoints(h, pts, full, ctx);
}

// A point of a rational B-spline by de Boor's algorithm; k is the knot span of u.
P3 DeBoor(const Src& s, int degree, std::size_t k, double u) {
    // Room for degree 31 at most. EmitSpline has checked the degree and the counts of knots,
    // points and weights, and calls with k >= degree, so the indexes below stay in range.
    double d[32][4];
    for (int j = 0; j <= degree; ++j) {
        const std::size_t i = k - static_cast<std::size_t>(degree) + static_cast<std::size_t>(j);
        // Points are multiplied by their weight and the weight is carried as a fourth coordinate;
        // the division at the end gives the rational curve.
        const double w = s.weights.empty() ? 1.0 : s.weights[i];
        d[j][0] = s.ctrl[i][0] * w;
        d[j][1] = s.ctrl[i][1] * w;
        d[j][2] = s.ctrl[i][2] * w;
        d[j][3] = w;
    }
    // Each round blends neighbours in place. j runs downwards so that d[j - 1] still holds the
    // value of the round before.
    for (int r = 1; r <= degree; ++r)
        for (int j = degree; j >= r; --j) {
            const std::size_t i =
                k - static_cast<std::size_t>(degree) + static_cast<std::size_t>(j);
            const double lo = s.knots[i],
                         hi = s.knots[i + static_cast<std::size_t>(degree - r) + 1];
            // Repeated knots make an empty interval; 0 takes the place of a division by zero.
            const double a = hi > lo ? (u - lo) / (hi - lo) : 0.0;
            for (int q = 0; q < 4; ++q) d[j][q] = (1.0 - a) * d[j - 1][q] + a * d[j][q];
        }
    const double w = d[degree][3] != 0.0 ? d[degree][3] : 1.0;
    return P3{d[degree][0] / w, d[degree][1] / w, d[degree][2] / w};
}

void Loader::EmitSpline(const Src& s, const Ctx& ctx) {
    Head h = s.head;
    h.extrusion[0] = h.extrusion[1] = 0.0;
    h.extrusion[2] = 1.0;
    const bool closed = (s.g70 & 1) != 0;
    const int degree = s.g71;
    const std::size_t n = s.ctrl.size();
    // What DeBoor relies on. The knots have to number control points plus degree plus 1: seven
    // points of degree 3 need eleven.
    const bool valid =
        degree >= 1 && degree <= 31 && n >= static_cast<std::size_t>(degree) + 1 &&
        s.knots.size() == n + static_cast<std::size_t>(degree) + 1 &&
        (s.weights.empty() || s.weights.size() == n) &&
        std::is_sorted(s.knots.begin(), s.knots.end()) &&
        std::all_of(s.weights.begin(), s.weights.end(), [](double w) { return w > 0.0; });
    if (!valid) {
        // A curve given by its fit points alone, or one that cannot be evaluated, runs
        // straight through the points it has.
        const std::vector<P3>& pts = s.fit.size() >= 2 ? s.fit : s.ctrl;
        EmitPoints(h, pts, closed, ctx);
        return;
    }
    const std::size_t p = static_cast<std::size_t>(degree);
    std::vector<P3> pts;
    std::size_t last = p;
    // Only the knots from index p to n bound the curve. Each span that is not empty gives
    // m_splineSegs points without its end, which the next span starts with.
    for (std::size_t k = p; k < n; ++k) {
        const double lo = s.knots[k], hi = s.knots[k + 1];
        if (hi <= lo) continue;
        Spend(static_cast<std::size_t>(m_splineSegs));
        for (int j = 0; j < m_splineSegs; ++j)
            pts.push_back(DeBoor(s, degree, k, lo + (hi - lo) * j / m_splineSegs));
        last = k;
    }
    // The end of the curve belongs to no span above, so it is evaluated in the last one that was
    // not empty.
    pts.push_back(DeBoor(s, degree, last, s.knots[n]));
    if (closed && pts.size() > 2) {
        const P3& a = pts.front();
        const P3& b = pts.back();
        // When the curve returns to its start, the closed flag already joins the two ends, and the
        // repeated point is dropped.
        if (std::fabs(a[0] - b[0]) < 1e-9 && std::fabs(a[1] - b[1]) < 1e-9) pts.pop_back();
    }
    EmitPoints(h, pts, closed, ctx);
}

// The plain lines of an MTEXT: formatting codes dropped, "\P" ends a line.
std::vector<std::string> MTextLines(std::string_view s) {
    // Starts with one empty line, so the result is never empty; EmitMText counts on that when it
    // takes size() - 1.
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The second byte of a CP932 character can equal a backslash or a brace, so the pair is
        // copied whole before those are looked for.
        if (IsCp932LeadByte(c) && i + 1 < s.size()) {
            lines.back().append(s.substr(i, 2));
            i += 2;
            continue;
        }
        // Bare braces only group formatting. Escaped ones are text and are kept in the switch
        // below.
        if (c == '{' || c == '}') {
            ++i;
            continue;
        }
        if (c == '\n') {
            lines.emplace_back();
            ++i;
            continue;
        }
        // A backslash at the very end has nothing to escape and is kept as text.
        if (c != '\\' || i + 1 >= s.size()) {
            lines.back() += static_cast<char>(c);
            ++i;
            continue;
        }
        const char k = s[i + 1];
        i += 2;
        switch (k) {
            case 'P':
                lines.emplace_back();
                break;
            case '~':
                lines.back() += ' ';
                break;
            case '\\':
            case '{':
            case '}':
                lines.back() += k;
                break;
            case 'S': {  // stacked text: numerator/denominator
                const std::size_t end = s.find(';', i);
                const std::string_view body =
                    s.substr(i, end == std::string_view::npos ? s.npos : end - i);
                // Both ways of stacking become a slash: "\S1^2;" reads 1/2.
                for (char b : body) lines.back() += (b == '^' || b == '#') ? '/' : b;
                i = end == std::string_view::npos ? s.size() : end + 1;
                break;
            }
            case 'L':
            case 'l':
            case 'O':
            case 'o':
            case 'K':
            case 'k':
            case 'N':
                break;
            default: {  // a code with an argument up to ';'
                // The code goes together with its argument, so "\H2.5;abc" leaves "abc"; without a
                // ';' the rest of the text is dropped. A letter that is not listed stays in the
                // text, backslash included.
                if (std::strchr("fFHWQACcTpaX", k)) {
                    const std::size_t end = s.find(';', i);
                    i = end == std::string_view::npos ? s.size() : end + 1;
                } else {
                    lines.back() += '\\';
                    lines.back() += k;
                }
                break;
            }
        }
    }
    return lines;
}

// The most that the lines of an MTEXT's text hold: every line end may start a line, and
// a line costs its string even when empty, far more than the two bytes of its "\P".
std::size_t MTextLinesBytes(std::string_view s) {
    // May count too many but never too few: a "P" after an escaped backslash is counted, although
    // MTextLines does not break there.
    std::size_t lines = 1;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i] == '\n' || (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'P')) ++lines;
    // The vector may have grown to twice its lines; the long lines' heap is at most the text.
    return 2 * lines * sizeof(std::string) + s.size() + lines;
}

// A block's multi-line text is split once, however often the block is inserted.
const std::vector<std::string>& Loader::LinesOf(const Src& s) {
    // Keyed by the address of the entity, which works only for those stored in a block; one of the
    // ENTITIES section is gone after its Emit.
    auto [it, fresh] = m_mtextLines.try_emplace(&s);
    if (fresh) {
        // Charged before the split, so a text made of line ends alone cannot pass the budget.
        Charge(MTextLinesBytes(s.s1));
        it->second = MTextLines(s.s1);
    }
    return it->second;
}

void Loader::EmitMText(const Src& s, const Ctx& ctx) {
    std::vector<std::string> own;
    std::size_t ownBytes = 0;
    if (!ctx.parent) {  // an entity of its own: read once
        ownBytes = MTextLinesBytes(s.s1);
        Charge(ownBytes);
        own = MTextLines(s.s1);
    }
    const std::vector<std::string>& lines = ctx.parent ? LinesOf(s) : own;
    const double h = s.g40;
    // Lines stand 5/3 of the height apart, times the spacing factor: height 3 and factor 1 give 5.
    const double pitch = h * 5.0 / 3.0 * (s.g44 > 0.0 ? s.g44 : 1.0);
    // A direction vector wins over the angle in group 50, unless it is zero.
    const double angle = s.has11 && (s.p[1][0] != 0.0 || s.p[1][1] != 0.0)
                             ? std::atan2(s.p[1][1], s.p[1][0])
                             : s.g50 * kRadPerDeg;
    const int attach = (s.g71 >= 1 && s.g71 <= 9) ? s.g71 : 1;
    // The nine attachment points run row by row from the top left: 5 gives row 1 and column 1, the
    // middle.
    const int row = (attach - 1) / 3, col = (attach - 1) % 3;
    const double total = h + pitch * static_cast<double>(lines.size() - 1);
    // The baseline of the first line, measured up from the insertion point. Three lines of height
    // 3 with pitch 5 are 13 high: the first is at -3 for the top row, 3.5 for the middle and 10
    // for the bottom, where the last line then stands at 0.
    const double first = row == 0 ? -h : row == 1 ? total / 2.0 - h : total - h;
    const double ca = std::cos(angle), sa = std::sin(angle);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (lines[k].empty()) continue;
        const double y = first - pitch * static_cast<double>(k);
        // A centred or right-aligned line starts where its width, at one byte per
        // height, puts it.
        const double w = static_cast<double>(lines[k].size()) * h;
        const double x = col == 0 ? 0.0 : col == 1 ? -w / 2.0 : -w;
        // Each line becomes a TEXT of its own and goes through EmitText, which applies the
        // insert's transform.
        Src t(Kind::Text);
        t.head = s.head;
        t.head.extrusion[0] = t.head.extrusion[1] = 0.0;
        t.head.extrusion[2] = 1.0;
        t.s1 = lines[k];
        t.s7 = s.s7;
        t.g40 = h;
        t.g50 = NormDeg(angle * kDegPerRad);
        // The column has the same numbers as a text's horizontal alignment: 0 left, 1 centre, 2
        // right.
        t.g72 = col;
        t.p[0][0] = s.p[0][0] + ca * x - sa * y;
        t.p[0][1] = s.p[0][1] + sa * x + ca * y;
        t.p[0][2] = s.p[0][2];
        if (col != 0) {
            // A centred or right-aligned text is placed by its second point, which lies on the
            // insertion point's column without the shift by x.
            t.p[1][0] = s.p[0][0] - sa * y;
            t.p[1][1] = s.p[0][1] + ca * y;
            t.p[1][2] = s.p[0][2];
        }
        EmitText(t, ctx, false);
    }
    // The lines were only needed here. For a block's text ownBytes is 0, as its lines stay in
    // m_mtextLines.
    Release(ownBytes);
}

void Loader::EmitInsert(const Src& s, const Ctx& ctx, bool dimension) {
    Spend(1);
    // Resolved against the outer insert first, so that the children inherit final values through
    // nested blocks.
    const Head self = Resolve(s.head, ctx);
    auto it = m_blocks.find(NameKey(s.s2));
    // An unknown or empty block draws nothing, but the insert's attributes below are still
    // written.
    if (it != m_blocks.end() && !it->second.entities.empty()) {
        const Block& block = it->second;
        // m_stack holds the blocks now being exploded; meeting one of them again would never end.
        if (std::find(m_stack.begin(), m_stack.end(), &block) != m_stack.end())
            Fail(LoadError::Recursive);
        if (ctx.depth + 1 > kMaxBlockDepth) Fail(LoadError::TooDeep);
        // A dimension's block already holds the finished drawing in place, so it gets no grid,
        // scale, rotation or insertion point.
        const int cols = dimension ? 1 : std::max(1, s.g70);
        const int rows = dimension ? 1 : std::max(1, s.g71);
        const std::size_t copies = static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows);
        // Tested before the product on the next line, to keep it from growing out of range.
        if (copies > kMaxWork) Fail(LoadError::TooLarge);
        // Paid for the whole grid in advance, so that an enormous one fails at once and not after
        // many copies.
        Spend(copies * block.entities.size());
        // Refused before any copy is made when the grid surely cannot fit.
        if (SaturatingMul(copies, LeastBytes(block, ctx.depth + 1)) > m_maxBytes - m_bytes)
            Fail(LoadError::TooLarge);
        const Xf outer = dimension ? ctx.xf : ctx.xf.After(OcsOf(s.head));
        const double rot = dimension ? 0.0 : s.g50 * kRadPerDeg;
        const double sx = dimension ? 1.0 : s.g41, sy = dimension ? 1.0 : s.g42,
                     sz = dimension ? 1.0 : s.g43;
        const double* at = dimension ? nullptr : s.p[0];
        m_stack.push_back(&block);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                // place = T(at) R(rot) T(column, row) S(scale) T(-base)
                Xf place;
                const double cr = std::cos(rot), sr = std::sin(rot);
                // The spacing is turned with the insert but not scaled: columns 10 apart stay 10
                // apart at scale 2.
                const double ox = c * s.g44, oy = r * s.g45;
                place.a = cr * sx;
                place.b = -sr * sy;
                place.d = sr * sx;
                place.e = cr * sy;
                const double bx = -block.base[0], by = -block.base[1];
                // The shift that brings the base point to the insertion point. With base x 1,
                // scale 2 and insertion x 5 it is -2 + 5 = 3, and the block's x = 1 lands on 2 + 3
                // = 5.
                place.c = place.a * bx + place.b * by + cr * ox - sr * oy + (at ? at[0] : 0.0);
                place.f = place.d * bx + place.e * by + sr * ox + cr * oy + (at ? at[1] : 0.0);
                place.sz = sz;
                place.tz = -sz * block.base[2] + (at ? at[2] : 0.0);
                // Cleared even when the numbers happen to be those of the identity, so that
                // everything from a block takes the path for transformed entities.
                place.identity = false;
                const Ctx inner{outer.After(place), &self, ctx.depth + 1};
                for (const Src& child : block.entities) Emit(child, inner);
            }
        m_stack.pop_back();
    }
    // Attributes hold their positions in the space of the insert, not of the block, so they use
    // ctx and are written once whatever the size of the grid.
    for (const Src& a : s.attribs) EmitText(a, ctx, true);
}

void Loader::Emit(const Src& s, const Ctx& ctx) {
    // Counts every entity visited, those that draw nothing included, so deep nesting cannot run
    // without a limit.
    Spend(1);
    switch (s.kind) {
        case Kind::Line: {
            Entity& e = Push(kLine, s.head, ctx);
            // Lines are in world coordinates, so their extrusion does not move the points.
            ctx.xf.Map(s.p[0], e.p10);
            ctx.xf.Map(s.p[1], e.p11);
            break;
        }
        case Kind::Circle:
            EmitArcLike(s, ctx, true);
            break;
        case Kind::Arc:
            EmitArcLike(s, ctx, false);
            break;
        case Kind::Text:
            EmitText(s, ctx, false);
            break;
        case Kind::Attrib:
            EmitText(s, ctx, true);
            break;
        case Kind::MText:
            EmitMText(s, ctx);
            break;
        case Kind::Polyline:
            EmitPolyline(s, ctx);
            break;
        case Kind::LwPolyline:
            EmitPolyline(LwToPolyline(s), ctx);
            break;
        case Kind::Ellipse:
            EmitEllipse(s, ctx);
            break;
        case Kind::Spline:
            EmitSpline(s, ctx);
            break;
        case Kind::Insert:
            EmitInsert(s, ctx, false);
            break;
        case Kind::Dimension:
            // Drawn through the block named in group 2; a dimension without one leaves nothing.
            if (!s.s2.empty()) EmitInsert(s, ctx, true);
            break;
        case Kind::AttDef:
            // An attribute definition shows only in the block's own drawing.
            if (!ctx.parent) {
                Entity& e = Push(kAttDef, s.head, ctx);
                std::copy_n(s.p[0], 3, e.p10);
                Charge(HeapBytes(s.s1));
                e.text = s.s1;
            }
            break;
        case Kind::Point:
        case Kind::Trace:
        case Kind::Solid:
        case Kind::Shape:
        case Kind::Face3d: {
            static const std::pair<Kind, EntityType> kTypes[] = {{Kind::Point, kPoint},
                                                                 {Kind::Trace, kTrace},
                                                                 {Kind::Solid, kSolid},
                                                                 {Kind::Shape, kShape},
                                                                 {Kind::Face3d, k3dFace}};
            std::int16_t type = kPoint;
            for (const auto& k : kTypes)
                if (k.first == s.kind) type = k.second;
            Entity& e = Push(type, s.head, ctx);
            // Traces, solids and shapes are given in their own plane and need OcsOf; points and 3D
            // faces are in world coordinates.
            const bool planar =
                s.kind == Kind::Trace || s.kind == Kind::Solid || s.kind == Kind::Shape;
            const Xf m =
                planar && !(ctx.xf.identity && !ctx.parent) ? ctx.xf.After(OcsOf(s.head)) : ctx.xf;
            // Of these kinds only the first point is passed on.
            m.Map(s.p[0], e.p10);
            break;
        }
        default:
            break;
    }
}

LoadError Classify(std::string_view data) {
    // Told apart before parsing, so that the caller gets a more exact answer than NotDxf.
    if (data.size() >= 18 && data.substr(0, 18) == "AutoCAD Binary DXF") return LoadError::Binary;
    // A DWG starts with its version, "AC" and four characters, followed by binary data.
    if (data.size() >= 6 && data.substr(0, 2) == "AC" &&
        std::isdigit(static_cast<unsigned char>(data[2])))
        return LoadError::Dwg;
    return LoadError::None;
}

}  // namespace

template <class T>
void NameTable<T>::Put(T entry) {
    // The key is made before the entry is moved away. It serves only for matching: the entry keeps
    // its name as written, and a later entry of the same name replaces the earlier one.
    std::string key = NameKey(entry.name);
    m_map.insert_or_assign(std::move(key), std::move(entry));
}

template <class T>
const T* NameTable<T>::Find(std::string_view name) const {
    auto it = m_map.find(NameKey(name));
    return it == m_map.end() ? nullptr : &it->second;
}

// The member bodies are in this source file, so the two instances that other files link against
// are made here.
template class NameTable<Layer>;
template class NameTable<LineType>;

// The first value of that code, or null when the variable or the code is missing. The pointer
// leads into header. While the loader runs, strings are still in the file's encoding.
const std::string* Drawing::HeaderValue(const std::string& name, int code) const {
    auto it = header.find(name);
    if (it == header.end()) return nullptr;
    for (const auto& [c, v] : it->second)
        if (c == code) return &v;
    return nullptr;
}

LoadError LoadDxf(std::string_view bytes, const LoadOptions& options, Drawing* out) {
    *out = Drawing();
    // Cleared first, so an early return reports zeros and not the counts of an earlier load.
    if (options.counters) *options.counters = LoadCounters{};
    if (bytes.size() > kMaxFileBytes) return LoadError::TooLarge;
    // A UTF-8 byte order mark would spoil the first group code.
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    LoadError e = Classify(bytes);
    if (e == LoadError::None) {
        Loader loader(bytes, options, out);
        try {
            loader.Run();
        } catch (const Failure& f) {
            e = f.error;
        } catch (const std::bad_alloc&) {
            // Running out of memory is reported like a file over the limits.
            e = LoadError::TooLarge;
        } catch (const std::length_error&) {
            e = LoadError::TooLarge;
        }
        // Filled in after a failure too, with what was reached until then.
        if (options.counters) *options.counters = loader.Counters();
        // A stray tag before the first section is no DXF; past it, a broken one.
        if (e == LoadError::BadCode || e == LoadError::Truncated) {
            // Reads just the first tag again: if that is not SECTION the data was never a DXF,
            // otherwise the error found later stands.
            Tagger probe(bytes);
            try {
                const Tag t = probe.Next();
                if (t.code != 0 || t.value != "SECTION") e = LoadError::NotDxf;
            } catch (const Failure&) {
                e = LoadError::NotDxf;
            }
        }
    }
    // Whatever was read before the error is dropped, so the caller sees a complete drawing or an
    // empty one.
    if (e != LoadError::None) *out = Drawing();
    return e;
}

LoadError LoadDxfFile(const std::string& path, const LoadOptions& options, Drawing* out) {
    *out = Drawing();
    std::ifstream in(path, std::ios::binary);
    if (!in) return LoadError::Open;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg gives -1 when the position cannot be told, as for something that is not a regular
    // file.
    if (size < 0) return LoadError::Open;
    // Tested before the memory for the file is asked for.
    if (static_cast<std::uint64_t>(size) > kMaxFileBytes) return LoadError::TooLarge;
    in.seekg(0, std::ios::beg);
    std::string bytes;
    try {
        bytes.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return LoadError::TooLarge;
    }
    // An empty file skips the read and goes on to LoadDxf, which finds no first tag and answers
    // NotDxf.
    if (size > 0 && !in.read(bytes.data(), size)) return LoadError::Open;
    return LoadDxf(bytes, options, out);
}

}  // namespace vq::dxf
