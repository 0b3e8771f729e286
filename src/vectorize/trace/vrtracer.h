#pragma once
// Tracer: follows the thinned centre line of one object's work record and turns it into
// a graph of trace nodes (end points, branch points) and trace links between them. Each
// link carries the chain code of its pixels with the distance value (half-width, tenths
// of a pixel) met at every step.
#include <cstdint>

#include "vectorize/frontend/vrframcr.h"

constexpr int VR_CHAIN_ENTRIES = 18;
constexpr int VR_TRACE_NODE_LINKS = 12;

// Bit 15 of a chain entry's code is the analyzer's split mark, bit 15 of its value the
// value mark. The first entry of a chain has code -1; an entry with value 0 is free.
struct VrChainEntry {
    std::int16_t code;
    std::int16_t value;
};

struct VrChainBlock {
    VrChainEntry entries[VR_CHAIN_ENTRIES];
    VrChainBlock* prev;
    VrChainBlock* next;
};

struct VrTraceLink;

struct VrTraceNode {
    VrTraceNode* prev;
    VrTraceNode* next;
    std::uint16_t flags;  // bits 0-9 pruning mark, bits 12-15 record type (0)
    std::int32_t x, y;
    std::int16_t value;
    std::uint16_t linkCount;  // a link that starts and ends here counts twice
    VrTraceLink* links[VR_TRACE_NODE_LINKS];
};

struct VrTraceLink {
    VrTraceLink* prev;
    VrTraceLink* next;
    std::uint16_t flags;     // bits 12-15: record type, set by the analyzer
    std::uint16_t lastUsed;  // the tracer's own: entries taken in lastBlock
    VrTraceNode* start;
    VrTraceNode* end;
    std::int32_t steps;
    std::int32_t evenSteps;  // orthogonal steps
    VrChainBlock* chain;
    VrChainBlock* lastBlock;  // the tracer's own: where the next entry goes
};

class VrTraceMemory;

struct VrTraceResult {
    std::int32_t reserved0, reserved1;
    VrTraceLink* links;
    VrTraceNode* nodes;
    std::int32_t pixelCount;
    std::int16_t xmin, xmax;
    std::uint16_t ymin, ymax;
    // Where the nodes, links and chain blocks of an object traced in bands lie (the
    // engine's pools hold the others and any made later); freed with the result.
    VrTraceMemory* memory;
};

// Chain codes: 0 (x+1, y), 1 (x+1, y+1), 2 (x, y+1), 3 (x-1, y+1), 4 (x-1, y),
// 5 (x-1, y-1), 6 (x, y-1), 7 (x+1, y-1).
constexpr int kVrChainDx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kVrChainDy[8] = {0, 1, 1, 1, 0, -1, -1, -1};

// Line kinds of a trace link (its type, set by the analyzer), also the types of the CAD
// vectorizer's chains: no line (a fill chain), a line whose first piece is not uniform
// (it begins with a fill stretch), a line whose first piece is uniform.
constexpr unsigned VR_TRACE_NO_LINE = 0;
constexpr unsigned VR_TRACE_FILL_FIRST = 1;
constexpr unsigned VR_TRACE_LINE_FIRST = 2;

inline unsigned vrTraceType(const VrTraceLink* link) { return link->flags >> 12; }
inline void vrSetTraceType(VrTraceLink* link, unsigned type) {
    link->flags = static_cast<std::uint16_t>((link->flags & 0x0FFF) | ((type & 15u) << 12));
}
// Chamfer length in tenths of a pixel.
inline std::int32_t vrTraceLength(const VrTraceLink* link) {
    return 10 * link->evenSteps + 14 * (link->steps - link->evenSteps);
}

// Consumes the work record (freed here) and returns the traced graph.
VrTraceResult* VrTracer(VrWorkRecord* record);
// Attaches a link end to a node; a thirteenth link is a fatal error through the log.
void vrTraceAttachLink(VrTraceNode* node, VrTraceLink* link);
// Releases a trace result with its nodes, links and chain blocks.
void vrFreeTraceResult(VrTraceResult* result);
