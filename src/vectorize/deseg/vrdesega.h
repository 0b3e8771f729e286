#pragma once
// Arc desegmentation: finds runs of links that lie on one circle and gives each run one
// owning record: an arc (type 8), a circle (type 10) when the run closes on itself, or
// a line (type 7) when a run of plain links (type 2) turns out straight. Topological
// runs (distance 0) continue only through shared junctions; spatial runs (distance
// above 0) may also jump gaps to records found through the current spatial tree in a
// band along the circle, and merge touching members into one link arc.
//
// Flag bits written on members: 0x4 (arc-owned once) when none of the ten low bits was
// set, else 0x8; and the owned mark 0x400.
#include <cstdint>
#include <functional>

#include "vectorize/core/vrrunstate.h"
#include "vectorize/core/vrstruct.h"

constexpr int ARC_CHAIN_MAX = 100;

// The work record of one run. `rec` is its record header (type 3): start and end
// junction and point, width (the seed's), fitted centre and radius; rec.link.reg points
// at `reg`, which always holds the sum of the members' regression data. Members run
// in the order found until the growing puts them into order from the chain's start to
// its end; flag 1 means the member runs from the chain's start towards its end.
// Not copyable: the header points into the chain itself.
struct ArcChain {
    VrRecord rec;
    regres reg;
    std::int16_t count;       // members
    std::int16_t firstCount;  // members found up to and including the start side
    int doubt;                // a short chain whose fit is doubtful
    VrRecord* members[ARC_CHAIN_MAX];
    int flags[ARC_CHAIN_MAX];

    ArcChain();
    ArcChain(const ArcChain&) = delete;
    ArcChain& operator=(const ArcChain&) = delete;
};

// The circle a growing run lies on (ArcCircle) is shared by the run's operations and
// read by the end-point geometry.

// Joins runs whose seeds are of `type` (3 link arc, 2 link; marked records included)
// within the current object chain; new records go to the current object.
// `candidateMask` selects the records that may extend a run (and the clean-up after a
// spatial run). `minElongation`: a run is joined only when (point count x 5) / mean
// width reaches it; `minSeedElongation`: a link starts a run only when (point count x
// 6) / width reaches it.
void Deseg_arcs(std::uint16_t type, std::uint16_t candidateMask, std::uint16_t distance,
                std::uint16_t minElongation, std::uint16_t minSeedElongation);

// ---- Shared with the three-link arc pass ----------------------------------------------
// The current circle from a record's centre and radius.
void Set_current_circle(const VrRecord* record);
// The current circle from a fit (the squared values recomputed when the radius changed).
void Adopt_circle(const VrCircleFit& circle);
const ArcCircle& Get_current_circle();
// The chain of the seed alone.
void Init_arc_chain(VrRecord* seed, ArcChain* chain);
// Grows the chain at both ends, tests it and, when it passes, creates the owning record
// and marks the members. `beforeChange`, when set, is shown the grown chain just before
// the first record is changed: every record changed is one of its members then (work
// searched ahead learns from it what went stale).
void Grow_arc(VrRecord* seed, ArcChain* chain, std::uint16_t type, std::uint16_t distance,
              std::uint16_t minElongation,
              const std::function<void(const ArcChain&)>& beforeChange = {});
// The owning record of the chain (circle, arc, or a line for straight runs of type-2
// seeds); when `linkIt`, linked into the current object and entered as an owner of
// every member. The caller frees an unlinked record (V_Free_record).
VrRecord* Create_chain_arc(ArcChain* chain, std::uint16_t type, int linkIt);

// ---- Tests that the growing makes ------------------------------------------------------
// Limit of the fit error (1/256 pixel) when the chain is extended at `side` to F.
int Arc_fit_limit(int side, std::int32_t fx, std::int32_t fy, const ArcChain* chain,
                  const VrCircleFit& circle);
// 1 when a merged fit of `spread` keeps the path within max(1.5 px, a quarter of the
// stroke width) of its arc, or leaves circle Q (pixels) within that distance.
int Merge_keeps_to_path(const ArcCircle& Q, const VrCircleFit& merged, int spread, int width);
// 1 when circle B (fitted to data B) keeps to circle A (fitted to data A).
int Radii_consistent(const VrCircleFit& a, const regres* dataA, const VrCircleFit& b,
                     const regres* dataB, int width);
// 1 when R runs from the circle's centre outwards more than along it (types 1, 2 only).
int Link_runs_radially(const ArcCircle& circle, const VrRecord* R);
