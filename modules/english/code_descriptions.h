// Grammatical code descriptions: the words that tell a reader what an analysis code means (its
// class and sub-class, a verb's tense, auxiliary and usage, a word's gender and number forms
// and its article forms). Every word comes from string list 2000 of the module's resources:
// an item holds pieces separated by '/', and a piece is wrapped in style markers unless plain
// mode is on. The code picks the item and the piece; the describers add a few fixed particles.
// Plain mode is process-global state (switched on and off around one call). Engine thread only.
#pragma once
#include <cstdint>

#include "interfaces/engine_services.h"
#include "modules/english/dict_descriptor.h"
#include "platform/system/export.h"

// The string list of the descriptions.
constexpr int32_t kCodeStringList = 2000;
// Style markers around a piece.
constexpr uint8_t kCodeMarkerLead = 0x0B;
constexpr uint8_t kCodeMarkerOpen = 0x85;
constexpr uint8_t kCodeMarkerClose = 0x87;
// The typographic apostrophe (Windows-1252).
constexpr uint8_t kCodeTypoApostrophe = 0x92;

// Flags of CODE_DescribeGrammar.
enum : int32_t {
  kGrammarAskUserList = 0x1,  // ask the user list, not the main list, whether a code has a byte
  kGrammarPlain = 0x2,
  kGrammarRecordBytes = 0x4,  // the code is AnalysisRecord bytes, else a code text
};
// Flags of CODE_DescribeForm.
enum : int32_t {
  kFormNoForm = 0x1,
  kFormPlain = 0x2,
  kFormNoPieces = 0x4,
};
// Flags of gSfG.
enum : int32_t {
  kGenderTabSeparator = 0x1,  // a TAB between two forms of one field instead of a piece
  kGenderPlain = 0x2,
};
// Kinds gSfG writes.
enum GenderKind : int16_t {
  kGenderNothing = 0,
  kGenderArticles = 1,
  kGenderForms = 2,
  kGenderVerb = 3,
};
// Results of gSfG.
enum GenderResult : int16_t { kGenderDone = 0, kGenderBadIndex = -1 };

// Appends piece p of item i of list 2000 (with markers unless plain mode is on). An item with
// fewer than p separators, or a list the engine does not give, appends nothing.
void CODE_AppendPiece(TextBuffer* output, int item, int piece);
// The same after emptying the output. With a null output: plain mode on (piece 1) or off (0).
void CODE_WritePiece(TextBuffer* output, int item, int piece);
bool CODE_PlainMode();

// The family and details of a code (given as record bytes or as a code text). Answers output.
TextBuffer* CODE_DescribeGrammar(DictDescriptor* d, const char* form, const void* code,
                                 TextBuffer* output, int32_t flags);
// One analysed form: the form with its grammatical pieces. The form may be changed in place
// (capitals; a final apostrophe becomes 'e'). Answers output.
TextBuffer* CODE_DescribeForm(DictDescriptor* d, char* form, const uint8_t* record,
                              TextBuffer* output, int32_t flags);

BREV_EXPORT int16_t gSfG(const int16_t* index, const char* word, const char* codeText,
                         TextBuffer* output, int16_t* kind, int32_t flags);
// The conjugation export: this module gives no tables.
BREV_EXPORT int16_t gSfC(intptr_t a, intptr_t b, intptr_t c, intptr_t d, intptr_t e, intptr_t f);

// The numbers of a code text "0x%02x %02x %02x" ('*' as fifth character when starred): the code
// read with C rules, the second from the sixth character (when the text has 7 or more), the
// third from the ninth (10 or more). Missing numbers are 0.
struct CodeTextNumbers {
  uint32_t n1;
  uint32_t n2;
  uint32_t n3;
  bool starred;
};
CodeTextNumbers CODE_ReadCodeText(const char* text);
