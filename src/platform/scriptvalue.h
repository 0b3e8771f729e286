#pragma once
// The evaluator of typed values: one arithmetic expression over decimal numbers
// (exponent forms included) with + - * / ^, unary signs and parentheses, ended by ";".
// Returns non-zero with the value written, 0 (value untouched) for anything else,
// including a result that is not finite.
int ScriptGetValueReal(const char* script, double* value);
