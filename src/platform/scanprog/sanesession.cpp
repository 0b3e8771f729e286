/*
 * Runs a scan through the SANE C API and turns what the backend delivers into a bilevel page. The
 * session opens the library and owns the device handle, so closing is left to its destructor
 * whichever way a scan returns. Acquiring sets the options first, then reads frame after frame;
 * the bytes go to a page builder, which cuts them into lines and thresholds them to black and
 * white. The page gets its height only after the last frame has ended properly, so a failed or
 * cancelled scan can leave rows in a page whose height is still 0.
 */
#include "platform/scanprog/sanesession.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// A failed start is only recorded here: listing and scanning test ok() before they touch the
// library, and the destructor skips sane_exit.
CSaneSession::CSaneSession() { m_ok = sane_init(nullptr, nullptr) == SANE_STATUS_GOOD; }

CSaneSession::~CSaneSession() {
    // The handle has to be closed before sane_exit, which ends the library's use of all handles.
    if (m_handle) sane_close(static_cast<SANE_Handle>(m_handle));
    if (m_ok) sane_exit();
}

namespace {

// Stops a running scan and reads on until the backend says it has stopped, so that its
// reading thread is gone before the library is closed.
void CancelScan(SANE_Handle h) {
    sane_cancel(h);
    SANE_Byte buf[4096];
    SANE_Int got = 0;
    // The read count is capped so that a backend which keeps answering GOOD after the cancel
    // cannot hold the program here forever. The data read is thrown away.
    for (int i = 0; i < 100000 && sane_read(h, buf, sizeof buf, &got) == SANE_STATUS_GOOD; ++i) {}
}

std::vector<CScanSource> ListDevices() {
    std::vector<CScanSource> out;
    const SANE_Device** list = nullptr;
    // Local devices only: a scan never waits on the network.
    if (sane_get_devices(&list, SANE_TRUE) != SANE_STATUS_GOOD || !list) return out;
    // The array ends with a null pointer. It belongs to SANE and lasts only until the next
    // sane_get_devices call, so the strings are copied out.
    for (int i = 0; list[i]; ++i) {
        const SANE_Device* d = list[i];
        CScanSource s;
        s.name = d->name ? d->name : "";
        std::string label = d->vendor ? d->vendor : "";
        if (d->model && *d->model) label += (label.empty() ? "" : " ") + std::string(d->model);
        // Vendor V, model M and name n give "V M (n)"; a device that tells neither vendor nor
        // model is shown by its bare name.
        s.label = label.empty() ? s.name : label + " (" + s.name + ")";
        out.push_back(s);
    }
    return out;
}

int FindOption(SANE_Handle h, const char* name, const SANE_Option_Descriptor** desc) {
    // Option 0 holds the number of options, itself included, so the real ones run from 1 to count
    // - 1.
    SANE_Int count = 0;
    if (sane_control_option(h, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        return -1;
    for (SANE_Int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
        // An option that is inactive or read-only counts as absent. Activity can change when
        // another option is set, which is why each setter looks its option up afresh instead of
        // keeping an index.
        if (d && d->name && std::strcmp(d->name, name) == 0 && SANE_OPTION_IS_ACTIVE(d->cap) &&
            SANE_OPTION_IS_SETTABLE(d->cap)) {
            if (desc) *desc = d;
            return i;
        }
    }
    return -1;
}

// Sets a string option to the first of the wanted values that its list offers.
bool SetStringFrom(SANE_Handle h, const char* name, std::initializer_list<const char*> wanted) {
    const SANE_Option_Descriptor* d = nullptr;
    const int i = FindOption(h, name, &d);
    if (i < 0 || d->type != SANE_TYPE_STRING || d->constraint_type != SANE_CONSTRAINT_STRING_LIST)
        return false;
    // The outer loop runs over the wanted values, so their order is the order of preference, not
    // the order of the device's list. The first match decides: if setting it fails, no later value
    // is tried.
    for (const char* w : wanted) {
        for (const SANE_String_Const* s = d->constraint.string_list; *s; ++s) {
            if (std::strcmp(*s, w) != 0) continue;
            // SANE takes a string in a buffer of the option's size. It starts zeroed and at most
            // size - 1 characters are copied, so it stays terminated even when the text is cut.
            std::vector<char> v(static_cast<size_t>(std::max<SANE_Int>(d->size, 1)), '\0');
            std::strncpy(v.data(), w, v.size() - 1);
            return sane_control_option(h, i, SANE_ACTION_SET_VALUE, v.data(), nullptr) ==
                   SANE_STATUS_GOOD;
        }
    }
    return false;
}

// SANE_TYPE_FIXED words are 16.16 fixed point: 300 is stored as 300 * 65536 = 19660800. The
// descriptor decides how a word is read, so a word must be converted with the descriptor of its
// own option.
double FromWord(const SANE_Option_Descriptor* d, SANE_Word w) {
    return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : static_cast<double>(w);
}
SANE_Word ToWord(const SANE_Option_Descriptor* d, double v) {
    return d->type == SANE_TYPE_FIXED ? SANE_FIX(v) : static_cast<SANE_Word>(std::lround(v));
}

// A number option set to the allowed value nearest to v.
bool SetNumberNear(SANE_Handle h, const char* name, double v) {
    const SANE_Option_Descriptor* d = nullptr;
    const int i = FindOption(h, name, &d);
    // Only a single number is accepted. An option of several words would make the backend read
    // past the one word passed below.
    if (i < 0 || (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED) ||
        d->size != static_cast<SANE_Int>(sizeof(SANE_Word)))
        return false;
    double best = v;
    if (d->constraint_type == SANE_CONSTRAINT_RANGE) {
        const SANE_Range* r = d->constraint.range;
        best = std::clamp(v, FromWord(d, r->min), FromWord(d, r->max));
        const double q = FromWord(d, r->quant);
        // Steps count from the minimum, not from zero. With a range from 75 to 1200 in steps of
        // 25, 310 gives (310 - 75) / 25 = 9.4, rounded to 9, so 75 + 225 = 300.
        if (q > 0) best = FromWord(d, r->min) + std::round((best - FromWord(d, r->min)) / q) * q;
    } else if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
        const SANE_Word* list = d->constraint.word_list;
        double dist = -1;
        // Element 0 is the length of the list, the values follow it. On a tie the earlier value
        // stays: 250 against 100, 200, 300 gives 200.
        for (SANE_Word k = 1; k <= list[0]; ++k) {
            const double c = FromWord(d, list[k]);
            if (dist < 0 || std::fabs(c - v) < dist) {
                dist = std::fabs(c - v);
                best = c;
            }
        }
    }
    SANE_Word w = ToWord(d, best);
    return sane_control_option(h, i, SANE_ACTION_SET_VALUE, &w, nullptr) == SANE_STATUS_GOOD;
}

// Does not go through FindOption, because a value that can be read but not set still counts here.
// Every failure gives 0, which CScanPage::dpi takes as "the scanner tells none".
double GetNumber(SANE_Handle h, const char* name) {
    SANE_Int count = 0;
    if (sane_control_option(h, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        return 0;
    for (SANE_Int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
        if (!d || !d->name || std::strcmp(d->name, name) != 0 || !SANE_OPTION_IS_ACTIVE(d->cap))
            continue;
        if ((d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED) ||
            d->size != static_cast<SANE_Int>(sizeof(SANE_Word)))
            return 0;
        SANE_Word w = 0;
        if (sane_control_option(h, i, SANE_ACTION_GET_VALUE, &w, nullptr) != SANE_STATUS_GOOD)
            return 0;
        return FromWord(d, w);
    }
    return 0;
}

// An option given as text, in the option's own type.
bool SetFromText(SANE_Handle h, const std::string& name, const std::string& value) {
    const SANE_Option_Descriptor* d = nullptr;
    const int i = FindOption(h, name.c_str(), &d);
    if (i < 0) return false;
    switch (d->type) {
        case SANE_TYPE_STRING: {
            std::vector<char> v(static_cast<size_t>(std::max<SANE_Int>(d->size, 1)), '\0');
            std::strncpy(v.data(), value.c_str(), v.size() - 1);
            return sane_control_option(h, i, SANE_ACTION_SET_VALUE, v.data(), nullptr) ==
                   SANE_STATUS_GOOD;
        }
        case SANE_TYPE_BOOL: {
            SANE_Word w = value == "yes" || value == "1" || value == "true";
            return sane_control_option(h, i, SANE_ACTION_SET_VALUE, &w, nullptr) ==
                   SANE_STATUS_GOOD;
        }
        case SANE_TYPE_INT:
        case SANE_TYPE_FIXED: {
            // Text that does not start with a number becomes 0. Unlike in SetNumberNear the value
            // is not moved to an allowed one first; the backend decides what to do with it.
            SANE_Word w = ToWord(d, std::atof(value.c_str()));
            return sane_control_option(h, i, SANE_ACTION_SET_VALUE, &w, nullptr) ==
                   SANE_STATUS_GOOD;
        }
        case SANE_TYPE_BUTTON:
            return sane_control_option(h, i, SANE_ACTION_SET_VALUE, nullptr, nullptr) ==
                   SANE_STATUS_GOOD;
        default:
            return false;
    }
}

// Turns the frames of one page into black and white rows. A frame of grey or colour
// samples becomes black where it is darker than the middle; the three frames of a
// three-pass scanner are summed into one lightness first.
class CPageBuilder {
public:
    explicit CPageBuilder(CScanPage* page) : m_page(page) {}

    // Must succeed before Feed is called: it sizes the row buffer, and a size of 0 would keep Feed
    // looping forever.
    bool BeginFrame(const SANE_Parameters& p) {
        if (p.pixels_per_line <= 0 || p.bytes_per_line <= 0 ||
            (p.depth != 1 && p.depth != 8 && p.depth != 16))
            return false;
        const bool single = p.format == SANE_FRAME_GRAY || p.format == SANE_FRAME_RGB;
        // A grey or RGB frame is a whole page by itself, so it may not follow another frame. The
        // frames of a three-pass scan must share one width, since their samples are added pixel by
        // pixel.
        if (m_frames > 0 && (single || p.pixels_per_line != m_page->width)) return false;
        if (!single && p.format != SANE_FRAME_RED && p.format != SANE_FRAME_GREEN &&
            p.format != SANE_FRAME_BLUE)
            return false;
        m_p = p;
        m_row.assign(static_cast<size_t>(p.bytes_per_line), 0);
        m_fill = 0;
        m_line = 0;
        if (m_frames == 0) m_page->width = p.pixels_per_line;
        m_multi = !single;
        ++m_frames;
        return true;
    }

    // Reads need not end at line ends. With 100 bytes a line, 250 bytes complete two rows and
    // leave 50 waiting for the next call; a partial line at the end of a frame is never turned
    // into a row.
    void Feed(const SANE_Byte* data, size_t n) {
        while (n > 0) {
            const size_t take = std::min(n, m_row.size() - m_fill);
            std::memcpy(m_row.data() + m_fill, data, take);
            m_fill += take;
            data += take;
            n -= take;
            if (m_fill == m_row.size()) {
                Row();
                m_fill = 0;
            }
        }
    }

    // The lines that have come of the current frame.
    int Lines() const { return m_line; }

    void Finish() {
        // Single-frame rows were already packed as they came in, so only the height is missing.
        // Three-pass pages have just lightness sums until now, because no pixel can be judged
        // before its last colour is in.
        if (!m_multi) {
            m_page->height = m_line;
            return;
        }
        const int w = m_page->width, rb = m_page->RowBytes();
        m_page->height = static_cast<int>(m_light.size() / static_cast<size_t>(w));
        m_page->rows.assign(static_cast<size_t>(m_page->height) * static_cast<size_t>(rb), 0);
        for (int y = 0; y < m_page->height; ++y)
            for (int x = 0; x < w; ++x)
                if (m_light[static_cast<size_t>(y) * static_cast<size_t>(w) +
                            static_cast<size_t>(x)] < 128)
                    m_page->rows[static_cast<size_t>(y) * static_cast<size_t>(rb) +
                                 static_cast<size_t>(x / 8)] |= static_cast<BYTE>(0x80 >> (x % 8));
    }

private:
    // Sample c (0 grey or red, 1 green, 2 blue) of pixel x of the row, 0 dark to 255 light.
    int Sample(int x, int c) const {
        const int channels = m_p.format == SANE_FRAME_RGB ? 3 : 1;
        // Samples of an RGB row are interleaved: blue of pixel 10 is sample 10 * 3 + 2 = 32. At
        // depth 16 the byte offset is twice that.
        const long s = static_cast<long>(x) * channels + c;
        if (m_p.depth == 1) {
            const bool ink = (m_row[static_cast<size_t>(s / 8)] & (0x80 >> (s % 8))) != 0;
            return ink ? 0 : 255;
        }
        if (m_p.depth == 8) return m_row[static_cast<size_t>(s)];
        std::uint16_t v;
        std::memcpy(&v, &m_row[static_cast<size_t>(s) * 2], 2);  // the machine's byte order
        // The high byte is enough for the threshold: 0x80FF becomes 128.
        return v >> 8;
    }

    void Row() {
        const int w = m_page->width;
        if (m_multi) {
            // Weights of red, green and blue in 256ths; they sum to 256.
            const int weight = m_p.format == SANE_FRAME_RED     ? 77
                               : m_p.format == SANE_FRAME_GREEN ? 150
                                                                : 29;
            const size_t base = static_cast<size_t>(m_line) * static_cast<size_t>(w);
            if (m_light.size() < base + static_cast<size_t>(w))
                m_light.resize(base + static_cast<size_t>(w), 0);
            // Each product is cut to a whole number on its own, so full white adds up to 76 + 149
            // + 28 = 253 and not 255, still far above the threshold of 128.
            for (int x = 0; x < w; ++x)
                m_light[base + static_cast<size_t>(x)] += Sample(x, 0) * weight / 256;
            ++m_line;
            return;
        }
        const size_t rb = static_cast<size_t>(m_page->RowBytes());
        const size_t at = m_page->rows.size();
        m_page->rows.resize(at + rb, 0);
        // Taken anew for every row, as the resize above may have moved the storage.
        BYTE* out = &m_page->rows[at];
        if (m_p.format == SANE_FRAME_GRAY && m_p.depth == 1) {
            // One-bit grey already has the page's layout, leftmost pixel in the high bit and a set
            // bit black, so the row is copied as it is.
            std::memcpy(out, m_row.data(), rb);
            // Clears the padding bits after the last pixel. For a width of 10, 0xFF00 >> 2 ends in
            // the byte 0xC0, which keeps the two pixels used.
            if (w % 8) out[rb - 1] &= static_cast<BYTE>(0xFF00 >> (w % 8));
        } else {
            const bool rgb = m_p.format == SANE_FRAME_RGB;
            for (int x = 0; x < w; ++x) {
                const int light =
                    rgb ? (Sample(x, 0) * 77 + Sample(x, 1) * 150 + Sample(x, 2) * 29) / 256
                        : Sample(x, 0);
                if (light < 128) out[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
            }
        }
        ++m_line;
    }

    CScanPage* m_page;
    SANE_Parameters m_p{};
    std::vector<SANE_Byte> m_row;
    size_t m_fill = 0;
    int m_line = 0;
    int m_frames = 0;
    bool m_multi = false;
    std::vector<int> m_light;
};

}  // namespace

std::vector<CScanSource> SaneSources(CSaneSession& session) {
    if (!session.ok()) return {};
    return ListDevices();
}

ScanResult SaneAcquire(CSaneSession& session, const std::string& source, double dpi,
                       const std::vector<std::pair<std::string, std::string>>& options,
                       const ScanProgressFunc& progress, CScanPage* page, std::string* error) {
    *page = CScanPage{};
    error->clear();
    if (!session.ok()) {
        *error = sane_strstatus(SANE_STATUS_IO_ERROR);
        return ScanResult::NoSource;
    }
    std::string name = source;
    if (name.empty()) {
        const std::vector<CScanSource> all = ListDevices();
        if (all.empty()) {
            *error = "スキャナが見つかりません。";
            return ScanResult::NoSource;
        }
        name = all.front().name;
    }
    SANE_Handle h = nullptr;
    SANE_Status st = sane_open(name.c_str(), &h);
    if (st != SANE_STATUS_GOOD) {
        *error = name + ": " + sane_strstatus(st);
        return ScanResult::NoSource;
    }
    // From here the session's destructor closes the device, so the returns below only have to stop
    // a running scan.
    session.m_handle = h;
    // Drawings are black and white: the scanner's own line-art mode where it has one,
    // else grey at one bit where it can, else whatever it gives, thresholded here.
    if (!SetStringFrom(h, SANE_NAME_SCAN_MODE, {SANE_VALUE_SCAN_MODE_LINEART})) {
        // Neither result is checked: whatever mode and depth the device ends up in, the page
        // builder accepts it or refuses it by the parameters of the frame.
        SetStringFrom(h, SANE_NAME_SCAN_MODE, {SANE_VALUE_SCAN_MODE_GRAY});
        SetNumberNear(h, SANE_NAME_BIT_DEPTH, 1);
    }
    page->requestedDpi = static_cast<int>(std::lround(dpi));
    SetNumberNear(h, SANE_NAME_SCAN_RESOLUTION, dpi);
    // Set after the mode and resolution, so these options win over them. One that cannot be set is
    // passed over silently.
    for (const auto& [option, value] : options) SetFromText(h, option, value);
    // Read back only after all options are set, since the device may have moved the wanted
    // resolution to one it supports.
    const double reported = GetNumber(h, SANE_NAME_SCAN_RESOLUTION);

    CPageBuilder builder(page);
    std::vector<SANE_Byte> buf(64 * 1024);
    // One pass reads one frame, and each frame needs its own sane_start. Parameters are asked for
    // after the start, when SANE guarantees they are exact. A failure in either skips the reading
    // and is sorted out by the checks below.
    for (;;) {
        st = sane_start(h);
        SANE_Parameters p{};
        if (st == SANE_STATUS_GOOD) st = sane_get_parameters(h, &p);
        if (st == SANE_STATUS_GOOD && !builder.BeginFrame(p)) st = SANE_STATUS_UNSUPPORTED;
        while (st == SANE_STATUS_GOOD) {
            SANE_Int got = 0;
            st = sane_read(h, buf.data(), static_cast<SANE_Int>(buf.size()), &got);
            if (st == SANE_STATUS_GOOD && got > 0)
                builder.Feed(buf.data(), static_cast<size_t>(got));
            int percent = -1;
            if (p.lines > 0) {
                const int frames =
                    p.format == SANE_FRAME_GRAY || p.format == SANE_FRAME_RGB ? 1 : 3;
                const int frame = p.format == SANE_FRAME_GREEN  ? 1
                                  : p.format == SANE_FRAME_BLUE ? 2
                                                                : 0;
                // Halfway through the green frame of a three-pass scan this gives (100 + 50) / 3 =
                // 50. The cap covers a frame with more lines than announced; without an announced
                // line count the value stays -1.
                percent = std::min(100, (frame * 100 + builder.Lines() * 100 / p.lines) / frames);
            }
            // Asked after every read, even one that brought no data, so a stop takes effect only
            // once sane_read returns.
            if (progress && !progress(percent)) {
                CancelScan(h);
                return ScanResult::Cancelled;
            }
        }
        if (st == SANE_STATUS_CANCELLED) {
            CancelScan(h);
            return ScanResult::Cancelled;
        }
        // The reading loop ends only on a status other than GOOD, and EOF is the one that means a
        // complete frame.
        if (st != SANE_STATUS_EOF) {
            CancelScan(h);
            *error = sane_strstatus(st);
            return ScanResult::Failed;
        }
        // A frame shorter than it said is a page the scanner did not finish.
        if (p.lines > 0 && builder.Lines() < p.lines) {
            CancelScan(h);
            *error = sane_strstatus(SANE_STATUS_IO_ERROR);
            return ScanResult::Failed;
        }
        if (p.last_frame) break;
    }
    // SANE wants the cancel after a successful scan too; it ends the operation begun by
    // sane_start.
    sane_cancel(h);
    builder.Finish();
    // Reached with no rows when the scanner announced no line count and then sent no full line.
    if (page->width <= 0 || page->height <= 0) {
        *error = sane_strstatus(SANE_STATUS_NO_DOCS);
        return ScanResult::Failed;
    }
    page->dpi = reported;
    return ScanResult::Ok;
}
