/*
 * Turns drawing elements into flat binary records and back. Writing runs from WriteElement, which
 * puts the type code, layer and colour, to WriteElementData, which adds the flags and the fields
 * of the type. Reading runs from ReadElementEx, which makes the element from the type code, to
 * ReadElementData and ReadTypeData, with one CRecordIn carrying the end offset and the first
 * error. The field order stands separately in the writing and the reading switch, so a change in
 * one needs the same change at the same place in the other.
 */
#include "elements/elemio.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "elements/arc.h"
#include "elements/fill.h"
#include "elements/line.h"
#include "elements/polyline.h"
#include "elements/text.h"
#include "platform/cfile.h"

namespace {

// Places that held an in-memory array address in the record; written as zero.
constexpr DWORD kArrayPlace = 0;

// Two doubles, 16 bytes, x first; the reader's count checks use that 16 as the size of a point.
bool PutPt(CFile* f, const CDPoint& p) { return f->WriteF64(p.x) && f->WriteF64(p.y); }

// The reader has no counterpart to this pair: it takes the two values with separate I32 calls,
// line type first.
bool PutAttr(CFile* f, int lineType, int widthClass) {
    return f->WriteI32(lineType) && f->WriteI32(widthClass);
}

// An edge is four 4-byte fields (pattern, place, point count, place), then the points, then the
// hatch parameters. No parameter count is stored, because the reader derives it from the pattern.
bool WriteEdge(CFile* f, const CFillEdge& e) {
    if (!f->WriteI32(e.m_nPattern) || !f->WriteU32(kArrayPlace) || !f->WriteI32(e.m_nCount) ||
        !f->WriteU32(kArrayPlace))
        return false;
    for (int i = 0; i < e.m_nCount; ++i)
        if (!PutPt(f, e.m_pPoints[i])) return false;
    // Bytes to doubles: pattern 2 has a 32-byte block, so 4 values follow the points; a pattern
    // without a block gives 0.
    const int params = HatchBlockSize(e.m_nPattern) / static_cast<int>(sizeof(double));
    // An edge whose block is missing still writes zeros, since the reader will expect the full
    // number of values for the pattern.
    for (int i = 0; i < params; ++i)
        if (!f->WriteF64(e.m_pParams ? e.m_pParams[i] : 0.0)) return false;
    return true;
}

// Reads with the limit of the data: fixed fields fail on a short file, counts are
// checked against what is left before anything is allocated for them.
class CRecordIn {
public:
    CRecordIn(CFile* f, long long end) : m_f(f), m_end(end) {}
    // Goes through a LONG because the file call fills one; v keeps its old value when the read
    // fails.
    bool I32(int& v) {
        LONG t = 0;
        if (!m_f->ReadI32(t)) return Fail(ElemReadError::kDamaged);
        v = t;
        return true;
    }
    bool F64(double& v) { return m_f->ReadF64(v) || Fail(ElemReadError::kDamaged); }
    bool Pt(CDPoint& p) { return F64(p.x) && F64(p.y); }
    // Steps over a place that WriteEdge or WriteElementData filled with kArrayPlace; the value is
    // dropped, so a nonzero one does no harm.
    bool Skip4() {
        DWORD t = 0;
        return m_f->ReadU32(t) || Fail(ElemReadError::kDamaged);
    }
    // A length of 0 succeeds without touching the file; a read that brings fewer than n bytes
    // counts as damage.
    bool Bytes(void* dst, int n) {
        return n == 0 || static_cast<int>(m_f->Read(dst, static_cast<UINT>(n))) == n ||
               Fail(ElemReadError::kDamaged);
    }
    // A count of items of at least unit bytes each that the rest of the data can hold.
    bool Count(int n, long long unit) {
        if (n < 0) return Fail(ElemReadError::kDamaged);
        const long long pos = m_f->GetPosition();
        // The product is taken in 64 bits, as a large int count times 16 would overflow 32. With
        // 100 bytes left and a unit of 16, a count of 6 passes (96) and 7 fails (112). A position
        // already past the end fails even for a count of 0.
        if (pos < 0 || static_cast<long long>(n) * unit > m_end - pos)
            return Fail(ElemReadError::kDamaged);
        return true;
    }
    // Keeps the first reason and ignores later ones. It returns false so that callers can report
    // and leave in one expression.
    bool Fail(ElemReadError e) {
        if (m_err == ElemReadError::kNone) m_err = e;
        return false;
    }
    ElemReadError Error() const { return m_err; }

private:
    CFile* m_f;
    long long m_end;
    ElemReadError m_err = ElemReadError::kNone;
};

// Hands the caller a malloc'ed array, or null for n of 0, which is a success. On failure out stays
// null and the partly filled array is freed here. The caller must have checked n with Count first,
// since a negative n would become a huge size.
bool ReadVertices(CRecordIn& in, int n, CDPoint** out) {
    *out = nullptr;
    if (n == 0) return true;
    // Comes from malloc because the owners release and regrow these arrays with the C functions;
    // CFillEdge, for one, uses free and realloc.
    auto* pts = static_cast<CDPoint*>(std::malloc(sizeof(CDPoint) * static_cast<size_t>(n)));
    if (!pts) return in.Fail(ElemReadError::kNoMemory);
    for (int i = 0; i < n; ++i) {
        if (!in.Pt(pts[i])) {
            std::free(pts);
            return false;
        }
    }
    *out = pts;
    return true;
}

// Expects a newly made edge, as its point pointer is overwritten without being freed. After a
// failure the edge can still be deleted: it holds either a whole array or null.
bool ReadEdge(CRecordIn& in, CFillEdge* e) {
    int pattern = 0, count = 0;
    if (!in.I32(pattern) || !in.Skip4() || !in.I32(count) || !in.Skip4()) return false;
    // A point takes 16 bytes, so this bounds the allocation made by ReadVertices below.
    if (!in.Count(count, 16)) return false;
    // Allocates the block and fills it from the current settings; the stored values read further
    // down then replace those. It has to come before that loop, which needs the block in place.
    if (!e->SetKind(pattern)) return in.Fail(ElemReadError::kNoMemory);
    if (!ReadVertices(in, count, &e->m_pPoints)) return false;
    // Set only once the array exists, so the count never speaks of points that were not read.
    e->m_nCount = count;
    const int params = HatchBlockSize(pattern) / static_cast<int>(sizeof(double));
    for (int i = 0; i < params; ++i) {
        double v = 0.0;
        if (!in.F64(v)) return false;
        if (e->m_pParams) e->m_pParams[i] = v;
    }
    return true;
}

// The chains of && run left to right and stop at the first failure, so their order is the layout
// of the record. Fields read before a failure have already changed in the element.
bool ReadTypeData(CVecElement* el, CRecordIn& in) {
    switch (el->GetType()) {
        case kVecLine: {
            auto* e = static_cast<CVecLine*>(el);
            return in.I32(e->m_nLineType) && in.I32(e->m_nWidthClass) && in.Pt(e->m_ptStart) &&
                   in.Pt(e->m_ptEnd) && in.F64(e->m_dWidth);
        }
        case kVecArc: {
            auto* e = static_cast<CVecArc*>(el);
            // The width comes last here, after both end points, while the elliptical arc below has
            // it straight after the centre.
            return in.I32(e->m_nLineType) && in.I32(e->m_nWidthClass) && in.Pt(e->m_ptCenter) &&
                   in.F64(e->m_dRadius) && in.Pt(e->m_ptStart) && in.Pt(e->m_ptEnd) &&
                   in.F64(e->m_dWidth);
        }
        case kVecCircle: {
            auto* e = static_cast<CVecCircle*>(el);
            return in.I32(e->m_nLineType) && in.I32(e->m_nWidthClass) && in.Pt(e->m_ptCenter) &&
                   in.F64(e->m_dRadius) && in.F64(e->m_dWidth);
        }
        case kVecArrow: {
            auto* e = static_cast<CVecArrow*>(el);
            // An arrow's record holds three points and no stroke width.
            return in.I32(e->m_nLineType) && in.I32(e->m_nWidthClass) && in.Pt(e->m_ptBarb1) &&
                   in.Pt(e->m_ptTip) && in.Pt(e->m_ptBarb2);
        }
        case kVecText: {
            auto* e = static_cast<CVecText*>(el);
            int n = 0;
            // The length is checked at one byte per character before the string is sized from it.
            if (!in.I32(e->m_nFont) || !in.F64(e->m_dWidth) || !in.F64(e->m_dHeight) ||
                !in.Pt(e->m_ptPos) || !in.Pt(e->m_ptDir) || !in.I32(n) || !in.Count(n, 1))
                return false;
            std::string s;
            // A length that fits the file may still be more than memory can give; the exception is
            // turned into an error code so that it does not leave the reader.
            try {
                s.resize(static_cast<size_t>(n));
            } catch (const std::bad_alloc&) {
                return in.Fail(ElemReadError::kNoMemory);
            }
            if (!in.Bytes(s.data(), n)) return false;
            e->m_strText = CString(std::move(s));
            return true;
        }
        case kVecPolyline: {
            auto* e = static_cast<CVecPolyline*>(el);
            int n = 0;
            // The count goes into a local, not into m_nCount, so the element never claims vertices
            // it has not got. These fields take 40 bytes, and 3 vertices add 48.
            if (!in.I32(e->m_nLineType) || !in.I32(e->m_nWidthClass) || !in.I32(n) || !in.Skip4() ||
                !in.F64(e->m_dWidth) || !in.I32(e->m_bOpen) || !in.I32(e->m_nReserved[0]) ||
                !in.I32(e->m_nReserved[1]) || !in.I32(e->m_nReserved[2]) || !in.Count(n, 16))
                return false;
            // Must come before the new array is stored, or the old pointer would be overwritten
            // while still owned.
            e->FreeData();
            CDPoint* pts = nullptr;
            if (!ReadVertices(in, n, &pts)) return false;
            e->m_pVertices = pts;
            e->m_nCount = n;
            return true;
        }
        case kVecOval: {
            auto* e = static_cast<CVecOval*>(el);
            return in.I32(e->m_nLineType) && in.I32(e->m_nWidthClass) && in.Pt(e->m_ptCenter) &&
                   in.F64(e->m_dWidth) && in.F64(e->m_dRadiusX) && in.F64(e->m_dRadiusY) &&
                   in.F64(e->m_dAngle);
        }
        case kVecEArc: {
            auto* e = static_cast<CVecEArc*>(el);
            return in.I32(e->m_nLineType) && in.I32(e->m_nWidthClass) && in.Pt(e->m_ptCenter) &&
                   in.F64(e->m_dWidth) && in.Pt(e->m_ptStart) && in.Pt(e->m_ptEnd) &&
                   in.F64(e->m_dRadiusX) && in.F64(e->m_dRadiusY) && in.F64(e->m_dAngle);
        }
        case kVecFill: {
            auto* e = static_cast<CVecFill*>(el);
            int n = 0;
            // The smallest edge record is its four 4-byte fields, so 16 bytes per edge is the
            // least that n edges can take.
            if (!in.I32(e->m_nLineType) || !in.I32(e->m_nWidthClass) || !in.F64(e->m_dWidth) ||
                !in.I32(n) || !in.Skip4() || !in.Count(n, 16))
                return false;
            // Empties the element, so the edge count starts at 0 and the test on AddEdge's result
            // below holds.
            e->FreeData();
            for (int i = 0; i < n; ++i) {
                auto* edge = new (std::nothrow) CFillEdge;
                if (!edge) return in.Fail(ElemReadError::kNoMemory);
                // The edge is not yet part of the fill, so it is deleted here; edges added in
                // earlier rounds belong to the fill and go with it.
                if (!ReadEdge(in, edge)) {
                    delete edge;
                    return false;
                }
                // AddEdge returns the new count, which is i + 1 after a success. When it cannot
                // grow its array it returns the old count, i, and the edge still belongs to this
                // loop.
                if (e->AddEdge(edge) != i + 1) {
                    delete edge;
                    return in.Fail(ElemReadError::kNoMemory);
                }
            }
            return true;
        }
        case kVecCLine: {
            auto* e = static_cast<CVecCLine*>(el);
            // Two points only: this type stores neither line type nor width.
            return in.Pt(e->m_ptStart) && in.Pt(e->m_ptEnd);
        }
        case kVecDimension:
            return true;  // a dimension's record has no data part
        default:
            return true;
    }
}

// Zero is a real limit; only a negative end stands for the whole file.
long long EndOf(CFile* f, long long end) { return end >= 0 ? end : f->GetLength(); }

}  // namespace

BOOL IsStorableType(int type) {
    return (type >= kVecLine && type <= kVecFill) || type == kVecCLine;
}

// Null arguments give FALSE. The flags go out ahead of the switch, so a type that reaches the
// default case still has them in its record.
BOOL WriteElementData(const CVecElement* el, CFile* f, const int* font) {
    if (!el || !f) return FALSE;
    const int type = el->GetType();
    // Leaves before the flags are written; ReadElementData makes the same early exit, so the two
    // stay in step.
    if (type == kVecDimension) return TRUE;
    // A list writes its own data, and no flags are put in front of it here.
    if (type == kVecList) return el->WriteData(f);
    if (!f->WriteI32(el->m_nFlags)) return FALSE;
    switch (type) {
        case kVecLine: {
            auto* e = static_cast<const CVecLine*>(el);
            return PutAttr(f, e->m_nLineType, e->m_nWidthClass) && PutPt(f, e->m_ptStart) &&
                   PutPt(f, e->m_ptEnd) && f->WriteF64(e->m_dWidth);
        }
        case kVecArc: {
            auto* e = static_cast<const CVecArc*>(el);
            return PutAttr(f, e->m_nLineType, e->m_nWidthClass) && PutPt(f, e->m_ptCenter) &&
                   f->WriteF64(e->m_dRadius) && PutPt(f, e->m_ptStart) && PutPt(f, e->m_ptEnd) &&
                   f->WriteF64(e->m_dWidth);
        }
        case kVecCircle: {
            auto* e = static_cast<const CVecCircle*>(el);
            return PutAttr(f, e->m_nLineType, e->m_nWidthClass) && PutPt(f, e->m_ptCenter) &&
                   f->WriteF64(e->m_dRadius) && f->WriteF64(e->m_dWidth);
        }
        case kVecArrow: {
            auto* e = static_cast<const CVecArrow*>(el);
            return PutAttr(f, e->m_nLineType, e->m_nWidthClass) && PutPt(f, e->m_ptBarb1) &&
                   PutPt(f, e->m_ptTip) && PutPt(f, e->m_ptBarb2);
        }
        case kVecText: {
            auto* e = static_cast<const CVecText*>(el);
            const int n = e->m_strText.GetLength();
            // The font given by the caller replaces the text's own index in the record only; the
            // element is not changed. The length precedes the characters, and no terminator is
            // written.
            return f->WriteI32(font ? *font : e->m_nFont) && f->WriteF64(e->m_dWidth) &&
                   f->WriteF64(e->m_dHeight) && PutPt(f, e->m_ptPos) && PutPt(f, e->m_ptDir) &&
                   f->WriteI32(n) && f->Write(e->m_strText.c_str(), static_cast<UINT>(n));
        }
        case kVecPolyline: {
            auto* e = static_cast<const CVecPolyline*>(el);
            // The count and the fixed fields precede the vertices, so the reader can check the
            // count before it allocates.
            if (!PutAttr(f, e->m_nLineType, e->m_nWidthClass) || !f->WriteI32(e->m_nCount) ||
                !f->WriteU32(kArrayPlace) || !f->WriteF64(e->m_dWidth) ||
                !f->WriteI32(e->m_bOpen) || !f->WriteI32(e->m_nReserved[0]) ||
                !f->WriteI32(e->m_nReserved[1]) || !f->WriteI32(e->m_nReserved[2]))
                return FALSE;
            for (int i = 0; i < e->m_nCount; ++i)
                if (!PutPt(f, e->m_pVertices[i])) return FALSE;
            return TRUE;
        }
        case kVecOval: {
            auto* e = static_cast<const CVecOval*>(el);
            return PutAttr(f, e->m_nLineType, e->m_nWidthClass) && PutPt(f, e->m_ptCenter) &&
                   f->WriteF64(e->m_dWidth) && f->WriteF64(e->m_dRadiusX) &&
                   f->WriteF64(e->m_dRadiusY) && f->WriteF64(e->m_dAngle);
        }
        case kVecEArc: {
            auto* e = static_cast<const CVecEArc*>(el);
            return PutAttr(f, e->m_nLineType, e->m_nWidthClass) && PutPt(f, e->m_ptCenter) &&
                   f->WriteF64(e->m_dWidth) && PutPt(f, e->m_ptStart) && PutPt(f, e->m_ptEnd) &&
                   f->WriteF64(e->m_dRadiusX) && f->WriteF64(e->m_dRadiusY) &&
                   f->WriteF64(e->m_dAngle);
        }
        case kVecFill: {
            auto* e = static_cast<const CVecFill*>(el);
            if (!PutAttr(f, e->m_nLineType, e->m_nWidthClass) || !f->WriteF64(e->m_dWidth) ||
                !f->WriteI32(e->m_nEdgeCount) || !f->WriteU32(kArrayPlace))
                return FALSE;
            for (int i = 0; i < e->m_nEdgeCount; ++i)
                if (!WriteEdge(f, *e->m_ppEdges[i])) return FALSE;
            return TRUE;
        }
        case kVecCLine: {
            auto* e = static_cast<const CVecCLine*>(el);
            return PutPt(f, e->m_ptStart) && PutPt(f, e->m_ptEnd);
        }
        default:
            return TRUE;
    }
}

// A failed write stops the chain, and what was already written stays in the file.
BOOL WriteElement(const CVecElement* e, CFile* f, const int* font) {
    if (!e || !f) return FALSE;
    return f->WriteI32(e->GetType()) && f->WriteI32(e->m_nLayer) && f->WriteI32(e->m_nColor) &&
           WriteElementData(e, f, font);
}

BOOL ReadElementData(CVecElement* e, CFile* f, long long end, ElemReadError* err) {
    if (err) *err = ElemReadError::kNone;
    if (!e || !f) {
        if (err) *err = ElemReadError::kDamaged;
        return FALSE;
    }
    if (e->GetType() == kVecDimension) return TRUE;
    CRecordIn in(f, EndOf(f, end));
    int flags = 0;
    const bool ok = in.I32(flags) && ReadTypeData(e, in);
    // The flags are taken over only after the type's data has been read whole.
    if (ok) e->m_nFlags = flags;
    if (err) *err = in.Error();
    return ok;
}

// The caller owns the element returned and releases it with DestroyElement. On failure the file
// position is not put back.
CVecElement* ReadElementEx(CFile* f, BOOL withLayerColor, long long end, ElemReadError* err) {
    ElemReadError local = ElemReadError::kNone;
    // Gives the code below a place for the reason even when the caller wants none. It is preset to
    // damaged, which covers the early exits for a null file or a short header.
    ElemReadError* why = err ? err : &local;
    *why = ElemReadError::kDamaged;
    if (!f) return nullptr;
    end = EndOf(f, end);
    LONG type = 0, layer = 0, color = 0;
    if (!f->ReadI32(type)) return nullptr;
    // A nested list is never stored, so its code in a record is no element we make.
    CVecElement* e = type == kVecList ? nullptr : CreateElement(type);
    if (!e) {
        *why = ElemReadError::kUnknownType;
        return nullptr;
    }
    // Without the two fields in the record, the element keeps the layer and colour it was created
    // with.
    if (withLayerColor) {
        if (!f->ReadI32(layer) || !f->ReadI32(color)) {
            DestroyElement(e);
            return nullptr;
        }
        e->m_nLayer = layer;
        e->m_nColor = color;
    }
    // Overwrites the preset reason with its own result, which is none after a success.
    if (!ReadElementData(e, f, end, why)) {
        DestroyElement(e);
        return nullptr;
    }
    return e;
}

CVecElement* ReadElement(CFile* f) { return ReadElementEx(f, TRUE, -1, nullptr); }
