#pragma once
// The one-way conversion of a database to extended integer coordinates (1/1024 pixel),
// the reduction of every link's owners to one, and the adoption of an owner's geometry
// by its links during junction processing.
#include "vectorize/core/vrstruct.h"

// Every link of types 1, 2 and 3 with more than one owner keeps the owner with the most
// points (the first of equals). Works on the current scan chain.
void V_Resolve_link_owners();
void Resolve_owners_of_type(std::uint16_t type);

// Converts every record of the current scan chain and sets the intersection tolerance
// to 1024. Converting a record twice scales it twice: callers keep the database flag.
void V_Convert_to_extended_integer();
void Extend_junction_record(VrRecord* record);
void Extend_line_record(VrRecord* record);
void Extend_circular_record(VrRecord* record);
void Extend_curve_record(VrRecord* record);
void Extend_polyline_record(VrRecord* record);
void Refit_line_direction(VrRecord* record);

// Links of the type that have an owner take its geometry (and are marked fitted).
void Adopt_owner_geometry(std::uint16_t type);
void Take_owner_geometry(VrRecord* link, VrRecord* owner);

// Work flag of junction processing: the record carries fitted geometry of its own.
constexpr std::uint16_t VR_FITTED = 0x0080;
