/*
 * Converts an image to map line work and hands it back as lines and point lists. The caller's
 * settings are stored in the bound engine's state in their own units and turned into pixels
 * together at the first read, so a run must set them, reset the converted flag and only then read
 * them. The run then builds a database pair, cleans the first database in fixed steps and sends
 * its unmarked records out. Progress goes through r2vReport, which is also where a requested stop
 * unwinds the run.
 */
#include "vectorize/run/vrmapr2v.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "vectorize/cleanup/vrholes.h"
#include "vectorize/core/vrdbutil.h"
#include "vectorize/core/vrerrrtn.h"
#include "vectorize/core/vrgeom.h"
#include "vectorize/core/vrrunstate.h"
#include "vectorize/core/vrtopo.h"
#include "vectorize/deseg/vrmapds.h"
#include "vectorize/junction/vrjunct.h"

namespace {

VrMapParamState& M() { return vrRunState().mapParams; }

// Does not return: the throw carries control out to the guard around the run, which frees what is
// left and turns the abort into a status.
[[noreturn]] void Fail(int level, int code, const char* text) {
    VR_ERROR_LOG(level, code, text, nullptr, 0);
    throw VrAbort(level, code, text);
}

// Half away from zero.
std::int32_t Nearest(double v) { return static_cast<std::int32_t>(std::round(v)); }

// Inches are multiplied by the dots per inch, millimetres are divided by 25.4 first, and pixels
// are only rounded. At 300 dpi, 0.5 with unit 'M' is 300 * 0.5 / 25.4 = 5.9, so 6 pixels. Another
// unit letter aborts the run.
std::int32_t ToPixels(double v, double resolution, char units) {
    switch (units) {
        case 'I':
            return Nearest(v * resolution);
        case 'M':
            return Nearest(resolution * v / 25.4);
        case 'P':
            return Nearest(v);
        default:
            Fail(VR_LEVEL_SEVERE, VR_ERR_INTERNAL, "get_param - invalid Units");
    }
}

// Fills every pixel value in one go, so the resolution of the first read after a reset holds for
// all later reads. The flag is set last: an abort over a bad unit leaves the values unconverted.
void Convert(int resolution) {
    VrMapParamState& m = M();
    m.resolution = resolution;
    for (int id : {0, 1, 3, 4, 5, 7}) m.pixels[id] = ToPixels(m.values[id], resolution, m.units);
    // Ids 2 and 6 are not lengths, so neither the resolution nor the unit touches them.
    m.pixels[2] = static_cast<std::int32_t>(m.values[2]);
    m.pixels[6] = static_cast<std::int32_t>(m.values[6]);
    for (int i = 0; i < 8; ++i) m.widthPixels[i] = ToPixels(m.widths[i], resolution, m.units);
    m.converted = true;
}

// Scales the build to 0..90 and leaves the rest to the later steps: 7 of 200 done gives 630 / 200,
// cut to 3. A percentage equal to the last one is not reported again, and a zero total is ignored
// before it can divide.
void MapProgress(double done, double total) {
    VrConversionState& s = vrRunState().conversion;
    if (total == 0 || !s.progress) return;
    const int percent = static_cast<int>(std::trunc(std::trunc(done * 90.0) / total));
    if (percent == s.mapLastPercent) return;
    s.mapLastPercent = percent;
    r2vReport(percent);
}

// Widths in fifths of a pixel to 1/1024 pixel.
double ResultWidth(const VrRecord* r) { return std::trunc(r->link.width * 1024.0 / 5.0); }

// A packed point holds x in its low 16 bits and y in its high 16 bits: 0x00030005 is x 5, y 3.
double PointX(std::uint32_t p) { return static_cast<double>(p & 0xFFFFu); }
double PointY(std::uint32_t p) { return static_cast<double>(p >> 16); }

double Pixels(const VrRecord* r, std::int32_t v) {
    return vrIsExtended(r) ? v / VR_EXT_SCALE : static_cast<double>(v);
}

// The shift is done on the unsigned value because shifting a negative signed number left is not
// defined in older C++ standards.
std::int32_t ExtPoint(const VrRecord* r, std::int32_t v) {
    return vrIsExtended(r)
               ? v
               : static_cast<std::int32_t>(static_cast<std::uint32_t>(v) << VR_EXT_SHIFT);
}

bool Straight(unsigned t) { return t == VR_LINK || t == VR_LINE || t == VR_INTVEC; }

}  // namespace

// ---- Map parameters ----------------------------------------------------------------------

void set_mapparam_val(int id, double value) {
    if (id < 0 || id > 7)
        Fail(VR_LEVEL_SEVERE, VR_ERR_INTERNAL, "set_mapparam_val() - illegal param id");
    M().values[id] = (id == 2 || id == 6) ? std::trunc(value) : value;
}

void set_mapparam_bol(int id, std::int32_t value) {
    // Switches have an array of their own, so an id can name both a value and a switch: 2 is the
    // smoothing among the values and the composing of segments among the switches.
    if (id < 2 || id > 5)
        Fail(VR_LEVEL_SEVERE, VR_ERR_INTERNAL, "set_mapparam_bol() - illegal param id");
    M().switches[id] = value;
}

void set_mapparam_widths(const double* widths) {
    // A null array means eight zero widths, which the run later raises to its smallest class.
    for (int i = 0; i < 8; ++i) M().widths[i] = widths ? widths[i] : 0.0;
}

void set_mapparam_units(char units) { M().units = units; }

// Unlike the setters, the getters do not throw on a bad id but log it and return a fallback, here
// 1. The resolution counts only when the values still have to be converted.
int get_mapparam(int id, int resolution) {
    if (id < 0 || id > 7) {
        VR_ERROR_LOG(VR_LEVEL_SEVERE, VR_ERR_INTERNAL, "get_mapparam() - illegal param id", nullptr,
                     0);
        return 1;
    }
    if (!M().converted) Convert(resolution);
    return M().pixels[id];
}

int get_mapparam_bol(int id, int /*resolution*/) {
    if (id < 2 || id > 5) {
        VR_ERROR_LOG(VR_LEVEL_SEVERE, VR_ERR_INTERNAL, "get_mapparam - invalid param id", nullptr,
                     0);
        return 0;
    }
    return M().switches[id];
}

// The result points at eight values inside the engine's state, not at a copy; the next conversion
// overwrites them.
const std::int32_t* get_mapparam_widths(int selector, int resolution) {
    if (selector != 0) {
        VR_ERROR_LOG(VR_LEVEL_SEVERE, VR_ERR_INTERNAL, "get_mapparam - invalid param id", nullptr,
                     0);
        return nullptr;
    }
    if (!M().converted) Convert(resolution);
    return M().widthPixels;
}

// Needed after any setter whose value is to be read in pixels, since the setters leave the flag
// alone and the getters would return the old pixels.
void reset_mapparam() { M().converted = false; }

// Sorts the eight widths in place, drops duplicates and ends a shorter list with -1. 5, 2, 2, 8,
// 2, 2, 2, 2 becomes 2, 5, 8, -1, and the entries behind the -1 keep their old values. Eight
// distinct widths leave no room for the end mark, so the caller has to supply it.
int* vrSortLineWidths(int* widths) {
    for (int i = 0; i < 8; ++i)
        if (widths[i] < 0) Fail(VR_LEVEL_FATAL, VR_ERR_INTERNAL, "vrMapR2v - Invalid Line Width");
    std::vector<int> v(widths, widths + 8);
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    int n = 0;
    for (int w : v) widths[n++] = w;
    if (n < 8) widths[n] = -1;
    return widths;
}

// ---- Hand-back -----------------------------------------------------------------------------

void rastMapSendCurve(const VrRecord* curve, VrResultCallback function) {
    const int n = curve->curve.pointCount;
    if (n <= 0 || !function) return;
    // Two leading values and two per point: 3 points take 8 doubles.
    std::vector<double> buffer(2 * static_cast<std::size_t>(n + 1));
    buffer[0] = ResultWidth(curve);
    buffer[1] = n;
    // The stored count says where the points end: (0, 0) is a pixel like any other.
    for (int i = 0; i < n; ++i) {
        const std::uint32_t p = V_Get_lnpoints_pnt(curve, static_cast<std::int16_t>(i), 1);
        buffer[2 + 2 * static_cast<std::size_t>(i)] = PointX(p);
        buffer[3 + 2 * static_cast<std::size_t>(i)] = PointY(p);
    }
    function(R2V_POINT_LIST, buffer.data());
}

// Joins the members into one point list, then frees the member list, even when there is no
// callback. A polyline can therefore be handed back in full only once.
void rastMapSendPolyline(VrRecord* polyline, VrResultCallback function) {
    std::vector<std::pair<VrRecord*, bool>> members;
    if (VrListLink* first = polyline->poly.members) {
        VrListLink* l = first;
        // The list may be a ring or end in null; both stop the walk.
        do {
            if (l->member) members.emplace_back(l->member, (l->flags & 1u) != 0);
            l = l->next;
        } while (l && l != first);
    }
    int sum = 0;
    for (auto& [m, forward] : members) {
        const unsigned t = vrType(m);
        if (Straight(t))
            sum += 2;
        else if (t == VR_CURVE)
            sum += std::max(0, m->curve.pointCount);
        else
            sum += 1;  // a member without points of its own adds nothing new
    }
    // Neighbouring members share a point, so each one adds its points less one to the start point.
    // A line, a curve of 5 points and a line give 2 + 5 + 2 = 9, and 9 + 1 - 3 = 7 points.
    const int n = sum + 1 - static_cast<int>(members.size());
    if (n > 0 && function) {
        std::vector<double> buffer(2 * static_cast<std::size_t>(n + 1));
        buffer[0] = ResultWidth(polyline);
        buffer[1] = n;
        std::size_t k = 2;
        auto put = [&](double x, double y) {
            if (k + 1 < buffer.size()) {
                buffer[k++] = x;
                buffer[k++] = y;
            }
        };
        // The start comes from the polyline itself, which is why the members below leave out their
        // own first point.
        put(std::trunc(Pixels(polyline, polyline->poly.x1)),
            std::trunc(Pixels(polyline, polyline->poly.y1)));
        for (auto& [m, forward] : members) {
            const unsigned t = vrType(m);
            if (Straight(t)) {
                // A member that runs backwards ends at its first end point.
                put(Pixels(m, forward ? m->link.x2 : m->link.x1),
                    Pixels(m, forward ? m->link.y2 : m->link.y1));
            } else if (t == VR_CURVE) {
                const int count = m->curve.pointCount;
                for (int i = 1; i < count; ++i) {
                    const std::uint32_t p =
                        V_Get_lnpoints_pnt(m, static_cast<std::int16_t>(i), forward ? 1 : 0);
                    put(PointX(p), PointY(p));
                }
            }
        }
        // Points a member could not give repeat the last one.
        while (k + 1 < buffer.size()) {
            // The start point is already in the buffer, so there is a pair to repeat.
            buffer[k] = buffer[k - 2];
            buffer[k + 1] = buffer[k - 1];
            k += 2;
        }
        function(R2V_POINT_LIST, buffer.data());
    }
    // Handed back, the polyline lets go of its member list.
    if (VrListLink* first = polyline->poly.members) {
        for (VrListLink* l = first; l;) {
            // The successor is read before the link is freed, and the member's back reference is
            // cleared only if it still names this link.
            VrListLink* next = l->next;
            if (l->member && l->member->link.memberLink == l) l->member->link.memberLink = nullptr;
            vrDbFree(l);
            l = next == first ? nullptr : next;
        }
        polyline->poly.members = nullptr;
        polyline->poly.memberCount = 0;
    }
}

// Three scans send straight records, then curves, then polylines, leaving out marked ones in each.
// One line record is reused for all calls, so the callback must copy what it wants to keep.
void rastMapHandBack(VrDatabaseHandle* database, VrResultCallback function) {
    r2vResultRecord rec{};
    vrDbBeginScan(database, VR_MASK_STRAIGHT);
    while (VrRecord* r = vrDbNextRecord()) {
        if (vrIsMarked(r)) continue;
        rec.v[0] = ExtPoint(r, r->link.x1);
        rec.v[1] = ExtPoint(r, r->link.y1);
        rec.v[2] = ExtPoint(r, r->link.x2);
        rec.v[3] = ExtPoint(r, r->link.y2);
        rec.v[4] = static_cast<std::int32_t>(ResultWidth(r));
        if (function) function(R2V_LINE, &rec);
    }
    vrDbEndScan();
    vrDbBeginScan(database, vrTypeMask(VR_CURVE));
    while (VrRecord* r = vrDbNextRecord())
        if (!vrIsMarked(r)) rastMapSendCurve(r, function);
    vrDbEndScan();
    vrDbBeginScan(database, vrTypeMask(VR_POLYLINE));
    while (VrRecord* r = vrDbNextRecord())
        if (!vrIsMarked(r)) rastMapSendPolyline(r, function);
    vrDbEndScan();
}

// ---- The run -------------------------------------------------------------------------------

int rastMapConvert(rastImage image, double lineWidthMax, const double* widths, double smoothing,
                   int composeSegments, int layerFill, int textString, double textOption,
                   char units, VrResultCallback function) {
    auto make = [] { return vrCreateVrRecogParam(2); };
    return r2vGuardedRun(make, [&](vrRecogParam* param) -> int {
        set_mapparam_val(2, smoothing);
        set_mapparam_val(7, lineWidthMax);
        set_mapparam_val(6, textOption);
        set_mapparam_bol(2, composeSegments);
        set_mapparam_bol(3, layerFill);
        set_mapparam_bol(5, textString);
        set_mapparam_widths(widths);
        set_mapparam_units(units);
        reset_mapparam();

        // Without an image the resolution is 0, which makes every length given in inches or
        // millimetres 0 pixels.
        const int resolution = image ? static_cast<int>(std::trunc(rastGetImageRowDPI(image))) : 0;
        param->resolution = static_cast<std::int16_t>(resolution);
        param->speckMin = 0;
        param->speckMax = 4;
        param->constant = 0;
        param->maxLineWidth = static_cast<std::int16_t>(get_mapparam(7, resolution));
        param->joinDistance = 0;
        param->smallMin = static_cast<std::int16_t>(get_mapparam(5, resolution));
        param->smallMax = static_cast<std::int16_t>(get_mapparam(6, resolution));
        param->smoothing = static_cast<std::int16_t>(get_mapparam(2, resolution));

        const std::int32_t* px = get_mapparam_widths(0, resolution);
        int classes[8];
        // Widths of 0 and 1 become 2, while negative ones pass through so that the sorting rejects
        // them. 0, 1, 3, 3, 6, 0, 0, 0 ends as the classes 2, 3, 6.
        for (int i = 0; i < 8; ++i) classes[i] = px[i] < 2 && px[i] >= 0 ? 2 : px[i];
        vrSortLineWidths(classes);
        std::int16_t w[9];
        for (int i = 0; i < 8; ++i) w[i] = static_cast<std::int16_t>(classes[i]);
        // Ends the list when all eight classes are distinct.
        w[8] = -1;
        vrSetLineWidths(param, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8]);

        V_Set_intersect_tolerance(1);
        VrDatabasePair* pair = vrMapR2v(image, param, MapProgress);
        if (!pair) return R2V_NOTHING;
        // From here on an abort finds the pair among the cleanup references and can free it.
        vrRunState().conversion.refs.pair = pair;
        VrDatabaseHandle* db = pair->first;
        // Only the first database of the pair is cleaned and handed back; if it has no objects,
        // the run still counts as done.
        if (db && db->objects) {
            vrDbFillHoles(db);
            r2vReport(91);
            VrMapTopoDeseg(db, param);
            r2vReport(93);
            VrMapSpatialDeseg(db, param);
            r2vReport(94);
            VrProcessJunctions(db);
            r2vReport(95);
            // Polylines are joined over the finished junctions: the junction processing
            // splits and frees links and lines that a polyline would still name.
            vrMapPolylineDeseg(db, param);
            r2vReport(97);
            rastMapHandBack(db, function);
            r2vReport(100);
        }
        // The reference goes before the pair is freed, so that no later cleanup can free it again.
        vrRunState().conversion.refs.pair = nullptr;
        vrFreeVrDatabasePair(pair);
        return R2V_DONE;
    });
}

int rastMapConvertBlock(rastImage image, reditContour* b) {
    return rastMapConvert(image, REDIT_CONTOUR_LINE_WIDTH_MAX(b), REDIT_CONTOUR_LINE_WIDTHS(b),
                          REDIT_CONTOUR_SMOOTHING(b), REDIT_CONTOUR_COMPOSE_SEGMENTS(b),
                          REDIT_CONTOUR_LAYER_FILL(b), REDIT_CONTOUR_TEXT_STRING(b),
                          REDIT_CONTOUR_TEXT_OPTION(b), REDIT_CONTOUR_UNITS(b),
                          REDIT_CONTOUR_FUNCTION(b));
}
