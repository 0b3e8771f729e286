/*
 * Turns a list of vector elements into a DXF text file. ExportDxfFile checks the target, sets up a
 * CDxfWriter, has it write a temporary file in the target's folder and swaps that file in once
 * writing and closing have both succeeded. The writer emits the sections in file order, and its
 * text passes through Put or PutF, which append to the buffer m_pSink while one is set and
 * otherwise write to m_fp. WriteEntity first loads the element's type, layer, colour and line
 * style into members that the entity writers then read. Long lists are formatted by several
 * private writers into separate buffers, while the calling thread alone writes the file, in list
 * order. Open has to come before Write, and Close reports whether a write failed.
 */
#include "exchange/dxfwriter.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include "elements/arc.h"
#include "elements/element.h"
#include "elements/fill.h"
#include "elements/line.h"
#include "elements/polyline.h"
#include "elements/text.h"
#include "elements/veclist.h"
#include "geometry/geometry.h"
#include "platform/filepath.h"
#include "platform/filereplace.h"
#include "platform/ini.h"
#include "platform/largepages.h"
#include "platform/msgbox.h"
#include "platform/numfmt.h"
#include "platform/parallel.h"
#include "platform/steptimes.h"
#include "platform/strings.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kDegPerRad = 57.29577951308232;
// Factor U() applies when the unit setting is not 0: a length of 254 mm comes out as 10.0.
constexpr double kInchPerMm = 1.0 / 25.4;

// The text a writer formats: a share's room sized ahead, or the heap.
using Text = std::pmr::string;

// Ten decimals, the same count the entity writers use for coordinates; F10(1.5) gives
// 1.5000000000, F6(1.5) gives 1.500000.
std::string F10(double v) { return vq::FormatC("%.10f", v); }
std::string F6(double v) { return vq::FormatC("%f", v); }
// Integer values of code 70, right-aligned in six columns.
std::string I6(int v) { return vq::FormatC("%6d", v); }

// Appends `text` with every line end written as CR LF.
void AppendLines(Text& out, std::string_view text) {
    // Each pass copies up to the next LF, writes CR LF in its place and drops both from the view.
    // A CR already standing before the LF is copied too, so callers must pass bare LF or the file
    // gets CR CR LF.
    for (;;) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            out.append(text);
            return;
        }
        out.append(text.data(), end);
        out.append("\r\n", 2);
        text.remove_prefix(end + 1);
    }
}

// One conversion of a format the quick formatter takes.
struct Conversion {
    int width = 0;
    // -1 means that no precision was given, which AppendQuick turns into six decimals; "%.0f" sets
    // 0 and so stays distinct from "%f".
    int precision = -1;
    char kind = 0;  // 'd', 'X', 's', 'f' or '%'
};

// Reads the conversion after a '%'; false for anything but an optional width (no flags),
// an optional precision on 'f', and one of d X s f %.
bool ReadConversion(const char*& p, Conversion& c) {
    // Starts from a clean record, since a refused conversion leaves `c` half filled and `p`
    // somewhere inside the format. PutF copes with that by formatting the whole string again from
    // its start.
    c = Conversion();
    if (*p == '%') {
        c.kind = '%';
        ++p;
        return true;
    }
    if (*p == '0') return false;  // a flag
    while (*p >= '0' && *p <= '9') {
        c.width = c.width * 10 + (*p++ - '0');
        // Tested after each digit, so a long run of digits cannot overflow the int. A width of 64
        // still passes; 65 goes to the slow path.
        if (c.width > 64) return false;
    }
    if (*p == '.') {
        ++p;
        c.precision = 0;
        while (*p >= '0' && *p <= '9') {
            c.precision = c.precision * 10 + (*p++ - '0');
            if (c.precision > 30) return false;
        }
    }
    // When the format ends right after the '%', this reads the terminating zero and moves `p` past
    // it. The kind 0 then matches nothing below, the function returns false, and the caller stops
    // without touching `p` again.
    c.kind = *p++;
    if (c.kind == 'f') return true;
    // A precision on d, X or s is refused because AppendQuick would ignore it, while the C library
    // gives it a meaning.
    return c.precision < 0 && (c.kind == 'd' || c.kind == 'X' || c.kind == 's');
}

// Appends `field` right-aligned in `width` columns.
void AppendField(Text& out, std::string_view field, int width) {
    // A field wider than its column is written in full, as printf does; "123" in six columns gets
    // three blanks ahead of it.
    if (int(field.size()) < width) out.append(std::size_t(width) - field.size(), ' ');
    out.append(field);
}

// Appends what vsnprintf would make of the format, its line ends as CR LF; false, with
// part of it appended, at the first conversion the quick formatter does not take.
// Numbers are the bulk of a drawing's text, and the C library's conversion of a double
// (exact long arithmetic for every digit) is most of the writing time; to_chars with a
// precision gives the same digits and the same rounding of ties, a good deal faster.
bool AppendQuick(Text& out, const char* fmt, va_list ap) {
    // Arguments are taken from `ap` in the order of the conversions, so each accepted kind must
    // fetch exactly one argument of its own type, and "%%" must fetch none.
    const char* p = fmt;
    while (*p) {
        const char* pct = std::strchr(p, '%');
        if (!pct) {
            AppendLines(out, p);
            return true;
        }
        AppendLines(out, std::string_view(p, std::size_t(pct - p)));
        p = pct + 1;
        Conversion c;
        if (!ReadConversion(p, c)) return false;
        // Holds an int of either sign, and a double with ten decimals up to some fifty whole
        // digits. to_chars reports an error for longer numbers instead of writing past the end,
        // and the 'f' case then turns to FormatC.
        char buf[64];
        switch (c.kind) {
            case '%':
                out += '%';
                break;
            case 'd': {
                const auto r = std::to_chars(buf, buf + sizeof buf, va_arg(ap, int));
                AppendField(out, std::string_view(buf, std::size_t(r.ptr - buf)), c.width);
                break;
            }
            case 'X': {
                // The handles in this code are passed as int constants. Reading one as unsigned is
                // allowed by the language as long as the value is not negative, so a negative int
                // must not be passed for X.
                const auto r = std::to_chars(buf, buf + sizeof buf, va_arg(ap, unsigned), 16);
                // to_chars writes hexadecimal letters in lower case, while %X wants capitals. The
                // digits lie below 'a' in the character set and stay as they are: "8c" becomes
                // "8C".
                for (char* q = buf; q < r.ptr; ++q)
                    if (*q >= 'a') *q = char(*q - 'a' + 'A');
                AppendField(out, std::string_view(buf, std::size_t(r.ptr - buf)), c.width);
                break;
            }
            case 's': {
                const char* text = va_arg(ap, const char*);
                // A null pointer prints as "(null)" rather than being measured, which would read
                // through it.
                const std::string_view field = text ? std::string_view(text) : "(null)";
                // Padding is counted in bytes and before line ends grow to CR LF, so a width only
                // makes sense for a field of a single line.
                if (int(field.size()) < c.width)
                    out.append(std::size_t(c.width) - field.size(), ' ');
                // String arguments may carry line ends of their own: PutEntityHeader passes an
                // entity such as "HATCH\n100\nAcDbEntity" and a tail such as "100\nAcDbHatch\n".
                // They need the same CR LF conversion as the format itself.
                AppendLines(out, field);
                break;
            }
            default: {  // 'f'
                const double v = va_arg(ap, double);
                const int precision = c.precision < 0 ? 6 : c.precision;
                // Infinities and NaN are marked as failed without a try, so FormatC spells them on
                // this path just as it would on the slow one.
                const auto r = std::isfinite(v)
                                   ? std::to_chars(buf, buf + sizeof buf, v,
                                                   std::chars_format::fixed, precision)
                                   : std::to_chars_result{buf, std::errc::invalid_argument};
                if (r.ec == std::errc())
                    AppendField(out, std::string_view(buf, std::size_t(r.ptr - buf)), c.width);
                else  // too long for the buffer, or not a number
                    AppendField(out, vq::FormatC("%.*f", precision, v), c.width);
                break;
            }
        }
    }
    return true;
}

// A line type's name in the file and the index of its dash pattern in PatternOf.
struct LineTypeDef {
    const char* name;
    int pattern;
};
// Indexed by the line type of an element, 0 to 15, so the order is part of the data: moving an
// entry changes how elements are drawn. The pattern is the index modulo 8, so entry 11, DASHDOTX2,
// shares pattern 3 with entry 3, DASHDOT. The LTYPE table writes its count of 16 as fixed text.
constexpr LineTypeDef kLineTypes[16] = {
    {"CONTINUOUS", 0}, {"HIDDEN", 1},   {"DOT", 2},      {"DASHDOT", 3},
    {"DIVIDE", 4},     {"DASHED", 5},   {"CENTER", 6},   {"PHANTOM", 7},
    {"BORDER2", 0},    {"HIDDENX2", 1}, {"DOTX2", 2},    {"DASHDOTX2", 3},
    {"DIVIDEX2", 4},   {"DASHEDX2", 5}, {"CENTERX2", 6}, {"PHANTOMX2", 7},
};

// The texts of one LTYPE record, kept as strings so they reach the file digit for digit. A
// positive dash is drawn, a negative one is a gap, and `total` has to be the sum of their lengths
// without sign: 6.0 + 1.0 + 0.5 + 1.0 = 8.5 for pattern 3.
struct LinePattern {
    const char* description;
    const char* total;
    std::vector<const char*> dashes;
};
// The index is not checked and must be 0 to 7, which the entries of kLineTypes keep to. The table
// is built once, on the first call, and the returned reference stays valid until the program ends.
const LinePattern& PatternOf(int pattern) {
    static const LinePattern kPatterns[8] = {
        {"Solid line", "0.0", {}},
        {"_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _", "1.5", {"1.0", "-0.5"}},
        {"...............................................", "1.5", {"0.5", "-1.0"}},
        {"__ . __ . __ . __ . __ . __ . __ . __ . __ . __", "8.5", {"6.0", "-1.0", "0.5", "-1.0"}},
        {"__ . . __ . . __ . . __ . . __ . . __ . . __",
         "10.0",
         {"6.0", "-1.0", "0.5", "-1.0", "0.5", "-1.0"}},
        {"__ __ __ __ __ __ __ __ __ __ __ __ __ __ __", "3.0", {"2.0", "-1.0"}},
        {"____ _ ____ _ ____ _ ____ _ ____ _ ____ _ ____", "24.0", {"20.0", "-1.0", "2.0", "-1.0"}},
        {"_____ _ _ _____ _ _ _____ _ _ _____ _ _ ____",
         "27.0",
         {"20.0", "-1.0", "2.0", "-1.0", "2.0", "-1.0"}},
    };
    return kPatterns[pattern];
}

// ---- hatch patterns ----

struct HatchLine {
    // One family of parallel lines: WriteHatch emits the angle as code 53, the base point as 43
    // and 44, the offset to the next line as 45 and 46, and the dashes as 49. An empty dash list
    // means an unbroken line.
    const char* angle;
    const char* baseX;
    const char* baseY;
    const char* offsetX;
    const char* offsetY;
    std::vector<const char*> dashes;
};
// A named pattern with its line families. The numbers are written as they stand; `scale` is
// emitted beside them as code 41 and is not multiplied into the offsets or dashes.
struct HatchPattern {
    const char* name;  // SOLID has no lines, no scale and no seed text
    const char* scale;
    std::vector<HatchLine> lines;
    const char* seedX;
    const char* seedY;
};

// There is one such object, and WriteHatch recognises a solid fill by comparing addresses with it.
// Returning a copy, or adding a second SOLID entry, would break that test.
const HatchPattern& HatchSolid() {
    static const HatchPattern p{"SOLID", "", {}, "0.0", "0.0"};
    return p;
}

// Maps a fill's kind to a shared pattern; several kinds end in the same one, for instance 1, 9, 10
// and 11 in ANSI31. A kind outside 0 to 15 gives null, which the caller has to handle. The tables
// are function statics, so the language builds each of them once even when several bands write
// their first hatch at the same moment.
const HatchPattern* HatchOfKind(int kind) {
    // The offset stands at a right angle to the 45 degree lines, and its length is their spacing:
    // 6.7352 times the root of 2 is 9.525.
    static const HatchPattern kAnsi31{
        "ANSI31",
        "3.0",
        {{"45.0", "0.0", "0.0", "-6.735192090801863", "6.735192090801865", {}}},
        "0.0",
        "0.0"};
    static const HatchPattern kAnsi37{
        "ANSI37",
        "3.0",
        {{"45.0", "0.0", "0.0", "-6.735192090801862", "6.735192090801865", {}},
         {"135.0", "0.0", "0.0", "-6.735192090801865", "-6.735192090801862", {}}},
        "0.0",
        "0.0"};
    // Two families with the same angle and offset make the double line: the second differs only in
    // its base point, 13.47039 further along x.
    static const HatchPattern kAnsi32{
        "ANSI32",
        "3.0",
        {{"45.0", "0.0", "0.0", "-20.20557627240559", "20.20557627240559", {}},
         {"45.0", "13.47039", "0.0", "-20.20557627240559", "20.20557627240559", {}}},
        "219.3468804773917",
        "53.83410104907522"};
    static const HatchPattern kArSand{
        "AR-SAND",
        "3",
        {{"37.5",
          "0.0",
          "0.0",
          "-4.800093887952137",
          "146.8239711988026",
          {"0.0", "-115.8239999999999", "0.0", "-129.5399999999998", "0.0", "-123.8249999999998"}},
         {"7.499999999999999",
          "0.0",
          "0.0",
          "134.8569849414007",
          "215.0475301705061",
          {"0.0", "-62.48400000000001", "0.0", "-104.3939999999999", "0.0", "-40.005"}},
         {"327.4999999999999",
          "-93.726",
          "0.0",
          "237.2977110724373",
          "0.4311554035637073",
          {"0.0", "-38.09999999999998", "0.0", "-137.1599999999999", "0.0", "-179.07"}},
         {"317.5",
          "-93.726",
          "0.0",
          "229.0669357416891",
          "66.87879697716486",
          {"0.0", "-19.04999999999998", "0.0", "-89.916", "0.0", "-102.87"}}},
        "386.9245482040647",
        "58.2129404508446"};
    static const HatchPattern kArConc{
        "AR-CONC",
        "3",
        {{"50.0", "0.0", "0.0", "182.1846689960039", "-15.93908553890307", {"19.05", "-209.55"}},
         {"355.0",
          "0.0",
          "0.0",
          "-35.24282597566699",
          "191.0566428821799",
          {"15.24", "-167.6399999999999"}},
         {"100.451",
          "15.182",
          "-1.328249999999999",
          "146.9425016659591",
          "175.1166878202918",
          {"16.19", "-178.09"}},
         {"46.1842",
          "0.0",
          "50.8",
          "271.0790408921299",
          "-42.04232793272715",
          {"28.57499999999999", "-314.325"}},
         {"96.6356",
          "22.5899",
          "47.2965",
          "237.4042344662371",
          "247.4255558900491",
          {"24.285", "-267.1349999999999"}},
         {"351.184", "0.0", "50.8", "237.4042344662371", "247.4251178605976", {"22.86", "-251.46"}},
         {"21.0", "25.4", "38.1", "151.6148798353832", "-102.2655185167625", {"19.05", "-209.55"}},
         {"326.0",
          "25.4",
          "38.1",
          "61.80202834764706",
          "184.1879661223191",
          {"15.24", "-167.6399999999999"}},
         {"71.45140000000002",
          "38.0345",
          "29.5779",
          "213.4164907701244",
          "81.92285771605744",
          {"16.19", "-178.09"}},
         {"37.5",
          "0.0",
          "0.0",
          "3.088603250591816",
          "84.55503887315311",
          {"0.0", "-165.608", "0.0", "-170.18", "0.0", "-168.275"}},
         {"7.499999999999999",
          "0.0",
          "0.0",
          "66.81966251030575",
          "100.1805748181195",
          {"0.0", "-97.02800000000001", "0.0", "-161.798", "0.0", "-64.135"}},
         {"327.4999999999999",
          "-56.642",
          "0.0",
          "135.5905951668713",
          "-5.728743992673464",
          {"0.0", "-63.5", "0.0", "-198.12", "0.0", "-262.8899999999999"}},
         {"317.5",
          "-82.042",
          "0.0",
          "148.129181386018",
          "25.42649103333301",
          {"0.0", "-82.55", "0.0", "-131.572", "0.0", "-186.69"}}},
        "151.4395902479231",
        "126.0849491033777"};
    static const HatchPattern kEarth{"EARTH",
                                     "3",
                                     {{"0.0",
                                       "0.0",
                                       "0.0",
                                       "19.04999999999998",
                                       "19.04999999999998",
                                       {"19.04999999999999", "-19.04999999999999"}},
                                      {"0.0",
                                       "0.0",
                                       "7.14375",
                                       "19.04999999999998",
                                       "19.04999999999998",
                                       {"19.04999999999999", "-19.04999999999999"}},
                                      {"0.0",
                                       "0.0",
                                       "14.2875",
                                       "19.04999999999998",
                                       "19.04999999999998",
                                       {"19.04999999999999", "-19.04999999999999"}},
                                      {"90.0",
                                       "2.381249999999999",
                                       "16.66875",
                                       "-19.04999999999998",
                                       "19.04999999999998",
                                       {"19.04999999999998", "-19.04999999999998"}},
                                      {"90.0",
                                       "9.524999999999996",
                                       "16.66875",
                                       "-19.04999999999998",
                                       "19.04999999999998",
                                       {"19.04999999999998", "-19.04999999999998"}},
                                      {"90.0",
                                       "16.66875",
                                       "16.66875",
                                       "-19.04999999999998",
                                       "19.04999999999998",
                                       {"19.04999999999998", "-19.04999999999998"}}},
                                     "0.0",
                                     "0.0"};
    static const HatchPattern kGrate{
        "GRATE",
        "3",
        {{"0.0", "0.0", "0.0", "0.0", "2.381249999999999", {}},
         {"90.0", "0.0", "0.0", "-9.524999999999996", "0.0000000000000006", {}}},
        "142.6214970442184",
        "189.0088608770161"};
    static const HatchPattern kBrick{"BRICK",
                                     "3.0",
                                     {{"0.0", "0.0", "0.0", "0.0", "19.04999999999998", {}},
                                      {"90.0",
                                       "0.0",
                                       "0.0",
                                       "-38.09999999999998",
                                       "0.0000000000000023",
                                       {"19.04999999999998", "-19.04999999999998"}},
                                      {"90.0",
                                       "19.04999999999998",
                                       "0.0",
                                       "-38.09999999999998",
                                       "0.0000000000000023",
                                       {"-19.04999999999998", "19.04999999999998"}}},
                                     "224.1977081943518",
                                     "217.4559254453162"};
    static const HatchPattern kAnsi34{
        "ANSI34",
        "3",
        {{"45.0", "0.0", "0.0", "-40.41115254481119", "40.41115254481119", {}},
         {"45.0", "13.47039", "0.0", "-40.41115254481119", "40.41115254481119", {}},
         {"45.0", "26.94078", "0.0", "-40.41115254481119", "40.41115254481119", {}},
         {"45.0", "40.4112", "0.0", "-40.41115254481119", "40.41115254481119", {}}},
        "309.1597479658518",
        "182.4625050178967"};
    // Kinds 0 and 15 return the object of HatchSolid itself, not a pattern that merely looks like
    // it, so the address test in WriteHatch holds for them.
    switch (kind) {
        case 0:
        case 15:
            return &HatchSolid();
        case 1:
        case 9:
        case 10:
        case 11:
            return &kAnsi31;
        case 2:
            return &kAnsi37;
        case 3:
            return &kAnsi32;
        case 4:
        case 5:
            return &kArSand;
        case 6:
        case 7:
            return &kArConc;
        case 8:
            return &kEarth;
        case 12:
            return &kGrate;
        case 13:
            return &kBrick;
        case 14:
            return &kAnsi34;
        default:
            return nullptr;
    }
}

// Division by four is the whole test. It agrees with the Gregorian calendar from 1901 to 2099, the
// year 2000 included.
BOOL IsLeapByFour(int year) { return year % 4 == 0; }

// Counts days by integer division alone, so each quotient has to be cut off, not rounded. For 1
// January 2000: a = 1, y = 6799, m = 10, and 1 + 306 + 2481635 + 1699 - 67 + 16 - 32045 = 2451545.
long long JulianDayNumber(int year, int month, int day) {
    // 1 for January and February, otherwise 0. It moves those two months to the end of the year
    // before, so that a leap day is the last day of the counted year and the month formula needs
    // no special case.
    const long long a = (14 - month) / 12;
    const long long y = year + 4800 - a;
    const long long m = month + 12 * a - 3;
    return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

// Drops the folder and the extension, so a target named plan.dxf gives plan. The image's file name
// and its dictionary key are both derived from this.
std::string FileTitle(const CString& path) {
    return PathWithoutExtension(PathFileName(path.str(), kAnySeparator));
}

std::string UpperAscii(std::string s) {
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The second byte of a double-byte character can have the value of a small letter.
        // Changing it would turn the character into another one, so both bytes are skipped.
        if (IsCp932LeadByte(c) && i + 1 < s.size()) {
            ++i;
            continue;
        }
        if (c >= 'a' && c <= 'z') s[i] = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

// Reads 40 bytes at the most, so a name that fills its field without a terminating zero does not
// run on into the next member.
std::string ItemName(const tagCnvLayerItem& item) {
    return std::string(item.name, strnlen(item.name, 40));
}

}  // namespace

// The lines of a text: a trailing CR LF is dropped; CR LF, LF and the markup code F0 C5
// each end a line. Double-byte characters are stepped over whole, so a trail byte is
// never taken for a break.
std::vector<std::string> SplitTextLines(const std::string& text) {
    // The result has at least one line, as an empty text gives one empty string. "A\nB\r\n" gives
    // A and B, but "A\n" gives A and an empty line, because only a trailing CR LF is dropped.
    // WriteText places its lines by this count, so a change here moves text on the drawing.
    std::string s = text;
    if (s.size() >= 2 && s.compare(s.size() - 2, 2, "\r\n") == 0) s.resize(s.size() - 2);
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
            lines.emplace_back();
            i += 2;
        } else if (c == '\n') {
            lines.emplace_back();
            i += 1;
        } else if (IsCp932LeadByte(c) && i + 1 < s.size()) {
            // The code is compared as a whole pair, and its two bytes are left out of the text.
            // Other double-byte characters are copied with both bytes.
            if (c == 0xF0 && static_cast<unsigned char>(s[i + 1]) == 0xC5)
                lines.emplace_back();
            else
                lines.back().append(s, i, 2);
            i += 2;
        } else {
            // Single bytes land here, as does a lead byte at the very end of the text, which has
            // no second byte to take along, and a CR without an LF after it.
            lines.back() += s[i];
            i += 1;
        }
    }
    return lines;
}

// ---- free helpers ----

double DxfCreationDate(std::time_t utc) {
    // The time is moved nine hours ahead of UTC and only the resulting day is kept. For 31
    // December 2024, 16:00 UTC, the hour becomes 25, day 32 exceeds the month's 31, and the date
    // rolls over to 1 January 2025.
    std::tm tm{};
    gmtime_r(&utc, &tm);
    int year = tm.tm_year + 1900, month = tm.tm_mon + 1, day = tm.tm_mday, hour = tm.tm_hour + 9;
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The hour is at most 23 + 9 = 32, so the shift crosses one midnight at the most and a single
    // step of the day is enough.
    if (hour > 23) {
        ++day;
        // Looked up before the month moves on, so the index stays within 0 to 11.
        const int length = (month == 2 && IsLeapByFour(year)) ? 29 : kDays[month - 1];
        if (day > length) {
            day = 1;
            if (++month > 12) {
                month = 1;
                ++year;
            }
        }
    }
    // The hour does not reach the result; it has only decided the day. The added fraction of a day
    // is less than a thousandth of a second.
    return static_cast<double>(JulianDayNumber(year, month, day)) + 0.000000005;
}

int DxfColorOf(int colorNumber) {
    // From the program's colour numbers to DXF colour indexes: 2 becomes 3 and 4 becomes 2. A
    // number outside 0 to 7 gives 7, so callers may pass unchecked values.
    static const int kMap[8] = {7, 1, 3, 5, 2, 6, 4, 8};
    return (colorNumber >= 0 && colorNumber < 8) ? kMap[colorNumber] : 7;
}

tagCnvLayerItem MakeCnvLayerItem(BOOL visible, int colorIndex, const char* name) {
    tagCnvLayerItem item{};
    item.visible = visible;
    // Halved just as SetCurrent halves an element's colour, so layer items and elements hold
    // colour numbers on the same scale.
    item.color = colorIndex / 2;
    // A null name counts as an empty one. An empty layer name is legal here: the code that writes
    // names puts a number in its place.
    const std::string_view s = name ? std::string_view(name) : std::string_view();
    // The limit of 40 bytes is the one ItemName reads back. The terminating zero goes to index n,
    // so the field needs one byte more than the limit.
    const size_t n = vq::Cp932SafeLength(s, 40);
    std::memcpy(item.name, s.data(), n);
    item.name[n] = '\0';
    return item;
}

// ---- the writer ----

CDxfWriter::CDxfWriter() = default;

// Closes a file left open by an early return. The result is lost here, so a caller that must know
// whether the last bytes reached the disk calls Close itself.
CDxfWriter::~CDxfWriter() { Close(); }

// The settings set on this writer, or the application's own when there are none. The writer keeps
// only a pointer, so the settings must outlive it and stay unchanged while a file is written:
// table and entities both read them.
const tagCnvParam& CDxfWriter::P() const {
    return m_pParams ? *m_pParams : AppSettings().m_CnvParam;
}

BOOL CDxfWriter::Open(const CString& path) {
    // A second Open on a busy writer is refused; taking it would lose the handle of the first
    // file.
    if (m_fp) return FALSE;
    // Binary: the writer itself turns every line end into CR LF.
    m_fp = std::fopen(path, "wb");
    if (!m_fp) {
        MessageBoxId(kMsgCannotSave, MB_ICONERROR);
        return FALSE;
    }
    // A new file starts without the failure mark of the last one. Once set, the mark stays through
    // Close, which is how a failed write in the middle is still reported at the end.
    m_bFailed = FALSE;
    return TRUE;
}

BOOL CDxfWriter::Close() {
    m_rasters.clear();
    // Makes a second call harmless: with no file open it repeats the outcome of the first.
    if (!m_fp) return !m_bFailed;
    // The C library holds back buffered output until now, so a full disk may show up only in this
    // result. The handle is given up either way, since a stream may not be used after fclose, even
    // a failed one.
    const int rc = std::fclose(m_fp);
    m_fp = nullptr;
    if (rc != 0) m_bFailed = TRUE;
    return !m_bFailed;
}

BOOL CDxfWriter::Put(const std::string& chunk) {
    if (!m_fp && !m_pSink) return FALSE;
    Text local;
    Text& out = m_pSink ? *m_pSink : local;
    // Leaves a quarter extra for the added CRs: 100 bytes reserve 125, enough for 25 line ends.
    // More of them only cost a regrowth.
    if (!m_pSink) out.reserve(chunk.size() + chunk.size() / 4);
    AppendLines(out, chunk);
    // Appending to memory reports trouble by an exception, so reaching this point means success.
    if (m_pSink) return TRUE;
    return PutFormatted(out);
}

// Writes to the file as is, past any sink, so the text must already have CR LF line ends. It is
// the one place that calls fwrite.
BOOL CDxfWriter::PutFormatted(std::string_view out) {
    if (!m_fp) return FALSE;
    const bool written = std::fwrite(out.data(), 1, out.size(), m_fp) == out.size();
    FileWriteStep();
    if (!written) {
        // The mark is what lets WriteHeader, WriteTables and the other void methods ignore the
        // results of their Puts: Write and Close look at it in the end.
        m_bFailed = TRUE;
        return FALSE;
    }
    return TRUE;
}

BOOL CDxfWriter::PutF(const char* fmt, ...) {
    if (!m_fp && !m_pSink) return FALSE;
    Text local;
    Text& out = m_pSink ? *m_pSink : local;
    va_list ap;
    va_start(ap, fmt);
    va_list again;
    // AppendQuick uses up `ap` as far as the conversion it refuses. The slow path has to start
    // from the first argument, hence the second list, copied before anything is read.
    va_copy(again, ap);
    const std::size_t start = out.size();
    if (!AppendQuick(out, fmt, ap)) {
        // Cut back to where this call began, not emptied: a sink already holds the text of earlier
        // calls.
        out.resize(start);
        AppendLines(out, vq::FormatCV(fmt, again));
    }
    // Each va_copy and va_start needs its own va_end, on the quick path as well.
    va_end(again);
    va_end(ap);
    if (m_pSink) return TRUE;
    return PutFormatted(out);
}

double CDxfWriter::U() const { return P().unit == 0 ? 1.0 : kInchPerMm; }
double CDxfWriter::X(double x) const { return x * U() * m_dScale; }
// Elements measure y downwards from the top of the sheet, DXF upwards from the bottom. On a sheet
// 297 high, y = 10 becomes 287 before unit and scale are applied.
double CDxfWriter::Y(double y) const { return (m_dPaperHeight - y) * U() * m_dScale; }
// Output types 0 and 1. WriteEntity asks this before it writes an ELLIPSE or a HATCH and leaves
// those elements out for other types.
BOOL CDxfWriter::IsR14() const { return P().outputType == 0 || P().outputType == 1; }
// One condition governs the CLASSES section, the handle seed, the IMAGE entity and the OBJECTS
// section. They refer to one another, so m_rasters must not change while a file is being written.
BOOL CDxfWriter::HasImage() const { return P().outputRasterImage != 0 && !m_rasters.empty(); }

std::string CDxfWriter::ActiveLayerName() const {
    // Falls back to "2" for a missing table, an index out of range or an empty name. The LAYER
    // table and the entities both take the name from here, so they agree in each of these cases.
    if (!m_pItems || m_nActiveLayer < 0 || m_nActiveLayer >= m_nLayerCount) return "2";
    std::string name = ItemName(m_pItems[m_nActiveLayer]);
    return name.empty() ? std::string("2") : name;
}

// Texts are continuous whatever their attributes say, and so is a line type outside the table; the
// name returned is therefore one the LTYPE table defines.
const char* CDxfWriter::LineTypeName() const {
    if (m_nType == kVecText || m_nLineType < 0 || m_nLineType >= 16) return kLineTypes[0].name;
    return kLineTypes[m_nLineType].name;
}

// Loads the element into the members that PutEntityHeader, LineTypeName and the parameterless
// entity writers read. It has to run before any of them, and the element must stay alive until
// they are done, since only its pointer is kept.
void CDxfWriter::SetCurrent(const CVecElement* e) {
    m_pElement = e;
    m_nType = e->GetType();
    m_nColor = e->m_nColor / 2;
    m_nLayer = e->m_nLayer;
    // Reset first, because GetLineAttr is asked only for types 1 to 9; without this an element of
    // another type would keep the line type and width of the one before.
    m_nLineType = 0;
    m_nWidthClass = 0;
    if (m_nType >= 1 && m_nType <= 9) e->GetLineAttr(&m_nLineType, &m_nWidthClass);
}

namespace {
// Room for the sections ahead of the entities of a usual file (some 9 KB).
constexpr std::size_t kHeadBytes = 16384;
// Above every handle the objects take.
constexpr int kNextHandle = 0x601;
}  // namespace

BOOL CDxfWriter::WriteAhead(CVecList* list) {
    // The extents for $EXTMIN and $EXTMAX. They must be known before WriteHeader runs, and they
    // stay zero without a list or when the list reports no bounds.
    m_dMinX = m_dMinY = m_dMaxX = m_dMaxY = 0.0;
    if (list) {
        list->RecalcBounds();
        CDRect box(0.0, 0.0, 0.0, 0.0);
        if (list->GetBounds(&box)) {
            m_dMinX = box.x1;
            m_dMinY = box.y1;
            m_dMaxX = box.x2;
            m_dMaxY = box.y2;
        }
    }
    {
        // Hundreds of short pieces: formatted together, they reach the file in one write.
        Text head;
        head.reserve(kHeadBytes);
        // While the sink is set, Put and PutF append to `head`. It is a local buffer, so the
        // pointer is cleared again before the block ends and before the text goes to the file.
        m_pSink = &head;
        WriteHeader();
        if (HasImage()) WriteClasses();
        WriteTables();
        WriteBlocks();
        m_pSink = nullptr;
        PutFormatted(head);
    }
    // WriteBlocks has left the BLOCKS section open for these; the ENDSEC that follows closes it.
    // They go straight to the file, after the collected head.
    if (P().outputBlocks && list) WriteGroupBlocks(list);
    Put("  0\nENDSEC\n");
    Put("  0\nSECTION\n  2\nENTITIES\n");
    // The image comes first among the entities, ahead of the elements. The ENTITIES section stays
    // open here; Write closes it after the last element.
    if (HasImage()) WriteImages();
    // The results of the Puts above are not looked at one by one; a failed write has left its mark
    // here.
    return !m_bFailed;
}

BOOL CDxfWriter::Write(const tagCnvLayerItem* items, CVecList* list, double paperWidth,
                       double paperHeight) {
    if (!m_fp) return FALSE;
    // Borrowed for the duration of this call, so the caller's layer table must stay in place until
    // it returns.
    m_pItems = items;
    m_dScale = 1.0;
    // The drawing's scale is undone so that lengths come out at real size: for 1 to 50, 1 / (1 /
    // 50) = 50, and 10 mm on paper becomes 500. A zero or negative term leaves the factor at 1.
    if (m_bApplyScale && m_nScaleNum > 0 && m_nScaleDen > 0)
        m_dScale = 1.0 / (static_cast<double>(m_nScaleNum) / static_cast<double>(m_nScaleDen));

    m_dPaperWidth = paperWidth;
    m_dPaperHeight = paperHeight;

    // Can be 0 for a short list as well as 1; both mean the single-threaded path.
    const int shares = EntityShares(list);
    if (shares > 1) {
        if (!WriteElementsInShares(list, shares)) return FALSE;
    } else {
        // The result may be ignored: a write that failed in it has set m_bFailed, which decides
        // the value returned at the end.
        WriteAhead(list);
        if (!WriteElements(list)) return FALSE;
    }
    // Closes the ENTITIES section that WriteAhead opened, on both paths.
    if (!Put("  0\nENDSEC\n")) return FALSE;
    if (HasImage()) WriteObjects();
    if (!Put("  0\nEOF\n")) return FALSE;
    m_pItems = nullptr;
    return !m_bFailed;
}

BOOL CDxfWriter::WriteWithImages(const tagCnvLayerItem* items, CVecList* list, double paperWidth,
                                 double paperHeight, const CDxfRasterInfo* layers, int layerCount,
                                 const CString& imageBaseName) {
    // Kept for WriteObjects and WriteImageDef, which name the image after it. It may be a full
    // path; FileTitle cuts it down.
    m_strImageBase = imageBaseName;
    m_rasters.clear();
    // One TIFF carries the raster of every layer, so only the first layer is referenced.
    if (layers && layerCount > 0 && P().outputRasterImage) m_rasters.push_back(layers[0]);
    const BOOL ok = Write(items, list, paperWidth, paperHeight);
    // Emptied again so that a later plain Write on this object does not refer to this image.
    m_rasters.clear();
    return ok;
}

// ---- HEADER ----

void CDxfWriter::WriteHeader() {
    const double u = U(), s = m_dScale, H = m_dPaperHeight, W = m_dPaperWidth;
    // The clock can be replaced, which makes the output repeatable. It is read once, so $TDCREATE
    // and $TDUPDATE carry the same date.
    const std::time_t now = m_clock ? m_clock() : std::time(nullptr);
    const std::string date = F10(DxfCreationDate(now));
    const std::string zero70 = " 70\n" + I6(0) + "\n";
    const std::string one70 = " 70\n" + I6(1) + "\n";
    const std::string zeroText40 = " 40\n0.0\n";
    const std::string emptyText1 = "  1\n\n";

    // Pairs of a variable's name and its ready-made group lines, written in this order. Since y is
    // turned over, the lowest output y comes from the largest document y: on a height of 297 with
    // m_dMaxY = 200, $EXTMIN gets 97. $LTSCALE and $DIMSCALE take 1 / s, the inverse of the factor
    // applied to coordinates, so a factor of 50 gives 0.02.
    std::vector<std::pair<std::string, std::string>> vars = {
        {"$ACADVER", std::string("  1\n") + (P().outputType < 2 ? "AC1014" : "AC1009") + "\n"},
        {"$INSBASE",
         " 10\n" + F10(m_dMinX * u * s) + "\n 20\n" + F10((H - m_dMaxY) * u * s) + "\n"},
        // Shift-JIS by its ANSI name, in both dialects: readers of today map only that
        // name to Shift-JIS, R12 files included, and read the DOS name as Latin-1.
        {"$DWGCODEPAGE", "  3\nANSI_932\n"},
        {"$EXTMIN", " 10\n" + F10(m_dMinX * u * s) + "\n 20\n" + F10((H - m_dMaxY) * u * s) + "\n"},
        {"$EXTMAX", " 10\n" + F10(m_dMaxX * u * s) + "\n 20\n" + F10((H - m_dMinY) * u * s) + "\n"},
        {"$LIMMIN", " 10\n0.0\n 20\n0.0\n"},
        {"$LIMMAX", " 10\n" + F10(W * u * s) + "\n 20\n" + F10(H * u * s) + "\n"},
        {"$VIEWCTR", " 10\n" + F10(0.0) + "\n 20\n" + F10(0.0) + "\n"},
        {"$VIEWSIZE", " 40\n" + F10(0.0) + "\n"},
        {"$SNAPMODE", zero70},
        {"$SNAPUNIT", " 10\n20.0\n 20\n20.0\n"},
        {"$SNAPBASE", " 10\n" + F6(0.0) + "\n 20\n" + F6(0.0) + "\n"},
        {"$SNAPANG", " 50\n0.0\n"},
        {"$SNAPSTYLE", zero70},
        {"$SNAPISOPAIR", zero70},
        {"$GRIDMODE", zero70},
        {"$GRIDUNIT", " 10\n" + F6(10.0 * u) + "\n 20\n" + F6(10.0 * u) + "\n"},
        {"$ORTHOMODE", zero70},
        {"$REGENMODE", zero70},
        {"$FILLMODE", one70},
        {"$QTEXTMODE", zero70},
        {"$DRAGMODE", " 70\n" + I6(2) + "\n"},
        {"$LTSCALE", " 40\n" + F10(1.0 / s) + "\n"},
        {"$OSMODE", zero70},
        {"$ATTMODE", one70},
        {"$TEXTSIZE", " 40\n" + F6(5.0 * u) + "\n"},
        {"$TRACEWID", " 40\n0.05\n"},
        {"$TEXTSTYLE", "  7\nSTANDARD\n"},
        {"$CLAYER", "  8\n1\n"},
        {"$CELTYPE", "  6\nBYLAYER\n"},
        {"$CECOLOR", "  62\n7\n"},
        {"$DIMSCALE", " 40\n" + F10(1.0 / s) + "\n"},
        {"$DIMASZ", " 40\n" + F10(5.0 * u) + "\n"},
        {"$DIMEXO", " 40\n" + F10(1.0 * u) + "\n"},
        {"$DIMDLI", " 40\n" + F6(10.0 * u) + "\n"},
        {"$DIMRND", zeroText40},
        {"$DIMDLE", zeroText40},
        {"$DIMEXE", " 40\n" + F10(1.0 * u) + "\n"},
        {"$DIMTP", zeroText40},
        {"$DIMTM", zeroText40},
        {"$DIMTXT", " 40\n" + F6(5.0 * u) + "\n"},
        {"$DIMCEN", " 40\n0.09\n"},
        {"$DIMTSZ", zeroText40},
        {"$DIMTOL", zero70},
        {"$DIMLIM", zero70},
        {"$DIMTIH", zero70},
        {"$DIMTOH", zero70},
        {"$DIMSE1", zero70},
        {"$DIMSE2", zero70},
        {"$DIMTAD", one70},
        {"$DIMZIN", zero70},
        {"$DIMBLK", emptyText1},
        {"$DIMASO", one70},
        {"$DIMSHO", zero70},
        {"$DIMPOST", emptyText1},
        {"$DIMAPOST", emptyText1},
        {"$DIMALT", zero70},
        {"$DIMALTD", " 70\n" + I6(3) + "\n"},
        {"$DIMCLRD", one70},
        {"$DIMCLRE", one70},
        {"$DIMCLRT", one70},
        {"$DIMALTF", " 40\n25.4\n"},
        {"$DIMLFAC", " 40\n1.0\n"},
        {"$DIMTOFL", zero70},
        {"$DIMTVP", zeroText40},
        {"$DIMTIX", zero70},
        {"$DIMSOXD", zero70},
        {"$DIMSAH", zero70},
        {"$LUNITS", " 70\n" + I6(2) + "\n"},
        {"$LUPREC", " 70\n" + I6(4) + "\n"},
        {"$AXISMODE", zero70},
        {"$AXISUNIT", " 10\n0.0\n 20\n0.0\n"},
        {"$SKETCHINC", " 40\n0.1\n"},
        {"$FILLETRAD", zeroText40},
        {"$AUNITS", zero70},
        {"$AUPREC", zero70},
        {"$MENU", "  1\nACAD\n"},
        {"$ELEVATION", zeroText40},
        {"$THICKNESS", zeroText40},
        {"$VIEWDIR", " 10\n0.0\n 20\n0.0\n 30\n1.0\n"},
        {"$LIMCHECK", zero70},
        {"$BLIPMODE", one70},
        {"$CHAMFERA", zeroText40},
        {"$CHAMFERB", zeroText40},
        {"$FASTZOOM", one70},
        {"$SKPOLY", zero70},
        {"$TDCREATE", " 40\n" + date + "\n"},
        {"$TDUPDATE", " 40\n" + date + "\n"},
        {"$TDINDWG", " 40\n0.0000000000\n"},
        {"$TDUSRTIMER", " 40\n0.0000000000\n"},
        {"$USRTIMER", one70},
        {"$ANGBASE", " 50\n0.0\n"},
        {"$ANGDIR", zero70},
        {"$PDMODE", " 70\n     65\n"},
        {"$PDSIZE", " 40\n0.2\n"},
        {"$PLINEWID", zeroText40},
        {"$COORDS", " 70\n" + I6(2) + "\n"},
    };
    for (int i = 1; i <= 5; ++i) vars.emplace_back(vq::FormatC("$USERI%d", i), zero70);
    for (int i = 1; i <= 5; ++i) vars.emplace_back(vq::FormatC("$USERR%d", i), zeroText40);
    // The objects carry fixed handles and nothing else does: a reader that gives handles to
    // the rest starts above them rather than at 1, where it would hand out the objects'.
    if (HasImage()) vars.emplace_back("$HANDSEED", vq::FormatC("  5\n%X\n", kNextHandle));

    // This opening already ends with the "  9" that announces a variable, so the loop writes one
    // only from the second variable on.
    Put("  0\nSECTION\n  2\nHEADER\n  9\n");
    for (size_t i = 0; i < vars.size(); ++i) {
        if (i > 0) Put("  9\n");
        Put(vars[i].first + "\n" + vars[i].second);
    }
    Put("  0\nENDSEC\n");
}

// ---- CLASSES ----

void CDxfWriter::WriteClasses() {
    // One class record. `flags` goes out as code 90 and `entity` as code 281, which is 1 for a
    // class whose objects stand in ENTITIES and 0 for those in OBJECTS.
    struct ClassDef {
        const char* record;
        const char* name;
        int flags;
        int entity;
    };
    // Only IMAGE is an entity, written by WriteImages; the other three are objects that
    // WriteObjects creates. An object type added there from outside the base set needs its record
    // here as well.
    static const ClassDef kClasses[4] = {
        {"RASTERVARIABLES", "AcDbRasterVariables", 0, 0},
        {"IMAGEDEF", "AcDbRasterImageDef", 0, 0},
        {"IMAGEDEF_REACTOR", "AcDbRasterImageDefReactor", 1, 0},
        {"IMAGE", "AcDbRasterImage", 127, 1},
    };
    std::string s = "  0\nSECTION\n  2\nCLASSES\n";
    for (const ClassDef& c : kClasses)
        s +=
            vq::FormatC("  0\nCLASS\n  1\n%s\n  2\n%s\n  3\nISM\n 90\n%9d\n280\n     0\n281\n%6d\n",
                        c.record, c.name, c.flags, c.entity);
    s += "  0\nENDSEC\n";
    Put(s);
}

// ---- TABLES ----

void CDxfWriter::WriteTables() {
    Put("  0\nSECTION\n  2\nTABLES\n");
    // Line types come before layers because each layer record names one of them.
    WriteLineTypes();
    WriteLayers();
    Put("  0\nTABLE\n  2\nSTYLE\n 70\n     1\n");
    Put("  0\nSTYLE\n  2\nSTANDARD\n 70\n    64\n 40\n0.0\n 41\n1.0\n");
    PutF(" 71\n     0\n 42\n%f\n  3\nTXT\n  4\nBIGFONT\n 50\n0.0\n", 5.0);
    Put("  0\nENDTAB\n");
    Put("  0\nTABLE\n  2\nVIEW\n 70\n     0\n  0\nENDTAB\n");
    Put("  0\nENDSEC\n");
}

void CDxfWriter::WriteLineTypes() {
    // The count is fixed text and has to follow the size of kLineTypes.
    Put("  0\nTABLE\n  2\nLTYPE\n 70\n    16\n");
    for (const LineTypeDef& lt : kLineTypes) {
        const LinePattern& p = PatternOf(lt.pattern);
        std::string s = std::string("  0\nLTYPE\n  2\n") + lt.name + "\n 70\n    64\n  3\n" +
                        p.description + "\n";
        // The dash count must match the number of code 49 lines that follow; both come from the
        // same vector.
        s += " 72\n    65\n 73\n" + I6(static_cast<int>(p.dashes.size())) + "\n 40\n" + p.total +
             "\n";
        for (const char* d : p.dashes) s += std::string(" 49\n") + d + "\n";
        // Leaves the loop early on a failed write; m_bFailed keeps the failure, so nothing needs
        // to be returned.
        if (!Put(s)) break;
    }
    Put("  0\nENDTAB\n");
}

// Builds the LAYER table for the chosen scheme. `n` is the number of records announced, the two
// fixed layers 0 and 1 included: with four unnamed layers in scheme 1, "2" and "3" join them and n
// is 4. The names have to be derived as PutEntityHeader derives them, or entities would point at
// layers the table lacks.
void CDxfWriter::WriteLayers() {
    const tagCnvParam& p = P();
    const int L = m_nLayerCount;
    const BOOL named = p.enableLayerNames != 0;
    std::vector<std::string> further;
    int n;
    switch (p.layerScheme) {
        case 1:
            if (named) {
                n = L + 2;
                for (int i = 0; i < L && m_pItems; ++i) {
                    std::string name = ItemName(m_pItems[i]);
                    // A nameless layer gets its index plus 2, clear of the fixed layers 0 and 1;
                    // index 2 becomes "4". PutEntityHeader uses the same sum.
                    further.push_back(name.empty() ? std::to_string(i + 2) : name);
                }
            } else {
                n = L;
                for (int i = 2; i <= L - 1; ++i) further.push_back(std::to_string(i));
            }
            break;
        case 2:
            if (named) {
                n = 8;
                further = {"LINE", "ARC", "CIRCLE", "TEXT", "ARROW", "POLYLINE"};
            } else {
                n = 6;
                further = {"2", "3", "4", "5"};
            }
            break;
        default:
            n = 3;
            // The same choice as scheme 0 makes in PutEntityHeader: the active layer's name, or
            // plain "2".
            further.push_back(named ? ActiveLayerName() : std::string("2"));
            break;
    }
    PutF("  0\nTABLE\n  2\nLAYER\n 70\n  %d\n", n);
    const char* cont = kLineTypes[0].name;
    // Layers 0 and 1 are listed under each scheme: blocks and polyline vertices stand on 0, and
    // $CLAYER names 1.
    PutF("  0\nLAYER\n  2\n0\n 70\n    64\n 62\n     7\n  6\n%s\n", cont);
    PutF("  0\nLAYER\n  2\n1\n 70\n    64\n 62\n     7\n  6\n%s\n", cont);
    for (const std::string& name : further)
        PutF("  0\nLAYER\n  2\n%s\n 70\n    64\n 62\n     7\n  6\n%s\n", name.c_str(), cont);
    Put("  0\nENDTAB\n");
}

// ---- BLOCKS ----

void CDxfWriter::WriteBlocks() {
    // Opens the section and leaves it open, so that WriteGroupBlocks can add its blocks;
    // WriteAhead writes the ENDSEC.
    Put("  0\nSECTION\n  2\nBLOCKS\n");
    Put("  0\nBLOCK\n  8\n0\n  2\nCI\n 70\n   0\n 10\n0.0\n 20\n0.0\n");
    PutF("  0\nCIRCLE\n  8\n0\n  62\n0\n 10\n0.0\n 20\n0.0\n 40\n%.10f\n", 0.1666666666 * U());
    PutF("  0\nENDBLK\n  8\n%d\n", 0);
}

// Writes a block per group, in one pass over the list: a group's head closes the block before it
// and opens the next, and its members follow as ordinary entities.
void CDxfWriter::WriteGroupBlocks(CVecList* list) {
    const std::string layer = ActiveLayerName();
    BOOL open = FALSE;
    int group = 0;
    for (int i = 0; i < list->GetCount(); ++i) {
        const CVecElement* e = list->GetAt(i);
        if (e->IsGroupStart()) {
            if (open) PutF("  0\nENDBLK\n  8\n%s\n", layer.c_str());
            CDRect box(0.0, 0.0, 0.0, 0.0);
            int last = 0;
            list->GetGroupBounds(i, &box, &last);
            // Numbered from 0 in list order. WriteElements counts the same heads in the same
            // order, and that alone ties an INSERT to its block, so the two loops must change
            // together.
            const std::string name = vq::FormatC("Group%1d", group++);
            // The base point is the lower left corner of the group's box: its x1, and its y2
            // turned over. For a box down to y2 = 200 on a height of 297 that is 97.
            PutF("  0\nBLOCK\n  8\n%s\n  2\n%s\n  3\n%s\n 10\n%.10f\n 20\n%.10f\n", layer.c_str(),
                 name.c_str(), name.c_str(), box.x1, m_dPaperHeight - box.y2);
            open = TRUE;
        } else if (!e->IsGroupMember() || !open) {
            continue;  // not grouped, or a member without its head: written in ENTITIES
        }
        // Reached by the head as well as the members, because the head is itself an element to be
        // drawn.
        WriteEntity(e);
    }
    // The last block has no following head to close it.
    if (open) PutF("  0\nENDBLK\n  8\n%s\n", layer.c_str());
}

// Places a group's block. The insertion point is computed from the same bounds and the same
// expression as the block's base point, so the two cancel out and the group appears where its
// elements were.
BOOL CDxfWriter::WriteInsert(CVecList* list, int index, int group) {
    CDRect box(0.0, 0.0, 0.0, 0.0);
    int last = 0;
    list->GetGroupBounds(index, &box, &last);
    const std::string name = vq::FormatC("Group%1d", group);
    return PutF("  0\nINSERT\n  8\n%s\n  2\n%s\n 10\n%.10f\n 20\n%.10f\n",
                ActiveLayerName().c_str(), name.c_str(), box.x1, m_dPaperHeight - box.y2);
}

namespace {

// Entities per share at the least: fewer are formatted sooner than a thread starts.
constexpr int kEntitiesPerShare = 1024;
// Runs of entities a share's band formats one after another: the file takes the first
// runs while the bands still format the later ones, so the writing overlaps the
// formatting instead of following it.
constexpr int kRunsPerShare = 4;
// Entities per run at the least.
constexpr int kEntitiesPerRun = 256;
// Bytes of the rooms' block per entity: a line takes some 150, 210 with the estimate's
// margins.
constexpr std::size_t kRoomPerEntity = 256;

// Bytes of text an element usually takes: the header of each of its entities with the
// longest layer name (`header`), and numbers of up to five whole digits. A run's room is
// sized from these; a run that outgrows its room still comes out whole, from the heap.
std::size_t TextEstimate(const CVecElement* e, std::size_t header) {
    // Five bytes for the code line with its CR LF, and up to 18 for the value: 12345.1234567890
    // has 16 characters, and CR LF adds two. That makes 23.
    constexpr std::size_t kNumber = 24;  // a group code line and a value line
    switch (e->GetType()) {
        case kVecLine:
        case kVecArc:
            return header + 6 * kNumber;
        case kVecCircle:
            return header + 4 * kNumber;
        // An arrow is written as two LINE entities, each with a header of its own.
        case kVecArrow:
            return 2 * (header + 6 * kNumber);
        case kVecText: {
            const std::string& s = static_cast<const CVecText*>(e)->m_strText.str();
            // A line per CR LF, LF or F0 C5 at the most; each is an entity of its own.
            const std::size_t lines = 1 + std::size_t(std::count_if(s.begin(), s.end(), [](char c) {
                                          // A byte of C5 is counted even when it does not belong
                                          // to the markup code. That only makes the room larger
                                          // than needed.
                                          return c == '\n' || static_cast<unsigned char>(c) == 0xC5;
                                      }));
            return lines * (header + 8 * kNumber) + s.size();
        }
        case kVecPolyline: {
            const auto* pl = static_cast<const CVecPolyline*>(e);
            // A vertex takes 21 bytes for its entity and layer lines and three numbers of 24,
            // together 93. A negative count is taken as zero, as it would become a huge size after
            // the cast.
            return header + 4 * kNumber + 32 + std::size_t(std::max(pl->m_nCount, 0)) * 96;
        }
        case kVecOval:
        case kVecEArc:
            return header + 32 + 7 * kNumber;
        case kVecFill: {
            const auto* fill = static_cast<const CVecFill*>(e);
            // The pattern's lines and dashes come last: the longest takes some 2.5 KB.
            std::size_t bytes = header + 160 + 2560;
            // Each point becomes one boundary edge: 8 bytes for " 72" and its value with their
            // line ends, then four coordinates. Null edges have no points to count.
            for (int k = 0; k < fill->m_nEdgeCount && fill->m_ppEdges; ++k)
                if (const CFillEdge* edge = fill->m_ppEdges[k])
                    bytes += 32 + std::size_t(std::max(edge->m_nCount, 0)) * (8 + 4 * kNumber);
            return bytes;
        }
        default:
            // The types WriteEntity leaves out without writing a byte.
            return 0;
    }
}

// One room of a block handed to the first request that fits it (a run's text reserved
// ahead), every other request to the heap.
class RoomResource : public std::pmr::memory_resource {
public:
    // Has to be called before the run's text asks for memory. With a null room the size is 0, and
    // requests then go to the heap.
    void Set(char* room, std::size_t bytes) {
        m_room = room;
        m_bytes = room ? bytes : 0;
    }
    std::size_t Bytes() const { return m_bytes; }

private:
    void* do_allocate(std::size_t bytes, std::size_t align) override {
        // The room serves one allocation at a time. While it is lent out, or when the request is
        // too large or too strictly aligned, the heap takes over, so a growing string moves there
        // by itself.
        if (!m_taken && bytes <= m_bytes && align <= alignof(std::max_align_t)) {
            m_taken = true;
            return m_room;
        }
        return std::pmr::new_delete_resource()->allocate(bytes, align);
    }
    void do_deallocate(void* p, std::size_t bytes, std::size_t align) override {
        // The address tells room memory from heap memory. The room itself belongs to the block and
        // is only marked free here, not released.
        if (p == m_room && m_taken) {
            m_taken = false;
            return;
        }
        std::pmr::new_delete_resource()->deallocate(p, bytes, align);
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        // Only the same object counts as equal: memory lent by one room cannot be given back
        // through another.
        return this == &other;
    }

    char* m_room = nullptr;
    std::size_t m_bytes = 0;
    bool m_taken = false;
};

// The rooms of all runs in one block, on large pages where that pays: a drawing's text
// then costs a few page faults instead of one for every 4 KiB it fills. Null when
// memory runs out (the runs then use the heap alone).
class RoomBlock {
public:
    explicit RoomBlock(std::size_t bytes) : m_bytes(bytes) {
        // Large pages are a first try. When they are not worth it or cannot be had, m_data is
        // still null and the ordinary heap is asked below.
        if (vq::WorthLargeAlloc(bytes)) m_data = static_cast<char*>(vq::LargeAlloc(bytes));
        if (m_data) return;
        // The nothrow form gives null when memory runs out instead of an exception. The characters
        // are left unset, so the block's pages are not touched before text is put into them.
        m_heap.reset(new (std::nothrow) char[bytes]);
        m_data = m_heap.get();
    }
    ~RoomBlock() {
        // Data without m_heap came from LargeAlloc and needs its own release; heap memory is freed
        // by the unique_ptr.
        if (!m_heap && m_data) vq::LargeFree(m_data, m_bytes);
    }
    RoomBlock(const RoomBlock&) = delete;
    RoomBlock& operator=(const RoomBlock&) = delete;
    char* Data() const { return m_data; }

private:
    std::size_t m_bytes;
    char* m_data = nullptr;
    std::unique_ptr<char[]> m_heap;
};

// A run of entities formatted by one band, then written by the calling thread.
struct FormatRun {
    std::size_t first = 0;  // its entities [first, last) of the list
    std::size_t last = 0;
    std::size_t done = 0;  // entities formatted before one failed (all when none did)
    bool thrown = false;   // its formatting ended in an exception
    // Declared ahead of `text` so that it is built first and destroyed last. `text` keeps a
    // pointer to it, which is why a run has to stay at its address.
    RoomResource room;
    Text text{std::pmr::polymorphic_allocator<char>(&room)};
    std::atomic<int> formatted{0};  // 1 once text, done and thrown are final
};

}  // namespace

int CDxfWriter::EntityShares(const CVecList* list) const {
    // Blocks number their groups in file order and measure them on the list; they stay
    // on one thread.
    if (!list || P().outputBlocks != 0 || !m_fp) return 1;
    // With 5000 entities, 5000 / 1024 allows four shares, or fewer if there are fewer threads.
    // Below 1024 entities the result is 0, which the caller treats like 1.
    return std::min(vq::ThreadsOrCores(m_nThreads), list->GetCount() / kEntitiesPerShare);
}

BOOL CDxfWriter::WriteElements(CVecList* list) {
    // No list is not an error: the file simply gets an empty ENTITIES section.
    if (!list) return TRUE;
    const BOOL blocks = P().outputBlocks != 0;
    BOOL inGroup = FALSE;
    int group = 0;
    for (int i = 0; i < list->GetCount(); ++i) {
        const CVecElement* e = list->GetAt(i);
        if (blocks) {
            if (e->IsGroupStart()) {
                inGroup = TRUE;
                SetCurrent(e);
                // The head draws the whole group through one INSERT. The number goes up only here,
                // in step with the blocks written earlier.
                if (!WriteInsert(list, i, group++)) return FALSE;
                continue;
            }
            // Already part of the block that the INSERT shows; writing the member here too would
            // draw it twice.
            if (e->IsGroupMember() && inGroup) continue;
            inGroup = FALSE;
        }
        if (!WriteEntity(e)) return FALSE;
    }
    return TRUE;
}

// Copies what formatting an entity depends on. The file handle and the sink are left out, so the
// private writer has no way to the file. A setting added later that changes an entity's text must
// be copied here too, or long drawings would come out different from short ones.
void CDxfWriter::FormatLike(const CDxfWriter& file) {
    m_pParams = file.m_pParams;
    m_clock = file.m_clock;
    m_dPaperWidth = file.m_dPaperWidth;
    m_dPaperHeight = file.m_dPaperHeight;
    m_dScale = file.m_dScale;
    m_bApplyScale = file.m_bApplyScale;
    m_nScaleNum = file.m_nScaleNum;
    m_nScaleDen = file.m_nScaleDen;
    m_nLayerCount = file.m_nLayerCount;
    m_nActiveLayer = file.m_nActiveLayer;
    m_pItems = file.m_pItems;
}

// The list is cut into runs; each band formats runs, taken in list order, with a writer
// of its own into the run's room. The calling thread (band 0) writes what comes ahead of
// the entities meanwhile, then every run in list order as soon as it is formatted,
// formatting runs itself while the next one to write is not ready. The file is the one
// a single writer makes.
BOOL CDxfWriter::WriteElementsInShares(CVecList* list, int shares) {
    const std::size_t count = std::size_t(list->GetCount());
    // The rooms are cut from the block in the order the runs are taken, each by the band
    // that formats the run, from the estimate of its elements; the block is sized for
    // lines and circles, and runs of larger entities beyond it use the heap. It outlives
    // the runs' text.
    const std::size_t blockBytes = count * kRoomPerEntity;
    const RoomBlock rooms(blockBytes);
    std::atomic<std::size_t> roomsUsed{0};
    // With four shares and 10000 entities this is min(16, 39) = 16 runs of about 625 entities
    // each; there is at least one run for each share.
    const int runs =
        std::max(shares, std::min(shares * kRunsPerShare, int(count) / kEntitiesPerRun));
    // An array created in place, because a run holds an atomic and a string tied to its own room
    // and can be neither copied nor moved.
    std::unique_ptr<FormatRun[]> run(new FormatRun[std::size_t(runs)]);

    std::size_t layerName = 11;  // a layer number's digits at the most
    for (int i = 0; m_pItems && i < m_nLayerCount; ++i)
        layerName = std::max(layerName, strnlen(m_pItems[i].name, 40));
    // "  0", the entity, "  8", the layer, "  6", the line type, " 62" and the colour.
    const std::size_t header = 40 + layerName;
    for (int k = 0; k < runs; ++k) {
        // The end of one run and the start of the next come from the same call, so the runs follow
        // each other without a gap or an overlap.
        run[std::size_t(k)].first = vq::ShareStart(k, runs, count);
        run[std::size_t(k)].last = vq::ShareStart(k + 1, runs, count);
    }

    std::atomic<int> next{0};  // the first run no band has taken
    std::atomic<bool> stop{false};
    auto format = [&](int k) {
        FormatRun& r = run[std::size_t(k)];
        try {
            // Sum of the estimates, then a sixteenth and 256 bytes on top, rounded to a multiple
            // of 64: 1000 becomes 1000 + 62 + 256 + 63 = 1381, cut down to 1344.
            std::size_t bytes = 0;
            for (std::size_t i = r.first; i < r.last; ++i)
                bytes += TextEstimate(list->GetAt(int(i)), header);
            // Some room to spare, and whole cache lines so that no two bands share one.
            bytes = (bytes + bytes / 16 + 256 + 63) / 64 * 64;
            // The atomic addition alone gives each run a range of its own; nothing else is passed
            // between threads through it, so relaxed order is enough.
            const std::size_t at = roomsUsed.fetch_add(bytes, std::memory_order_relaxed);
            // A run whose range would pass the end of the block gets no room and formats on the
            // heap. The counter keeps growing, which does no harm.
            if (rooms.Data() && at + bytes <= blockBytes) {
                r.room.Set(rooms.Data() + at, bytes);
                // One less than the room, because the string adds a byte for its terminating zero;
                // reserving the full size would ask for more than the room holds and go to the
                // heap.
                r.text.reserve(bytes - 1);
            }
            // A writer for each run, as SetCurrent stores the element in members and two bands
            // sharing one writer would overwrite each other's.
            CDxfWriter w;
            w.FormatLike(*this);
            w.m_pSink = &r.text;
            std::size_t i = r.first;
            // Stops at the first element that fails. `done` then falls short of the run's length,
            // and the writing band takes that as the failure.
            for (; i < r.last; ++i)
                if (!w.WriteEntity(list->GetAt(int(i)))) break;
            r.done = i - r.first;
        } catch (...) {
            // The writing band must not wait for this run for ever.
            r.thrown = true;
            stop = true;
            r.formatted.store(1, std::memory_order_release);
            r.formatted.notify_one();
            throw;
        }
        // The release pairs with the acquire in band 0, so that band sees text, done and thrown
        // complete once it reads 1. One wake-up suffices because only band 0 waits.
        r.formatted.store(1, std::memory_order_release);
        r.formatted.notify_one();
    };
    BOOL ok = TRUE;
    // On the band threads the conversion has warmed up: threads started for the export
    // alone cost more to start, and their first memory more to touch, than the formatting
    // they would share.
    vq::RunBands(shares, [&](int band) {
        if (band != 0) {
            // Only a hint to stop early: a band that sees it late formats one more run, and the
            // text is not used.
            while (!stop.load(std::memory_order_relaxed)) {
                // Hands out each index once. The counter runs past `runs` when several bands find
                // nothing left, hence the test that follows.
                const int k = next.fetch_add(1);
                if (k >= runs) break;
                format(k);
            }
            return;
        }
        try {
            // Has to be finished before any run is written, since it puts everything ahead of the
            // entities into the file. The other bands are already formatting meanwhile.
            ok = WriteAhead(list);
        } catch (...) {
            stop = true;
            throw;
        }
        // With the head unwritten the file is lost, so the other bands are told not to take
        // further runs.
        if (!ok) {
            stop = true;
            return;
        }
        // `k` moves on only after run k has been written, which keeps the file in list order
        // whatever order the bands finish in.
        for (int k = 0; k < runs;) {
            FormatRun& r = run[std::size_t(k)];
            if (r.formatted.load(std::memory_order_acquire) == 0) {
                // A run no band has taken yet is formatted here; one taken is being
                // formatted, so waiting for it ends.
                const int mine = next.fetch_add(1);
                if (mine < runs) {
                    format(mine);
                    // Back to the same k: the run just formatted here may well be a later one.
                    continue;
                }
                // Reached once the runs have all been handed out, so run k is in another band's
                // hands and will be marked even if it throws.
                r.formatted.wait(0, std::memory_order_acquire);
            }
            if (r.thrown) return;  // the band's exception comes out of RunBands
            // A run cut short is still written as far as it got before the failure is reported, as
            // the single-threaded path would have done.
            ok = PutFormatted(r.text) && r.done == r.last - r.first;
            if (!ok) {
                stop = true;
                return;
            }
            // The text is written; heap memory it grew into goes now rather than at the end.
            r.text.clear();
            r.text.shrink_to_fit();
            ++k;
        }
    });
    return ok;
}

// ---- OBJECTS ----

void CDxfWriter::WriteObjects() {
    // The objects refer to each other by fixed handles, of which 600 is the highest; $HANDSEED
    // starts just above it. A new object needs a free number below the seed, or the seed must
    // move.
    Put("  0\nSECTION\n  2\nOBJECTS\n");
    const std::string name = UpperAscii(FileTitle(m_strImageBase));
    // Each object below the root names its owner, the dictionary that lists it, after its
    // reactors: a reader checks the one against the other.
    const auto reactorAndOwner = [this](int reactor, int owner) {
        PutF("102\n{ACAD_REACTORS\n330\n%X\n102\n}\n330\n%X\n", reactor, owner);
    };
    // The root dictionary. Each name it lists is followed by a handle, and an object with that
    // handle has to appear further down.
    PutF("  0\nDICTIONARY\n  5\n%X\n", 0x100);
    Put("100\nAcDbDictionary\n");
    PutF("  3\nACAD_GROUP\n350\n%X\n", 0x101);
    PutF("  3\nACAD_MLINESTYLE\n350\n%X\n", 0x500);
    PutF("  3\nACAD_IMAGE_VARS\n350\n%X\n", 0x400);
    PutF("  3\nACAD_IMAGE_DICT\n350\n%X\n", 0x103);
    // The groups' dictionary is named above: it is there, with no group in it.
    PutF("  0\nDICTIONARY\n  5\n%X\n", 0x101);
    reactorAndOwner(0x100, 0x100);
    Put("100\nAcDbDictionary\n");
    PutF("  0\nDICTIONARY\n  5\n%X\n", 0x103);
    reactorAndOwner(0x100, 0x100);
    Put("100\nAcDbDictionary\n");
    // The key is the image's title in capitals, the value the handle under which WriteImageDef
    // writes the definition.
    PutF("  3\n%s\n350\n%X\n", name.c_str(), 0x200);
    PutF("  0\nMLINESTYLE\n  5\n%X\n", 0x600);
    reactorAndOwner(0x500, 0x102);  // listed by the dictionary 102
    Put("100\nAcDbMlineStyle\n  2\nSTANDARD\n 70\n     0\n  3\n\n 62\n   256\n 51\n90.0\n "
        "52\n90.0\n 71\n     2\n"
        " 49\n0.5\n 62\n   256\n  6\nBYLAYER\n 49\n-0.5\n 62\n   256\n  6\nBYLAYER\n");
    WriteImageDef();
    // The handle that the IMAGE entity gives as code 360.
    PutF("  0\nIMAGEDEF_REACTOR\n  5\n%X\n", 0x300);
    Put("100\nAcDbRasterImageDefReactor\n 90\n        2\n330\n0\n");
    PutF("  0\nDICTIONARY\n  5\n%X\n", 0x500);
    reactorAndOwner(0x100, 0x100);
    Put("100\nAcDbDictionary\n");
    PutF("  0\nDICTIONARY\n  5\n%X\n", 0x102);
    reactorAndOwner(0x100, 0x100);
    PutF("100\nAcDbDictionary\n3\nSTANDARD\n350\n%X\n", 0x600);
    PutF("  0\nRASTERVARIABLES\n  5\n%X\n", 0x400);
    reactorAndOwner(0x100, 0x100);
    Put("100\nAcDbRasterVariables\n 90\n          0\n 70\n     1\n 71\n     1\n 72\n     0\n");
    Put("  0\nENDSEC\n");
}

// ---- raster image ----

namespace {
// Millimetres per pixel in px and py, and the image's size in pixels in w and h.
struct ImageGeometry {
    double px, py, w, h;
};
ImageGeometry ImageGeometryOf(const CDxfRasterInfo& r) {
    ImageGeometry g{};
    // At 254 dots per inch a pixel is just under 0.1 mm, so a width of 210 mm comes out as about
    // 2100 pixels. A resolution of zero or less gives zeros instead of a division by it.
    g.px = r.dpiX > 0.0 ? 25.399999 / r.dpiX : 0.0;
    g.py = r.dpiY > 0.0 ? 25.399999 / r.dpiY : 0.0;
    g.w = g.px > 0.0 ? r.widthMm / g.px : 0.0;
    g.h = g.py > 0.0 ? r.heightMm / g.py : 0.0;
    return g;
}
}  // namespace

BOOL CDxfWriter::WriteImages() {
    if (m_rasters.empty()) return TRUE;
    const ImageGeometry g = ImageGeometryOf(m_rasters[0]);
    std::string layer = "LAYER1";
    if (P().layerScheme != 0)
        layer = (m_pItems && m_nLayerCount > 0) ? ItemName(m_pItems[0]) : std::string();
    const std::string hex1 = "8C00000001000000840000000600000005" + std::string(256 - 34, '0');
    const std::string hex2(26, '0');
    if (!PutF("  0\nIMAGE\n100\nAcDbEntity\n  8\n%s\n 92\n        140\n", layer.c_str()))
        return FALSE;
    if (!PutF("310\n%s\n310\n%s\n", hex1.c_str(), hex2.c_str())) return FALSE;
    if (!Put("100\nAcDbRasterImage\n 90\n        0\n")) return FALSE;
    // Codes 11 and 12 are the steps from pixel to pixel along x and y, so only one part of each is
    // not zero; 13 and 23 carry the size in pixels.
    if (!PutF(" 10\n0.0\n 20\n0.0\n 30\n0.0\n 11\n%f\n 21\n0.0\n 31\n0.0\n 12\n0.0\n 22\n%f\n "
              "32\n0.0\n 13\n%f\n 23\n%f\n",
              g.px, g.py, g.w, g.h))
        return FALSE;
    // Points to the IMAGEDEF and IMAGEDEF_REACTOR that WriteObjects writes later; the numbers must
    // be the same there.
    if (!PutF("340\n%X\n360\n%X\n 70\n    15\n", 0x200, 0x300)) return FALSE;
    if (!Put("280\n     0\n281\n    50\n282\n    50\n283\n     0\n")) return FALSE;
    // The clipping rectangle. It starts and ends half a pixel off, because whole coordinates lie
    // at pixel centres: for a width of 100 it runs from -0.5 to 99.5 and covers the full image.
    return PutF(" 71\n     1\n 91\n        2\n 14\n%f\n 24\n%f\n 14\n%f\n 24\n%f\n", -0.5, -0.5,
                g.w - 0.5, g.h - 0.5);
}

void CDxfWriter::WriteImageDef() {
    // Takes the first raster without a test, so it may only run while HasImage is true; Write sees
    // to that.
    const ImageGeometry g = ImageGeometryOf(m_rasters[0]);
    // Owned by the image dictionary, which lists it.
    PutF("  0\nIMAGEDEF\n  5\n%X\n102\n{ACAD_REACTORS\n330\n%X\n330\n%X\n102\n}\n330\n%X\n", 0x200,
         0x103, 0x300, 0x103);
    Put("100\nAcDbRasterImageDef\n 90\n        0\n");
    // A relative path: the TIFF is looked up beside the DXF, under the title of the export target.
    PutF("  1\n.\\%s.tif\n", FileTitle(m_strImageBase).c_str());
    PutF(" 10\n%f\n 20\n%f\n 11\n%f\n 21\n%f\n", g.w, g.h, g.px, g.py);
    Put("280\n     1\n281\n     5\n");
}

// ---- entities ----

BOOL CDxfWriter::PutEntityHeader(const char* entity, const char* tail) {
    // Writes the lines that entities have in common, with layer and colour chosen by the layer
    // scheme from what SetCurrent stored. `entity` may bring a subclass marker along, which then
    // stands between the entity's name and its layer; `tail` follows the colour.
    const tagCnvParam& p = P();
    const BOOL named = p.enableLayerNames != 0;
    std::string layer;
    int color = 7;
    switch (p.layerScheme) {
        case 0:
            layer = named ? ActiveLayerName() : std::string("2");
            color = DxfColorOf(m_nColor);
            break;
        case 1: {
            // An element can carry a layer number beyond the table. It is then written under that
            // plain number instead of a name.
            const BOOL known = m_pItems && m_nLayer >= 0 && m_nLayer < m_nLayerCount;
            if (named && known) {
                layer = ItemName(m_pItems[m_nLayer]);
                // The LAYER table lists a nameless layer by its position number.
                if (layer.empty()) layer = std::to_string(m_nLayer + 2);
            } else {
                layer = std::to_string(m_nLayer);
            }
            color = DxfColorOf(m_nColor);
            break;
        }
        case 2: {
            // Both tables are indexed by the element's type, so a new type needs an entry in each.
            // Types that share an entry, such as the two ellipse kinds, end on the same layer.
            static const char* kNames[10] = {"",     "LINE",     "ARC",     "CIRCLE",  "ARROW",
                                             "TEXT", "POLYLINE", "ELLIPSE", "ELLIPSE", "HATCH"};
            static const int kNumbers[10] = {0, 0, 1, 2, 4, 3, 5, 6, 6, 7};
            layer = named ? std::string(kNames[m_nType]) : std::to_string(kNumbers[m_nType]);
            color = m_nType == kVecFill ? 8 : 7;
            break;
        }
        case 3:
            if (m_nType == kVecText) {
                layer = "2";
                color = 7;
            } else {
                layer = std::to_string(m_nWidthClass);
                // The colour belongs to the width class, not to the element; a class outside the
                // 16 entries gets 7.
                color = (m_nWidthClass >= 0 && m_nWidthClass < 16)
                            ? DxfColorOf(p.layerColor[m_nWidthClass])
                            : 7;
            }
            break;
        default:
            layer = "2";
            color = 7;
            break;
    }
    return PutF("  0\n%s\n  8\n%s\n  6\n%s\n 62\n%d\n%s", entity, layer.c_str(), LineTypeName(),
                color, tail);
}

BOOL CDxfWriter::WriteEntity(const CVecElement* element) {
    // A missing element is a failure and ends the export, while an element of an unknown type is
    // passed over with TRUE.
    if ((!m_fp && !m_pSink) || !element) return FALSE;
    SetCurrent(element);
    switch (m_nType) {
        case kVecLine: {
            const auto* l = static_cast<const CVecLine*>(element);
            return WriteLine(l->m_ptStart, l->m_ptEnd);
        }
        case kVecArc:
            return WriteArc();
        case kVecCircle:
            return WriteCircle();
        case kVecArrow: {
            const auto* a = static_cast<const CVecArrow*>(element);
            // The two strokes of the head, from the first barb to the tip and on to the second. If
            // the first one fails, the second is not tried.
            return WriteLine(a->m_ptBarb1, a->m_ptTip) && WriteLine(a->m_ptTip, a->m_ptBarb2);
        }
        case kVecText:
            return WriteText();
        case kVecPolyline:
            return WritePolyline();
        case kVecOval:
        case kVecEArc:
            // The older dialect gets nothing for this element, and TRUE lets the export go on.
            return IsR14() ? WriteEllipse() : TRUE;
        case kVecFill:
            if (!IsR14()) return TRUE;
            if (!PutEntityHeader("HATCH\n100\nAcDbEntity", "100\nAcDbHatch\n")) return FALSE;
            return WriteHatch();
        default:
            return TRUE;
    }
}

// Takes its points as arguments instead of reading the current element, so that arrows can use it
// twice.
BOOL CDxfWriter::WriteLine(const CDPoint& a, const CDPoint& b) {
    if (!PutEntityHeader("LINE", "")) return FALSE;
    return PutF(" 10\n%.10f\n 20\n%.10f\n 30\n0.0\n 11\n%.10f\n 21\n%.10f\n 31\n0.0\n", X(a.x),
                Y(a.y), X(b.x), Y(b.y));
}

BOOL CDxfWriter::WriteArc() {
    const auto* arc = static_cast<const CVecArc*>(m_pElement);
    const double cx = X(arc->m_ptCenter.x), cy = Y(arc->m_ptCenter.y);
    // DXF arcs run counter-clockwise from the start angle; a reversed arc runs so from
    // its end point to its start point.
    const CDPoint& from = arc->m_bReversed ? arc->m_ptEnd : arc->m_ptStart;
    const CDPoint& to = arc->m_bReversed ? arc->m_ptStart : arc->m_ptEnd;
    // Measured between points already converted, so the angle is in the output's frame with y
    // upwards. With the centre at (100, 100) and the point at (100, 90) on a height of 297, that
    // is from (100, 197) to (100, 207), or 90 degrees.
    const double a1 = AngleOfLine(cx, cy, X(from.x), Y(from.y)) * kDegPerRad;
    const double a2 = AngleOfLine(cx, cy, X(to.x), Y(to.y)) * kDegPerRad;
    if (!PutEntityHeader("ARC", "")) return FALSE;
    return PutF(" 10\n%.10f\n 20\n%.10f\n 30\n0.0\n 40\n%.10f\n 50\n%.10f\n 51\n%.10f\n", cx, cy,
                arc->m_dRadius * U() * m_dScale, a1, a2);
}

BOOL CDxfWriter::WriteCircle() {
    const auto* c = static_cast<const CVecCircle*>(m_pElement);
    if (!PutEntityHeader("CIRCLE", "")) return FALSE;
    return PutF(" 10\n%.10f\n 20\n%.10f\n 30\n0.0\n 40\n%.10f\n", X(c->m_ptCenter.x),
                Y(c->m_ptCenter.y), c->m_dRadius * U() * m_dScale);
}

BOOL CDxfWriter::WriteText() {
    const auto* t = static_cast<const CVecText*>(m_pElement);
    const std::vector<std::string> lines = SplitTextLines(t->m_strText.str());
    const int n = static_cast<int>(lines.size());
    size_t longest = 0;
    // Length in bytes, so a double-byte character counts as two columns.
    for (const std::string& l : lines) longest = std::max(longest, l.size());
    const double h = t->m_dHeight;
    // Width of one column of the longest line. A text 40 wide with 8 columns has a pitch of 5, and
    // a height of 10 then gives a width factor of 0.5. A text with no characters gets 0 instead of
    // a division by zero.
    const double pitch = longest > 0 ? t->m_dWidth / static_cast<double>(longest) : 0.0;
    // A text without height has no meaningful width factor; 1 keeps the file readable.
    const double widthFactor = h != 0.0 ? pitch / h : 1.0;
    // The direction's y is turned over, which gives the angle in the output's frame.
    const double theta = AngleOfLine(0.0, 0.0, t->m_ptDir.x, -t->m_ptDir.y);
    const double us = U() * m_dScale;
    for (int k = 0; k < n; ++k) {
        // An empty line writes no entity but still counts in `k` and `n`, so the lines around it
        // keep their distance.
        if (lines[k].empty()) continue;
        CDPoint off;
        // The text's position belongs to its last line; the earlier ones are stacked above it.
        // With three lines of height 5 the distances are 10, 5 and 0, turned by the text's angle.
        RotateVector(&off, 0.0, (n - k - 1) * h, theta);
        const double ix = (t->m_ptPos.x + off.x) * us;
        const double iy = ((m_dPaperHeight - t->m_ptPos.y) + off.y) * us;
        if (!PutEntityHeader("TEXT", "")) return FALSE;
        if (!PutF(" 10\n%f\n 20\n%f\n 30\n0.0\n 40\n%f\n", ix, iy, h * us)) return FALSE;
        // The text goes through Put and not into a format, so a '%' in it stays an ordinary
        // character.
        if (!Put("  1\n" + lines[k] + "\n")) return FALSE;
        if (!PutF(" 41\n%f\n 50\n%f\n 51\n%f\n", widthFactor, theta * kDegPerRad, 0.0))
            return FALSE;
    }
    return TRUE;
}

BOOL CDxfWriter::WritePolyline() {
    const auto* pl = static_cast<const CVecPolyline*>(m_pElement);
    const double z = pl->GetHeight() * U();
    // Code 66 announces that VERTEX records follow, which is why SEQEND has to be written even for
    // a polyline without vertices.
    if (!PutEntityHeader("POLYLINE", " 66\n  1\n")) return FALSE;
    if (!PutF(" 10\n0.0\n 20\n0.0\n 30\n%.10f\n", z)) return FALSE;
    // The flag for a closed polyline; an open one has no code 70 at all. The first vertex is not
    // repeated at the end.
    if (pl->m_bOpen == 0 && !Put(" 70\n   1\n")) return FALSE;
    for (int i = 0; i < pl->m_nCount; ++i) {
        const CDPoint& v = pl->m_pVertices[i];
        if (!PutF("  0\nVERTEX\n  8\n%d\n", 0)) return FALSE;
        if (!PutF(" 10\n%.10f\n 20\n%.10f\n 30\n%.10f\n", X(v.x), Y(v.y), z)) return FALSE;
    }
    return Put(" 0\nSEQEND\n");
}

namespace {
// An ellipse in the form DXF wants it: the major axis end relative to the centre in the
// document frame and the ratio minor / major (at most 1).
struct EllipseAxes {
    double theta;  // direction of the major axis, document frame
    double a;      // major semi-axis
    double ratio;  // minor / major
};
EllipseAxes AxesOf(double a, double b, double rotation) {
    EllipseAxes e{};
    // Takes off a single turn, enough for angles below two full turns.
    e.theta = rotation > kTwoPi ? rotation - kTwoPi : rotation;
    // Radii of 10 and 20 at angle 0 become a major axis of 20 turned by a quarter, with ratio 0.5.
    // A first radius of 0 skips the swap and leaves the ratio at 0, which avoids dividing by it.
    if (a != 0.0 && b / a > 1.0) {
        std::swap(a, b);
        e.theta += kPi / 2.0;
    }
    e.a = a;
    e.ratio = a != 0.0 ? b / a : 0.0;
    return e;
}

// The DXF parameter of a point of the ellipse: measured counter-clockwise in the output
// frame (y up), which runs against the document frame's parameter.
double EllipseParam(const CDPoint& p, const CDPoint& c, const EllipseAxes& e) {
    const double dx = p.x - c.x, dy = p.y - c.y;
    const double sn = std::sin(e.theta), cs = std::cos(e.theta);
    // Turns the point into the ellipse's own axes, so that lx runs along the major one.
    const double lx = cs * dx + sn * dy;
    const double ly = -sn * dx + cs * dy;
    // Dividing by the ratio stretches the ellipse to a circle, and the sign turns y upwards. With
    // a = 20, ratio 0.5 and no rotation, a point 10 above the centre has ly = -10, which becomes
    // 20 and gives a quarter turn.
    double t = AngleOfLine(0.0, 0.0, lx, e.ratio != 0.0 ? -ly / e.ratio : -ly);
    // A parameter of practically zero counts as a full turn, so an arc that ends on the major axis
    // stops at the end of the turn instead of before its start.
    if (t < 1e-6) t = kTwoPi;
    return t;
}
}  // namespace

BOOL CDxfWriter::WriteEllipse() {
    CDPoint centre;
    EllipseAxes e{};
    const CVecEArc* arc = nullptr;
    if (m_nType == kVecOval) {
        const auto* o = static_cast<const CVecOval*>(m_pElement);
        centre = o->m_ptCenter;
        e = AxesOf(o->m_dRadiusX, o->m_dRadiusY, o->m_dAngle);
    } else {
        arc = static_cast<const CVecEArc*>(m_pElement);
        centre = arc->m_ptCenter;
        e = AxesOf(arc->m_dRadiusX, arc->m_dRadiusY, arc->m_dAngle);
    }
    // The major axis end is centre + a (cos theta, sin theta) in the document (y down);
    // the axis vector of the output turns y upwards.
    const double us = U() * m_dScale;
    // The centre is still in document coordinates; the axis vector is taken as a difference, so
    // the sheet's height drops out of it.
    const CDPoint end(centre.x + e.a * std::cos(e.theta), centre.y + e.a * std::sin(e.theta));
    const double axisX = (end.x - centre.x) * us;
    const double axisY = (centre.y - end.y) * us;
    // A full turn, which an oval keeps; an arc replaces both values.
    double start = 0.0, stop = kTwoPi;
    if (arc) {
        // DXF runs counter-clockwise from start to end; a reversed arc does so from its
        // end point to its start point.
        const CDPoint& from = arc->m_bReversed ? arc->m_ptEnd : arc->m_ptStart;
        const CDPoint& to = arc->m_bReversed ? arc->m_ptStart : arc->m_ptEnd;
        start = EllipseParam(from, centre, e);
        stop = EllipseParam(to, centre, e);
        // Keeps stop above start: from a full turn to a quarter turn, start becomes 0 and the arc
        // runs from 0 to a quarter.
        if (stop < start) start -= kTwoPi;
    }
    if (!PutEntityHeader("ELLIPSE\n100\nAcDbEntity", "")) return FALSE;
    if (!PutF("100\nAcDbEllipse\n 10\n%.10f\n 20\n%.10f\n 11\n%.10f\n 21\n%.10f\n", X(centre.x),
              Y(centre.y), axisX, axisY))
        return FALSE;
    return PutF(" 40\n%.10f\n 41\n%.10f\n 42\n%.10f\n", e.ratio, start, stop);
}

BOOL CDxfWriter::WriteHatch() {
    // Relies on WriteEntity having written the HATCH header, and adds the boundary loops and the
    // pattern after it.
    const auto* fill = static_cast<const CVecFill*>(m_pElement);
    if (!Put(" 10\n0.0\n 20\n0.0\n 30\n0.0\n 210\n0.0\n 220\n0.0\n 230\n1.0\n")) return FALSE;
    // The first edge decides the pattern, so a fill without one cannot be written; FALSE ends the
    // export as failed.
    if (fill->m_nEdgeCount <= 0 || !fill->m_ppEdges || !fill->m_ppEdges[0]) return FALSE;
    // Kinds outside the table do not occur in fills; they are written solid.
    const HatchPattern* pattern = HatchOfKind(fill->m_ppEdges[0]->GetKind());
    if (!pattern) pattern = &HatchSolid();
    // Compares addresses, not names, so it also covers the fallback of the line above.
    const BOOL solid = pattern == &HatchSolid();
    std::string s =
        std::string(" 2\n") + pattern->name + (solid ? "\n 70\n1\n 71\n0\n" : "\n 70\n0\n 71\n0\n");
    s += vq::FormatC(" 91\n%d\n", fill->m_nEdgeCount);
    if (!Put(s)) return FALSE;
    for (int k = 0; k < fill->m_nEdgeCount; ++k) {
        const CFillEdge* edge = fill->m_ppEdges[k];
        // A null edge is written as a loop of zero edges and not skipped, because the number of
        // loops has already been announced.
        const int m = edge ? edge->m_nCount : 0;
        std::string loop = vq::FormatC(" 92\n1\n 93\n%d\n", m);
        for (int j = 0; j < m; ++j) {
            const CDPoint& a = edge->m_pPoints[j];
            // The last point is joined to the first: with four points, j = 3 pairs 3 with 0. The
            // points therefore need no repeated end point.
            const CDPoint& b = edge->m_pPoints[j + 1 < m ? j + 1 : 0];
            loop += vq::FormatC(" 72\n1\n 10\n%.10f\n 20\n%.10f\n 11\n%.10f\n 21\n%.10f\n", X(a.x),
                                Y(a.y), X(b.x), Y(b.y));
        }
        loop += " 97\n0\n";
        if (!Put(loop)) return FALSE;
    }
    std::string tail;
    if (solid) {
        tail = " 75\n0\n 76\n1\n 98\n1\n 10\n0.0\n 20\n0.0\n";
    } else {
        tail = std::string(" 75\n0\n 76\n1\n 52\n0.0\n 41\n") + pattern->scale + "\n 77\n0\n 78\n" +
               std::to_string(pattern->lines.size()) + "\n";
        // The numbers of lines and dashes were announced as codes 78 and 79 from these same
        // vectors, so lists and counts agree.
        for (const HatchLine& l : pattern->lines) {
            tail += std::string(" 53\n") + l.angle + "\n 43\n" + l.baseX + "\n 44\n" + l.baseY +
                    "\n 45\n" + l.offsetX + "\n 46\n" + l.offsetY + "\n 79\n" +
                    std::to_string(l.dashes.size()) + "\n";
            for (const char* d : l.dashes) tail += std::string(" 49\n") + d + "\n";
        }
        tail += std::string(" 98\n1\n 10\n") + pattern->seedX + "\n 20\n" + pattern->seedY + "\n";
    }
    return Put(tail);
}

// ---- the DXF side of the export dispatcher ----

namespace {

BOOL IsDwgTarget(const char* target) {
    // A null target counts as an empty path, which has no extension and so does not match. Case is
    // ignored.
    return CString(PathExtension(target ? target : "", kAnySeparator)).CompareNoCase(".dwg") == 0;
}

}  // namespace

BOOL IsDxfRoute(const char* target) {
    const std::string ext = PathExtension(target ? target : "", kAnySeparator);
    // Looks only at the letter after the dot, so .dwg is routed here along with .dxf;
    // ExportDxfFile then refuses it with its own message.
    return ext.size() > 1 && (ext[1] == 'D' || ext[1] == 'd');
}

BOOL DxfImagesWanted(const tagCnvParam& params, int exportMode, BOOL nativeSource) {
    // Images need the raster setting at all. In mode 1 the vector-only setting drops them, and in
    // mode 2 they are kept only for a native source.
    if (!params.outputRasterImage) return FALSE;
    if (params.vectorOnly && exportMode == 1) return FALSE;
    return nativeSource || exportMode != 2;
}

void ShowDwgOutputRefused() {
    MessageBoxUtf8("DWG形式の出力には対応していません。DXF形式で出力してください。", MB_ICONERROR);
}

// Each way of failing shows a message before FALSE is returned, so the caller need not report
// again.
BOOL ExportDxfFile(const char* target, CVecList* list, const CDxfExportDoc& doc,
                   const tagCnvParam& params) {
    if (!target || !*target || !list || list->GetCount() == 0) {
        MessageBoxId(kMsgCannotSave, MB_ICONERROR);
        return FALSE;
    }
    if (IsDwgTarget(target)) {
        ShowDwgOutputRefused();
        return FALSE;
    }
    // Written beside the target first, so that the final step can be a replacement within one
    // folder and a failed export leaves the existing file as it was.
    const std::string tmp = MakeFolderTempFile(PathFolder(target).c_str(), "TMP").str();
    if (tmp.empty()) {
        MessageBoxId(kMsgCannotSave, MB_ICONERROR);
        return FALSE;
    }

    CDxfWriter writer;
    // The writer keeps a pointer to `params` and not a copy; both live until this function
    // returns.
    writer.SetParams(&params);
    writer.SetClock(doc.clock);
    writer.SetApplyScale(doc.applyScale);
    writer.SetDocScale(doc.scaleNum, doc.scaleDen);
    writer.SetLayerCount(doc.layerCount);
    writer.SetActiveLayer(doc.activeLayer);
    writer.SetThreads(doc.threads);
    if (!writer.Open(CString(tmp))) {  // Open has shown kMsgCannotSave
        // The temporary file was already created by its naming, so it is removed even though
        // nothing was written to it.
        std::remove(tmp.c_str());
        return FALSE;
    }
    vq::StepTimer step("export.write");
    BOOL ok;
    // The target's path serves as the image's base name, so the TIFF is referred to by the same
    // title as the DXF.
    if (doc.rasters && doc.rasterCount > 0)
        ok = writer.WriteWithImages(doc.layers, list, doc.paperWidth, doc.paperHeight, doc.rasters,
                                    doc.rasterCount, CString(target));
    else
        ok = writer.Write(doc.layers, list, doc.paperWidth, doc.paperHeight);
    step.Next("export.replace");
    // Close stands first so that it runs even after a failed write: the file has to be closed
    // before it can be replaced or removed, and the last buffered bytes may fail only now.
    ok = writer.Close() && ok;
    // The existing target is touched only when writing and closing have both succeeded.
    ok = ok && ReplaceFileWith(tmp.c_str(), target);
    step.Next(nullptr);
    if (!ok) {
        // Clears away the temporary file after any failure, a failed replacement included.
        std::remove(tmp.c_str());
        MessageBoxId(kMsgCannotSave, MB_ICONERROR);
        return FALSE;
    }
    return TRUE;
}
