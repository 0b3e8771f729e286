#pragma once
// The word lexicon of the recogniser: words loaded from word files (plain files by
// length, the user file as a named dictionary), corrected by a weighted edit distance
// with look-alike substitution costs, and a user dictionary that learns corrected words.
// Each recogniser engine has a lexicon of its own, empty with the default costs at first.
// Templates: "\a" any letter, "\d" any digit, "\c" any character (bytes 1, 4 and 3).
#include <string>

inline constexpr char kLexLetter = 1;
inline constexpr char kLexAny = 3;
inline constexpr char kLexDigit = 4;
// Words of this many bytes or more are neither loaded nor corrected.
inline constexpr int kLexMaxLength = 80;

// REDIT_TEXT_WORD_INIT: 0 done, 1 a file could not be opened (its mark set), 2 no memory.
int icrWordInit(int n, const char* const* paths, int* errorFlags, int userIndex,
                const char* costPath);
// REDIT_TEXT_WORD_SAVE: writes the user dictionary over its file. 0 (also without a user
// dictionary or when the file cannot be opened), 6 on a write error.
int icrWordSave(int* count);

// Score 0 to 100 and the proposed word.
int lexCorrectWord(const std::string& word, std::string* proposal);
void lexAddUserWord(const std::string& word, const std::string& dictionary);
// nullptr: all length slots; "*": the slots and every named dictionary; else that one.
void lexClear(const char* name);
// The weighted distance of a recognised word from a lexicon word, and the proposal its
// cheapest path gives; the computation stops early above `limit`.
double lexEditDistance(const std::string& recognised, const std::string& lexicon, double limit,
                       std::string* proposal);
// The user dictionary's name, when one is set.
bool lexUserDictionary(std::string* name);
