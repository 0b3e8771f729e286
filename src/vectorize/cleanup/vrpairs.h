#pragma once
// Settles links that two owners share after desegmentation: loops that no owner
// closes go, an owner wholly inside another is deleted, and two owners that overlap
// are cut back so that they meet at one point.
#include "vectorize/core/vrstruct.h"

// Works on the current object chain; new records go into the current object.
void Merge_link_pairs();
