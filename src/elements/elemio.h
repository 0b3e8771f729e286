#pragma once
// The stored records of the elements: the type code, layer and colour, then the data
// part (int32 flags and the type's own data). All values are little-endian.
#include "elements/element.h"
#include "platform/types.h"

class CFile;

// TRUE for the type codes whose records a vector block holds: 1 to 9 and 101.
BOOL IsStorableType(int type);

// The data part of an element's record: int32 m_nFlags, then the type's data. A text
// is written with font as its font index when font is given. A dimension writes
// nothing. FALSE when the file fails.
BOOL WriteElementData(const CVecElement* e, CFile* f, const int* font = nullptr);
// int32 type code, int32 layer, int32 colour, then the data part.
BOOL WriteElement(const CVecElement* e, CFile* f, const int* font = nullptr);

// Why a record could not be read.
enum class ElemReadError {
    kNone,
    kUnknownType,  // a type code the factory does not make
    kDamaged,      // a count or length the rest of the data cannot hold, or a short file
    kNoMemory,
};

// Reads the data part written by WriteElementData into e. end is the file offset the
// record must not run past (a negative end: the file's length). FALSE on failure, with
// e left destroyable.
BOOL ReadElementData(CVecElement* e, CFile* f, long long end = -1, ElemReadError* err = nullptr);
// Reads a record written by WriteElement; with withLayerColor FALSE, one that holds the
// type code and the data part only. NULL on failure, with the reason in err.
CVecElement* ReadElementEx(CFile* f, BOOL withLayerColor, long long end, ElemReadError* err);
// Reads a record written by WriteElement; NULL for an unknown type code or damaged data.
CVecElement* ReadElement(CFile* f);
