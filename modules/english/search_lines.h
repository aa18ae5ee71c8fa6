// Small helpers of the search exports over word-list queries: the lines a query reports for a
// word (RdLi) or over a whole list, collected in memory instead of an engine text buffer.
// Engine thread only.
#pragma once
#include <string>
#include <vector>

#include "modules/english/dict_descriptor.h"
#include "modules/wordlist/word_query.h"

// A query (InWLS) with the dictionary's termination tables and prefix text, its length known so
// that every sub-table of the prefix text is reached; null when memory is short.
WordQuery* SRCH_NewQuery(const DictDescriptor* d, const char* query, void* listing);
// The lines `list` reports under the query for the word (the word's subtree and its shorter
// prefixes, as RdLi walks them), parsed with the dictionary's tables. Empty for a null list, an
// empty word or one of kWQWordBufferSize characters or more.
std::vector<std::string> SRCH_QueryLines(const DictDescriptor* d, const char* query,
                                         const WordList* list, const char* word);
// Appends the text to an engine text buffer (nothing for an empty text).
void SRCH_Append(TextBuffer* output, const std::string& text);
// The text of an engine text buffer (empty without one).
std::string SRCH_Text(const TextBuffer* buffer);
// A scratch engine text buffer, freed at the end of its scope.
class ScratchBuffer {
 public:
  ScratchBuffer();
  ~ScratchBuffer();
  ScratchBuffer(const ScratchBuffer&) = delete;
  ScratchBuffer& operator=(const ScratchBuffer&) = delete;
  TextBuffer* get() { return &buffer_; }
  bool ok() const { return ok_; }

 private:
  TextBuffer buffer_{};
  bool ok_ = false;
};
