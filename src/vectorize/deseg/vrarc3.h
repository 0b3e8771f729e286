#pragma once
// Arcs drawn with a broken line: three similar short link lines, not joined by any
// junction, that lie on one circle are handed as a ready chain to the arc growing,
// which extends them and creates the owning arc or circle.
#include <cstdint>

// Runs over the link lines of the current object chain (unmarked ones). Only
// `distance` has an effect; the other two are taken for symmetry with the arc pass.
void Find_three_link_arcs(std::uint16_t distance, std::uint16_t minElongation,
                          std::uint16_t minSeedElongation);
