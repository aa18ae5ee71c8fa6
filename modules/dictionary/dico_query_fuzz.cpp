// Word-field text through query resolution, over spelling answers that echo the text's
// words as head words (so every strategy runs) and an in-memory data module.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "modsupport/xml_wrapper.h"
#include "modules/dictionary/dico_query.h"
#include "modules/dictionary/dico_content_test_support.h"

namespace {

// Echoes the word as field 2, with code p in field 4 for lengths divisible by 3 and n otherwise.
// Lengths divisible by 4 answer 0, so counting runs, non-counting runs and both whole-text
// outcomes all occur.
int32_t BdFLwO(int16_t, char* word, int32_t, TextBuffer* b, int32_t, int32_t) {
  const std::string line = std::string(word) + "\t" + word + "\t0x10\t" +
                           (std::strlen(word) % 3 == 0 ? "p" : "n") + "\n";
  dicotest::n2BP(b, line.data(), int32_t(line.size()));
  return std::strlen(word) % 4 == 0 ? 0 : 1;
}
// Writes a lead byte and the word into the buffer the request version selects, so base forms and
// forms both echo the word.
int16_t FAWs(int16_t, const char* word, FormsRequest* r, int32_t, int32_t) {
  const std::string text = std::string("\x01") + word + "\n";
  TextBuffer* b = r->version == 4 ? r->variants : r->beginning;
  if (b != nullptr) dicotest::n2BP(b, text.data(), int32_t(text.size()));
  return 0;
}
// Three lines per key with flags 0x0, 0x10 and 0x20 and a cut answer, so the repeat-scoring branch
// runs.
int32_t Lookup(DataSession, const char*, const IndexLookupRequest* r, EngineList* list, int32_t) {
  for (int i = 0; i < 3; ++i) {
    const std::string line =
        std::string(r->key) + "\tn\t0x" + std::to_string(i * 16) + "\tkey" + std::to_string(i);
    dicotest::aDiL(list, line.c_str());
  }
  return kDataCut;
}
// The what text is the key plus a braced part, which exercises the brace filter.
int32_t Read(DataSession, const char*, const char* key, TextBuffer* b, int32_t) {
  std::u16string record = u"<def><what>";
  for (const char* p = key; *p != 0; ++p) record += char16_t(uint8_t(*p));
  record += u" {x}</what></def>";
  const std::string bytes = dicotest::Utf16(record);
  return dicotest::n2BP(b, bytes.data(), int32_t(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    dicotest::InstallEngine();
    verbomage::Siblings().BdFLwO = BdFLwO;
    verbomage::Siblings().FAWs = FAWs;
    verbomage::Data().lookup = Lookup;
    verbomage::Data().read = Read;
    XML_Init();
    return true;
  }();
  (void)ready;
  if (size == 0 || size > 4096) return 0;
  // The first byte picks the five option bits; the other size - 1 bytes become the text.
  const int32_t options = data[0] & 31;
  // The text as the word field holds it: zero-terminated, exact size.
  auto* text = new char[size];
  std::memcpy(text, data + 1, size - 1);
  text[size - 1] = 0;
  char out[64];
  verbomage::DICO_ResolveQuery(text, out, sizeof out, options);
  verbomage::DICO_CompareEntries(text, out);
  delete[] text;
  return 0;
}
