// What the help demo makes of a query as a user types it. The viewer's own search is exact (a
// query is found only as it is written in a title or keyword), and stays so; the demo first
// turns the query into spellings the collection really holds, then asks the viewer's search
// with each of them:
//   1. the query as typed;
//   2. else its words, longest runs first: each word compared without regard to case or
//      accents and in its singular or plural form, small words ("comment", "un", ...) matching
//      any small word inside a run and never starting or ending one;
//   3. else the whole query as part of a word, without regard to case or accents.
// The first step that finds a topic gives the answer; the hits of its spellings are added up
// per topic (distinct spellings never match the same place, since the viewer compares them
// exactly). Pure functions over a topic tree; any thread.
#pragma once
#include <string>
#include <vector>

#include "modules/topics/topic_map.h"

// The text with every letter in lower case and without its accent, one unit for one unit
// (the typographic apostrophe becomes "'"; other units are kept).
std::u16string FoldHelpText(const std::u16string& text);

// True for the small words a query may hold around the words it is about (folded form).
bool IsSmallHelpWord(const std::u16string& folded);

// The forms a folded word is also looked for in: itself, then its singular or plural.
std::vector<std::u16string> HelpWordForms(const std::u16string& folded);

struct HelpSearch {
  std::vector<std::u16string> asked;  // the spellings given to the viewer's search, in order
  std::vector<std::u16string> found;  // those of them that found a topic
  std::vector<TopicHit> hits;         // by descending score, equal scores in the tree's order
};

// The search of the query over the tree as described above; no hits when nothing is found.
HelpSearch SearchHelp(TopicNode* root, const std::u16string& query);
