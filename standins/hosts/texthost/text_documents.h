// TextHost's documents and its side of the standard adapter's document requests: each
// document is a story of Windows-1252 bytes with a selection, shown by one window whose handle
// is the document's id; every request is logged, any opcode can be refused, and each document
// is written to its file after every change. User-interface thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "interfaces/standard_adapter.h"

namespace texthost {

struct Document {
  int32_t id = 0;    // the window showing it
  std::string file;  // written after every change
  std::string text;  // the main story
  int32_t selectionStart = 0;
  int32_t selectionLength = 0;
};

class Documents {
 public:
  using LogFn = std::function<void(const std::string&)>;
  explicit Documents(LogFn log) : log_(std::move(log)) {}
  ~Documents();

  // Adds a document read from file (its initial text), shown by window id.
  bool Add(int32_t id, const std::string& file);
  Document* Find(int32_t id);
  const std::vector<Document>& All() const { return documents_; }
  // The document with the focus (the first one when none has).
  int32_t current = 0;
  // Opcodes answered "not served"; opcode 2 is served only when wholeText is set.
  std::set<int16_t> refused;
  bool wholeText = false;

  // A character typed at the caret: it replaces the selection and the caret moves past it.
  void Type(int32_t id, char c);
  // The adapter's request; 0 when served.
  int16_t Serve(DocAccessRequest* r);

 private:
  void Save(const Document& d);
  int16_t Answer(DocAccessRequest* r);
  LogFn log_;
  std::vector<Document> documents_;
  std::vector<char*> handedOut_;  // opcode-2 copies until opcode 3 gives them back
};

}  // namespace texthost
