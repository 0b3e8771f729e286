/*
 * Sorts raster objects by size in two passes over the first chain of a list. The first pass frees
 * specks; the second takes out the small objects that remain and, depending on a selector, moves
 * them to one of two chains of a second list or frees them. Both lists then belong to the result
 * and are freed with it.
 */
#include "vectorize/frontend/vrobjsch.h"

#include <new>

#include "vectorize/core/vrerrrtn.h"
#include "vectorize/run/vrparam.h"

namespace {

// Works only for objects on the first chain: without a predecessor, `o` is taken to be the head of
// that chain.
void Unlink(VrObjectList* list, VrRasterObject* o) {
    if (o->prev)
        o->prev->next = o->next;
    else
        list->first = o->next;
    if (o->next) o->next->prev = o->prev;
    o->prev = o->next = nullptr;
    --list->count;
}

void Append(VrRasterObject** head, VrRasterObject** tail, VrRasterObject* o) {
    o->prev = *tail;
    o->next = nullptr;
    if (*tail)
        (*tail)->next = o;
    else
        *head = o;
    *tail = o;
}

bool Within(std::int32_t v, std::int32_t lo, std::int32_t hi) { return lo <= v && v <= hi; }

}  // namespace

VrSearchResult* vrObjectSearch(VrObjectList* list, const vrRecogParam* param) {
    auto* result = new (std::nothrow) VrSearchResult{};
    auto* second = new (std::nothrow) VrObjectList{};
    // On failure `list` is left untouched and still belongs to the caller.
    if (!result || !second) {
        delete result;
        delete second;
        VR_ERROR_LOG(VR_LEVEL_FATAL, VR_ERR_NO_MEMORY, "vrobjsch - Insufficient memory", nullptr,
                     0);
        return nullptr;
    }
    result->main = list;
    result->second = second;
    if (!list) return result;
    // The mask drops the sign too: an xmin of -1 becomes 65535.
    result->xmin = list->xmin & 0xFFFF;
    result->xmax = list->xmax & 0xFFFF;
    result->ymin = list->ymin & 0xFFFF;
    result->ymax = list->ymax & 0xFFFF;
    result->resolution = list->resolution;
    second->xmin = list->xmin;
    second->xmax = list->xmax;
    second->ymin = list->ymin;
    second->ymax = list->ymax;
    second->resolution = list->resolution;

    const std::int32_t smin = param->speckMin, smax = param->speckMax;
    const std::int32_t tmin = param->smallMin, tmax = param->smallMax;
    const int selector = param->smallListSelector;

    for (VrRasterObject* o = list->first; o;) {
        // Taken before Unlink clears the link and the object may be freed.
        VrRasterObject* next = o->next;
        const std::int32_t w = o->xmax - o->xmin + 1, h = o->ymax - o->ymin + 1;
        // Both sides must lie in the range: with limits 1 to 3, a 2 by 9 stroke is no speck.
        if (o->pixelCount < 4 || (Within(w, smin, smax) && Within(h, smin, smax)) ||
            (selector == 0 && Within(w, tmin, tmax) && Within(h, tmin, tmax))) {
            Unlink(list, o);
            vrFreeRasterObject(o);
        }
        o = next;
    }

    VrRasterObject *tailA = nullptr, *tailB = nullptr;
    for (VrRasterObject* o = list->first; o;) {
        VrRasterObject* next = o->next;
        const std::int32_t w = o->xmax - o->xmin + 1, h = o->ymax - o->ymin + 1;
        // No lower limit here, unlike the first pass.
        if (w <= tmax && h <= tmax) {
            Unlink(list, o);
            ++second->count;
            if (selector == 2)
                Append(&second->first, &tailA, o);
            else if (selector == 1)
                Append(&second->second, &tailB, o);
            else
                vrFreeRasterObject(o);
        }
        o = next;
    }
    return result;
}

void vrFreeSearchResult(VrSearchResult* result) {
    if (!result) return;
    vrFreeObjectList(result->main);
    vrFreeObjectList(result->second);
    delete result;
}
