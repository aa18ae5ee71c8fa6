// Phrases built from bytes through CsmPV, then every word through CsmCELD, the key through
// geDi and the name through CsmAAL, with arbitrary look-up lines, item numbers, keys and code
// texts. Output texts are exactly their capacity, so that a write past them meets the
// address checker.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "modules/propernames/name_check.h"
#include "modules/propernames/name_texts.h"
#include "modules/propernames/propernames_test_support.h"

namespace {

// Reads the fuzz input. Once the bytes run out, Byte gives 0 and Text gives a shorter or empty
// string, so an input of any length still runs every step.
struct Reader {
  const uint8_t* p;
  size_t left;
  uint8_t Byte() {
    if (left == 0) return 0;
    --left;
    return *p++;
  }
  std::string Text(size_t n) {
    n = n < left ? n : left;
    std::string s(reinterpret_cast<const char*>(p), n);
    p += n;
    left -= n;
    return s;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pntest::SetUpModule();
  PN_ResetAlternatives();
  PN_State().grammarRegistration = 3;
  Reader r{data, size};
  // Each phrase has 1 to 24 words.
  const int count = 1 + r.Byte() % 24;
  std::vector<pntest::WordShape> words;
  for (int i = 0; i < count; ++i) {
    pntest::WordShape w;
    const uint8_t shape = r.Byte();
    // Bits 0x1, 0x2 and 0x4 of the shape byte choose the word flags, and bit 0x8 puts a separator
    // after the word.
    w.flags = uint16_t(shape & 0x1 ? kWordCapitalFirst : 0) |
              uint16_t(shape & 0x2 ? kWordJoinedNext : 0) |
              uint16_t(shape & 0x4 ? kWordJoinedFlag40 : 0);
    w.separatorAfter = (shape & 0x8) != 0;
    // Each word gets 0 to 3 analysis entries of four arbitrary bytes.
    for (int k = 0, n = r.Byte() % 4; k < n; ++k)
      w.entries.push_back({r.Byte(), r.Byte(), r.Byte(), r.Byte()});
    w.text = r.Text(r.Byte() % 12);
    words.push_back(w);
  }
  // A single look-up text of up to 1020 bytes serves as every word's list lines and as its
  // associations.
  const std::string lines = r.Text(r.Byte() * 4);
  for (const pntest::WordShape& w : words) {
    std::string folded = w.text;
    for (char& c : folded) c = char(PN_Fold(uint8_t(c)));
    // The key is folded and followed by "_", in the same form as the check's queries.
    pntest::L().lines[folded + "_"] = lines;
    pntest::A().code1[w.text] = lines;
  }
  pntest::Phrase phrase(words);
  PN_CsmIS();
  PN_CsmPV(0, phrase.records(), phrase.count());
  // `n` also takes 0 and count+1, so CsmCELD sees word numbers just outside the phrase. A quarter
  // of the time, a word's item number is first overwritten with an arbitrary byte.
  for (int n = 0; n <= count + 1; ++n) {
    if (n >= 1 && n <= count && r.Byte() % 4 == 0) phrase.records()[n - 1].itemNumber = r.Byte();
    GrammarErrorRecord e{};
    e.words = phrase.records();
    e.wordNumber = uint8_t(n);
    auto text = std::make_unique<char[]>(kCsmAALLineSize);
    auto key = std::make_unique<char[]>(kCsmAALLineSize);
    const char* start = nullptr;
    int32_t length = 0;
    if (PN_CsmCELD(&e, text.get(), key.get(), &start, &length) == 1) {
      // The key follows the same five-character lead as the block built for the last geDi call.
      const std::string block = "12345" + std::string(key.get());
      auto item = std::make_unique<ErrorItem>();
      item->extra = const_cast<char*>(block.c_str());
      PN_GeDi(item.get(), 0xC);
    }
  }
  const std::string key = "12345" + r.Text(r.Byte());
  auto item = std::make_unique<ErrorItem>();
  item->extra = const_cast<char*>(key.c_str());
  PN_GeDi(item.get(), 0);
  auto name = std::make_unique<char[]>(kCsmAALLineSize);
  auto codes = std::make_unique<char[]>(kCsmAALLineSize);
  // The name and code texts are at most 249 bytes each.
  const std::string nameText = r.Text(r.Byte() % 250);
  std::memcpy(name.get(), nameText.c_str(), nameText.size() + 1);
  const std::string codeText = r.Text(r.Byte() % 250);
  std::memcpy(codes.get(), codeText.c_str(), codeText.size() + 1);
  pntest::L().lines[nameText + "_"] = lines;
  pntest::NameList().ext.extraEntryLength = r.Byte();
  auto code = std::make_unique<char[]>(2);
  int32_t state = 1;
  // At most 200 calls are made, ending early when CsmAAL answers 0, so a state that never reaches
  // 0 cannot stall the run.
  for (int calls = 0; calls < 200 && state != 0; ++calls)
    state = PN_CsmAAL(state, name.get(), code.get(), codes.get(), nullptr, 1);
  PN_CsmES();
  return 0;
}
