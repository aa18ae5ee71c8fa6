// Outside input of the dictionary window: link addresses the page hands back (followed with
// no engine bound, so only their parsing runs) and options records as the engine's store
// returns them, read at start and converted from the other byte order. The first byte picks
// which.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "modules/dictionary/brev_dictionary_bindings/bound_functions.h"
#include "modules/dictionary/dico_window.h"

namespace {

std::vector<uint8_t> g_record;

int32_t ReadPref(uint32_t, int32_t, void** data, int32_t* length, int32_t, PrefByteOrderCallback,
                 int32_t) {
  if (g_record.empty()) return 0;
  void* copy = std::malloc(g_record.size());
  std::memcpy(copy, g_record.data(), g_record.size());
  *data = copy;
  *length = int32_t(g_record.size());
  return 1 + (g_record[0] & 1);  // as found, or found in an older form
}
int32_t WritePref(uint32_t, int32_t, const void*, int32_t, int32_t, PrefByteOrderCallback,
                  int32_t) {
  return 1;
}
int32_t FreePref(void* data) {
  std::free(data);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t pick = data[0];
  ++data, --size;
  if (pick & 1) {
    const std::string address(reinterpret_cast<const char*>(data), size);
    dico::DICO_FollowLink(0, address.c_str());
    char out[64];
    dico::DICO_LinkParam(address.c_str(), "word", out, sizeof out);
    dico::DICO_PercentDecode(address.c_str(), out, sizeof out);
    return 0;
  }
  bound::RdPs = &ReadPref;
  bound::WrPs = &WritePref;
  bound::FrPf = &FreePref;
  g_record.assign(data, data + size);
  dico::DICO_LoadPrefs();
  std::vector<uint8_t> swapped(g_record);
  dico::DICO_SwapPrefs(0x44355046, int16_t(pick >> 1 & 3), swapped.data(), int32_t(swapped.size()),
                       0);
  return 0;
}
