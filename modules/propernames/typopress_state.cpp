/*
 * Holds the module's single state object and its default character tables, which are reset during
 * static initialization so they can be used before any PN_iDLL. PN_DefaultCharBlock fills one
 * class per byte and a fold table that maps upper to lower case. PN_IsListedParticle folds both
 * the word and a fixed, slash-separated particle list before searching. PnTextBuffer wraps one
 * engine text buffer through the bound NwBP, FrBP and ClBP.
 */
#include "modules/propernames/typopress_state.h"

#include <cstring>
#include <string>

#include "modules/propernames/brev_propernames_bindings/bound_functions.h"

namespace {
TypopressState g_state;
}

const char kPnParticles[] = "/de/d\x92/du/del/de la/da/di/della/des/ter/van/van der/von/von der/";

TypopressState& PN_State() { return g_state; }

void PN_DefaultCharBlock(PnCharBlock* block) {
  int8_t* c = block->classes;
  // Every byte starts as kPnClassOther, and only the bytes listed below get another class.
  std::memset(c, kPnClassOther, 256);
  for (int i = 'a'; i <= 'z'; ++i) c[i] = kPnClassLower;
  for (int i = 0xE0; i <= 0xFF; ++i)
    if (i != 0xF0 && i != 0xF7 && i != 0xF8 && i != 0xFE && i != 0xFF) c[i] = kPnClassLower;
  c[0x9A] = c[0x9C] = kPnClassLower;
  for (int i = 'A'; i <= 'Z'; ++i) c[i] = kPnClassUpper;
  for (int i = 0xC0; i <= 0xDD; ++i)
    if (i != 0xD0 && i != 0xD7 && i != 0xD8) c[i] = kPnClassUpper;
  c[0x8A] = c[0x8C] = kPnClassUpper;
  c[0x27] = c[0x92] = c[0xB4] = kPnClassApostrophe;
  c[0x2D] = c[0xAD] = kPnClassHyphen;
  c[0x5E] = c[0x60] = c[0x7E] = c[0xA8] = kPnClassMark;
  for (int i = '0'; i <= '9'; ++i) c[i] = kPnClassDigit;
  c[int(' ')] = c[0x81] = c[0x8F] = c[0x90] = c[0xA0] = kPnClassSeparator;
  c[int('\t')] = kPnClassTab;
  c[int('.')] = c[0xB7] = kPnClassStop;
  c[int('!')] = c[int('?')] = c[0x85] = kPnClassExclamation;
  c[int('\n')] = c[int('\r')] = kPnClassLineEnd;

  uint8_t* f = block->fold;
  for (int i = 0; i < 256; ++i) f[i] = static_cast<uint8_t>(i);
  for (int i = 'A'; i <= 'Z'; ++i) f[i] = static_cast<uint8_t>(i + 32);
  f[0x8A] = 0x9A;
  f[0x8C] = 0x9C;
  f[0x9F] = 0xFF;
  // For example 0xC9 folds to 0xE9, while 0xD7 keeps its own value.
  for (int i = 0xC0; i <= 0xDE; ++i)
    if (i != 0xD7) f[i] = static_cast<uint8_t>(i + 0x20);
  f[0x92] = 0x27;
}

void PN_ResetState() {
  g_state = TypopressState{};
  // These two fields are set to their sentinel values rather than left value-initialised.
  g_state.grammarRegistration = kPnNotRegistered;
  g_state.bindingFlag = kPnBindingUnset;
  PN_DefaultCharBlock(&g_state.chars);
}

namespace {
// The tables hold their defaults from the start, before any iDLL.
[[maybe_unused]] const bool kStateReady = (PN_ResetState(), true);

std::string Folded(const char* text, size_t length) {
  std::string s(text, length);
  for (char& ch : s) ch = static_cast<char>(PN_Fold(static_cast<uint8_t>(ch)));
  return s;
}
}  // namespace

bool PN_IsListedParticle(const char* word, size_t length) {
  // The list is folded like the word, so that the right single quote meets the apostrophe.
  static const std::string list = Folded(kPnParticles, sizeof kPnParticles - 1);
  // The slashes make only whole entries match: "Van der" becomes "/van der/" and is found, while
  // "der" becomes "/der/" and is not.
  const std::string framed = "/" + Folded(word, length) + "/";
  return list.find(framed) != std::string::npos;
}

const WordList* PN_NameList() { return PN_State().lists.list0x4; }

PnTextBuffer::PnTextBuffer() {
  // made_ is true only when NwBP answered 0, and only such a buffer is later cleared or freed.
  if (bound::NwBP != nullptr) made_ = bound::NwBP(&buffer_) == 0;
}

PnTextBuffer::~PnTextBuffer() {
  if (made_ && bound::FrBP != nullptr) bound::FrBP(&buffer_);
}

const char* PnTextBuffer::text() const {
  // Answers an empty string, never null, when no buffer was made or it holds nothing.
  return made_ && buffer_.data != nullptr && buffer_.used > 0 ? buffer_.data : "";
}

void PnTextBuffer::clear() {
  if (made_ && bound::ClBP != nullptr) bound::ClBP(&buffer_);
}
