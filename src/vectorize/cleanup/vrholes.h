#pragma once
// Clean-up of the topology that thinning leaves around small holes and inside thick
// junction areas: absorbing short links that only run round a hole, and, once an
// object has been desegmented, collapsing thick links between blobs and dropping
// owners and loops that no longer describe anything.
//
// Both passes work on the current object chain and keep nothing between calls.
#include "vectorize/core/vrstruct.h"

// Absorbs short loops into their junction and merges short twin links between two
// blobs, joining the blobs.
void vrFillHolesPass();

// Deletes owners that run exactly over one link, collapses short thick links whose
// two junctions carry the same owners, removes owned loops and turns closed owners
// whose links have gone back into links.
void Merge_adjacent_blobs();

// Deletes the dead-end links that only run from a junction of two links meeting at an
// acute corner into the corner's tip, within both strokes' ink; the junction stays, so
// the two links can meet at the corner itself.
void Drop_corner_tip_spurs();

// The database-wide hole filling: the handle's chain becomes current for the pass and
// the previous scan context comes back afterwards.
void vrDbFillHoles(VrDatabaseHandle* database);

// The junction as a blob: a node becomes one (in the object that holds it), so that
// references can be removed from it or added to it.
VrRecord* vrEnsureBlob(VrRecord* junction);
