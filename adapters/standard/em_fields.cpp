/*
 * Reads the fields of an EM block across its layouts and translates the caller's encodings for the
 * adapter. The block's version decides where a field lives: in the block itself, in a character
 * record pointed to by charSpec, in a result area held in resultOrKey, or in an extension that
 * charSpec points to. Options sent below kEmVersionOptionsKept are rewritten into the newer
 * encoding before they are mapped to the session word and the framework word. Two helpers convert
 * between character-pair text and an EmCharSpec in both directions, and key modifier bits are
 * remapped into the high word.
 */
#include "adapters/standard/em_fields.h"

#include <cstring>

#include "adapters/framework/framework_state.h"

namespace {

// Every session word has kSessionBase, and the kSessionPassed bits of the options are copied
// through unchanged.
constexpr uint32_t kSessionBase = 0x11020;
constexpr uint32_t kSessionPassed = 0x1 | 0x2 | 0x4 | 0x40 | 0x80;
// Host kinds above this are read as 0.
constexpr uint16_t kHostKindMax = 5;

const EmExtension* Extension(const EmBlock* block) {
  return block->version >= kEmVersionExtension
             ? reinterpret_cast<const EmExtension*>(block->charSpec)
             : nullptr;
}

}  // namespace

// A null block gives the fallback. Within an extension, charSpec and the result area are answered
// as addresses inside it, and the host kind counts only from kEmVersionHostKind with the
// kEmOptHostKind bit set. In the bare block, charSpec is the address inside a character record
// from kEmVersionCharRecord on (0 for a null record), and the result area exists only from
// kEmVersionResultArea on.
intptr_t DOC_GetEmField(const EmBlock* block, int32_t field, intptr_t fallback) {
  if (block == nullptr) return fallback;
  // A block that announces an extension without giving one carries nothing else.
  if (block->version >= kEmVersionExtension && block->charSpec == 0) {
    return field == kEmFieldVersion ? block->version : fallback;
  }
  if (const EmExtension* x = Extension(block)) {
    switch (field) {
      case kEmFieldVersion: return x->version;
      case kEmFieldOptions: return intptr_t(x->options);
      case kEmFieldNoCallback: return x->noCallback;
      case kEmFieldCallback: return reinterpret_cast<intptr_t>(x->callback);
      case kEmFieldHostWindow: return x->hostWindow;
      case kEmFieldContainer: return x->container;
      case kEmFieldCharSpec: return reinterpret_cast<intptr_t>(&x->charSpec);
      case kEmFieldResultArea: return reinterpret_cast<intptr_t>(&x->openResult);
      case kEmFieldHostKind:
        if (x->version >= kEmVersionHostKind && (x->options & kEmOptHostKind) != 0) {
          return x->hostKind <= kHostKindMax ? x->hostKind : 0;
        }
        return 0;
      default: return fallback;
    }
  }
  switch (field) {
    case kEmFieldVersion: return block->version;
    case kEmFieldOptions: return intptr_t(block->options);
    case kEmFieldHostWindow: return block->hostWindow;
    case kEmFieldContainer: return block->container;
    case kEmFieldCharSpec:
      if (block->version >= kEmVersionCharRecord) {
        auto* record = reinterpret_cast<const EmCharRecord*>(block->charSpec);
        return record == nullptr ? 0 : reinterpret_cast<intptr_t>(&record->charSpec);
      }
      return block->charSpec;
    case kEmFieldResultArea:
      return block->version >= kEmVersionResultArea ? block->resultOrKey : fallback;
    case kEmFieldHostKind: return 0;
    default: return fallback;
  }
}

// Only blocks below kEmVersionOptionsKept are rewritten: the old session field is replaced by its
// newer bits. For example, options of exactly 0x300 become 0xA00 | 0x1000 = 0x1A00.
void DOC_RewriteOldOptions(EmBlock* block) {
  if (block->version >= kEmVersionOptionsKept) return;
  const uint32_t field = block->options & kEmOptSessionField;
  uint32_t options = block->options & ~kEmOptSessionField;
  switch (field) {
    case 0x100: options |= 0xA00; break;
    case 0x200: options |= 0x200 | 0x1000; break;
    case 0x300: options |= 0xA00 | 0x1000; break;
    default: break;
  }
  block->options = options;
}

// Session field 0x100 adds 0x100, field 0x200 adds 0x300, and any other value adds nothing.
uint32_t DOC_MapOptions(uint32_t options) {
  uint32_t session = kSessionBase | (options & kSessionPassed);
  if (options & kEmOptSession100000) session |= 0x100000;
  if (options & kEmOptSession200000) session |= 0x200000;
  if (options & kEmOptWindowOfDocument) session |= 0x4000000;
  switch (options & kEmOptSessionField) {
    case 0x100: session |= 0x100; break;
    case 0x200: session |= 0x300; break;
    default: break;
  }
  return session;
}

// kOptNoContainerSubclass is always set. With a caller menu 0x400 and kOptNoKeyboardHook are
// added, and otherwise 0x600.
uint32_t DOC_FrameworkOptions(uint32_t options) {
  uint32_t framework = kOptNoContainerSubclass;
  if (options & kEmOptFramework1) framework |= kOptKeepDocumentAboveEngine;
  if (options & kEmOptFramework10) framework |= kOptClearBlockFlags;
  if (options & kEmOptFramework4000) framework |= kOptThreadedDocuments;
  framework |= (options & kEmOptCallerMenu) ? 0x400 | kOptNoKeyboardHook : 0x600;
  return framework;
}

// Reads (character, kind) pairs up to a zero character. Kind '<' appends the character to less,
// with at most 255 kept before the terminating NUL, so less needs 256 bytes and must outlive spec,
// which points at it. For example, "a<b<c=" gives less "ab" and equal 'c'. Unknown kinds are
// ignored.
void DOC_CharSpecFromPairs(const uint8_t* pairs, EmCharSpec* spec, char* less) {
  memset(spec, 0, sizeof *spec);
  spec->hostCode144 = 0x80;
  spec->hostCode143 = 0x7F;
  int32_t n = 0;
  for (; pairs != nullptr && pairs[0] != 0; pairs += 2) {
    const uint8_t c = pairs[0], kind = pairs[1];
    switch (kind) {
      case '<':
        if (n < 255) less[n++] = char(c);
        break;
      case '=': spec->equal = c; break;
      case '>': spec->greater = c; break;
      case '?': spec->question = c; break;
      case 254: spec->kind254 = c; break;
      default: break;
    }
    if (kind == 0) break;  // a text ending between a character and its kind
  }
  less[n] = 0;
  spec->lessText = less;
}

// Writes the pairs back in the order '<', '=', '>', '?', 254 and skips zero characters. The text
// needs room for 2 × (kPairTextLessLimit + 4) + 1 bytes, and false means only the terminator was
// written.
bool DOC_BuildCharSpecText(const EmCharSpec* spec, char* text) {
  int32_t at = 0;
  auto put = [&](uint8_t c, uint8_t kind) {
    if (c == 0) return;
    text[at++] = char(c);
    text[at++] = char(kind);
  };
  if (spec->lessText != nullptr) {
    for (int32_t i = 0; i < kPairTextLessLimit && spec->lessText[i] != 0; ++i) {
      put(uint8_t(spec->lessText[i]), '<');
    }
  }
  put(spec->equal, '=');
  put(spec->greater, '>');
  put(spec->question, '?');
  put(spec->kind254, 254);
  text[at] = 0;
  return at != 0;
}

// Only the high-word bits 0x200, 0x400 and 0x100 survive, as 0x1, 0x2 and 0x4. For example,
// 0x05000047 becomes 0x00060047, and 0x82000048 loses its 0x8000 bit and becomes 0x00010048.
int32_t DOC_MapKeyModifiers(int32_t key) {
  const uint32_t high = uint32_t(key) >> 16;
  uint32_t mapped = 0;
  if (high & 0x200) mapped |= 0x1;
  if (high & 0x400) mapped |= 0x2;
  if (high & 0x100) mapped |= 0x4;
  return int32_t((mapped << 16) | (uint32_t(key) & 0xFFFF));
}
