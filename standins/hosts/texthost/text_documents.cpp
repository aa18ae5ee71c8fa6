/*
 * Keeps TextHost's documents in memory and answers the adapter's document requests against them.
 * Serve logs each request and turns away refused opcodes before Answer picks the document and acts
 * by opcode. A request names its document by id; 0 means the current one. Every change, whether
 * from Answer or from Type, ends in Save, which rewrites the whole file. Whole-text copies are
 * malloc'd, kept in handedOut_, and freed by a release request or by the destructor.
 */
#include "standins/hosts/texthost/text_documents.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace texthost {
namespace {

constexpr int16_t kServed = 0;
constexpr int16_t kNotServed = 1;
constexpr int32_t kWhichNone = 0;

bool InStory(const Document& d, int32_t start, int32_t length) {
  // The sum is taken in 64 bits so that a large start plus length cannot wrap. Example: with 22
  // bytes of text, start 20 and length 5 give 25 > 22, so the range is outside; start 22 and
  // length 0 is an empty range at the end and is accepted.
  return start >= 0 && length >= 0 && int64_t(start) + length <= int64_t(d.text.size());
}

}  // namespace

Documents::~Documents() {
  for (char* p : handedOut_) std::free(p);
}

bool Documents::Add(int32_t id, const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  Document d;
  d.id = id;
  d.file = file;
  d.text = bytes.str();
  // Find returns pointers into this vector, so those pointers stay valid only until the next Add.
  documents_.push_back(d);
  // The first document added becomes current, unless a document is already current.
  if (current == 0) current = id;
  return true;
}

Document* Documents::Find(int32_t id) {
  for (Document& d : documents_) {
    if (d.id == id) return &d;
  }
  return nullptr;
}

void Documents::Save(const Document& d) {
  // Readers never see a half-written file: a new file replaces the old one.
  const std::string temp = d.file + ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(d.text.data(), std::streamsize(d.text.size()));
    if (!out) return;
  }
  std::rename(temp.c_str(), d.file.c_str());
}

void Documents::Type(int32_t id, char c) {
  Document* d = Find(id);
  if (d == nullptr) return;
  // The selected bytes become the one character, so an empty selection inserts. Example: with the
  // caret at 21, typing '!' puts it at byte 21, moves the caret to 22, and logs at=21.
  d->text.replace(size_t(d->selectionStart), size_t(d->selectionLength), 1, c);
  d->selectionStart += 1;
  d->selectionLength = 0;
  log_("typed " + std::to_string(static_cast<unsigned char>(c)) + " doc=" + std::to_string(id) +
       " at=" + std::to_string(d->selectionStart - 1));
  Save(*d);
}

int16_t Documents::Serve(DocAccessRequest* r) {
  std::string line = r->opcode == kDocNotify ? "notify " + std::to_string(r->subCode)
                                             : "request " + std::to_string(r->opcode) +
                                                   " sub=" + std::to_string(r->subCode);
  line += " doc=" + std::to_string(r->document) + " story=" + std::to_string(r->story) +
          " start=" + std::to_string(r->start) + " length=" + std::to_string(r->length);
  if (r->opcode == kDocReplaceRange && r->buffer != nullptr)
    line += " text=" + std::string(r->buffer);
  log_(line);
  // Refusals are checked after logging, so refused requests still appear in the log. They return
  // before Answer, so nothing changes.
  if (refused.count(r->opcode) != 0 || (r->opcode == kDocWholeText && !wholeText)) {
    return kNotServed;
  }
  return Answer(r);
}

int16_t Documents::Answer(DocAccessRequest* r) {
  Document* d = Find(r->document != 0 ? r->document : current);
  switch (r->opcode) {
    case kDocWholeText: {
      if (d == nullptr) return kNotServed;
      auto* copy = static_cast<char*>(std::malloc(d->text.size() + 1));
      if (copy == nullptr) return kNotServed;
      std::memcpy(copy, d->text.c_str(), d->text.size() + 1);
      handedOut_.push_back(copy);
      r->buffer = copy;
      // The length counts the terminating NUL, so a 22-byte story answers 23.
      r->length = int32_t(d->text.size() + 1);
      r->answer = 1;
      return kServed;
    }
    case kDocReleaseText:
      // Only a pointer handed out here and not yet returned is freed. A second release of the same
      // pointer finds nothing and is not served.
      for (auto it = handedOut_.begin(); it != handedOut_.end(); ++it) {
        if (*it == r->buffer) {
          std::free(*it);
          handedOut_.erase(it);
          return kServed;
        }
      }
      return kNotServed;
    case kDocStoryLength:
      if (d == nullptr || r->story != 0) return kNotServed;
      r->length = int32_t(d->text.size());
      return kServed;
    case kDocReadRange:
      if (d == nullptr || r->story != 0 || r->buffer == nullptr ||
          !InStory(*d, r->start, r->length))
        return kNotServed;
      // Copies exactly length bytes and adds no terminating NUL.
      std::memcpy(r->buffer, d->text.data() + r->start, size_t(r->length));
      return kServed;
    case kDocSetSelection:
      if (d == nullptr || r->story != 0 || !InStory(*d, r->start, r->length)) return kNotServed;
      d->selectionStart = r->start;
      d->selectionLength = r->length;
      return kServed;
    case kDocReplaceRange:
      if (d == nullptr || r->story != 0 || r->buffer == nullptr ||
          !InStory(*d, r->start, r->length))
        return kNotServed;
      // The buffer is read up to its NUL. The caret goes after the new text: 4 bytes put at 17
      // over 3 bytes leave the caret at 21.
      d->text.replace(size_t(r->start), size_t(r->length), r->buffer);
      d->selectionStart = r->start + int32_t(std::strlen(r->buffer));
      d->selectionLength = 0;
      Save(*d);
      return kServed;
    case kDocWhichDocument:
      r->document = current;
      // subCode is written only when there is no current document; otherwise it keeps the caller's
      // value.
      if (current == 0) r->subCode = kWhichNone;
      return kServed;
    case kDocSelection:
      if (d == nullptr) return kNotServed;
      r->story = 0;
      r->start = d->selectionStart;
      r->length = d->selectionLength;
      return kServed;
    case kDocWindowOfDocument:
      if (d == nullptr) return kNotServed;
      r->document = d->id;  // the document's id is its window
      return kServed;
    case kDocWindowState:
      // A sub-code of 0 is answered with 1; any other sub-code is left as sent.
      if (r->subCode == 0) r->subCode = 1;  // shown normally
      return kServed;
    case kDocScopeName:
      r->answer = -1;  // the engine's own text
      return kServed;
    default: return kServed;  // notifications and requests that change nothing here
  }
}

}  // namespace texthost
