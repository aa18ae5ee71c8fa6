// Record bytes (UTF-16 XML as the dictionary data module hands them) through the record
// append and the referenced records, over in-memory engine functions and data module.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "modsupport/xml_wrapper.h"
#include "modules/dictionary/dico_records.h"
#include "modules/dictionary/dico_content_test_support.h"

namespace {

// Every reference number has one line; its record is a small fixed one.
int32_t Lookup(DataSession, const char*, const IndexLookupRequest* r, EngineList* list, int32_t) {
  const std::string line = std::string(r->key) + "\tp\t0x00\tref." + r->key;
  dicotest::aDiL(list, line.c_str());
  return kDataDone;
}
int32_t Read(DataSession, const char*, const char*, TextBuffer* b, int32_t) {
  const std::string record = dicotest::Utf16(u"<prop><what>r\u00E9f</what></prop>");
  return dicotest::n2BP(b, record.data(), int32_t(record.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    dicotest::InstallEngine();
    verbomage::Data().lookup = Lookup;
    verbomage::Data().read = Read;
    XML_Init();
    return true;
  }();
  (void)ready;
  if (size > (1u << 16)) return 0;
  // An exact-size copy, so that a read past the end is caught.
  auto* bytes = new char[size];
  std::memcpy(bytes, data, size);
  verbomage::Buffer result;
  verbomage::DICO_AppendRecord(result.get(), bytes, int32_t(size / 2), "t\x80", "n");
  verbomage::DICO_AppendRecord(result.get(), bytes, int32_t(size / 2), nullptr, nullptr);
  verbomage::DICO_AppendRefs(result.get(), 0, bytes, int32_t(size / 2), "prop-fr");
  delete[] bytes;
  return 0;
}
