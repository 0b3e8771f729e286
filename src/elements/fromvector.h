#pragma once
// What the element fills from conversion results read besides the record: the scale
// pair of the conversion and the active document's layer with its colour.
//
// The conversion driver sets the scale pair before a run (conversion units per
// millimetre: dots per millimetre times 1024); the pair keeps its last value after the
// run, and the undo records' element construction reads it too. The layer source is
// installed by the document side; without one (or when it answers FALSE, no active
// document) every fill fails and the element is dropped.
#include "platform/types.h"

struct CVectorizeScale {
    double x = 0.0;  // units per millimetre along x
    double y = 0.0;  // units per millimetre along y
};
CVectorizeScale& VectorizeScale();

// Writes the active document's active layer index and that layer's colour index;
// FALSE when there is no active document.
using VectorizeLayerSource = BOOL (*)(int* layer, int* color);
void SetVectorizeLayerSource(VectorizeLayerSource source);
VectorizeLayerSource GetVectorizeLayerSource();

// The scale pair back to (0, 0) and no layer source (tests).
void ResetVectorizeFillState();

// The most vertices a map polyline record gives.
inline constexpr int kMaxVectorPolylineVertices = 32000;
