// The document callback on requests built from bytes (buffers as large as the request says):
// never a crash, reads never past the document, answers only 0, -1 or -2.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "editor/document_window.h"
#include "editor/editor_bundle.h"
#include "standins/richedit/richedit.h"
#include "standins/winsys/winsys.h"

namespace {

int16_t MenuBundle(editor_bundle::BundleRequest*) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static winsys::Window doc = [] {
    static char dir[] = "/tmp/cbfuzz-XXXXXX";
    if (mkdtemp(dir)) setenv("XDG_RUNTIME_DIR", dir, 1);
    ED_RegisterDocumentClass();
    // A document window without the engine's menu cannot be made: a plain window with a
    // rich edit stands for an unknown window, the clipboard kind is made by hand.
    return winsys::CreateWindow(0, richedit::kClassW, "", 0, 0, 0, 10, 10, 0, 0, nullptr, nullptr);
  }();
  (void)MenuBundle;
  if (size < 24) return 0;
  int32_t f[6];
  std::memcpy(f, data, sizeof f);
  editor_bundle::AppHostRequest q{};
  q.type = f[0] % 1001;
  q.subCode = f[1] % 16;
  q.document = (f[2] & 1) ? doc : static_cast<uint32_t>(f[2]);
  q.window = (f[3] & 1) ? doc : 0;
  q.start = f[4] % 5000;
  q.length = f[5] % 5000;
  std::vector<char16_t> buffer(5000);
  size_t n = std::min<size_t>((size - 24) / 2, buffer.size());
  std::memcpy(buffer.data(), data + 24, n * 2);
  q.buffer = buffer.data();
  q.value = static_cast<int32_t>(n);
  int32_t answer = 0;
  q.answer = &answer;
  if (q.type == editor_bundle::kHostIdentify) {
    q.document = reinterpret_cast<uintptr_t>(&answer);
    q.window = 0;
  }
  if (q.type == editor_bundle::kHostEngineWindow) q.engineRecord = nullptr;
  int32_t r = ED_AppHostCallback(&q);
  if (r != 0 && r != -1 && r != -2) std::abort();
  return 0;
}
