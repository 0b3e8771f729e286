#pragma once
// What the element fills from conversion results read besides the record: the scale
// pair of the conversion and the converting document's layer with its colour.
//
// The conversion driver sets the scale pair before a run (conversion units per
// millimetre: dots per millimetre times 1024); the pair keeps its last value after the
// run. The layer source is the owner's (the document side fills it in when it makes the
// state); without one (or when it answers FALSE, no document) every fill fails and the
// element is dropped.
//
// Both live in a CVectorizeFill that the caller owns (each conversion driver has its
// own) and binds to its thread with CVectorizeFillScope for the length of a run; the
// functions below reach the bound one; with none bound the program stops.
#include "platform/types.h"

struct CVectorizeScale {
    double x = 0.0;  // units per millimetre along x
    double y = 0.0;  // units per millimetre along y
};

// Writes the converting document's active layer index and that layer's colour index;
// FALSE when there is no such document.
using VectorizeLayerSource = BOOL (*)(int* layer, int* color);

struct CVectorizeFill {
    CVectorizeScale scale;
    VectorizeLayerSource layerSource = nullptr;
};

// Binds a fill state to the calling thread while the scope lives; the one bound before
// comes back at its end. Scopes nest.
class CVectorizeFillScope {
public:
    explicit CVectorizeFillScope(CVectorizeFill& fill);
    ~CVectorizeFillScope();
    CVectorizeFillScope(const CVectorizeFillScope&) = delete;
    CVectorizeFillScope& operator=(const CVectorizeFillScope&) = delete;

private:
    CVectorizeFill* previous_;
};

CVectorizeScale& VectorizeScale();

// The most vertices a map polyline record gives.
inline constexpr int kMaxVectorPolylineVertices = 32000;
