/*
 * Evaluates a typed arithmetic expression while reading it, with no tree built. Each level of the
 * parser writes its value through a pointer and leaves m_p at the first character it did not use;
 * false from any level ends the whole evaluation. Run then demands the closing semicolon and a
 * finite value before the caller's variable is written.
 */
#include "platform/scriptvalue.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace {

// Recursive descent: expr = term {(+|-) term}; term = factor {(*|/) factor};
// factor = unary [^ factor]; unary = {+|-} primary; primary = number | ( expr ).
class Parser {
public:
    explicit Parser(const char* s) : m_p(s) {}

    bool Run(double* out) {
        double v = 0;
        if (!Expr(&v, 0)) return false;
        Skip();
        if (*m_p != ';') return false;
        ++m_p;
        Skip();
        if (*m_p != '\0') return false;
        if (!std::isfinite(v)) return false;
        *out = v;
        return true;
    }

private:
    // Parentheses, signs and powers each add one level, and the shared limit makes a long run of
    // them fail instead of exhausting the stack.
    static constexpr int kMaxDepth = 200;

    void Skip() {
        while (*m_p == ' ' || *m_p == '\t' || *m_p == '\r' || *m_p == '\n') ++m_p;
    }
    bool Expr(double* v, int depth) {
        if (!Term(v, depth)) return false;
        // Folding each term in as it is read groups the operators from the left: 10-4-3 is 6-3 =
        // 3.
        for (;;) {
            Skip();
            const char op = *m_p;
            if (op != '+' && op != '-') return true;
            ++m_p;
            double r = 0;
            if (!Term(&r, depth)) return false;
            *v = op == '+' ? *v + r : *v - r;
        }
    }
    bool Term(double* v, int depth) {
        if (!Factor(v, depth)) return false;
        for (;;) {
            Skip();
            const char op = *m_p;
            if (op != '*' && op != '/') return true;
            ++m_p;
            double r = 0;
            if (!Factor(&r, depth)) return false;
            // Refused here because an infinity could vanish again before the final test: 1/(1/0)
            // would come out as 0.
            if (op == '/' && r == 0) return false;
            *v = op == '*' ? *v * r : *v / r;
        }
    }
    // Recursing into Factor for the exponent groups powers from the right, 2^3^2 = 2^9 = 512. A
    // sign binds before the power, so -2^2 is 4.
    bool Factor(double* v, int depth) {
        if (!Unary(v, depth)) return false;
        Skip();
        if (*m_p != '^') return true;
        ++m_p;
        double r = 0;
        if (depth > kMaxDepth || !Factor(&r, depth + 1)) return false;
        *v = std::pow(*v, r);
        return true;
    }
    bool Unary(double* v, int depth) {
        Skip();
        if (*m_p == '+' || *m_p == '-') {
            const bool neg = *m_p == '-';
            ++m_p;
            if (depth > kMaxDepth || !Unary(v, depth + 1)) return false;
            if (neg) *v = -*v;
            return true;
        }
        return Primary(v, depth);
    }
    bool Primary(double* v, int depth) {
        Skip();
        if (*m_p == '(') {
            ++m_p;
            if (depth > kMaxDepth || !Expr(v, depth + 1)) return false;
            Skip();
            if (*m_p != ')') return false;
            ++m_p;
            return true;
        }
        if (!std::isdigit(static_cast<unsigned char>(*m_p)) && *m_p != '.') return false;
        char* end = nullptr;
        *v = std::strtod(m_p, &end);
        // A lone point passes the digit test above, but strtod converts nothing.
        if (end == m_p) return false;
        // strtod also reads "inf", "nan" and hexadecimal forms; only decimals count.
        for (const char* c = m_p; c < end; ++c)
            if (!std::isdigit(static_cast<unsigned char>(*c)) && *c != '.' && *c != 'e' &&
                *c != 'E' && *c != '+' && *c != '-')
                return false;
        m_p = end;
        return true;
    }

    const char* m_p;
};

}  // namespace

int ScriptGetValueReal(const char* script, double* value) {
    if (!script || !value) return 0;
    Parser p(script);
    return p.Run(value) ? 1 : 0;
}
