// Name forms and look-ups of the proper-name check: the look-up of a surname in the press
// word list, the reading of its result lines into two form lists (list A one-word forms, list
// B forms of several words, each "/"-framed), initials and the forms made from them, and the
// searches in those lists and in a first name's association lines. All texts are 8-bit in the
// engine's code page. Every buffer has a fixed capacity: what does not fit is not made or not
// added. Engine thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "interfaces/propernames_module.h"

// Capacities.
constexpr size_t kPnFormListSize = 512;          // each form list of the check
constexpr size_t kPnExplanationListSize = 1024;  // list A when building explanations
constexpr size_t kPnFormSize = 256;              // one form or pattern, with its 0
constexpr size_t kPnInitialsSize = 40;           // initials of one part, with their 0
constexpr size_t kPnSurnameSize = 52;            // "|" + surname + "_" and its 0
constexpr size_t kPnMaxSurname = kPnSurnameSize - 3;
constexpr size_t kPnMaxParticlePrefix = 105;  // a line prefix compared with the particles
constexpr size_t kPnMaxSearchedValue = 259;   // a value copied for a search
constexpr size_t kPnQuerySize = 256;          // a query text, with its 0

// Results of PN_LookupProperName.
enum PnLookupResult : int16_t {
  kPnNotFound = 0,
  kPnFound = 1,
  kPnFoundWithNext = 2,
};
// Flags of PN_LookupProperName.
constexpr int32_t kPnLookupSuffix = 0x1;  // append "-GE-X0" to the first query

// Flags of PN_CollectNameForms.
enum : int32_t {
  kPnCollectInitials = 0x1,     // initials forms (mode 1) into list B
  kPnCollectAbbreviated = 0x2,  // fully abbreviated forms (mode 2) and one-word initials
  kPnCollectSpaced = 0x4,       // mode 3 instead of mode 2
  kPnCollectKinds = 0x10,       // keep each form's kind character
};
// Flags of PN_AppendNameForm.
enum : int32_t {
  kPnAppendInitials = 0x1,  // append the form's initials instead of the form
  kPnAppendKind = 0x2,      // follow the form with its kind character and "/"
};
// Modes of PN_FormatNameCorrection.
enum : int32_t {
  kPnFormFull = 0,            // every part written out
  kPnFormInitials = 1,        // the first part written out, the others as initials
  kPnFormJoined = 2,          // every part as initials, nothing between them
  kPnFormSpacedInitials = 3,  // every part as initials, separated by spaces
};

// Looks `surname` (at most kPnMaxSurname characters) up in the name list; with no hit and a
// next word, the surname, a space and that word. Result lines are appended to `buffer`.
PnLookupResult PN_LookupProperName(const char* surname, const GrammarWordRecord* next,
                                   TextBuffer* buffer, int32_t flags);

// Fills list A (capacity aSize) and list B (kPnFormListSize) from the look-up result text.
void PN_CollectNameForms(char* listA, size_t aSize, char* listB, const char* text, int32_t flags);

// Makes the form of `mode` (and, when `shortForm` is given, the short form) of a value, both
// kPnFormSize-byte buffers. firstSpace, open and close point into the value (open/close null
// when it has no parentheses). 1 when a form was made; the value is left as it is.
int32_t PN_FormatNameCorrection(const char* value, const char* firstSpace, const char* open,
                                const char* close, char* shortForm, char* form, int32_t mode);

// The initials of a name part into `buffer` (kPnInitialsSize bytes); false (and an empty
// buffer) when they do not fit.
bool PN_MakeInitials(const char* part, size_t length, char* buffer);

// Appends the form (or its initials) to the list [start, end) of `size` bytes unless the list
// holds it already or it does not fit; answers the new end.
char* PN_AppendNameForm(char* start, char* end, size_t size, const char* form, char kind,
                        int32_t flags);

// The place of `name` (folded, separators as spaces) as a whole form of `list`; with `kind`,
// only a form followed by the kind character "2" (1) or "3" (2). Null when none.
const char* PN_FindNameForm(const char* list, const char* name, uint8_t* kind);

// The first line of the associations naming the surname ("|surname_") whose prefix is not a
// particle; its value is searched in list A or B for the kind. Null when none.
const char* PN_FindNameInList(const char* surname, const char* associations, const char* listA,
                              const char* listB, uint8_t* kind);

// 1 when a character of the text has the separator class.
int32_t PN_HasSeparator(const char* text);
