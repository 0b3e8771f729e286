// Word lexicon and correction.
#include "recognition/icr/icrlexicon.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <new>
#include <sstream>
#include <vector>

#include "platform/filereplace.h"
#include "recognition/icr/icrstate.h"

namespace {

// Scores recognised words against word lists with a weighted edit distance and proposes the
// closest entry. icrWordInit loads the costs and the lists; plain files are copied into sorted
// slots by word length, while the user dictionary stays a named list that lexAddUserWord extends
// in memory and icrWordSave writes back. lexCorrectWord searches the slots first and turns to the
// named lists when no plain entry fits at no cost. The state belongs to the engine bound to the
// calling thread, and a change to the plain files has to be followed by rebuildSlots, a change to
// the costs by finishCosts.
constexpr int kChars = 128;

int idx(char c) { return static_cast<unsigned char>(c); }

}  // namespace

namespace icrimpl {

struct Word {
    std::string text;
    bool templ = false;
};

struct Dictionary {
    std::string name;
    std::vector<Word> words;
};

// Costs run from 0 for interchangeable characters upwards. The first index of sub is the
// recognised character, the second the lexicon's.
struct IcrLexiconState {
    // Plain files by name; the length slots are made from all of them.
    std::vector<Dictionary> plainFiles;
    // Slot k holds the entries of k bytes, a class byte counting as one, so entries must stay
    // shorter than kLexMaxLength.
    std::vector<std::string> slots[kLexMaxLength];
    std::vector<Dictionary> named;
    // Empty when no user dictionary is set; otherwise the path that icrWordSave writes.
    std::string userName;
    int sub[kChars][kChars];
    int del[kChars];
    int ins[kChars];
    // For each character the digit that costs least to put in its place, used to fill digit
    // classes in a proposal; 'S' gives '5' with the default costs.
    char cheapestDigit[kChars];
    char cheapestCapital[kChars];
    // Makes the tables usable before any word list or cost file has been loaded.
    IcrLexiconState() {
        setDefaultCosts();
        finishCosts();
    }
    void setDefaultCosts();
    void finishCosts();
};

// Creation and deletion sit here because the type is complete only in this file.
IcrLexiconState* newLexicon() { return new IcrLexiconState; }
void IcrLexiconDeleter::operator()(IcrLexiconState* lexicon) const { delete lexicon; }

}  // namespace icrimpl

namespace {

using Lexicon = icrimpl::IcrLexiconState;
using icrimpl::Dictionary;
using icrimpl::Word;

Lexicon& lex() { return *icrimpl::state().lexicon; }

bool isClass(char c) { return c == kLexLetter || c == kLexDigit || c == kLexAny; }
bool isTemplate(const std::string& w) { return std::any_of(w.begin(), w.end(), isClass); }

}  // namespace

// Leaves the class bytes at the ordinary cost of 90 and the cheapest tables untouched, so
// finishCosts has to follow before the tables are used.
void icrimpl::IcrLexiconState::setDefaultCosts() {
    for (int a = 0; a < kChars; ++a) {
        for (int b = 0; b < kChars; ++b) sub[a][b] = a == b ? 0 : 90;
        del[a] = ins[a] = a == ' ' ? 10 : 100;
    }
    static const struct {
        char a, b;
        int cost;
    } pairs[] = {{'4', 'A', 50}, {'8', 'B', 20}, {'6', 'C', 50}, {'0', 'D', 30}, {'5', 'F', 80},
                 {'6', 'G', 60}, {'1', 'I', 10}, {'5', 'K', 80}, {'0', 'O', 0},  {'9', 'P', 60},
                 {'5', 'S', 20}, {'6', 'S', 70}, {'7', 'T', 50}, {'4', 'X', 80}, {'7', 'Y', 80},
                 {'2', 'Z', 20}, {'Y', 'V', 80}, {'.', '-', 10}};
    for (const auto& p : pairs) sub[idx(p.a)][idx(p.b)] = sub[idx(p.b)][idx(p.a)] = p.cost;
    sub[idx('|')][idx('1')] = 0;
    sub[idx('|')][idx('I')] = 0;
}

// Restores what a cost file may have overwritten, the free match of a character with itself and
// with its classes, and derives the cheapest tables. These depend on sub, so it runs last.
void icrimpl::IcrLexiconState::finishCosts() {
    for (int a = 0; a < kChars; ++a) {
        sub[a][idx(kLexAny)] = sub[idx(kLexAny)][a] = 0;
        sub[a][a] = 0;
    }
    for (char c = 'A'; c <= 'Z'; ++c)
        sub[idx(c)][idx(kLexLetter)] = sub[idx(kLexLetter)][idx(c)] = 0;
    for (char c = '0'; c <= '9'; ++c) sub[idx(c)][idx(kLexDigit)] = sub[idx(kLexDigit)][idx(c)] = 0;
    for (int a = 0; a < kChars; ++a) {
        // The strict comparison keeps the first candidate on a tie, so a character unlike all
        // digits gets '0' and one unlike all capitals gets 'A'.
        char d = '0', cap = 'A';
        for (char c = '0'; c <= '9'; ++c)
            if (sub[a][idx(c)] < sub[a][idx(d)]) d = c;
        for (char c = 'A'; c <= 'Z'; ++c)
            if (sub[a][idx(c)] < sub[a][idx(cap)]) cap = c;
        cheapestDigit[a] = d;
        cheapestCapital[a] = cap;
    }
}

namespace {

// Bytes from 128 up have no table entry: they match themselves for nothing and anything else for
// 90.
int subCost(char r, char l) {
    const int a = idx(r), b = idx(l);
    if (a < kChars && b < kChars) return lex().sub[a][b];
    return a == b ? 0 : 90;
}
int delCost(char c) { return idx(c) < kChars ? lex().del[idx(c)] : 100; }
int insCost(char c) { return idx(c) < kChars ? lex().ins[idx(c)] : 100; }

// Escapes of word and cost files into class bytes.
std::string unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            const char n = s[i + 1];
            if (n == 'a' || n == 'd' || n == 'c') {
                out += n == 'a' ? kLexLetter : n == 'd' ? kLexDigit : kLexAny;
                ++i;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// The inverse of unescape, so that templates survive being saved and loaded again.
std::string escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == kLexLetter)
            out += "\\a";
        else if (c == kLexDigit)
            out += "\\d";
        else if (c == kLexAny)
            out += "\\c";
        else
            out += c;
    }
    return out;
}

// Turns a similarity in percent into a cost: 80 gives 20, and 150 is clamped to 100 and gives 0.
// Text that is no number reads as 0 and costs 100; -1 means nothing stands at that position.
int clampCost(const std::string& s, std::size_t from) {
    if (from >= s.size()) return -1;
    const long n = std::strtol(s.c_str() + from, nullptr, 10);
    return 100 - static_cast<int>(std::clamp(n, 0L, 100L));
}

// Starts from the defaults, so a null or unreadable path leaves just those. Fields are taken by
// position and the separators are not checked: "S(8,B)=80" sets the pair 8 and B to 20, "D(.)=50"
// the deletion of a full stop to 50. Later lines override earlier ones, so wildcard lines belong
// first.
void readCostFile(const char* path) {
    Lexicon& L = lex();
    L.setDefaultCosts();
    std::ifstream f(path ? path : "");
    std::string raw;
    while (f && std::getline(f, raw)) {
        // An escaped space stays; every other space, tab and line end goes.
        std::string line;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == ' ') {
                line += ' ';
                ++i;
            } else if (raw[i] != ' ' && raw[i] != '\t' && raw[i] != '\r' && raw[i] != '\n') {
                line += raw[i];
            }
        }
        // Must come before the fields are read, since a two-character escape would shift the
        // positions behind it.
        line = unescape(line);
        if (line.empty()) continue;
        if (line[0] == 'S' && line.size() > 7) {
            const char a = line[2], b = line[4];
            const int cost = clampCost(line, 7);
            if (idx(a) >= kChars || idx(b) >= kChars || cost < 0) continue;
            if (a == kLexAny && b == kLexAny) {
                for (int x = 0; x < kChars; ++x)
                    for (int y = 0; y < kChars; ++y) L.sub[x][y] = x == y ? 0 : cost;
            } else if (a == kLexAny || b == kLexAny) {
                // Sets a whole row and column, the character's match with itself included;
                // finishCosts puts that back to 0.
                const int other = idx(a == kLexAny ? b : a);
                for (int x = 0; x < kChars; ++x) L.sub[x][other] = L.sub[other][x] = cost;
            } else {
                L.sub[idx(a)][idx(b)] = L.sub[idx(b)][idx(a)] = cost;
            }
        } else if ((line[0] == 'D' || line[0] == 'I') && line.size() > 5) {
            const char a = line[2];
            const int cost = clampCost(line, 5);
            if (idx(a) >= kChars || cost < 0) continue;
            int* table = line[0] == 'D' ? L.del : L.ins;
            if (a == kLexAny)
                std::fill(table, table + kChars, cost);
            else
                table[idx(a)] = cost;
        }
    }
    L.finishCosts();
}

// Reads a word file: the first token of every non-blank line.
bool readWords(const std::string& path, Dictionary* d) {
    // Append mode creates a missing file, so a new dictionary loads as an empty one; a file that
    // cannot be opened for writing fails.
    std::FILE* f = std::fopen(path.c_str(), "a+");
    if (!f) return false;
    // Where reading starts in append mode is up to the C library.
    std::rewind(f);
    std::string content;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) content.append(buf, n);
    std::fclose(f);
    std::istringstream in(content);
    std::string line;
    d->name = path;
    while (std::getline(in, line)) {
        std::istringstream tokens(line);
        std::string token;
        if (!(tokens >> token)) continue;
        token = unescape(token);
        // Checked after unescaping, because this length becomes the index into the slots.
        if (token.size() >= static_cast<std::size_t>(kLexMaxLength)) continue;
        d->words.push_back({token, isTemplate(token)});
    }
    return true;
}

// The slots are copies, so they go stale whenever plainFiles changes. Sorting is what lets
// lexCorrectWord use a binary search.
void rebuildSlots() {
    Lexicon& L = lex();
    for (auto& s : L.slots) s.clear();
    for (const Dictionary& d : L.plainFiles)
        for (const Word& w : d.words) L.slots[w.text.size()].push_back(w.text);
    for (auto& s : L.slots) std::sort(s.begin(), s.end());
}

// Classes count in the entry, not in the word, and lengths must agree: A12 fits the entry \a\d\d,
// A1 does not. An entry without classes has to match exactly.
bool templateMatches(const std::string& word, const std::string& entry) {
    auto same = [](const std::string& w, const std::string& e) {
        if (w.size() != e.size()) return false;
        for (std::size_t i = 0; i < w.size(); ++i) {
            const char c = w[i], t = e[i];
            if (c == t || t == kLexAny) continue;
            if (t == kLexDigit && c >= '0' && c <= '9') continue;
            if (t == kLexLetter && std::isalpha(static_cast<unsigned char>(c))) continue;
            return false;
        }
        return true;
    };
    return same(word, entry);
}

bool endsWithPunctuation(const std::string& w) {
    return !w.empty() && (w.back() == '.' || w.back() == ',' || w.back() == '-');
}

// Fills D, where D[i][j] is the least cost of turning the first i recognised characters into the
// first j of the entry. A result above limit may be just a lower bound, with the proposal left
// untouched, so callers must use the proposal only when the result beats their limit.
double distanceOne(const std::string& recognised, const std::string& lexicon, double limit,
                   std::string* proposal) {
    const std::size_t n = recognised.size(), m = lexicon.size();
    std::vector<std::vector<double>> D(n + 1, std::vector<double>(m + 1, 0.0));
    for (std::size_t j = 1; j <= m; ++j) D[0][j] = D[0][j - 1] + insCost(lexicon[j - 1]);
    for (std::size_t i = 1; i <= n; ++i) {
        D[i][0] = D[i - 1][0] + delCost(recognised[i - 1]);
        double rowMin = D[i][0];
        for (std::size_t j = 1; j <= m; ++j) {
            D[i][j] = std::min({D[i - 1][j] + delCost(recognised[i - 1]),
                                D[i][j - 1] + insCost(lexicon[j - 1]),
                                D[i - 1][j - 1] + subCost(recognised[i - 1], lexicon[j - 1])});
            rowMin = std::min(rowMin, D[i][j]);
        }
        // No cost is negative, so later rows cannot fall below this row's minimum.
        if (rowMin > limit) return rowMin;
    }
    if (proposal) {
        const Lexicon& L = lex();
        std::string out;
        std::size_t i = n, j = m;
        while (i > 0 || j > 0) {
            // Walks back along a cheapest path. Comparing doubles for equality works because they
            // hold sums of whole costs.
            if (i > 0 && j > 0 &&
                D[i][j] == D[i - 1][j - 1] + subCost(recognised[i - 1], lexicon[j - 1])) {
                const char r = recognised[i - 1], l = lexicon[j - 1];
                char c = l;
                if (l == kLexAny) {
                    c = r;
                } else if (l == kLexLetter) {
                    // A class position keeps a fitting character and otherwise takes the cheapest
                    // one that fits: 8 read at a letter position becomes B.
                    c = std::isalpha(static_cast<unsigned char>(r)) || idx(r) >= kChars
                            ? r
                            : L.cheapestCapital[idx(r)];
                } else if (l == kLexDigit) {
                    c = (r >= '0' && r <= '9') || idx(r) >= kChars ? r : L.cheapestDigit[idx(r)];
                }
                out += c;
                --i;
                --j;
            } else if (j > 0 && D[i][j] == D[i][j - 1] + insCost(lexicon[j - 1])) {
                // Nothing was read for this position, so a class can only be shown as a question
                // mark.
                out += isClass(lexicon[j - 1]) ? '?' : lexicon[j - 1];
                --j;
            } else {
                // A deleted character adds nothing to the proposal.
                --i;
            }
        }
        proposal->assign(out.rbegin(), out.rend());
    }
    return D[n][m];
}

}  // namespace

// Also tries the word without its last punctuation mark. "BOX." against "BOX" costs 100 for the
// deleted stop, but 0.1 this way, and the proposal keeps the stop. The 0.1 lets an entry that
// contains the mark win over one that does not.
double lexEditDistance(const std::string& recognised, const std::string& lexicon, double limit,
                       std::string* proposal) {
    double best = distanceOne(recognised, lexicon, limit, proposal);
    if (endsWithPunctuation(recognised) && recognised.size() > 1) {
        std::string p;
        const double d =
            distanceOne(recognised.substr(0, recognised.size() - 1), lexicon, limit, &p) + 0.1;
        if (d < best) {
            best = d;
            if (proposal) *proposal = p + recognised.back();
        }
    }
    return best;
}

// Returns a score from 0 to 100 and the proposal, which stays the word itself when it is too long,
// found exactly or without any entry to compare.
int lexCorrectWord(const std::string& word, std::string* proposal) {
    const Lexicon& L = lex();
    *proposal = word;
    if (word.size() >= static_cast<std::size_t>(kLexMaxLength)) return 0;
    const double len = std::max<double>(1.0, double(word.size()));
    // Cost per character, cut to a whole number: a distance of 20 over 3 characters gives 6 and a
    // score of 94.
    auto score = [&](double distance) {
        const double q = std::trunc(distance / len);
        return q > 100 ? 0 : 100 - static_cast<int>(q);
    };
    const auto& exact = L.slots[word.size()];
    if (std::binary_search(exact.begin(), exact.end(), word)) return 100;

    constexpr double inf = std::numeric_limits<double>::infinity();
    double slotBest = inf;
    std::string slotProposal;
    // Looks at entries of the same length up to three longer. Each best distance becomes the limit
    // for the next entry, and a tie keeps the earlier one.
    for (std::size_t k = word.size(); k <= word.size() + 3 && k < std::size(L.slots); ++k) {
        for (const std::string& entry : L.slots[k]) {
            std::string p;
            const double d = lexEditDistance(word, entry, slotBest, &p);
            if (d < slotBest) {
                slotBest = d;
                slotProposal = p;
            }
            // Effectively a distance of zero, which no later entry can beat.
            if (slotBest < 0.001) break;
        }
        if (slotBest < 0.001) break;
    }
    if (slotBest >= 0.001) {
        for (const Dictionary& d : L.named)
            for (const Word& w : d.words) {
                if (templateMatches(word, w.text)) {
                    slotBest = 0.0;
                    slotProposal = word;
                } else if (word.size() == w.text.size() + 1 && endsWithPunctuation(word) &&
                           templateMatches(word.substr(0, w.text.size()), w.text) &&
                           slotBest > 0.1) {
                    // Ranks below a full match but still scores 100, as 0.1 is cut to 0. The test
                    // above keeps it from replacing a full match found earlier.
                    slotBest = 0.1;
                    slotProposal = word;
                }
            }
    }
    if (slotBest >= 0.001) {
        double namedBest = inf;
        std::string namedProposal;
        for (const Dictionary& d : L.named)
            for (const Word& w : d.words) {
                // The first entry is measured whatever its length, so there is some result; after
                // that, entries more than three characters longer or shorter are skipped.
                if (namedBest < inf && std::abs(double(w.text.size()) - double(word.size())) > 3)
                    continue;
                std::string p;
                const double dist = lexEditDistance(word, w.text, namedBest, &p);
                if (dist < namedBest) {
                    namedBest = dist;
                    namedProposal = p;
                }
            }
        // On a tie the plain lists win.
        if (namedBest < slotBest) {
            slotBest = namedBest;
            slotProposal = namedProposal;
        }
    }
    if (slotBest == inf) return 0;
    *proposal = slotProposal;
    return score(slotBest);
}

// Learns a word in memory only; icrWordSave writes it if the dictionary is the current user
// dictionary. One trailing punctuation mark is dropped, and an unknown dictionary name creates a
// new list.
void lexAddUserWord(const std::string& word, const std::string& dictionary) {
    Lexicon& L = lex();
    std::string w = word;
    if (endsWithPunctuation(w)) w.pop_back();
    if (w.empty() || w.size() >= static_cast<std::size_t>(kLexMaxLength)) return;
    auto it = std::find_if(L.named.begin(), L.named.end(),
                           [&](const Dictionary& d) { return d.name == dictionary; });
    if (it == L.named.end()) {
        L.named.push_back({dictionary, {}});
        it = std::prev(L.named.end());
    }
    // A template that already covers the word makes it superfluous: with \d\d present, 42 is not
    // added.
    for (const Word& e : it->words)
        if (templateMatches(w, e.text)) return;
    it->words.push_back({w, isTemplate(w)});
}

// A null name empties the plain lists and keeps the named ones, "*" empties both, and any other
// name removes that list from either kind. The user dictionary's name is not reset.
void lexClear(const char* name) {
    Lexicon& L = lex();
    if (!name || std::string(name) == "*") {
        L.plainFiles.clear();
        rebuildSlots();
        if (name) L.named.clear();
        return;
    }
    L.named.erase(std::remove_if(L.named.begin(), L.named.end(),
                                 [&](const Dictionary& d) { return d.name == name; }),
                  L.named.end());
    L.plainFiles.erase(std::remove_if(L.plainFiles.begin(), L.plainFiles.end(),
                                      [&](const Dictionary& d) { return d.name == name; }),
                       L.plainFiles.end());
    rebuildSlots();
}

bool lexUserDictionary(std::string* name) {
    *name = lex().userName;
    return !name->empty();
}

// Returns 0, 1 when some file could not be loaded (flagged per file) or 2 for lack of memory. No
// paths at all clears everything. The costs are read anew on each call.
int icrWordInit(int n, const char* const* paths, int* errorFlags, int userIndex,
                const char* costPath) {
    Lexicon& L = lex();
    if (n <= 0) {
        lexClear("*");
        L.userName.clear();
        return 0;
    }
    int result = 0;
    try {
        readCostFile(costPath);
        std::vector<std::string> listed;
        for (int i = 0; i < n; ++i) listed.emplace_back(paths[i] ? paths[i] : "");
        auto unlisted = [&](const Dictionary& d) {
            return std::find(listed.begin(), listed.end(), d.name) == listed.end();
        };
        L.plainFiles.erase(std::remove_if(L.plainFiles.begin(), L.plainFiles.end(), unlisted),
                           L.plainFiles.end());
        L.named.erase(std::remove_if(L.named.begin(), L.named.end(), unlisted), L.named.end());
        L.userName.clear();
        for (int i = 0; i < n; ++i) {
            if (errorFlags) errorFlags[i] = 0;
            const std::string& path = listed[static_cast<std::size_t>(i)];
            std::vector<Dictionary>& home = i == userIndex ? L.named : L.plainFiles;
            // A list already held is kept rather than read again, so words learnt but not yet
            // saved survive a repeated call.
            const bool loaded = std::any_of(home.begin(), home.end(),
                                            [&](const Dictionary& d) { return d.name == path; });
            // Set before loading, so it holds even when the file cannot be read.
            if (i == userIndex) L.userName = path;
            if (loaded) continue;
            Dictionary d;
            if (path.empty() || !readWords(path, &d)) {
                if (errorFlags) errorFlags[i] = 1;
                result = 1;
                continue;
            }
            home.push_back(std::move(d));
        }
        rebuildSlots();
    } catch (const std::bad_alloc&) {
        return 2;
    }
    return result;
}

// *count stays 0 unless the file was replaced; 6 reports a failed write or replacement.
int icrWordSave(int* count) {
    Lexicon& L = lex();
    *count = 0;
    if (L.userName.empty()) return 0;
    auto it = std::find_if(L.named.begin(), L.named.end(),
                           [&](const Dictionary& d) { return d.name == L.userName; });
    const std::size_t cut = L.userName.rfind('/');
    // Puts the temporary file beside its target: "d/user.txt" gives "d/", a bare name gives the
    // current folder.
    const std::string folder = cut == std::string::npos ? "." : L.userName.substr(0, cut + 1);
    const CString temp = MakeFolderTempFile(folder.c_str(), "words");
    if (temp.IsEmpty()) return 0;
    std::FILE* f = std::fopen(temp.c_str(), "w");
    if (!f) {
        std::remove(temp.c_str());
        return 0;
    }
    bool ok = true;
    int written = 0;
    if (it != L.named.end())
        for (const Word& w : it->words) {
            const std::string line = escape(w.text) + "\n";
            ok = ok && std::fputs(line.c_str(), f) >= 0;
            if (ok) ++written;
        }
    // The file is closed first in the expression so that an earlier failure cannot skip it;
    // buffered output may fail only at this point.
    ok = std::fclose(f) == 0 && ok;
    // The word file is replaced only by a complete copy.
    if (!ok || !ReplaceFileWith(temp.c_str(), L.userName.c_str())) {
        std::remove(temp.c_str());
        return 6;
    }
    *count = written;
    return 0;
}
