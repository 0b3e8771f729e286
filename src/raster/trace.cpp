// Transcript of RasterEdit calls. While the environment variable GTXTRACE names a file,
// every call is appended to it as source-like text that can be replayed: the memory in
// use, one assignment per handle field through the field accessors, and the call. The
// first call that finds the variable unset switches the transcript off for good.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "raster/reditctx.h"

namespace {

// Appends a source-like record of a command to the file named by GTXTRACE. reditTrace looks the
// code up with findName, writes the memory figures, lets writeFields print the handle's fields as
// assignments through an Out, and ends with the call line. The file is opened and closed within
// one call, so the only lasting state is g_state: Off stops later calls at once until
// reditTraceReset puts back Unknown, while Unknown and On are handled alike. The handle must be
// the struct that belongs to the code, as nothing here can check it.
enum class TraceState { Unknown, On, Off };
// The switch is the process's: every context's commands are traced to the one file.
std::atomic<TraceState> g_state{TraceState::Unknown};

// Prints assignments for one handle variable. Several setters come in pairs: given a const char*
// they take an accessor name and wrap it with field(), given a std::string they take a finished
// left side and print it as it stands. A string literal therefore picks the wrapping form, and a
// left side built by hand must be a std::string.
class Out {
public:
    // The stream is borrowed: reditTrace opens and closes it. The ampersand is stored with the
    // name, so aHandleLoad is kept as &aHandleLoad.
    Out(std::FILE* f, const char* var) : f_(f), var_(std::string("&") + var) {}

    // REDIT_LOAD_FN becomes REDIT_LOAD_FN(&aHandleLoad), which can stand on the left of an
    // assignment or inside another accessor.
    std::string field(const char* accessor) const {
        return std::string(accessor) + "(" + var_ + ")";
    }

    // Seventeen significant digits are enough to read a double back to the same value; 0.1 comes
    // out as 0.10000000000000001 and 300 as plain 300.
    void num(const std::string& lhs, double v) {
        std::fprintf(f_, "    %s = %.17g;\n", lhs.c_str(), v);
    }
    void num(const char* accessor, double v) { num(field(accessor), v); }
    // The wide parameter lets signed and unsigned fields share one format without changing their
    // value: a 32-bit unsigned 4294967295 is printed as that and not as -1.
    void integer(const std::string& lhs, long long v) {
        std::fprintf(f_, "    %s = %lld;\n", lhs.c_str(), v);
    }
    void integer(const char* accessor, long long v) { integer(field(accessor), v); }
    // Written as a number, so a quote or control character needs no escaping: in ASCII the letter
    // m is printed as 109.
    void chr(const char* accessor, char v) {
        std::fprintf(f_, "    %s = %d;\n", field(accessor).c_str(), static_cast<int>(v));
    }
    // A null is spelled NULL because the text %p gives for it differs between C libraries and need
    // not be valid source. For other pointers only the address is recorded, not what it points to.
    void ptr(const std::string& lhs, const void* v) {
        if (v)
            std::fprintf(f_, "    %s = (void *)%p;\n", lhs.c_str(), v);
        else
            std::fprintf(f_, "    %s = NULL;\n", lhs.c_str());
    }
    void ptr(const char* accessor, const void* v) { ptr(field(accessor), v); }
    template <typename F>
    void fn(const char* accessor, F v) {
        // One template serves the differing callback types. Turning a code address into a data
        // pointer is only conditionally supported by C++; it works where both have the same form,
        // as on the usual desktop and POSIX systems.
        ptr(field(accessor), reinterpret_cast<const void*>(v));
    }
    // Prints the field as a C string literal. Reading ends at the first zero byte or at cap, so a
    // text that fills its array with no terminator is not read past the end.
    void str(const char* accessor, const char* s, std::size_t cap) {
        std::string text;
        for (std::size_t i = 0; i < cap && s[i]; ++i) {
            // Without the unsigned cast a byte above 127 would be negative where char is signed
            // and fall into the control branch below.
            const unsigned char ch = static_cast<unsigned char>(s[i]);
            // A quote would end the literal early and a backslash would start an escape: C:\tmp is
            // written C:\\tmp.
            if (ch == '"' || ch == '\\') {
                text += '\\';
                text += static_cast<char>(ch);
            } else if (ch < 0x20 || ch == 0x7f) {
                // An octal escape ends after three digits, so padding to three keeps a following
                // digit apart: a newline and then 5 gives \0125, read back as byte 10 and the
                // character 5. The four characters and their terminator fit in buf.
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\%03o", ch);
                text += buf;
            } else {
                // Bytes from 0x80 up are copied raw, so the text keeps the encoding of the field.
                text += static_cast<char>(ch);
            }
        }
        std::fprintf(f_, "    strcpy(%s, \"%s\");\n", field(accessor).c_str(), text.c_str());
    }
    // inner is an expression whose address the coordinate macros take; a source x of 12.5 gives
    // G_XPOINT(&REDIT_POINT_SOURCE(&aHandlePoint)) = 12.5;
    void point(const std::string& inner, const G_POINT& p) {
        num("G_XPOINT(&" + inner + ")", p.x);
        num("G_YPOINT(&" + inner + ")", p.y);
    }
    void point(const char* accessor, const G_POINT& p) { point(field(accessor), p); }
    // Nested like a point's assignments. pgon passes its own extents expression here, which is why
    // the left side can be given finished.
    void extents(const std::string& inner, const G_EXTENTS& e) {
        num("G_EXTENTS_XMIN(&" + inner + ")", e.xmin);
        num("G_EXTENTS_YMIN(&" + inner + ")", e.ymin);
        num("G_EXTENTS_XMAX(&" + inner + ")", e.xmax);
        num("G_EXTENTS_YMAX(&" + inner + ")", e.ymax);
    }
    void extents(const char* accessor, const G_EXTENTS& e) { extents(field(accessor), e); }
    // A field without an accessor, by its member name.
    std::string member(const char* name) const { return "(" + var_ + ")->" + name; }
    void line(const char* accessor, const G_LINE& l) { line(field(accessor), l); }
    // Takes a finished expression so that a line reached by member(), as in REDIT_TEXTLINE, prints
    // in the same form as one reached by an accessor.
    void line(const std::string& in, const G_LINE& l) {
        num("G_LINE_X1(&" + in + ")", l.x1);
        num("G_LINE_Y1(&" + in + ")", l.y1);
        num("G_LINE_X2(&" + in + ")", l.x2);
        num("G_LINE_Y2(&" + in + ")", l.y2);
    }
    void circ(const char* accessor, const G_CIRC& c) {
        const std::string in = field(accessor);
        num("G_CIRC_XCENTER(&" + in + ")", c.xcenter);
        num("G_CIRC_YCENTER(&" + in + ")", c.ycenter);
        num("G_CIRC_RADIUS(&" + in + ")", c.radius);
    }
    // Angles are printed as stored, with no change of unit or range.
    void arc(const char* accessor, const G_ARC& a) {
        const std::string in = field(accessor);
        num("G_ARC_XCENTER(&" + in + ")", a.xcenter);
        num("G_ARC_YCENTER(&" + in + ")", a.ycenter);
        num("G_ARC_RADIUS(&" + in + ")", a.radius);
        num("G_ARC_STANGLE(&" + in + ")", a.stangle);
        num("G_ARC_ENDANGLE(&" + in + ")", a.endangle);
    }
    // prefix is "G_PGON" or "G_PLINE".
    void pgon(const char* accessor, const G_PGON& p, const char* prefix) {
        // The outline is written in the order a replay must execute it: extents, count and flags,
        // then the list pointer, then the vertices through that pointer. The prefix alone tells a
        // polygon from a polyline; both are a G_PGON here.
        const std::string in = field(accessor);
        const std::string pre(prefix);
        extents(pre + "_EXTENTS(&" + in + ")", p.extents);
        integer(pre + "_VERTCNT(&" + in + ")", p.vertcnt);
        integer("(&" + in + ")->flag1", p.flag1);
        integer("(&" + in + ")->flag2", p.flag2);
        const std::string list = pre + "_VERTLST(&" + in + ")";
        ptr(list, p.vertlst);
        // With no list there is nothing to index, though the count above has been written as it
        // stands.
        if (!p.vertlst) return;
        // Bounds the loop, not the recorded count: a vertcnt of -3 prints no vertices, 70000
        // prints the first 65535.
        const long n = p.vertcnt < 0 ? 0 : (p.vertcnt > 65535 ? 65535 : p.vertcnt);
        // Each vertex becomes two assignments, the first x being
        // G_XPOINT(&G_PGON_VERTLST(&REDIT_POLYGON_POLY(&aHandlePolygon))[0]) for a polygon
        // command.
        for (long i = 0; i < n; ++i) point(list + "[" + std::to_string(i) + "]", p.vertlst[i]);
    }

private:
    std::FILE* f_;
    std::string var_;
};

// Ties a command code to its spelling in the transcript and to the variable that stands for its
// handle. Codes that take the same struct may share a variable, as REDIT_GET_ROW and REDIT_PUT_ROW
// do with aHandleRow.
struct CommandName {
    unsigned code;
    const char* name;
    const char* var;  // null: the command takes no handle
};

// Codes without a name here are written as unknown commands.
const CommandName kNames[] = {
    {REDIT_LOAD, "REDIT_LOAD", "aHandleLoad"},
    {REDIT_WINDOW, "REDIT_WINDOW", "aHandleWindow"},
    {REDIT_ERASE, "REDIT_ERASE", nullptr},
    {REDIT_SAVE, "REDIT_SAVE", "aHandleSave"},
    {REDIT_POLYGON, "REDIT_POLYGON", "aHandlePolygon"},
    {REDIT_MOVE, "REDIT_MOVE", "aHandleMove"},
    {REDIT_PASTE, "REDIT_PASTE", "aHandlePaste"},
    {REDIT_LINE, "REDIT_LINE", "aHandleLine"},
    {REDIT_COPY, "REDIT_COPY", "aHandleCopy"},
    {REDIT_CUT, "REDIT_CUT", "aHandleCut"},
    {REDIT_ARC, "REDIT_ARC", "aHandleArc"},
    {REDIT_ROTATE, "REDIT_ROTATE", "aHandleRotate"},
    {REDIT_CIRCLE, "REDIT_CIRCLE", "aHandleCircle"},
    {REDIT_SPECKLE, "REDIT_SPECKLE", "aHandleSpeckle"},
    {REDIT_PREVIOUS, "REDIT_PREVIOUS", nullptr},
    {REDIT_ALL, "REDIT_ALL", nullptr},
    {REDIT_OBJECT, "REDIT_OBJECT", "aHandleObject"},
    {REDIT_SCALE, "REDIT_SCALE", "aHandleScale"},
    {REDIT_CROP, "REDIT_CROP", "aHandleCrop"},
    {REDIT_FLIP, "REDIT_FLIP", "aHandleFlip"},
    {REDIT_CANVAS, "REDIT_CANVAS", "aHandleCanvas"},
    {REDIT_ADD, "REDIT_ADD", nullptr},
    {REDIT_UNDO, "REDIT_UNDO", nullptr},
    {REDIT_REDRAW, "REDIT_REDRAW", nullptr},
    {REDIT_UNPICK, "REDIT_UNPICK", nullptr},
    {REDIT_STATUS, "REDIT_STATUS", "aHandleStatus"},
    {REDIT_FUNCTION, "REDIT_FUNCTION", "aHandleFunction"},
    {REDIT_REMOVE, "REDIT_REMOVE", nullptr},
    {REDIT_CLEAR, "REDIT_CLEAR", nullptr},
    {REDIT_COLOR, "REDIT_COLOR", "aHandleColor"},
    {REDIT_CANCEL, "REDIT_CANCEL", nullptr},
    {REDIT_ZOOM, "REDIT_ZOOM", "aHandleZoom"},
    {REDIT_PICK_SELECT, "REDIT_PICK_SELECT", nullptr},
    {REDIT_PICK_CUT, "REDIT_PICK_CUT", nullptr},
    {REDIT_PLINE, "REDIT_PLINE", "aHandlePline"},
    {REDIT_APPLY, "REDIT_APPLY", nullptr},
    {REDIT_CREATE, "REDIT_CREATE", "aHandleCreate"},
    {REDIT_MERGE, "REDIT_MERGE", nullptr},
    {REDIT_REPLACE, "REDIT_REPLACE", nullptr},
    {REDIT_SPECK_END, "REDIT_SPECK_END", nullptr},
    {REDIT_DESKEW, "REDIT_DESKEW", "aHandleDeskew"},
    {REDIT_CLOSE, "REDIT_CLOSE", nullptr},
    {REDIT_SAVE_SELECTION, "REDIT_SAVE_SELECTION", "aHandleSaveSelection"},
    {REDIT_SCALE_SELECTION, "REDIT_SCALE_SELECTION", "aHandleScaleSelection"},
    {REDIT_ZOOM_SELECTION, "REDIT_ZOOM_SELECTION", "aHandleZoomSelection"},
    {REDIT_BEGIN_RASTERIZE, "REDIT_BEGIN_RASTERIZE", "aHandleBeginRasterize"},
    {REDIT_END_RASTERIZE, "REDIT_END_RASTERIZE", nullptr},
    {REDIT_GET_DEFAULTS, "REDIT_GET_DEFAULTS", "aHandleDefaults"},
    {REDIT_SET_DEFAULTS, "REDIT_SET_DEFAULTS", "aHandleDefaults"},
    {REDIT_SET_CUR_RAST_LAYER, "REDIT_SET_CUR_RAST_LAYER", "aHandleCurRastLayer"},
    {REDIT_SET_LAYER_VISIBLE, "REDIT_SET_LAYER_VISIBLE", "aHandleLayerVisible"},
    {REDIT_SET_COLOR_BY_LAYER, "REDIT_SET_COLOR_BY_LAYER", "aHandleLayerColor"},
    {REDIT_SET_INSERT_BY_LAYER, "REDIT_SET_INSERT_BY_LAYER", "aHandleLayerInsert"},
    {REDIT_ROTATE_ALL, "REDIT_ROTATE_ALL", "aHandleRotateAll"},
    {REDIT_CONVERT, "REDIT_CONVERT", "aHandleConvert"},
    {REDIT_INVERT, "REDIT_INVERT", nullptr},
    {REDIT_RESIZE, "REDIT_RESIZE", "aHandleResize"},
    {REDIT_TURN, "REDIT_TURN", "aHandleTurn"},
    {REDIT_MIRROR, "REDIT_MIRROR", "aHandleMirror"},
    {REDIT_PICK_ENT, "REDIT_PICK_ENT", nullptr},
    {REDIT_PICK_SHOW_ENT, "REDIT_PICK_SHOW_ENT", nullptr},
    {REDIT_VIEW, "REDIT_VIEW", nullptr},
    {REDIT_POINT, "REDIT_POINT", "aHandlePoint"},
    {REDIT_SNAP, "REDIT_SNAP", "aHandleSnap"},
    {REDIT_BOUNDS, "REDIT_BOUNDS", "aHandleBounds"},
    {REDIT_RECT_ARRAY, "REDIT_RECT_ARRAY", "aHandleRectArray"},
    {REDIT_POLAR_ARRAY, "REDIT_POLAR_ARRAY", "aHandlePolarArray"},
    {REDIT_CROSSING, "REDIT_CROSSING", "aHandleCrossing"},
    {REDIT_PCROSSING, "REDIT_PCROSSING", "aHandlePCrossing"},
    {REDIT_INSIDE, "REDIT_INSIDE", "aHandleInside"},
    {REDIT_PINSIDE, "REDIT_PINSIDE", "aHandlePInside"},
    {REDIT_LAYER, "REDIT_LAYER", nullptr},
    {REDIT_TEXTLINE, "REDIT_TEXTLINE", "aHandleTextLine"},
    {REDIT_TEXTWINDOW, "REDIT_TEXTWINDOW", "aHandleTextWindow"},
    {REDIT_CONVERT_TEXT, "REDIT_CONVERT_TEXT", "aHandleConvertText"},
    {REDIT_CONTOUR, "REDIT_CONTOUR", "aHandleContour"},
    {REDIT_EDGE, "REDIT_EDGE", "aHandleEdge"},
    {REDIT_LAYER_STATUS, "REDIT_LAYER_STATUS", "aHandleLayerStatus"},
    {REDIT_LAYER_ZOOM, "REDIT_LAYER_ZOOM", "aHandleLayerZoom"},
    {REDIT_TEXT_ICR_INIT, "REDIT_TEXT_ICR_INIT", "aHandleICRInit"},
    {REDIT_TEXT_ICR_OPEN, "REDIT_TEXT_ICR_OPEN", "aHandleICROpen"},
    {REDIT_TEXT_ICR_TRAIN, "REDIT_TEXT_ICR_TRAIN", "aHandleICRTrain"},
    {REDIT_TEXT_ICR_SAVE, "REDIT_TEXT_ICR_SAVE", "aHandleICRSave"},
    {REDIT_TEXT_ICR_CLOSE, "REDIT_TEXT_ICR_CLOSE", "aHandleICRClose"},
    {REDIT_TEXT_WORD_INIT, "REDIT_TEXT_WORD_INIT", "aHandleTextWordInit"},
    {REDIT_TEXT_WORD_SAVE, "REDIT_TEXT_WORD_SAVE", "aHandleTextWordSave"},
    {REDIT_TEXT_TOUCH_INIT, "REDIT_TEXT_TOUCH_INIT", "aHandleTextTouchInit"},
    {REDIT_GET_ROW, "REDIT_GET_ROW", "aHandleRow"},
    {REDIT_PUT_ROW, "REDIT_PUT_ROW", "aHandleRow"},
    {REDIT_WARP, "REDIT_WARP", "aHandleWarp"},
    {REDIT_REDRAW_SELECTION, "REDIT_REDRAW_SELECTION", nullptr},
    {REDIT_REDRAW_RASTER, "REDIT_REDRAW_RASTER", nullptr},
};

// A linear search in which the first entry with the code wins. The result points into the constant
// table, so it stays valid and must not be freed; null means the code has no name.
const CommandName* findName(unsigned code) {
    for (const CommandName& n : kNames)
        if (n.code == code) return &n;
    return nullptr;
}

// Casts the untyped handle to the struct the code stands for and prints its fields; the handle
// must not be null. A new command needs an entry in kNames and, if it has fields to show, a case
// here: without the case only its call line appears. Accessor names are spelled out since they do
// not follow from the command name: REDIT_ZOOM_SELECTION uses REDIT_ZOOM_SELECT_ROW_DPI.
void writeFields(Out& o, unsigned code, const void* handle) {
    switch (code) {
        case REDIT_LOAD: {
            auto* h = static_cast<const reditLoad*>(handle);
            // sizeof h->fn is the limit str() needs, which holds only while fn is an array inside
            // the struct; were it turned into a pointer, sizeof would give the pointer's size.
            o.str("REDIT_LOAD_FN", h->fn, sizeof h->fn);
            o.num("REDIT_LOAD_ANGLE", h->angle);
            o.integer("REDIT_LOAD_FMT", h->fmt);
            o.num("REDIT_LOAD_ROW_DPI", h->rowDpi);
            o.num("REDIT_LOAD_COLUMN_DPI", h->columnDpi);
            o.integer("REDIT_LOAD_DRIVER_ARG", h->driverArg);
            break;
        }
        case REDIT_SAVE: {
            auto* h = static_cast<const reditSave*>(handle);
            o.str("REDIT_SAVE_FN", h->fn, sizeof h->fn);
            o.num("REDIT_SAVE_ANGLE", h->angle);
            o.integer("REDIT_SAVE_FMT", h->fmt);
            // A callback goes through fn(), since a function pointer does not convert to const
            // void* by itself.
            o.fn("REDIT_SAVE_FUNCTION", h->function);
            break;
        }
        case REDIT_SAVE_SELECTION: {
            auto* h = static_cast<const reditSaveSelection*>(handle);
            o.str("REDIT_SAVE_SELECTION_FN", h->fn, sizeof h->fn);
            o.integer("REDIT_SAVE_SELECTION_FMT", h->fmt);
            break;
        }
        case REDIT_PASTE: {
            auto* h = static_cast<const reditPaste*>(handle);
            o.str("REDIT_PASTE_FN", h->fn, sizeof h->fn);
            o.point("REDIT_PASTE_INSERT", h->insert);
            o.integer("REDIT_PASTE_FMT", h->fmt);
            o.num("REDIT_PASTE_ROW_DPI", h->rowDpi);
            o.num("REDIT_PASTE_COLUMN_DPI", h->columnDpi);
            break;
        }
        case REDIT_CUT: {
            auto* h = static_cast<const reditCut*>(handle);
            o.str("REDIT_CUT_FN", h->fn, sizeof h->fn);
            o.extents("REDIT_CUT_WINDOW", h->window);
            o.integer("REDIT_CUT_FMT", h->fmt);
            break;
        }
        case REDIT_CREATE: {
            auto* h = static_cast<const reditCreate*>(handle);
            o.num("REDIT_CREATE_WIDTH", h->width);
            o.num("REDIT_CREATE_HEIGHT", h->height);
            o.num("REDIT_CREATE_ROW_DPI", h->rowDpi);
            o.num("REDIT_CREATE_COL_DPI", h->colDpi);
            break;
        }
        case REDIT_STATUS: {
            auto* h = static_cast<const reditStatus*>(handle);
            o.num("REDIT_STATUS_WIDTH", h->width);
            o.num("REDIT_STATUS_HEIGHT", h->height);
            o.num("REDIT_STATUS_ROW_DPI", h->rowDpi);
            o.num("REDIT_STATUS_COL_DPI", h->colDpi);
            o.integer("REDIT_STATUS_FMT", h->fmt);
            break;
        }
        // Window, crossing and inside share the reditWindow struct but not the accessor, so each
        // keeps its own case.
        case REDIT_WINDOW:
            o.extents("REDIT_WINDOW_EXTENTS", static_cast<const reditWindow*>(handle)->extents);
            break;
        case REDIT_CROSSING:
            o.extents("REDIT_CROSSING_EXTENTS", static_cast<const reditWindow*>(handle)->extents);
            break;
        case REDIT_INSIDE:
            o.extents("REDIT_INSIDE_EXTENTS", static_cast<const reditWindow*>(handle)->extents);
            break;
        // The three polygon commands share reditPolygon in the same way, each under its own
        // accessor but with the same G_PGON macros.
        case REDIT_POLYGON:
            o.pgon("REDIT_POLYGON_POLY", static_cast<const reditPolygon*>(handle)->poly, "G_PGON");
            break;
        case REDIT_PINSIDE:
            o.pgon("REDIT_PINSIDE_POLY", static_cast<const reditPolygon*>(handle)->poly, "G_PGON");
            break;
        case REDIT_PCROSSING:
            o.pgon("REDIT_PCROSSING_POLY", static_cast<const reditPolygon*>(handle)->poly,
                   "G_PGON");
            break;
        case REDIT_POINT: {
            auto* h = static_cast<const reditPoint*>(handle);
            o.point("REDIT_POINT_SOURCE", h->source);
            o.integer("REDIT_POINT_WIDTH", h->width);
            break;
        }
        case REDIT_LINE: {
            auto* h = static_cast<const reditLine*>(handle);
            o.line("REDIT_LINE_SOURCE", h->source);
            // The result is printed beside the source, so it shows whatever the handle held when
            // the trace was taken.
            o.line("REDIT_LINE_RESULT", h->result);
            o.integer("REDIT_LINE_WIDTH", h->width);
            break;
        }
        case REDIT_CIRCLE: {
            auto* h = static_cast<const reditCircle*>(handle);
            o.circ("REDIT_CIRCLE_SOURCE", h->source);
            o.circ("REDIT_CIRCLE_RESULT", h->result);
            o.integer("REDIT_CIRCLE_WIDTH", h->width);
            break;
        }
        case REDIT_ARC: {
            auto* h = static_cast<const reditArc*>(handle);
            o.arc("REDIT_ARC_SOURCE", h->source);
            o.arc("REDIT_ARC_RESULT", h->result);
            o.integer("REDIT_ARC_WIDTH", h->width);
            break;
        }
        case REDIT_PLINE: {
            auto* h = static_cast<const reditPline*>(handle);
            // The G_PLINE prefix makes the transcript use the polyline macros, although the value
            // is passed as the same G_PGON type as a polygon.
            o.pgon("REDIT_PLINE_SOURCE", h->source, "G_PLINE");
            o.integer("REDIT_PLINE_WIDTH", h->width);
            break;
        }
        case REDIT_OBJECT:
            o.point("REDIT_OBJECT_POINT", static_cast<const reditObject*>(handle)->point);
            break;
        case REDIT_TEXTLINE: {
            auto* h = static_cast<const reditTextLine*>(handle);
            // These fields are printed by member name, so renaming one in the struct means
            // changing the string here too; the compiler checks h->SourceLine but not the text.
            o.line(o.member("SourceLine"), h->SourceLine);
            o.integer(o.member("CharSizeMin"), h->CharSizeMin);
            o.integer(o.member("CharSizeMax"), h->CharSizeMax);
            break;
        }
        case REDIT_TEXTWINDOW: {
            auto* h = static_cast<const reditTextWindow*>(handle);
            o.extents(o.member("Window"), h->Window);
            o.integer(o.member("CharSizeMin"), h->CharSizeMin);
            o.integer(o.member("CharSizeMax"), h->CharSizeMax);
            break;
        }
        case REDIT_SPECKLE: {
            auto* h = static_cast<const reditSpeckle*>(handle);
            o.num("REDIT_SPECKLE_HEIGHT", h->height);
            o.num("REDIT_SPECKLE_WIDTH", h->width);
            o.integer("REDIT_SPECKLE_MODE", h->mode);
            break;
        }
        case REDIT_BOUNDS: {
            auto* h = static_cast<const reditBounds*>(handle);
            o.extents("REDIT_BOUNDS_RASTER", h->raster);
            o.extents("REDIT_BOUNDS_SELECTION", h->selection);
            break;
        }
        case REDIT_FUNCTION: {
            auto* h = static_cast<const reditFunction*>(handle);
            // The five code addresses go through fn(), the two buffers and the context through
            // ptr(). A null in either group comes out as NULL, since fn() ends in ptr() too.
            o.fn("REDIT_FUNCTION_ADDRESS", h->address);
            o.fn("REDIT_FUNCTION_INIT_ADDRESS", h->initAddress);
            o.fn("REDIT_FUNCTION_TERM_ADDRESS", h->termAddress);
            o.fn("REDIT_FUNCTION_SLINE_ADDRESS", h->slineAddress);
            o.fn("REDIT_FUNCTION_BITMAP_ADDRESS", h->bitmapAddress);
            o.ptr("REDIT_FUNCTION_SLINE_BUFFER", h->slineBuffer);
            o.ptr("REDIT_FUNCTION_BITMAP_BUFFER", h->bitmapBuffer);
            o.ptr("REDIT_FUNCTION_CONTEXT", h->context);
            break;
        }
        case REDIT_COLOR: {
            auto* h = static_cast<const reditColor*>(handle);
            o.integer("REDIT_COLOR_FG", h->fg);
            o.integer("REDIT_COLOR_BG", h->bg);
            o.integer("REDIT_COLOR_HL", h->hl);
            // Here FN is a callback, unlike REDIT_LOAD_FN, which is text written with strcpy.
            o.fn("REDIT_COLOR_FN", h->fn);
            break;
        }
        case REDIT_ZOOM: {
            auto* h = static_cast<const reditZoom*>(handle);
            o.extents("REDIT_ZOOM_VIEWPORT", h->viewport);
            o.integer("REDIT_ZOOM_CANVAS_NROWS", h->nrows);
            o.integer("REDIT_ZOOM_CANVAS_NCOLS", h->ncols);
            o.integer("REDIT_ZOOM_CANVAS_OFFSX", h->offsx);
            o.integer("REDIT_ZOOM_CANVAS_OFFSY", h->offsy);
            break;
        }
        case REDIT_ZOOM_SELECTION: {
            auto* h = static_cast<const reditZoomSelection*>(handle);
            o.num("REDIT_ZOOM_SELECT_ROW_DPI", h->rowDpi);
            o.num("REDIT_ZOOM_SELECT_COLUMN_DPI", h->columnDpi);
            o.fn("REDIT_ZOOM_SELECT_FUNCTION", h->function);
            break;
        }
        case REDIT_MOVE: {
            auto* h = static_cast<const reditMove*>(handle);
            o.point("REDIT_MOVE_POINT1", h->point1);
            o.point("REDIT_MOVE_POINT2", h->point2);
            o.integer("REDIT_MOVE_PRESERVE", h->preserve);
            break;
        }
        case REDIT_COPY: {
            auto* h = static_cast<const reditCopy*>(handle);
            o.point("REDIT_COPY_POINT1", h->point1);
            o.point("REDIT_COPY_POINT2", h->point2);
            break;
        }
        case REDIT_ROTATE: {
            auto* h = static_cast<const reditRotate*>(handle);
            o.num("REDIT_ROTATE_ANGLE", h->angle);
            o.point("REDIT_ROTATE_POINT", h->point);
            o.integer("REDIT_ROTATE_PRESERVE", h->preserve);
            break;
        }
        case REDIT_SCALE: {
            auto* h = static_cast<const reditScale*>(handle);
            o.num("REDIT_SCALE_SCANLINE", h->scanline);
            o.num("REDIT_SCALE_PIXEL", h->pixel);
            o.point("REDIT_SCALE_POINT", h->point);
            o.integer("REDIT_SCALE_PRESERVE", h->preserve);
            break;
        }
        case REDIT_MIRROR: {
            auto* h = static_cast<const reditMirror*>(handle);
            o.num("REDIT_MIRROR_ANGLE", h->angle);
            o.point("REDIT_MIRROR_POINT", h->point);
            o.integer("REDIT_MIRROR_PRESERVE", h->preserve);
            break;
        }
        case REDIT_RECT_ARRAY: {
            auto* h = static_cast<const reditRectArray*>(handle);
            o.integer("REDIT_RECT_ARRAY_NCOLS", h->ncols);
            o.integer("REDIT_RECT_ARRAY_NROWS", h->nrows);
            o.num("REDIT_RECT_ARRAY_XTRAN", h->xtran);
            o.num("REDIT_RECT_ARRAY_YTRAN", h->ytran);
            break;
        }
        case REDIT_POLAR_ARRAY: {
            auto* h = static_cast<const reditPolarArray*>(handle);
            o.integer("REDIT_POLAR_ARRAY_NITEMS", h->nitems);
            o.point("REDIT_POLAR_ARRAY_BASE_POINT", h->basePoint);
            o.point("REDIT_POLAR_ARRAY_DATA_POINT", h->dataPoint);
            o.num("REDIT_POLAR_ARRAY_ANGLE", h->angle);
            o.integer("REDIT_POLAR_ARRAY_ROTATE", h->rotate);
            break;
        }
        case REDIT_DESKEW: {
            auto* h = static_cast<const reditDeskew*>(handle);
            o.num("REDIT_DESKEW_ANGLE", h->angle);
            o.point("REDIT_DESKEW_POINT", h->point);
            break;
        }
        case REDIT_TURN:
            o.num("REDIT_TURN_ANGLE", static_cast<const reditTurn*>(handle)->angle);
            break;
        case REDIT_RESIZE: {
            auto* h = static_cast<const reditResize*>(handle);
            o.num("REDIT_RESIZE_WIDTH", h->width);
            o.num("REDIT_RESIZE_HEIGHT", h->height);
            o.point("REDIT_RESIZE_ORIGIN", h->origin);
            break;
        }
        case REDIT_CROP:
            o.extents("REDIT_CROP_WINDOW", static_cast<const reditCrop*>(handle)->window);
            break;
        case REDIT_FLIP:
            o.integer("REDIT_FLIP_TYPE", static_cast<const reditFlip*>(handle)->type);
            break;
        case REDIT_SCALE_SELECTION: {
            auto* h = static_cast<const reditScaleSelection*>(handle);
            o.extents("REDIT_SCALE_SELECTION_WINDOW", h->window);
            o.num("REDIT_SCALE_SELECTION_SCANLINE", h->scanline);
            o.num("REDIT_SCALE_SELECTION_PIXEL", h->pixel);
            o.num("REDIT_SCALE_SELECTION_ROWDPI", h->rowdpi);
            o.num("REDIT_SCALE_SELECTION_COLDPI", h->coldpi);
            o.integer("REDIT_SCALE_SELECTION_NROWS", h->nrows);
            o.integer("REDIT_SCALE_SELECTION_NCOLS", h->ncols);
            o.integer("REDIT_SCALE_SELECTION_FIT", h->fit);
            o.num("REDIT_SCALE_SELECTION_ANGLE", h->angle);
            break;
        }
        case REDIT_CANVAS: {
            auto* h = static_cast<const reditCanvas*>(handle);
            o.num("REDIT_CANVAS_WIDTH", h->width);
            o.num("REDIT_CANVAS_HEIGHT", h->height);
            break;
        }
        case REDIT_ROTATE_ALL: {
            auto* h = static_cast<const reditRotateAll*>(handle);
            o.num("REDIT_ROTATE_ALL_ANGLE", h->angle);
            o.point("REDIT_ROTATE_ALL_POINT", h->point);
            break;
        }
        case REDIT_BEGIN_RASTERIZE:
            o.integer("REDIT_BEGIN_RASTERIZE_COLOR",
                      static_cast<const reditBeginRasterize*>(handle)->color);
            break;
        case REDIT_GET_ROW:
        case REDIT_PUT_ROW: {
            auto* h = static_cast<const reditRow*>(handle);
            o.integer("REDIT_ROW_NUMBER", h->row);
            // Only the buffer's address is recorded; the contents of the row are not in the
            // transcript.
            o.ptr("REDIT_ROW_BUFFER", h->buffer);
            break;
        }
        // Both defaults commands use one struct and one variable name, so for equal values their
        // transcripts differ in the command name alone.
        case REDIT_GET_DEFAULTS:
        case REDIT_SET_DEFAULTS: {
            auto* h = static_cast<const reditDefaults*>(handle);
            o.num("REDIT_DEFAULT_ROW_DPI", h->rowDpi);
            o.num("REDIT_DEFAULT_COLUMN_DPI", h->columnDpi);
            break;
        }
        case REDIT_SET_CUR_RAST_LAYER:
            o.integer("REDIT_CUR_RASTER_LAYER",
                      static_cast<const reditCurRastLayer*>(handle)->layer);
            break;
        case REDIT_SET_LAYER_VISIBLE: {
            auto* h = static_cast<const reditLayerVisible*>(handle);
            o.integer("REDIT_LAYER_VISIBLE_VALUE", h->value);
            o.integer("REDIT_LAYER_VISIBLE_LAYER", h->layer);
            break;
        }
        case REDIT_SET_COLOR_BY_LAYER: {
            auto* h = static_cast<const reditLayerColor*>(handle);
            o.integer("REDIT_LAYER_COLOR_VALUE", h->color);
            o.integer("REDIT_LAYER_HILITE_VALUE", h->hilite);
            o.integer("REDIT_LAYER_COLOR_LAYER", h->layer);
            break;
        }
        case REDIT_SET_INSERT_BY_LAYER: {
            auto* h = static_cast<const reditLayerInsert*>(handle);
            o.integer("REDIT_LAYER_INSERT_LAYER", h->layer);
            o.num("REDIT_LAYER_INSERT_UNITS", h->units);
            o.point("REDIT_LAYER_INSERT_ORIGIN", h->origin);
            break;
        }
        case REDIT_LAYER_STATUS: {
            auto* h = static_cast<const reditLayerStatus*>(handle);
            o.integer("REDIT_LAYER_STATUS_LAYERNUM", h->layerNum);
            break;
        }
        case REDIT_LAYER_ZOOM: {
            auto* h = static_cast<const reditLayerZoom*>(handle);
            o.extents("REDIT_LAYER_ZOOM_VIEWPORT", h->viewport);
            o.integer("REDIT_LAYER_ZOOM_CANVAS_NROWS", h->nrows);
            o.integer("REDIT_LAYER_ZOOM_CANVAS_NCOLS", h->ncols);
            o.integer("REDIT_LAYER_ZOOM_CANVAS_OFFSX", h->offsx);
            o.integer("REDIT_LAYER_ZOOM_CANVAS_OFFSY", h->offsy);
            o.integer("REDIT_LAYER_ZOOM_LAYERNUM", h->layerNum);
            break;
        }
        case REDIT_SNAP: {
            auto* h = static_cast<const reditSnap*>(handle);
            o.point("REDIT_SNAP_SOURCE", h->source);
            o.integer("REDIT_SNAP_MODE", h->mode);
            o.num("REDIT_SNAP_APERTURE", h->aperture);
            o.num("REDIT_SNAP_TOLERANCE", h->tolerance);
            o.integer("REDIT_SNAP_TYPE", h->type);
            break;
        }
        case REDIT_WARP: {
            auto* h = static_cast<const reditWarp*>(handle);
            o.integer("REDIT_WARP_MODE", h->mode);
            o.integer("REDIT_WARP_NUMBER_OF_POINTS", h->numberOfPoints);
            // The two point lists are recorded as addresses, unlike a polygon's vertices, so their
            // coordinates do not appear in the transcript.
            o.ptr("REDIT_WARP_SOURCE_POINT", h->sourcePoint);
            o.ptr("REDIT_WARP_DEST_POINT", h->destPoint);
            break;
        }
        case REDIT_CONVERT: {
            auto* h = static_cast<const reditConvert*>(handle);
            o.num("REDIT_CONVERT_ORTHO_TOLERANCE", h->orthoTolerance);
            o.integer("REDIT_CONVERT_ORTHO_USE_WIDTH", h->orthoUseWidth);
            o.num("REDIT_CONVERT_GRID_TOLERANCE", h->gridTolerance);
            o.integer("REDIT_CONVERT_GRID_USE_WIDTH", h->gridUseWidth);
            o.integer("REDIT_CONVERT_COMPOSED_SEGMENTS", h->composedSegments);
            o.fn("REDIT_CONVERT_FUNCTION", h->function);
            o.integer("REDIT_CONVERT_PROMOTE_ALIGNMENTS", h->promoteAlignments);
            o.integer("REDIT_CONVERT_REFINE_ENDS", h->refineEnds);
            o.integer("REDIT_CONVERT_DASH_ANALYSIS", h->dashAnalysis);
            o.integer("REDIT_CONVERT_RECTIFY", h->rectify);
            o.integer("REDIT_CONVERT_ERASE", h->erase);
            o.integer("REDIT_CONVERT_JOIN_DISTANCE", h->joinDistance);
            // This one field is a whole outline with two lines per vertex, so it can add up to
            // 131070 lines for the 65535 vertices that pgon() allows.
            o.pgon("REDIT_CONVERT_RECTIFY_INFO", h->rectifyInfo, "G_PGON");
            break;
        }
        case REDIT_CONTOUR: {
            auto* h = static_cast<const reditContour*>(handle);
            o.num("REDIT_CONTOUR_LINE_WIDTH_MAX", h->lineWidthMax);
            // The widths are recorded as an address only, while units further down is a single
            // character and goes through chr() as its number.
            o.ptr("REDIT_CONTOUR_LINE_WIDTHS", h->lineWidths);
            o.num("REDIT_CONTOUR_SMOOTHING", h->smoothing);
            o.num("REDIT_CONTOUR_TEXT_OPTION", h->textOption);
            o.integer("REDIT_CONTOUR_COMPOSE_SEGMENTS", h->composeSegments);
            o.integer("REDIT_CONTOUR_LAYER_FILL", h->layerFill);
            o.integer("REDIT_CONTOUR_TEXT_STRING", h->textString);
            o.fn("REDIT_CONTOUR_FUNCTION", h->function);
            o.integer("REDIT_CONTOUR_ERASE", h->erase);
            o.chr("REDIT_CONTOUR_UNITS", h->units);
            break;
        }
        case REDIT_EDGE: {
            auto* h = static_cast<const reditEdge*>(handle);
            o.integer("REDIT_EDGE_MODE", h->mode);
            o.ptr("REDIT_EDGE_BLOCK", h->block);
            break;
        }
        default:
            // The recognition handles are written by the call line alone; their records
            // belong to the recogniser.
            break;
    }
}

}  // namespace

// Makes the next reditTrace look at GTXTRACE again. Needed when the variable is set in a process
// whose trace has already gone Off, since nothing else here leaves that state.
void reditTraceReset() { g_state = TraceState::Unknown; }

// Appends one command to the transcript and reports no failure to the caller. A load handle, for
// example, gives the two memory comments, its six field assignments and then
// RasterEdit(REDIT_LOAD, &aHandleLoad);
void reditTrace(unsigned command, const void* handle) {
    // The cheap way out for a process that is not traced: one atomic read and no environment
    // lookup.
    if (g_state == TraceState::Off) return;
    // Read again on each call until the state is Off, so a changed path sends the next call to the
    // new file.
    const char* path = std::getenv("GTXTRACE");
    // An empty value counts as unset. Either way, setting the variable later has no effect until
    // reditTraceReset is called.
    if (!path || !*path) {
        g_state = TraceState::Off;
        return;
    }
    g_state = TraceState::On;
    // Append mode keeps the earlier calls, and closing the file below hands this call's text to
    // the system, so what is written so far survives a crash of the process later on.
    std::FILE* f = std::fopen(path, "a");
    // A file that cannot be opened loses this call only: the state stays On and the next call
    // tries again.
    if (!f) return;
    // Printed as C comments, so the figures do not disturb the assignments and calls around them.
    std::fprintf(f, "    /* Memory in use: %zu */\n", rastMemoryInUse());
    std::fprintf(f, "    /* Most memory used: %zu */\n", rastMemoryPeak());
    const CommandName* n = findName(command);
    if (!n) {
        // The cast matches the %d format; an unnamed code 9999 gives Unknown command = 9999;
        std::fprintf(f, "    Unknown command = %d;\n", static_cast<int>(command));
    } else if (!n->var || !handle) {
        // Two cases meet here: a command that takes no handle, and a handle command called with
        // null. Stopping before writeFields matters for the second, whose fields would otherwise
        // be read through a null pointer.
        std::fprintf(f, "    RasterEdit(%s, NULL);\n", n->name);
    } else {
        Out o(f, n->var);
        // Fields first, call last, so that a replay has the variable filled by the time it is
        // passed.
        writeFields(o, command, handle);
        std::fprintf(f, "    RasterEdit(%s, &%s);\n", n->name, n->var);
    }
    std::fclose(f);
}
