// The user-interface language from the POSIX locale variables.
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "standins/kernel/kernel.h"

namespace kernel {
namespace {

// Given when no variable is set, for "C" and "POSIX", and for any language missing from the table.
constexpr uint16_t kEnglishUs = 0x0409;

struct LanguageEntry {
  const char* code;    // ISO 639 language, lower case
  const char* region;  // ISO 3166 region, upper case; "" for the language's default
  uint16_t id;
};

// The default region of a language comes first among its rows.
constexpr LanguageEntry kLanguages[] = {
    {"en", "", 0x0409},   {"en", "GB", 0x0809}, {"en", "AU", 0x0C09}, {"en", "CA", 0x1009},
    {"en", "IE", 0x1809}, {"fr", "", 0x040C},   {"fr", "BE", 0x080C}, {"fr", "CA", 0x0C0C},
    {"fr", "CH", 0x100C}, {"fr", "LU", 0x140C}, {"de", "", 0x0407},   {"de", "CH", 0x0807},
    {"de", "AT", 0x0C07}, {"es", "", 0x0C0A},   {"es", "MX", 0x080A}, {"it", "", 0x0410},
    {"it", "CH", 0x0810}, {"nl", "", 0x0413},   {"nl", "BE", 0x0813}, {"pt", "", 0x0816},
    {"pt", "BR", 0x0416}, {"ja", "", 0x0411},   {"zh", "", 0x0804},   {"zh", "TW", 0x0404},
    {"ru", "", 0x0419},   {"pl", "", 0x0415},   {"sv", "", 0x041D},   {"da", "", 0x0406},
    {"nb", "", 0x0414},   {"fi", "", 0x040B},   {"ko", "", 0x0412},   {"ar", "", 0x0401},
};

// An empty value counts as unset, so LC_ALL="" with LANG "es_ES.UTF-8" gives Spanish.
const char* LocaleText() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != 0) return value;
  }
  return nullptr;
}

uint16_t LanguageFromLocale(const char* locale) {
  if (locale == nullptr) return kEnglishUs;
  // language[_REGION][.codeset][@modifier]
  char language[4] = {};
  char region[4] = {};
  size_t i = 0;
  // Takes two or three lower-case letters; "C" and "POSIX" start upper case, stop at i 0 and fall
  // back to US English.
  while (i < 3 && locale[i] >= 'a' && locale[i] <= 'z') {
    language[i] = locale[i];
    ++i;
  }
  // Only the end, '_', '.' or '@' may follow the letters: "fr@euro" passes with no region, while
  // "english" fails at its fourth letter.
  if (i < 2 || (locale[i] != 0 && locale[i] != '_' && locale[i] != '.' && locale[i] != '@')) {
    return kEnglishUs;
  }
  if (locale[i] == '_') {
    const char* r = locale + i + 1;
    // Up to three upper-case letters form the region and anything after them is ignored:
    // "fr_CA.UTF-8" gives "CA".
    for (size_t k = 0; k < 3 && r[k] >= 'A' && r[k] <= 'Z'; ++k) region[k] = r[k];
  }
  const LanguageEntry* fallback = nullptr;
  // An exact language and region match returns at once; otherwise the language's first row, its
  // default, is used, so "fr_XX" gives 0x040C.
  for (const LanguageEntry& e : kLanguages) {
    if (std::strcmp(e.code, language) != 0) continue;
    if (std::strcmp(e.region, region) == 0) return e.id;
    if (fallback == nullptr) fallback = &e;
  }
  return fallback != nullptr ? fallback->id : kEnglishUs;
}

}  // namespace

// The variables are read again at every call, so a changed environment shows at once.
uint16_t GetUserDefaultUILanguage() { return LanguageFromLocale(LocaleText()); }
uint16_t GetUserDefaultLangID() { return LanguageFromLocale(LocaleText()); }

}  // namespace kernel

extern "C" uint16_t GetUserDefaultUILanguage() { return kernel::GetUserDefaultUILanguage(); }
