#pragma once
// The vector record database: the handle, objects, records of every type and the
// blocks they own, and the record operations on topology.
//
// One record layout serves both coordinate forms. Bit 9 of the type word tells the
// form: plain records hold pixels, extended records 1/1024 pixel, in the same fields
// (wide enough for either), so a record keeps its address when it changes form.
// Regression accumulators and fits are declared here too (vrregres.cpp).
#include <cstdint>

struct VrRecord;
using VrObject = VrRecord;

// An integer point of the spatial passes (pixels); also the vertex type of the query
// polygons of the locational read.
struct VrIPoint {
    std::int32_t x, y;
};

// Record type codes (bits 12-15 of the type word).
enum : std::uint16_t {
    VR_BLOB = 0,
    VR_LINK = 1,          // straight link
    VR_LINK_ARCCAND = 2,  // arc-candidate link
    VR_LINK_ARC = 3,      // arc link
    VR_CURVE = 4,
    VR_LINE = 5,          // straight line
    VR_LINK_CIRCLE = 6,   // circle link
    VR_LINE_ARCCAND = 7,  // arc-candidate line
    VR_LINE_ARC = 8,      // arc line
    VR_POLYLINE = 9,
    VR_LINE_CIRCLE = 10,  // circle line
    VR_LINESTYLE = 11,
    VR_NODE = 12,
    VR_CROSSOVER = 13,
    VR_INTVEC = 14,
    VR_OBJECT = 15,
};
constexpr int VR_LIST_COUNT = 15;

// Type word bits.
constexpr std::uint16_t VR_TYPE_SHIFT = 12;
constexpr std::uint16_t VR_TYPE_BITS = 0xF000;
constexpr std::uint16_t VR_MARK_BITS = 0x0C00;  // ownership mark; 0 = free
constexpr std::uint16_t VR_MARK_OWNED = 0x0400;
constexpr std::uint16_t VR_EXTENDED = 0x0200;
// Extended integer coordinates: 1024 units per pixel, a pixel value shifted left by 10.
constexpr int VR_EXT_SHIFT = 10;
constexpr std::int32_t VR_EXT_UNIT = std::int32_t{1} << VR_EXT_SHIFT;
constexpr double VR_EXT_SCALE = VR_EXT_UNIT;  // the same in floating point
constexpr std::uint16_t VR_PASS_FLAGS = 0x00FF;

// Type masks that recur (bit 1 << type; 0x8000 selects objects).
constexpr std::uint16_t VR_MASK_BLOBS = 1;
constexpr std::uint16_t VR_MASK_STRAIGHT_LINKS = 2;
constexpr std::uint16_t VR_MASK_STRAIGHT = 34;
constexpr std::uint16_t VR_MASK_LINKS_AND_CURVES = 94;
constexpr std::uint16_t VR_MASK_ARCS = 264;
constexpr std::uint16_t VR_MASK_CIRCLES = 1088;
constexpr std::uint16_t VR_MASK_LINES = 1312;
constexpr std::uint16_t VR_MASK_CIRCULAR = 1484;
constexpr std::uint16_t VR_MASK_NODES = 4096;
constexpr std::uint16_t VR_MASK_JUNCTIONS = 4097;
constexpr std::uint16_t VR_MASK_CROSSOVERS = 8192;
constexpr std::uint16_t VR_MASK_INTVECS = 0x4000;
constexpr std::uint16_t VR_MASK_OBJECTS = 0x8000;

// The mask bit of one record type.
constexpr std::uint16_t vrTypeMask(unsigned type) { return static_cast<std::uint16_t>(1u << type); }
// Links of types 1, 2 and 3.
constexpr std::uint16_t VR_MASK_LINKS =
    vrTypeMask(VR_LINK) | vrTypeMask(VR_LINK_ARCCAND) | vrTypeMask(VR_LINK_ARC);
// Straight and arc-candidate links, types 1 and 2: what a straight run may take in.
constexpr std::uint16_t VR_MASK_STRAIGHT_RUN_LINKS =
    vrTypeMask(VR_LINK) | vrTypeMask(VR_LINK_ARCCAND);
// Records with owner slots that desegmentation joins: links of types 1, 2, 3 and 6.
constexpr std::uint16_t VR_MASK_OWNED_LINKS = VR_MASK_LINKS | vrTypeMask(VR_LINK_CIRCLE);
// The owning records desegmentation creates: types 5, 7, 8 and 10.
constexpr std::uint16_t VR_MASK_OWNERS = vrTypeMask(VR_LINE) | vrTypeMask(VR_LINE_ARCCAND) |
                                         vrTypeMask(VR_LINE_ARC) | vrTypeMask(VR_LINE_CIRCLE);
// Both: types 1, 2, 3, 5, 6, 7, 8 and 10.
constexpr std::uint16_t VR_MASK_LINKS_AND_LINES = VR_MASK_OWNED_LINKS | VR_MASK_OWNERS;

constexpr int VR_INLINE_REFS = 11;
constexpr int VR_CONTINUE_REFS = 19;
constexpr int VR_BLOCK_POINTS = 18;
constexpr int VR_OWNER_SLOTS = 4;

// Exact running sums of skeleton points. Each sum is kept modulo 2 to the power of
// its width: 32 bits for n, sx, sy; 48 for the squares; 64 for the cubes; 80 for the
// fourth powers.
struct regres {
    std::uint32_t n, sx, sy;
    std::uint64_t sxx, syy, sxy;
    std::uint64_t sxxx, syyy, sxxy, sxyy;
    unsigned __int128 sxxxx, syyyy, sxxyy;
};

// A member link of a polyline or linestyle; the links of one owner form a ring.
struct VrListLink {
    VrListLink* prev;
    VrListLink* next;
    VrRecord* member;
    std::uint32_t flags;  // bit 0: the owner runs through the member from start to end
};

// References 11 onward of a blob.
struct VrContinueBlock {
    VrRecord* refs[VR_CONTINUE_REFS];
    VrContinueBlock* next;
};

// Curve points: x in the low 16 bits, y in the high 16 bits.
struct VrPointBlock {
    std::uint32_t points[VR_BLOCK_POINTS];
    void* back;  // the previous block, or the curve for the first block
    VrPointBlock* next;
};

// First fields of a blob's fill item; the rest belongs to the CAD vectorizer. Items
// are taken from vrDbCalloc and released with vrDbFree.
struct VrFillItem {
    VrFillItem* next;
    std::uint16_t code;  // 512, 768, 1024 or 1280
};

// Blobs and nodes. A node uses references 0 and 1 only.
struct VrJunctionBody {
    std::uint16_t width;
    std::uint16_t pntlength;
    std::int32_t cx, cy;
    std::int16_t refCount;
    std::int16_t mergeCount;
    VrFillItem* fill;
    VrRecord* refs[VR_INLINE_REFS];
    VrContinueBlock* cont;
};

// Links, lines and intvecs. Curves and polylines share the fields up to y2, so those
// may be read through `link` for any of the three.
struct VrLinkBody {
    std::uint16_t width;
    std::uint16_t pntlength;
    VrRecord* start;  // junction at the start
    VrRecord* end;    // junction at the end
    VrListLink* memberLink;
    VrRecord* polyOwner;
    VrRecord* styleOwner;
    std::int32_t x1, y1, x2, y2;
    std::int32_t cx, cy;  // centroid (straight family) or centre (circular family)
    std::int16_t dx, dy;  // unit direction x 32767 (straight family)
    std::int32_t radius;  // circular and arc-candidate family
    regres* reg;
    VrRecord* owners[VR_OWNER_SLOTS];  // the extended form keeps owners[0] only
    std::int16_t opened;               // extended form: junction processing's own
    std::int16_t splitType;
    VrRecord* startCont;  // map four-way pairing
    VrRecord* endCont;
};

struct VrCurveBody {
    std::uint16_t width;
    std::uint16_t pntlength;
    VrRecord* start;
    VrRecord* end;
    VrListLink* memberLink;
    VrRecord* polyOwner;
    VrRecord* styleOwner;
    std::int32_t x1, y1, x2, y2;
    std::int32_t pointCount;
    VrRecord* startLine;  // private straight links owned by the curve
    VrRecord* endLine;
    std::int32_t firstPixels, lastPixels;
    VrPointBlock* points;
};

// Polylines and linestyles.
struct VrPolyBody {
    std::uint16_t width;
    std::uint16_t pntlength;
    VrRecord* start;
    VrRecord* end;
    VrListLink* memberLink;
    VrRecord* polyOwner;
    VrRecord* styleOwner;
    std::int32_t x1, y1, x2, y2;
    VrListLink* members;
    std::int32_t memberCount;
};

struct VrCrossBody {
    std::uint16_t width;
    std::uint16_t pntlength;
    VrRecord* link1;
    VrRecord* intvec;  // private straight link between two private nodes
    VrRecord* link2;
    VrRecord* junction;
};

struct VrObjectBody {
    std::int16_t minx, miny, maxx, maxy;
    VrRecord* heads[VR_LIST_COUNT];
};

struct VrRecord {
    VrRecord* prev;
    VrRecord* next;
    std::uint16_t work;
    std::uint8_t lineStyle;
    std::uint8_t spare;
    std::uint16_t type;
    // The object whose list holds the record (null in none), so that unlinking a list
    // head finds its object without walking the chain.
    VrRecord* holder;
    union {
        VrJunctionBody junc;
        VrLinkBody link;
        VrCurveBody curve;
        VrPolyBody poly;
        VrCrossBody cross;
        VrObjectBody obj;
    };
};

struct VrRasterObject;  // the object search's raster objects

struct VrDatabaseHandle {
    std::uint8_t kind;  // 1 CAD, 2 map
    VrObject* objects;
    VrRasterObject* rasterObjects;
    // Releases rasterObjects with the database; set by whoever stores them.
    void (*freeRasterObjects)(VrRasterObject*);
    std::uint16_t minx, miny, maxx, maxy;
    std::int32_t junctionsDone;
    std::int32_t extendedInteger;
    std::int32_t mapCreated;
    std::int32_t mapPolylineDone;
    std::int32_t mapSpatialDone;
    std::int32_t mapTopoPolylineDone;
    std::int32_t mapSpatialPolylineDone;
    std::int32_t mapTopoDone;
    std::int32_t topoDesegVecDone;
    std::int32_t topoDesegArcDone;
    std::int32_t spatialDesegVecDone;
    std::int32_t spatialDesegArcDone;
    std::int32_t cadCreated;
    std::int32_t refinementDone;
    std::int32_t crossoversDone;
};

struct VrDatabasePair {
    VrDatabaseHandle* first;
    VrDatabaseHandle* second;
};

inline unsigned vrType(const VrRecord* r) { return r->type >> VR_TYPE_SHIFT; }
inline bool vrIsExtended(const VrRecord* r) { return (r->type & VR_EXTENDED) != 0; }
inline bool vrIsMarked(const VrRecord* r) { return (r->type & VR_MARK_BITS) != 0; }
inline void vrSetType(VrRecord* r, unsigned t) {
    r->type = static_cast<std::uint16_t>((r->type & ~VR_TYPE_BITS) | ((t & 15u) << VR_TYPE_SHIFT));
}
inline bool vrIsLinkOrLineType(unsigned t) {
    return t == 1 || t == 2 || t == 3 || t == 5 || t == 6 || t == 7 || t == 8 || t == 10;
}

// Creation and freeing.
VrDatabaseHandle* vrCreateVrDatabaseHandle();
VrRecord* V_Create_record(std::uint16_t type);
VrListLink* V_Create_listlink();
regres* V_Create_regres();
void V_Free_record(VrRecord* record);
void V_Free_block(void* block);
void vrFreeVrDatabase(VrDatabaseHandle* handle);
VrDatabasePair* vrCreateVrDatabasePair();
void vrFreeVrDatabasePair(VrDatabasePair* pair);

// Junction references.
VrRecord* V_Get_topo_ref(VrRecord* junction, std::int16_t position);
void V_Set_topo_ref(VrRecord* junction, std::int16_t position, VrRecord* ref);
void V_Add_topo_ref(VrRecord* blob, VrRecord* ref);
void V_Expand_blob_record(VrRecord* blob);
void V_Replace_topo_references(VrRecord* junction, VrRecord* oldRef, VrRecord* newRef);
void V_Replace_topo_reference_first(VrRecord* junction, VrRecord* oldRef, VrRecord* newRef);
void V_Remove_topo_references(VrRecord* blob, VrRecord* ref);
VrRecord* V_Node_to_blob(VrRecord* node);
std::uint16_t V_Get_basic_line_type(const VrRecord* record);

// Owner slots of links.
int V_Has_owner(const VrRecord* link, const VrRecord* line);
void V_Remove_owner(VrRecord* link, const VrRecord* line);

// Regression accumulators and fits (vrregres.cpp).
struct VrLineFit {
    std::int32_t cx, cy;
    std::int16_t dx, dy;
};
struct VrCircleFit {
    std::int32_t cx, cy, r;
};
constexpr std::int16_t VR_FIT_FAILED = -32767;  // 0x8001
constexpr int VR_FIT_SPREAD = 1;
constexpr int VR_FIT_EXTENDED = 2;

void V_Clear_regres(regres* acc);
void V_Regres_add_point(regres* acc, std::uint16_t x, std::uint16_t y);
void V_Regres_weighted_point(std::uint16_t x, std::uint16_t y, std::uint16_t weight, regres* out);
void V_Regres_add(const regres* a, const regres* b, regres* out);
void V_Regres_subtract(const regres* a, const regres* b, regres* out);
std::int16_t V_Fit_line(const regres* acc, int flags, VrLineFit* out);
std::int16_t V_Fit_circle(const regres* acc, int flags, VrCircleFit* out);
// The spread of the accumulated points about a given circle (pixels), in the unit of the
// fits' spread; VR_FIT_FAILED without points or radius, or with more points than the
// sums hold exactly (32767).
std::int16_t V_Circle_spread(const regres* acc, const VrCircleFit& circle);
// The mean squared distance of the accumulated points (pixels) from the circle about
// (cx, cy) of radius r, read from the algebraic residual (x - cx)^2 + (y - cy)^2 - r^2,
// about 2 r times a point's distance; negative without points or radius, or with more
// points than the sums hold exactly.
double V_Circle_mean_square(const regres* acc, double cx, double cy, double r);
// The same for many circles: the sums read once about a whole pixel (x0, y0) near the
// points, the circles then measured from them in floating point.
struct VrCircleMoments {
    double x0 = 0, y0 = 0, n = 0;
    double u = 0, v = 0, uu = 0, vv = 0, uv = 0;
    double su = 0, sv = 0, ss = 0;  // sums of s u, s v and s^2, s = u^2 + v^2
};
bool V_Circle_moments(const regres* acc, std::int32_t x0, std::int32_t y0, VrCircleMoments* out);
double V_Circle_mean_square_about(const VrCircleMoments& m, double cx, double cy, double r);
std::uint32_t Isqrt_round(std::uint32_t a);
