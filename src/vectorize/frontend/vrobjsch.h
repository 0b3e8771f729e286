#pragma once
// Object search: drops specks from the grabber's list and can set small objects apart in
// a second list.
#include <cstdint>

#include "vectorize/frontend/vrobjgb.h"

struct vrRecogParam;

struct VrSearchResult {
    // The low 16 bits of the object list's bounds.
    std::int32_t xmin, xmax, ymin, ymax;
    double resolution;
    VrObjectList* main;    // the grabber's list, filtered in place
    VrObjectList* second;  // first: chain A, second: chain B
};

// Null only when memory runs out (after an error log entry).
VrSearchResult* vrObjectSearch(VrObjectList* list, const vrRecogParam* param);
// Frees both lists and the result.
void vrFreeSearchResult(VrSearchResult* result);
