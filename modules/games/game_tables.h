// The word games' Windows-1252 character tables (letter fold, lower case, upper case) and the
// letter pool of a word. Constant tables, any thread.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Letters without accents and in lower case (œ, æ and þ kept as letters of their own).
// Each 256 bytes, indexed by an unsigned character.
const uint8_t* GameFoldTable();
const uint8_t* GameLowerTable();
const uint8_t* GameUpperTable();

inline uint8_t GameFold(char c) { return GameFoldTable()[uint8_t(c)]; }
inline uint8_t GameLower(char c) { return GameLowerTable()[uint8_t(c)]; }
inline uint8_t GameUpper(char c) { return GameUpperTable()[uint8_t(c)]; }

// The word's letters through the fold, with œ written as o e and æ as a e.
std::string GameLetterPool(std::string_view word);
// The word through the fold, character for character.
std::string GameFoldText(std::string_view word);
