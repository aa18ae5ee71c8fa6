/*
 * Builds English dictionaries for tests directly in the process-wide table. A DescriptorBuilder
 * either appends a new descriptor with the fixture alphabet or wraps an existing one; per-code
 * flags, the restricted sub-code text, word lists, entries and the case list are then set through
 * it. Methods that touch the descriptor return early when there is none, and failures are
 * collected rather than stopping the build. Only the first failure is kept, so a caller builds
 * everything and checks error() once. Code flags must be set before the lists that use them are
 * made. BuildEnglishFixture clears the table, builds both fixture dictionaries and returns the
 * first failure or an empty string.
 */
#include "modules/english/descriptor_builder_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "modules/english/english_test_support.h"
#include "modules/english/lexicon_format.h"
#include "modules/wordlist/word_list_format.h"

namespace enfix {

void FillAlphabet(DictDescriptor* d) {
  // The tests' small alphabet, then the two codes the morphology needs beside it.
  entest::Alphabet a;
  a.Set('.', kCodeFullStop);
  a.Set('+', kCodePlus);
  // The raw copies below depend on these asserts: the test alphabet's tables must have exactly the
  // descriptor's sizes.
  static_assert(sizeof a.charToCode == sizeof d->charToCode);
  static_assert(sizeof a.codeToChar == sizeof d->codeToChar);
  std::memcpy(d->charToCode, a.charToCode, sizeof d->charToCode);
  std::memcpy(d->codeToChar, a.codeToChar, sizeof d->codeToChar);
}

DescriptorBuilder::DescriptorBuilder(int kind) {
  index_ = DICT_Add();
  // DICT_Add's answer is looked up again, and a missing descriptor is recorded as a failure,
  // leaving d_ null so every later descriptor step is skipped.
  d_ = DICT_Get(index_);
  if (d_ == nullptr) {
    Fail("DICT_Add");
    return;
  }
  FillAlphabet(d_);
  // The kind is masked into kindAndFlags, and only kinds up to 3 are marked active; kinds 0 and 2
  // of the fixture both are. An openCount of 1 leaves the descriptor open.
  d_->kindAndFlags = static_cast<int16_t>(kind & kDictKindMask);
  d_->stateBits = static_cast<int16_t>(kEnabledForChecking | (kind <= 3 ? kActive : 0));
  d_->openCount = 1;
}

// The bool only selects this overload: the descriptor is looked up, never created.
DescriptorBuilder::DescriptorBuilder(int16_t index, bool) : d_(DICT_Get(index)), index_(index) {
  if (d_ == nullptr) Fail("no descriptor " + std::to_string(index));
}

void DescriptorBuilder::Fail(const std::string& what) {
  // Later messages are ignored, so the first failure, usually the cause of the others, is the one
  // reported.
  if (error_.empty()) error_ = what;
}

void DescriptorBuilder::SetCodeFlags(uint8_t code, uint8_t flags) {
  if (d_ != nullptr) d_->codeFlags[code] = flags;
}

void DescriptorBuilder::SetRestrictedSubCodes(uint8_t code, const char* list) {
  if (d_ == nullptr) return;
  // The list is appended to the existing prefix text, and its start offset is the old length. For
  // the fixture the text is empty first, so "/05/" starts at 0 and the record reads "_0000"; a
  // second list would start at 4 and read "_0004".
  const size_t old = d_->prefixText != nullptr ? std::strlen(d_->prefixText) : 0;
  const size_t add = std::strlen(list);
  char* text = static_cast<char*>(std::realloc(d_->prefixText, old + add + 1));
  if (text == nullptr) return Fail("prefix text");
  // add + 1 bytes carry the terminator along, and the stored length counts it.
  std::memcpy(text + old, list, add + 1);
  d_->prefixText = text;
  d_->prefixTextLength = static_cast<int32_t>(old + add + 1);
  uint8_t* record = d_->terminations + code * kLexTerminationRecord;
  char ref[8];
  // Four hex digits after the underscore make a five-character reference that fits ref with its
  // terminator for offsets up to 0xFFFF.
  std::snprintf(ref, sizeof ref, "_%04X", static_cast<unsigned>(old));
  // Bytes 0 through 6 of the code's record are written: a zero, the five reference characters and
  // a closing zero.
  record[0] = 0;
  std::memcpy(record + 1, ref, 5);
  record[6] = 0;
}

WordList* DescriptorBuilder::MakeList(WordList* DictDescriptor::*slot, const ListShape& shape) {
  if (d_ == nullptr) return nullptr;
  int16_t error = 0;
  WordList* l = DiCr(d_->codeToChar, d_->charToCode, shape.increment, shape.base, shape.mask,
                     shape.flags, shape.version, &error);
  if (l == nullptr) {
    Fail("DiCr " + std::to_string(error));
    return nullptr;
  }
  // The list shares the descriptor's flag array rather than copying it, and each code flagged as
  // carrying an extra byte gets one more entry byte. This is why thee's sub-coded entry needs four
  // bytes where a plain noun's needs three.
  if (shape.useCodeFlags) {
    l->codeFlags = d_->codeFlags;
    for (int c = 0; c < kCodeFlagsSize; ++c)
      if (d_->codeFlags[c] & kCodeExtraByte) ++l->entryLengthTable[c];
  }
  // Whatever list the slot held is freed before the slot is reassigned, so making the same slot
  // twice replaces the list.
  DiFr(d_->*slot);
  d_->*slot = l;
  return l;
}

void DescriptorBuilder::Add(WordList* list, const char* word,
                            std::initializer_list<uint8_t> entry) {
  if (list == nullptr) return Fail(std::string("no list for ") + word);
  std::vector<uint8_t> bytes(entry);
  // The byte count is checked against the list's own entry length for the first byte before WdAd
  // is called, so a wrong entry is reported by word rather than added. Code flags are consulted
  // only when the list was made to follow them.
  const int16_t expected =
      WL_EntryLength(list, bytes.data(), list->entryLengthTable,
                     (list->flags & kWLUseCodeFlags) ? list->codeFlags : nullptr);
  if (expected != static_cast<int16_t>(bytes.size()))
    return Fail(std::string("entry length of ") + word + ": " + std::to_string(bytes.size()) +
                " given, " + std::to_string(expected) + " expected");
  const int16_t r = WdAd(list, word, bytes.data(), nullptr, 0);
  // A WdAd answer of zero or less is recorded as a failure together with the word.
  if (r <= 0) Fail(std::string("WdAd ") + word + " answered " + std::to_string(r));
}

void DescriptorBuilder::SetCaseList(WordList* list, const char* lines) {
  if (list == nullptr) return Fail("no list for the case list");
  const size_t n = std::strlen(lines);
  // The list gets its own copy, and any earlier tail text is freed, so the list owns its case
  // list.
  char* text = static_cast<char*>(std::malloc(n + 1));
  if (text == nullptr) return Fail("case list");
  std::memcpy(text, lines, n + 1);
  std::free(list->tailText);
  list->tailText = text;
}

void DescriptorBuilder::SetCapitalisedWordsFlag() {
  if (d_ == nullptr) return;
  int16_t options = 0;
  // The 16-bit options word is read and written with memcpy so no alignment of the header offset
  // is assumed.
  std::memcpy(&options, d_->header + kLexBlockOptions, 2);
  options = static_cast<int16_t>(options | 1);
  std::memcpy(d_->header + kLexBlockOptions, &options, 2);
}

std::string BuildEnglishFixture() {
  // The table is freed first so repeated builds start from an empty table.
  FreeFixtureTable();
  DescriptorBuilder m(0);
  // Code flags come before MakeList because it reads them into the lists' entry lengths.
  m.SetCodeFlags(kFxRestricted, kRestrictedCode);
  m.SetCodeFlags(kFxRestrictedSub, kRestrictedCode | kSubCodedCode);
  m.SetCodeFlags(kFxProper, kMarkedCode);
  m.SetRestrictedSubCodes(kFxRestrictedSub, "/05/");

  WordList* main = m.MakeList(&DictDescriptor::mainList, kWordShape);
  // Entries: code, [sub-code], [extra], flag byte, form byte.
  m.Add(main, "walk", {kFxVerb, 0x00, 0x11, 0x01});
  m.Add(main, "cat", {kFxNoun, 0x21, 0x02});
  m.Add(main, "dog", {kFxNoun, 0x01, 0x03});
  m.Add(main, "boss", {kFxNoun, 0x01, 0x04});
  m.Add(main, "happy", {kFxAdjective, 0x02, 0x05});
  m.Add(main, "new", {kFxAdjective, 0x02, 0x06});
  m.Add(main, "well", {kFxAdverb, 0x04, 0x07});
  m.Add(main, "ye", {kFxRestricted, 0x01, 0x08});
  m.Add(main, "thee", {kFxRestrictedSub, 0x05, 0x01, 0x09});
  m.Add(main, "thou", {kFxRestrictedSub, 0x06, 0x01, 0x0A});
  m.Add(main, "london", {kFxProper, 0x01, 0x01, 0x0B});
  m.Add(main, "new york", {kFxProper, 0x01, 0x01, 0x0C});
  m.Add(main, "well-known", {kFxAdjective, 0x02, 0x0D});
  m.Add(main, "sugar", {kFxNoun, 0x01, 0x0E});
  m.Add(main, "sugar+plum", {kFxJoint, 0x08, 0x01, 0x0F});
  m.Add(main, "went", {kFxReference, 0x80, 0x10});
  m.Add(main, "children", {kFxWhole, 0x42, 0x03, 0x11});
  m.SetCaseList(main, "\nLondon\nNew York\n");
  main->version = 31;

  WordList* term = m.MakeList(&DictDescriptor::list0x2, kTerminationShape);
  // '.': what a word found whole stands for; other words: endings written backwards.
  m.Add(term, ".", {kFxAdjective, 0x01});
  m.Add(term, ".", {kFxRestrictedSub, 0x06, 0x01});
  m.Add(term, ".", {kFxNoun, 0x01});
  m.Add(term, ".", {kFxVerb, 0x01});
  m.Add(term, ".", {kFxVerb, 0x02});
  m.Add(term, ".", {kFxWhole, 0x07});
  m.Add(term, "s", {kFxNoun, 0x02});
  m.Add(term, "s", {kFxVerb, 0x03});
  m.Add(term, "de", {kFxVerb, 0x05});
  m.Add(term, "gni", {kFxVerb, 0x06});
  m.Add(term, "re", {kFxAdjective, 0x02});

  WordList* ref = m.MakeList(&DictDescriptor::list0x4, kReferenceShape);
  // The reference shape ignores code flags, so this entry is always four bytes whatever code it
  // starts with.
  m.Add(ref, "went", {kFxVerb, 0x04, 0x00, 0x10});

  WordList* variants = m.MakeList(&DictDescriptor::list0x200, kWordShape);
  m.Add(variants, "colour", {kFxNoun, 0x01, 0x12});

  WordList* alternative = m.MakeList(&DictDescriptor::userList1, kWordShape);
  m.Add(alternative, "brevoran", {kFxNoun, 0x01, 0x40});
  m.Add(alternative, "zorp", {kFxNoun, 0x01, 0x80});
  m.Add(alternative, "quux", {kFxNoun, 0x01, 0xC0});

  // Multi-word entries are allowed and a phrase list exists (its keys are not needed here).
  m.MakeList(&DictDescriptor::list0x2000, kWordShape);
  // Dictionary 0 fails fast: its error returns before dictionary 1 is built.
  m.d()->kindAndFlags = static_cast<int16_t>(m.d()->kindAndFlags | kDictMultiWord);
  if (!m.error().empty()) return "dictionary 0: " + m.error();

  // Kind 2 is also marked active, and its header options word gets bit 0.
  DescriptorBuilder u(2);
  u.SetCapitalisedWordsFlag();
  WordList* user = u.MakeList(&DictDescriptor::mainList, kWordShape);
  // "cat" is also in dictionary 0, which lets the merge over all dictionaries show that a shared
  // candidate is written once.
  u.Add(user, "cat", {kFxNoun, 0x04, 0x20});
  u.Add(user, "zebu", {kFxNoun, 0x01, 0x21});
  u.Add(user, "Tristan", {kFxNoun, 0x01, 0x22});
  if (!u.error().empty()) return "dictionary 1: " + u.error();
  return "";
}

void FreeFixtureTable() { DICT_FreeTable(); }

}  // namespace enfix
