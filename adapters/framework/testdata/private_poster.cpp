// Another process of the same user posting the framework's private message with made-up
// values to the framework's private window: codes 6 and 7 with arbitrary lParam values, then
// code 8 with the value given last, so that the test knows when all have arrived.
// Usage: private_poster <count> <seed> <last value>
#include <cstdint>
#include <cstdlib>
#include <random>

#include "standins/winsys/winsys.h"

using namespace winsys;

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const int count = std::atoi(argv[1]);
  std::mt19937_64 random(std::strtoull(argv[2], nullptr, 10));
  const auto last = static_cast<LParam>(std::strtoll(argv[3], nullptr, 10));
  const Window target = FindWindow("BrevoranPrivateMsgWnd", nullptr);
  const uint32_t message = RegisterWindowMessage("BrevoranPrivateMess");
  if (target == 0 || message == 0) return 3;
  const LParam edges[] = {0, 1, 2, 3, -1, INT32_MAX, INT64_MIN};
  for (int i = 0; i < count; ++i) {
    const WParam code = (i % 2 == 0 ? 6 : 7) | (random() & 0xFFFF0000u);
    const LParam value = i < 7 ? edges[i] : static_cast<LParam>(random());
    if (!PostMessage(target, message, code, value)) return 4;
  }
  return PostMessage(target, message, 8, last) ? 0 : 5;
}
