/*
 * Searches plain int arrays and treats CUIntArray as either an unordered set or a sorted list.
 * Searches are linear and answer -1 for a miss, which UIntArrayAddUnique and UIntArrayToggle use
 * to choose their action. The merge and the ordered inserts rely on input that is already in order
 * and do not check it.
 */
#include "geometry/intarray.h"

#include <cstdint>
#include <vector>

int IntArrayFind(int key, int count, const int* values) {
    for (int i = 0; i < count; ++i)
        if (values[i] == key) return i;
    return -1;
}

int IntArrayFindFrom(int key, int count, const int* values, int hint) {
    if (count <= 0) return -1;
    // The bounds test must precede the read, so a stale or negative hint simply falls through to
    // the search. With duplicates the index may differ from IntArrayFind's.
    if (hint >= 0 && hint < count && values[hint] == key) return hint;
    // Callers that just appended usually look for the newest entry.
    if (values[count - 1] == key) return count - 1;
    for (int i = 0; i < count - 1; ++i)
        if (values[i] == key) return i;
    return -1;
}

int IntArraySum(int count, const int* values) {
    // Wrap like the 32-bit sum rather than overflow a signed int.
    std::uint32_t sum = 0;
    for (int i = 0; i < count; ++i) sum += static_cast<std::uint32_t>(values[i]);
    // 2147483647 and 1 add up to 2147483648 unsigned, which converts back to -2147483648.
    return static_cast<int>(sum);
}

int UIntArrayFind(const CUIntArray& array, UINT key) {
    const int n = array.GetSize();
    for (int i = 0; i < n; ++i)
        if (array[i] == key) return i;
    return -1;
}

int UIntArrayAppend(CUIntArray& dst, const CUIntArray& src, BOOL unique) {
    const int old = dst.GetSize();
    if (&dst == &src) {
        // Appending an array to itself: every value is already present.
        if (!unique) {
            CUIntArray copy;
            copy.Copy(src);
            dst.Append(copy);
        }
        return old;
    }
    if (!unique) {
        dst.Append(src);
        return old;
    }
    dst.Reserve(old + src.GetSize());
    const int n = src.GetSize();
    for (int i = 0; i < n; ++i) {
        const UINT v = src[i];
        bool present = false;
        // Stopping at old keeps values added by this loop out of the test: dst {1, 2} with src {2,
        // 3, 3} becomes {1, 2, 3, 3}, and 2 is returned.
        for (int j = 0; j < old && !present; ++j) present = dst[j] == v;
        if (!present) dst.Add(v);
    }
    return old;
}

int UIntArrayAddUnique(CUIntArray& array, UINT value) {
    if (UIntArrayFind(array, value) >= 0) return 0;
    array.Add(value);
    return 1;
}

int UIntArrayToggle(CUIntArray& array, UINT value) {
    const int i = UIntArrayFind(array, value);
    if (i < 0) {
        array.Add(value);
        return 1;
    }
    // Toggling twice restores the set but not the order: {4, 7, 9} loses 7, then regains it at the
    // end.
    array.RemoveAt(i);
    return 0;
}

int UIntArrayMergeSorted(CUIntArray& dst, const CUIntArray& a, const CUIntArray& b) {
    // Built aside first so that dst may be one of the inputs.
    std::vector<UINT> merged;
    const int na = a.GetSize(), nb = b.GetSize();
    if (na == 0 || nb == 0) {
        merged = na == 0 ? b.vec() : a.vec();
        dst.RemoveAll();
        dst.vec() = std::move(merged);
        return dst.GetSize();
    }
    merged.reserve(static_cast<size_t>(na + nb));
    int i = 0, j = 0;
    while (i < na && j < nb) {
        if (a[i] < b[j]) {
            merged.push_back(a[i++]);
        } else if (b[j] < a[i]) {
            merged.push_back(b[j++]);
        } else {
            // Equal heads cancel one for one: {1, 3, 5} and {3, 4} leave 1, 4, 5, while {3, 3}
            // against {3} leaves one 3.
            ++i;
            ++j;
        }
    }
    while (i < na) merged.push_back(a[i++]);
    while (j < nb) merged.push_back(b[j++]);
    for (UINT v : merged) dst.Add(v);
    return dst.GetSize();
}

namespace {
template <class Before>
int InsertOrdered(CUIntArray& array, UINT value, BOOL unique, Before stopsAt) {
    const int n = array.GetSize();
    int i = 0;
    while (i < n && !stopsAt(array[i], value)) ++i;
    // i is the first element not ordered before value, so a non-unique insert goes ahead of its
    // equals: 5 into ascending {2, 5, 5, 9} gets index 1.
    if (i < n && unique && array[i] == value) return i;
    if (i < n)
        array.InsertAt(i, value);
    else
        array.Add(value);
    return i;
}
}  // namespace

int UIntArrayInsertAscending(CUIntArray& array, UINT value, BOOL unique) {
    return InsertOrdered(array, value, unique, [](UINT e, UINT v) { return e >= v; });
}

int UIntArrayInsertDescending(CUIntArray& array, UINT value, BOOL unique) {
    return InsertOrdered(array, value, unique, [](UINT e, UINT v) { return e <= v; });
}

int UIntArrayReserve(CUIntArray& array, int n, int grow) {
    (void)grow;  // the growth step only shapes reallocation, which the array handles itself
    const int old = array.GetSize();
    if (old < n) array.Reserve(n);
    return old;
}

void UIntArrayCopy(CUIntArray& dst, const CUIntArray& src) {
    // Without this test a self-copy would empty the array before reading it.
    if (&dst == &src) return;
    dst.RemoveAll();
    dst.Copy(src);
}
