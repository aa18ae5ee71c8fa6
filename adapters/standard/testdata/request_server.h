// A small in-process document server for the tests: it plays the outside caller's
// document-access callback over one document held in memory, logs every request it sees,
// and can refuse any opcode.
#pragma once
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "interfaces/standard_adapter.h"

namespace std_testing {

struct LoggedRequest {
  int16_t opcode;
  int32_t subCode;
  int32_t document;
  int32_t start;
  int32_t length;
  std::string text;  // opcode 8: the replacement as it arrived
};

struct RequestServer {
  std::string document;          // the main story's bytes
  bool serveWholeText = true;    // opcode 2 answered with the caller's own copy
  int32_t wholeTextLength = -2;  // -2: the text's size with its zero; else this value
  int32_t selectionStart = 0;
  int32_t selectionLength = -2;  // -2: the whole document
  int32_t currentDocument = 7;   // opcode 16's answer; 0: none
  std::set<int16_t> refused;     // opcodes answered "not served"
  std::vector<LoggedRequest> log;
  int32_t released = 0;  // opcode-3 releases of the caller's own buffer
  std::vector<char*> handedOut;
  std::function<void(DocAccessRequest*)> onServe;  // runs after a request was served

  int16_t Serve(DocAccessRequest* r) {
    LoggedRequest entry{r->opcode, r->subCode, r->document, r->start, r->length, {}};
    if (r->opcode == kDocReplaceRange && r->buffer) entry.text = r->buffer;
    log.push_back(entry);
    if (refused.count(r->opcode)) return 1;
    const int16_t status = Answer(r);
    if (status == 0 && onServe) onServe(r);
    return status;
  }

  int16_t Answer(DocAccessRequest* r) {
    switch (r->opcode) {
      case kDocWholeText: {
        if (!serveWholeText) return 0;
        char* copy = new char[document.size() + 1];
        memcpy(copy, document.c_str(), document.size() + 1);
        handedOut.push_back(copy);
        r->buffer = copy;
        r->length = wholeTextLength == -2 ? int32_t(document.size() + 1) : wholeTextLength;
        r->answer = 1;
        return 0;
      }
      case kDocReleaseText:
        for (auto it = handedOut.begin(); it != handedOut.end(); ++it) {
          if (*it == r->buffer) {
            delete[] * it;
            handedOut.erase(it);
            ++released;
            return 0;
          }
        }
        return 1;
      case kDocSelection:
        r->story = 0;
        r->start = selectionStart;
        r->length = selectionLength == -2 ? int32_t(document.size()) : selectionLength;
        return 0;
      case kDocReadRange:
        if (r->start < 0 || r->length < 0 || size_t(r->start) + r->length > document.size()) {
          return 1;
        }
        memcpy(r->buffer, document.data() + r->start, size_t(r->length));
        return 0;
      case kDocStoryLength: r->length = int32_t(document.size()); return 0;
      case kDocReplaceRange:
        document.replace(size_t(r->start), size_t(r->length), r->buffer);
        return 0;
      case kDocWhichDocument:
        r->document = currentDocument;
        if (currentDocument == 0) r->subCode = 0;
        return 0;
      default: return 0;
    }
  }

  std::vector<int32_t> Notifications() const {
    std::vector<int32_t> out;
    for (const auto& e : log) {
      if (e.opcode == kDocNotify) out.push_back(e.subCode);
    }
    return out;
  }
  std::vector<int16_t> Opcodes() const {
    std::vector<int16_t> out;
    for (const auto& e : log) out.push_back(e.opcode);
    return out;
  }
  ~RequestServer() {
    for (char* p : handedOut) delete[] p;
  }
};

// The one server the plain callback below answers from.
inline RequestServer*& CurrentServer() {
  static RequestServer* server = nullptr;
  return server;
}
inline int16_t ServerCallback(DocAccessRequest* request) {
  return CurrentServer() ? CurrentServer()->Serve(request) : 1;
}

}  // namespace std_testing
