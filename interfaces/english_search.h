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

// The groups of FSWs: the text buffers of the four resemblance classes, in their slots of the
// record (the other slots are not read).
struct ResultGroups {
  void* unused1[2];
  TextBuffer* class4;
  void* unused4[3];
  TextBuffer* class1;
  TextBuffer* class2;
  TextBuffer* class3;
};

// The groups of FPWs: words starting with the word, holding it inside, ending with it.
struct PositionGroups {
  void* unused1;
  TextBuffer* starting;
  void* unused3[2];
  TextBuffer* inside;
  TextBuffer* ending;
};

// The proper-name exchange: the spelling module asks the proper-name module registered for a
// dictionary for the alternatives of a found word through its export "CsmAAL", called until
// it answers 0 (state 1 first). The line buffer holds kCsmAALLineSize bytes.
constexpr char kCsmAALName[] = "CsmAAL";
constexpr int kCsmAALLineSize = 256;
// The proper-name module's "CsmCELD" writes a name group's text and key for the spelling
// module into buffers of these sizes (the key "%s_%s" as CsmAAL's lookups read it).
constexpr char kCsmCELDName[] = "CsmCELD";
constexpr int kCsmCELDTextSize = kCsmAALLineSize;
constexpr int kCsmCELDKeySize = kCsmAALLineSize;
using CsmAALFunction = int32_t (*)(int32_t state, char* word, char* info, char* codeText,
                                   char* line, int32_t flags);
