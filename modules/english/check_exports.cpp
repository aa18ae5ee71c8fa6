// The text check's exports of Anglomorph: the table makes the linker keep them in the module.
#include "modules/english/sentence_words.h"
#include "modules/english/text_check.h"

namespace {
__attribute__((used)) const void* const kCheckExports[] = {
    reinterpret_cast<const void*>(&TeVe),
    reinterpret_cast<const void*>(&FWMy),
    reinterpret_cast<const void*>(&grWM),
};
}  // namespace
