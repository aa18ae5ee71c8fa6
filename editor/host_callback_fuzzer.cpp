// The document callback on requests built from bytes (buffers as large as the request says),
// on a real document window (the tests' bundle started, so that documents can be made), a
// clipboard document and a window that is no document: never a crash, reads never past the
// document, answers only 0, -1 or -2. Each input starts from the same document text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "editor/document_window.h"
#include "editor/editor_bundle.h"
#include "standins/richedit/richedit.h"
#include "standins/winsys/winsys.h"
#include "standins/testenv/fuzz_scratch.h"

namespace {

struct Windows {
  winsys::Window document = 0;
  winsys::Window clipboard = 0;
  winsys::Window other = 0;
  // The documents' records, which the window table keeps where the leak checker does not
  // look: held here, the windows living as long as the process.
  AppDocument* records[2] = {};
};

const Windows& Made() {
  static const Windows windows = [] {
    setenv("XDG_RUNTIME_DIR", brev_testing::FuzzScratchFolder("cbfuzz"), 1);
    ED_RegisterDocumentClass();
    Windows w;
    if (ED_StartBundleAt(EDITOR_TEST_BUNDLE, editor_bundle::kRequestFormat,
                         sizeof(editor_bundle::BundleRequest),
                         kBundleStartFlags + kBundleAddedFlags, 0, ED_AppHostCallback) == 0) {
      w.document = ED_CreateDocumentWindow(kKindDocument, "doc");
      w.clipboard = ED_CreateDocumentWindow(kKindClipboard, "clip");
    }
    w.other =
        winsys::CreateWindow(0, richedit::kClassW, "", 0, 0, 0, 10, 10, 0, 0, nullptr, nullptr);
    if (w.document == 0 || w.clipboard == 0 || w.other == 0) std::abort();
    w.records[0] = ED_Document(w.document);
    w.records[1] = ED_Document(w.clipboard);
    return w;
  }();
  return windows;
}

const char16_t kText[] = u"Le chat dort.\rUn chien aboie.";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Windows& windows = Made();
  if (size < 24) return 0;
  for (winsys::Window w : {windows.document, windows.clipboard}) {
    ED_ReplaceRange(w, 0, ED_GetTextLength(w), kText, int32_t(std::size(kText) - 1));
  }
  int32_t f[6];
  std::memcpy(f, data, sizeof f);
  // Bits 0-1 of the document and window fields: 1 the document, 2 the clipboard document,
  // 3 a window that is no document, 0 the field's value itself.
  auto window = [&](int32_t field) -> uintptr_t {
    switch (field & 3) {
      case 1: return windows.document;
      case 2: return windows.clipboard;
      case 3: return windows.other;
      default: return static_cast<uint32_t>(field);
    }
  };
  editor_bundle::AppHostRequest q{};
  q.type = f[0] % 1001;
  q.subCode = f[1] % 16;
  q.document = window(f[2]);
  q.window = window(f[3]);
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
