#pragma once
// Hands a test's new element to a list: the list owns it from here on, and a refused add
// fails the test. The element comes back for the test to look at.
#include <gtest/gtest.h>

#include <memory>

#include "elements/veclist.h"

template <class T>
T* Put(CVecList& list, T* e) {
    EXPECT_GT(list.Add(std::unique_ptr<CVecElement>(e)), 0);
    return e;
}
template <class T>
T* Put(CVecList& list, std::unique_ptr<T> e) {
    return Put(list, e.release());
}
