/*
 * Wraps a std::vector in the framework's int-indexed array interface. Element access by index goes
 * through Check, which throws std::out_of_range, while SetAtGrow tests its own index so that it
 * can enlarge the array. GetData and vec() expose the storage directly, without those checks, and
 * a call that reallocates the vector invalidates pointers and references taken from it earlier.
 */
#pragma once
// The framework's growable arrays (CUIntArray and its companions) over std::vector.
// Indexes are ints as in the framework; an index out of range throws rather than
// reading past the storage.
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "platform/types.h"

template <class T>
class CArrayT {
public:
    int GetSize() const { return static_cast<int>(m_v.size()); }
    int GetCount() const { return GetSize(); }
    // Gives -1 on an empty array, so a loop running up to and including it does not execute.
    int GetUpperBound() const { return GetSize() - 1; }
    BOOL IsEmpty() const { return m_v.empty(); }
    // The growth step only shapes the framework's reallocation; the vector keeps its own.
    void SetSize(int n, int growBy = -1) {
        (void)growBy;
        m_v.resize(static_cast<size_t>(n < 0 ? 0 : n));
    }
    void RemoveAll() { m_v.clear(); }
    void FreeExtra() { m_v.shrink_to_fit(); }
    int Add(const T& v) {
        m_v.push_back(v);
        return GetSize() - 1;
    }
    void InsertAt(int i, const T& v, int count = 1) {
        // The end position is allowed here, so i == GetSize() appends; a larger index throws
        // instead of growing the array.
        Check(i, true);
        m_v.insert(m_v.begin() + i, static_cast<size_t>(count < 0 ? 0 : count), v);
    }
    void RemoveAt(int i, int count = 1) {
        // The index must name an existing element even when count is 0, so RemoveAt(0, 0) on an
        // empty array throws.
        Check(i, false);
        if (count < 0 || i + count > GetSize()) throw std::out_of_range("CArray::RemoveAt");
        m_v.erase(m_v.begin() + i, m_v.begin() + i + count);
    }
    int Append(const CArrayT& src) {
        int old = GetSize();
        if (&src == this) {
            // Inserting a vector's own range into itself is undefined: copy it first.
            const std::vector<T> copy(m_v);
            m_v.insert(m_v.end(), copy.begin(), copy.end());
        } else {
            m_v.insert(m_v.end(), src.m_v.begin(), src.m_v.end());
        }
        return old;
    }
    void Copy(const CArrayT& src) {
        if (&src != this) m_v = src.m_v;
    }
    const T& GetAt(int i) const {
        Check(i, false);
        return m_v[static_cast<size_t>(i)];
    }
    void SetAt(int i, const T& v) {
        Check(i, false);
        m_v[static_cast<size_t>(i)] = v;
    }
    void SetAtGrow(int i, const T& v) {
        if (i < 0) throw std::out_of_range("CArray::SetAtGrow");
        // Elements between the old end and i are value-initialized: with size 2, i = 5 resizes to
        // 6, and 2 to 4 are zero in the numeric arrays.
        if (i >= GetSize()) m_v.resize(static_cast<size_t>(i) + 1);
        m_v[static_cast<size_t>(i)] = v;
    }
    T& ElementAt(int i) {
        Check(i, false);
        return m_v[static_cast<size_t>(i)];
    }
    T& operator[](int i) { return ElementAt(i); }
    const T& operator[](int i) const { return GetAt(i); }
    T* GetData() { return m_v.data(); }
    const T* GetData() const { return m_v.data(); }
    void Reserve(int n) {
        if (n > 0) m_v.reserve(static_cast<size_t>(n));
    }

    std::vector<T>& vec() { return m_v; }
    const std::vector<T>& vec() const { return m_v; }
    friend bool operator==(const CArrayT& a, const CArrayT& b) { return a.m_v == b.m_v; }

private:
    void Check(int i, bool end) const {
        if (i < 0 || i > GetSize() || (!end && i == GetSize()))
            throw std::out_of_range("CArray index");
    }
    std::vector<T> m_v;
};

using CUIntArray = CArrayT<UINT>;
using CDWordArray = CArrayT<DWORD>;
using CWordArray = CArrayT<WORD>;
using CByteArray = CArrayT<BYTE>;
using CPtrArray = CArrayT<void*>;

// An alias may name CArrayT<CString> with CString only declared; code that uses the array needs
// CString's full definition.
class CString;
using CStringArray = CArrayT<CString>;
