// Arbitrary look-up and association texts through the form lists and their searches; every
// buffer is exactly its capacity, so that a write past it meets the address checker.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "modules/propernames/name_forms.h"
#include "modules/propernames/typopress_state.h"

namespace {
// The input is cut at its first 0: look-up text, then association text.
void Split(const uint8_t* data, size_t size, std::string* lookup, std::string* assoc) {
  const std::string all(reinterpret_cast<const char*>(data), size);
  const size_t zero = all.find('\0');
  *lookup = all.substr(0, zero);
  *assoc = zero == std::string::npos ? "" : all.substr(zero + 1);
  const size_t inner = assoc->find('\0');
  if (inner != std::string::npos) assoc->resize(inner);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string lookup, assoc;
  Split(data, size, &lookup, &assoc);
  for (int32_t flags : {0, 0x17, 0x13}) {
    auto a = std::make_unique<char[]>(kPnFormListSize);
    auto b = std::make_unique<char[]>(kPnFormListSize);
    PN_CollectNameForms(a.get(), kPnFormListSize, b.get(), lookup.c_str(), flags);
    uint8_t kind = 0;
    PN_FindNameInList("durand", assoc.c_str(), a.get(), b.get(), &kind);
    PN_FindNameInList(lookup.substr(0, 60).c_str(), assoc.c_str(), a.get(), b.get(), nullptr);
    PN_FindNameForm(a.get(), assoc.c_str(), &kind);
    PN_FindNameForm(b.get(), lookup.c_str(), nullptr);
  }
  // The value as a name: every space as the split, with its parentheses when it has them.
  const std::string value = lookup.substr(0, lookup.find('\n'));
  const char* v = value.c_str();
  const size_t open = value.find('('), close = value.find(')');
  for (size_t space = value.find(' '); space != std::string::npos;
       space = value.find(' ', space + 1)) {
    for (int32_t mode = 0; mode < 4; ++mode) {
      auto shortForm = std::make_unique<char[]>(kPnFormSize);
      auto form = std::make_unique<char[]>(kPnFormSize);
      PN_FormatNameCorrection(v, v + space, open == std::string::npos ? nullptr : v + open,
                              close == std::string::npos ? nullptr : v + close, shortForm.get(),
                              form.get(), mode);
    }
  }
  auto initials = std::make_unique<char[]>(kPnInitialsSize);
  PN_MakeInitials(v, value.size(), initials.get());
  return 0;
}
