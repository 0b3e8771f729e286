#pragma once
// Small rings that reach the end of the run as a loop of chords or short arcs: a ring
// under 20 pixels in radius that a scan gap, edge noise or crossing lines broke into
// pieces. The arc desegmentation starts its runs only at arcs of 16 pixels and more, so
// nothing joins such pieces again, and a ring broken once comes back as a polygon; a
// ring a little larger that the scan broke into chords gives it no arc to start from.
//
// Here a closed loop of pieces (through shared junctions, or across a gap between two
// free ends a stroke width and a few pixels apart) whose pixels lie on one circle is
// replaced by that circle, when the ink of the image says it is one: the ring's middle
// must follow the circle all round, within a fraction of a pixel and without the corners
// of a polygon or the flattening of an ellipse, and it may miss its ink only in a few
// gaps of a few pixels. Without the image nothing changes. Short stray bits that edge
// noise left on the ring's band go with it.
//
// On the current scan chain, in the extended form, after the promotion of joined
// records (every junction a blob) and before junction processing.
void Close_small_rings();
