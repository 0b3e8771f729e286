#pragma once
// The drawing an imported DXF file becomes: its header variables, its layer and line-type
// tables and one flat list of entities of the old kinds only (LINE, ARC, CIRCLE, TEXT,
// POLYLINE with its VERTEX and SEQEND entries, and a few kinds kept by type alone).
// Newer kinds are brought down on loading: LWPOLYLINE becomes POLYLINE, MTEXT becomes
// one TEXT per line, ELLIPSE and SPLINE become polylines through points of the curve,
// INSERT and the geometry of DIMENSION are exploded with their transforms, visible
// attributes become TEXT. Every string is CP932, whatever the file's encoding.
//
// The loader reads ASCII DXF only. It trusts no count the file states and refuses, with
// a reason, anything it cannot read whole: nothing of a refused file is kept. It takes
// what common writers are known to write although the format does not allow it: header
// variables between sections, a missing EOF after the last section, group codes padded
// with blanks or tabs, CR LF, LF or both for line ends.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vq::dxf {

// Entry type codes of the drawing's entity list.
enum EntityType : std::int16_t {
    kLine = 1,
    kPolyline = 2,
    kVertex = 3,
    kSeqEnd = 4,
    kArc = 5,
    kCircle = 6,
    kText = 7,
    kPoint = 8,
    kTrace = 9,
    kSolid = 10,
    kShape = 11,
    kAttDef = 16,
    k3dFace = 18,
};

// One entry of the entity list. Which fields mean what depends on the type:
//   LINE     p10 start, p11 end
//   ARC      p10 centre, r40 radius, r50 / r51 start and end angle (degrees)
//   CIRCLE   p10 centre, r40 radius
//   TEXT     p10 insertion, p11 alignment point, r40 height, r41 width factor, r50
//            rotation, r51 oblique (degrees), text, style, i71 generation flags, i72
//            horizontal and i73 vertical justification
//   POLYLINE i66 vertices-follow, p10 reference point (z the elevation), i70 flags,
//            r40 / r41 default widths, i71..i75 mesh and smoothing counts, curve type
//   VERTEX   p10 location, r40 / r41 widths, r42 bulge, i70 flags, r50 tangent,
//            i71..i74 polyface indexes
struct Entity {
    std::int16_t type = 0;
    bool hasLayer = false;     // the file named a layer
    bool hasLineType = false;  // the file named a line type
    std::int32_t color = 256;  // 62
    std::int32_t paper = 0;    // 67
    std::string layer;
    std::string lineType;
    double extrusion[3] = {0.0, 0.0, 1.0};
    double thickness = 0.0;
    double p10[3] = {};
    double p11[3] = {};
    double r40 = 0.0, r41 = 0.0, r42 = 0.0, r50 = 0.0, r51 = 0.0;
    std::int32_t i66 = 0, i70 = 0, i71 = 0, i72 = 0, i73 = 0, i74 = 0, i75 = 0;
    std::string text;
    std::string style;
};

struct Layer {
    std::string name;
    std::int32_t flags = 0;
    std::int32_t color = 7;  // negative: the layer is off
    std::string lineType;
};

struct LineType {
    std::string name;
    std::int32_t flags = 0;
    std::string description;
    std::int32_t alignment = 0;
    std::int32_t dashCount = 0;  // 73, as the file states it
    double totalLength = 0.0;
    std::vector<double> dashes;  // every group 49 of the entry, in order
};

// A table keyed by name, matched as the format does: ASCII letters in either case.
template <class T>
class NameTable {
public:
    void Put(T entry);
    const T* Find(std::string_view name) const;
    std::size_t Size() const { return m_map.size(); }

private:
    std::unordered_map<std::string, T> m_map;
};

struct Drawing {
    // Each header variable's groups (code, value) as the file holds them, strings CP932.
    // A variable that the file repeats keeps its first appearance.
    std::unordered_map<std::string, std::vector<std::pair<int, std::string>>> header;
    NameTable<Layer> layers;
    NameTable<LineType> lineTypes;
    bool hasEntitySection = false;
    std::vector<Entity> entities;

    // The value of a header variable under a group code; null when it has none.
    const std::string* HeaderValue(const std::string& name, int code) const;
};

enum class LoadError {
    None,
    Open,          // the file cannot be read
    Dwg,           // a DWG drawing
    Binary,        // binary DXF
    NotDxf,        // no DXF structure at its start
    Truncated,     // the file ends inside a section or before EOF
    BadCode,       // a group code line that is no group code
    BadValue,      // a number that does not read as one
    BadStructure,  // sections, tables or blocks out of order
    TooDeep,       // blocks nested beyond the depth limit
    Recursive,     // a block that inserts itself
    TooLarge,      // the file or its exploded entities exceed the limits
    Stopped,       // the stop check asked to stop
};

// Limits that keep hostile files from exhausting the machine.
inline constexpr std::size_t kMaxFileBytes = std::size_t(1) << 30;
inline constexpr std::size_t kMaxEntities = 2'000'000;  // entries after exploding
inline constexpr int kMaxBlockDepth = 32;               // nested inserts
// Reading stops when it has spent this much work: header groups read and entities
// walked while exploding, kept or not.
inline constexpr std::size_t kMaxWork = 20'000'000;
// A load may hold this many bytes: the entity list, its records and their strings, and
// what it keeps of the file while reading it (header variables, table entries, the
// blocks' entities, the entity being read). An insert grid copies each of its block's
// strings once per cell, so a few kilobytes of file can ask for gigabytes, and a block
// of bare lines costs far more as records than as text. The bound leaves room, under
// the editor's default memory for opening a file, for the list's own growth.
inline constexpr std::size_t kMaxDrawingBytes = std::size_t(768) << 20;

// What a load cost, for callers that watch the reader's effort.
struct LoadCounters {
    std::size_t work = 0;        // units spent against kMaxWork
    std::size_t bytes = 0;       // memory the drawing and the file's blocks hold, against
                                 // LoadOptions::maxBytes
    std::size_t decoded = 0;     // strings passed through the text decoder
    std::size_t converters = 0;  // code-page converters opened
};

struct LoadOptions {
    // Fit and aligned texts get the width factor that keeps their length.
    bool adjustTextWidth = false;
    // Asked now and then during long work; true stops the load.
    std::function<bool()> stop;
    // Filled when the load ends, whatever its outcome; null: not wanted.
    LoadCounters* counters = nullptr;
    // The memory the load may hold at once (see kMaxDrawingBytes).
    std::size_t maxBytes = kMaxDrawingBytes;
};

// Reads the file into *out (cleared first); on an error *out is left empty.
LoadError LoadDxfFile(const std::string& path, const LoadOptions& options, Drawing* out);
LoadError LoadDxf(std::string_view bytes, const LoadOptions& options, Drawing* out);

}  // namespace vq::dxf
