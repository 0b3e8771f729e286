#pragma once
// Searching and set operations on index arrays.
#include "platform/arrays.h"

int IntArrayFind(int key, int count, const int* values);
// hint first, then the last element, then 0 .. count - 2; -1 when absent.
int IntArrayFindFrom(int key, int count, const int* values, int hint);
int IntArraySum(int count, const int* values);

int UIntArrayFind(const CUIntArray& array, UINT key);
// With unique, adds only the values of src absent from dst's old elements (duplicates
// inside src are all added). Returns dst's old element count.
int UIntArrayAppend(CUIntArray& dst, const CUIntArray& src, BOOL unique);
int UIntArrayAddUnique(CUIntArray& array, UINT value);
// Adds value when absent (1), otherwise removes its first occurrence (0).
int UIntArrayToggle(CUIntArray& array, UINT value);
// Appends to dst the merge of two ascending arrays, dropping values present in both.
// When one input is empty dst becomes a copy of the other. Returns dst's count.
int UIntArrayMergeSorted(CUIntArray& dst, const CUIntArray& a, const CUIntArray& b);
// Insert keeping order; with unique an equal element's index is returned instead.
int UIntArrayInsertAscending(CUIntArray& array, UINT value, BOOL unique);
int UIntArrayInsertDescending(CUIntArray& array, UINT value, BOOL unique);
// Reserves storage for n elements without changing the count; returns the count.
int UIntArrayReserve(CUIntArray& array, int n, int grow);
void UIntArrayCopy(CUIntArray& dst, const CUIntArray& src);
