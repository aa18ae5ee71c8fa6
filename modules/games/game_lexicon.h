// Builds a game lexicon: a word list whose words are stored behind their length mark (the
// character 96 + the number of letters), with its own character tables so that its file
// carries them. Used by the lexicon builder at build time and by the tests.
#pragma once
#include <string>
#include <vector>

struct WordList;

// The words (Windows-1252; '-' stored as '+'), each given once or more; words that are empty,
// longer than kGameLexiconMaxLetters or whose characters the list cannot code are left out.
// Null when no list could be made (more than 63 different characters, no memory).
WordList* BuildGameLexicon(const std::vector<std::string>& words, int* kept);

inline constexpr int kGameLexiconMaxLetters = 26;
