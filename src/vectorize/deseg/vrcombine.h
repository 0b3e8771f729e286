#pragma once
// Record operations shared by the desegmentation passes and the map polyline building:
// combination of two links meeting at a junction into one record, the direction in
// which a record leaves one of its ends and the angles built on it, and small tests on
// chain members and points.
//
// Flag bits on the type word: 0x1 / 0x2 owned by a line once / again, 0x4 / 0x8 owned by
// an arc once / again, 0x10 absorbed by a combination (its first owner slot names the
// record that absorbed it).
#include <cstdint>
#include <utility>

#include "vectorize/core/vrstruct.h"
#include "vectorize/deseg/vrtree.h"

constexpr std::uint16_t VR_FLAG_LINE_ONCE = 0x1;
constexpr std::uint16_t VR_FLAG_LINE_AGAIN = 0x2;
constexpr std::uint16_t VR_FLAG_ARC_ONCE = 0x4;
constexpr std::uint16_t VR_FLAG_ARC_AGAIN = 0x8;
constexpr std::uint16_t VR_FLAG_ABSORBED = 0x10;
constexpr std::uint16_t VR_WORK_FLAGS = 0x3FF;  // the ten low bits of the type word

constexpr short VR_COMBINE_LINE = 1;
constexpr short VR_COMBINE_ARC = 3;

constexpr std::int32_t VR_HALF_TURN = 1073741823;  // folded angle of straight continuation

// Merges T into S at their shared junction J. S takes T's regression data (refitted as a
// line for kind 1, a circle for kind 3), T's far end point and far junction; references
// to T at both junctions go to S; S is refiled in the current spatial tree and T taken
// out of it; T is flagged absorbed with S in its first owner slot. `f` is S's orientation
// flag in its chain (kind 3 reads and updates it; kind 1 may pass null). Returns 1.
// Any other kind is an internal error (code 57).
int Combine_recs(VrRecord* S, VrRecord* T, VrRecord* J, short kind, int* f);
// After an arc combination: turns S round (and sets *f to 0) when its inner point P
// would lie on the positive side of its chord.
void Orient_combined_arc(VrRecord* S, int* f, VrIPoint P);
// End of a spatial desegmentation call: junction references (blobs and nodes) to
// absorbed records go to their final survivors; the absorbed records of the masked
// types are deleted. Reads nothing when the calling thread has made no combination
// since its last purge and left no record of the masked types absorbed.
void Purge_combined_records(std::uint16_t mask);

// 1 when the junction at A's far end (end junction when a is 1, else start junction) is
// B's junction at its near end (start junction when b is 1, else end junction); that
// junction is given back either way (junction may be null).
int Members_meet(const VrRecord* A, int a, const VrRecord* B, int b, VrRecord** junction);
// 1 when R touches J at its near end N (always 1 for a non-zero distance).
int Touches_at_near_end(int distance, const VrRecord* J, const VrRecord* R, VrIPoint N);
// Sum of weight x width over sum of weight (fifths of a pixel); members without any
// weight give their plain mean width (0 for no members).
std::uint16_t Weighted_mean_width(VrRecord* const* members, int n);

// A chain grows by R, met at its point `near`: the chain's start side (atStart) or end
// side moves to R's far end point and junction. Returns R's orientation flag in the
// chain: 1 when the chain runs through R from its start to its end.
int Extend_chain_end(VrLinkBody& chain, const VrRecord* R, VrIPoint near, bool atStart);

// Swaps entry i and n - 1 - i of both lists for i below n / 2 (puts the members found
// on the start side of a chain into order).
template <class Flag>
void Reverse_first_members(VrRecord** members, Flag* flags, int n) {
    const std::int16_t half = static_cast<std::int16_t>(static_cast<std::int16_t>(n) / 2);
    for (int i = 0; i < half; ++i) {
        std::swap(members[i], members[n - 1 - i]);
        std::swap(flags[i], flags[n - 1 - i]);
    }
}

// 0x1 (line) / 0x4 (arc) plus the owned mark when none of the ten work bits is set,
// else 0x2 / 0x8.
void Mark_line_member(VrRecord* record);
void Mark_arc_member(VrRecord* record);

// The end point of R at one end (its start when fromStart is 1) and a point showing the
// direction in which R leaves it. Types 1, 2, 5, 4, 9, 11; others: internal error 213.
void Set_direction_vector(int fromStart, const VrRecord* R, VrIPoint* end, VrIPoint* dir);
// The same for types 1, 5, 4 (second point, no distance test) and 9.
void Set_short_direction_vector(int fromStart, const VrRecord* R, VrIPoint* end, VrIPoint* dir);
// 1 when the squared distance divided by w x w (integer) is above 5.
int Points_far_enough(VrIPoint end, VrIPoint point, int w);

// Folded difference (0 .. VR_HALF_TURN) of the directions in which A and B leave their
// chosen ends; VR_HALF_TURN when they continue each other straight.
std::int32_t Angle_between_ends(const VrRecord* A, int a, const VrRecord* B, int b);
std::int32_t Angle_between_short_ends(const VrRecord* A, int a, const VrRecord* B, int b);
// Folded difference of the angles from c to a and from c to b.
std::int32_t Angle_at_point(VrIPoint a, VrIPoint c, VrIPoint b);

// Cosine at c between the directions to a and to b, times 32767, truncated (0 when a
// direction has length 0).
int Cosine_at_point(VrIPoint a, VrIPoint c, VrIPoint b);
// Foot of P on the line through P1 and P2 (P itself when they coincide).
void Foot_on_line_through(VrIPoint P, VrIPoint P1, VrIPoint P2, VrIPoint* foot);
// 0 when X lies past the end E on the far side from D, else 1.
int Point_not_beyond_end(VrIPoint X, VrIPoint E, VrIPoint D);
// 1 when c-e is at least as long as a-c and a-e.
int Within_span(VrIPoint a, VrIPoint c, VrIPoint e);
