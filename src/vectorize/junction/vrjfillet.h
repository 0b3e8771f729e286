#pragma once
// Fillets in the inner corners of a tee, or of any two strokes that cross or meet: the
// round leaves each stroke tangentially, so near both of its ends it runs fused with the
// stroke's ink, and the skeleton gives it only its middle, a short piece between two
// junctions. Its own fit misses the round (a chord, or a circle of the wrong radius
// through a few pixels), and its ends stop where it parts from the strokes, short of the
// tangent points, where no junction rule would carry them: the points lie further from
// the junctions than a crossing of two strokes ever does.
//
// Here such a piece is replaced by the round tangent to the two lines that follows its
// pixels best, its radius taken from the ink where the image is at hand, ending at its
// tangent points, when everything the round adds beyond the piece lies within the ink of
// the lines and junctions. Junction processing then finds the round touching each line
// at the round's own end.
//
// On the current scan chain, in the extended form, before junction processing.
void Place_fillets_at_tangents();
