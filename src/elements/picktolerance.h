#pragma once
// The process-wide pick tolerance in document millimetres, with its square. Hit tests
// compare squared distances with the square. The tools set it before every mouse
// event; a search may set another value and restore the old one.

void SetPickTolerance(double d);
double GetPickTolerance();
double GetPickTolerance2();
