#pragma once
// Vector desegmentation: joins runs of three or more collinear links into owning line
// records (type 5). The links stay in the database with the new line among their
// owners and the owned mark set.
//
// Topological runs (distance 0) continue only through junctions the links share;
// spatial runs (distance above 0) may also jump a gap to a link starting in a search
// area ahead of the run's end, found through the current spatial tree, and merge the
// members that meet at a junction into one link before the line is made.
#include <cstdint>

#include "vectorize/core/vrstruct.h"
#include "vectorize/deseg/vrtree.h"

// Flag bit of a link seen in a map through-run; such a link never seeds a run again.
constexpr std::uint16_t VR_FLAG_THROUGH_RUN = 0x20;

constexpr int VR_CHAIN_MAX_MEMBERS = 100;

// The largest fit spread (1/256 pixel) a joined run may have; also the factor of the
// candidate score. Process-wide: every pass sets it before it runs (the arc passes
// read it too).
void Set_deseg_spread_limit(std::int16_t limit);
std::int16_t Get_deseg_spread_limit();

// Joins runs whose seeds are records of `type` (the scan skips marked records) in the
// current object chain; new lines go to the current object. `candidateMask` (bit
// 1 << type) selects the records that may extend a run; after a spatial run it also
// selects the types whose absorbed records are purged.
//  distance           0: topological; above 0: spatial search distance in pixels
//  minElongation      a run is joined when (point count x 5) / mean width reaches it
//  minSeedElongation  a link seeds a run when (weight x 5) / width reaches it
//  mapTopology        1: runs through junctions of exactly two references are left to
//                     the map polyline pass (topological runs only)
void Deseg_vectors(std::uint16_t type, std::uint16_t candidateMask, std::uint16_t distance,
                   std::uint16_t minElongation, std::uint16_t minSeedElongation, int mapTopology);

// ---- Tests on candidates (exposed for tests) ------------------------------------------
// Where candidate C lies seen from the chain end P (Q the chain's other end): its near
// end N, far end F and their squared distances from P. 0 when C does not lie beyond the
// end (its far end's foot falls on the chain's side of P, P equals Q, or F lies 50
// pixels or more off the chain's line), else 1.
struct VrCandidateEnds {
    VrIPoint N, F;
    std::int64_t dN, dF;
};
int Candidate_beyond_end(const VrRecord* C, VrIPoint P, VrIPoint Q, VrCandidateEnds* out);
// 1 when the two unit directions agree closely enough for the length ratio of the run
// to the candidate; a direction with a component of exactly 32767 always agrees.
int Directions_agree(std::int16_t d1x, std::int16_t d1y, std::int16_t d2x, std::int16_t d2y,
                     unsigned ratio);
// 1 when both end points of the record lie within t pixels of the fitted line.
int Ends_near_line(const VrLineFit& fit, std::int32_t t, const VrRecord* record);
// 0 when R has three owners already or one of its owners ends exactly at N, else 1.
int Extension_allowed(const VrRecord* R, VrIPoint N);
