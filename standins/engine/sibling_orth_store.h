// The spelling stand-in's dictionary ('Orth', sibling_orth.cpp): the spelling lines of a
// dictionary store (its "[orth]" and "[orth forms]" sections, dind_store_format.h) as the
// stand-in's exports read them: entries by head, forms by word, alphabetical neighbours, the
// lines each export writes, and the grammatical fields of an entry. Built once per store and
// then only read, so any number of threads may read one.
//
// "[orth]" lines: <head> TAB <category letter><nature> TAB <code text> TAB <key> [TAB <synonym
// keys separated by ','>]. "[orth forms]" lines: <form> TAB <head> [TAB <the category letters
// of the head's entries the form belongs to>]; without letters a form belongs to every entry.
// Words are equal without regard to the case of A to Z; the entries stand in alphabetical
// order, accented letters beside their base letters. The store's texts are UTF-8; what the
// stand-in hands its callers, and what they ask, is Windows-1252.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "standins/engine/dind_store.h"

namespace orth_standin {

// One spelling line of the store, as views into its text.
struct Entry {
  std::string_view head, nature, code, key, synonyms;
  // The category letter (the first byte of the nature column), 0 for none.
  char Letter() const { return nature.empty() ? 0 : nature[0]; }
  // The nature without its category letter.
  std::string_view Nature() const { return nature.empty() ? nature : nature.substr(1); }
};

struct Form {
  std::string_view form, head, letters;
};

class Spelling {
 public:
  // The spelling lines of the store; null when it has no "[orth]" section.
  static std::shared_ptr<const Spelling> Of(std::shared_ptr<const dind_store::Store> store);

  const std::vector<Entry>& Entries() const { return entries_; }

  // The entries whose head is the word (Windows-1252), in the store's order.
  std::vector<const Entry*> Heads(const std::string& word) const;
  // The entries of the word: its own, then those of the heads it is a form of (each once).
  std::vector<const Entry*> EntriesOf(const std::string& word) const;
  // The forms of an entry's head that belong to its category, the head first (UTF-8).
  std::vector<std::string> FormsOf(const Entry& entry) const;
  // Where the word would stand among the entries (the first whose head sorts at or after it).
  size_t Position(const std::string& word) const;
  // The entry a line of the stand-in's lines names: by its key (column 4) and code (column
  // 3), else by its head (column 1); null when none.
  const Entry* EntryOfLine(const std::string& line) const;
  // The entry of the head with the category letter, or null.
  const Entry* EntryOfLetter(const std::string& head, char letter) const;

 private:
  std::shared_ptr<const dind_store::Store> store_;  // keeps the views valid
  std::vector<Entry> entries_;                      // sorted by head, lower-cased
  std::vector<Form> forms_;                         // sorted by form, lower-cased
};

// Texts of the store (UTF-8) for the callers (Windows-1252); characters outside it are left
// out.
std::string ForCaller(std::string_view utf8);
// A caller's text (Windows-1252) as the store writes it.
std::string ForStore(const std::string& cp1252);
// A-Z lower-cased.
std::string Lower(std::string_view text);

// The lines the exports write for an entry (Windows-1252, without line break):
//   BdFLwO: <head> TAB <head lower-cased> TAB <code> [TAB <category letter>]
//   BdAL:   <head> TAB <nature> TAB <code> TAB <key>
std::string AnalysisLine(const Entry& e, bool letterColumn);
std::string EntryLine(const Entry& e);

// Whether a candidate line's code text fits the code text of the line the caller chose, by the
// numbers of the code texts (N1 the code, N2 and N3 the bytes after it).
bool CodeFits(const std::string& chosen, const std::string& candidate);

// Column (from 1) of a TAB-separated line; "" when it has fewer columns.
std::string Column(const std::string& line, size_t column);

}  // namespace orth_standin
