// Records of the English module's word and form look-ups that other modules hand to its
// exports (and to the French spelling module's exports of the same names) inside one process.
// Owned by the caller for the duration of one call; native pointers.
#pragma once
#include <cstdint>

struct TextBuffer;

// The request of FAWs: which text buffers receive which results; a null pointer skips that
// part. The two association buffers are used from version 4 on.
struct FormsRequest {
  int16_t version;
  TextBuffer* beginning;  // words with the same beginning
  TextBuffer* forms;      // the forms of mode 0x111
  TextBuffer* variants;   // the variants of mode 0x122
  void* unused[5];
  TextBuffer* association0;  // associations of code 0
  TextBuffer* association1;  // associations of code 1
};
