// Tests only: builds dictionaries of the English module in memory, word by word with explicit
// entry bytes (DiCr + WdAd), straight into the process-wide DictTable, and the small English
// fixture that the morphology tests share. A built descriptor is open, active and enabled for
// checking; the table is freed with FreeFixtureTable. Engine thread (the test's) only.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>

#include "modules/english/dict_descriptor.h"
#include "modules/wordlist/word_list.h"

namespace enfix {

// The fixture alphabet: space 1, apostrophe 2, hyphen 3, backslash 4, a..z 5..30, A..Z 31..56,
// '.' 57, '+' 58 (compound joints are written with '+').
constexpr uint8_t kCodeFullStop = 57;
constexpr uint8_t kCodePlus = 58;
// Sets that alphabet in a descriptor's two tables.
void FillAlphabet(DictDescriptor* d);

// How a list is made: DiCr's length increment, base entry length, length mask, flags and
// version, and whether entry lengths follow the descriptor's per-code flags (a code with
// kCodeExtraByte is one byte longer, as the lexicon reader makes it).
struct ListShape {
  int8_t increment;
  int8_t base;
  uint8_t mask;
  uint8_t flags;
  int16_t version;
  bool useCodeFlags;
};
// Main, variant and user lists: code, [sub-code], [extra byte for codes 0x80 and up], flag
// byte, form byte.
constexpr ListShape kWordShape{1, 3, 0x80, kWLUseCodeFlags, 31, true};
// Termination list: code, [sub-code], the form number.
constexpr ListShape kTerminationShape{0, 2, 0, kWLUseCodeFlags, 31, true};
// Reference list: code, second byte, third byte, fourth byte.
constexpr ListShape kReferenceShape{0, 4, 0, 0, 31, false};

// Per-code flags of the descriptor (codeFlags).
enum : uint8_t {
  kRestrictedCode = 0x01,
  kSubCodedCode = 0x02,  // kCodeExtraByte: entries carry a sub-code after the code
  kMarkedCode = 0x08,    // kCodeMarked: byte 2 holds the expected case class
};
// Bits of the descriptor as the analysis over all dictionaries reads them.
constexpr int16_t kEnabledForChecking = kDictEnabledForChecking;
constexpr int16_t kActive = kDictKind0To3;

// Builds one descriptor. Failures do not stop the building: the first is kept in error().
class DescriptorBuilder {
 public:
  // Appends a descriptor of the kind to the table, with the fixture alphabet.
  explicit DescriptorBuilder(int kind);
  // Wraps an existing descriptor of the table.
  explicit DescriptorBuilder(int16_t index, bool existing);

  DictDescriptor* d() const { return d_; }
  int16_t index() const { return index_; }
  const std::string& error() const { return error_; }

  // Set per-code flags before the lists that depend on them are made.
  void SetCodeFlags(uint8_t code, uint8_t flags);
  // Makes the restricted sub-coded code's sub-code list ("/05/" form) in the prefix text and
  // points the code's termination record at it ("_XXXX").
  void SetRestrictedSubCodes(uint8_t code, const char* list);
  // Makes (or replaces) the list held in the slot.
  WordList* MakeList(WordList* DictDescriptor::*slot, const ListShape& shape);
  // Adds one word with one entry of exactly these bytes (their number must be the list's
  // entry length for the first byte).
  void Add(WordList* list, const char* word, std::initializer_list<uint8_t> entry);
  // The list's tail text (the case list): a separator line then one line per word.
  void SetCaseList(WordList* list, const char* lines);
  // Header option bit 0: consulted for capitalised words after another dictionary knew one.
  void SetCapitalisedWordsFlag();

 private:
  void Fail(const std::string& what);
  DictDescriptor* d_ = nullptr;
  int16_t index_ = -1;
  std::string error_;
};

// The shared fixture, dictionary 0 (main lexicon, kind 0):
//   walk (verb 0x81: infinitive and present through '.', -s, -ed, -ing), cat, dog, boss
//   (nouns 0x41: singular through '.', -s), happy, new (adjectives 0x11; -er), well (adverb
//   0x08), ye (restricted 0x20 only), thee / thou (restricted sub-coded 0x22, sub-codes 05 and
//   06, 05 restricted), london and "new york" (marked proper names 0xC1, case class 1, in the
//   case list), "well-known" (adjective), sugar (noun) and "sugar+plum" (0xC2, extra byte 8),
//   went (code 1, analyses in the reference list), children (0xFD, a single complete form);
//   variant list: colour; alternative list (descriptor 0's userList1): brevoran, zorp, quux
//   with form bytes 0x40, 0x80, 0xC0; a phrase list and multi-word entries allowed.
// Dictionary 1 (user dictionary, kind 2, capitalised-words flag): cat, zebu, Tristan (0x41).
// Answers "" when everything was built, else the first failure.
std::string BuildEnglishFixture();
// Frees every descriptor of the table.
void FreeFixtureTable();

// Codes of the fixture.
enum : uint8_t {
  kFxReference = 0x01,
  kFxAdverb = 0x08,
  kFxAdjective = 0x11,
  kFxRestricted = 0x20,
  kFxRestrictedSub = 0x22,
  kFxNoun = 0x41,
  kFxVerb = 0x81,
  kFxProper = 0xC1,
  kFxJoint = 0xC2,
  kFxWhole = 0xFD,
};

}  // namespace enfix
