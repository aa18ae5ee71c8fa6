// The HTML view's document on markup from the input: any span reads exactly the bytes the
// whole text holds there (never more than asked), and replacing a span that holds no break
// with a non-empty text leaves every unit outside the span as it was. The first three bytes
// choose the span and the replacement, the rest is the HTML.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "adapters/outlook/brev_net_adapter_bindings/bound_functions.h"
#include "adapters/outlook/html_document.h"
#include "adapters/outlook/net_errors.h"
#include "standins/htmldoc/htmldoc_test_api.h"
#include "standins/objects/control_host.h"
#include "standins/winsys/winsys.h"

namespace {

int32_t ConvertEndLines(const char* source, int32_t length, char* destination, int32_t room,
                        int32_t mode) {
  int32_t out = 0;
  for (int32_t i = 0; i < length && out < room; ++i) {
    if (mode == 16 && source[i] == '\r' && i + 1 < length && source[i + 1] == '\n') ++i;
    if (mode == 17 && source[i] == '\r') {
      destination[out++] = '\r';
      if (out < room) destination[out++] = '\n';
    } else {
      destination[out++] = mode == 16 && source[i] == '\n' ? '\r' : source[i];
    }
  }
  return out;
}

struct View {
  View() {
    bound::ConvertEndLines = reinterpret_cast<BoundFunction>(&ConvertEndLines);
    objects::AtlAxWinInit();
    host = winsys::CreateWindow(0, objects::kControlHostClass, "mshtml:", winsys::WS_POPUP, 0, 0,
                                100, 100, 0, 0, nullptr, nullptr);
    handle = document.Attach(host);
  }
  winsys::Window host;
  AdHtmlDocument document;
  DocHandle handle;
};

std::string Read(View& v, int32_t start, int32_t end) {
  std::string buffer(static_cast<size_t>(end > start ? end - start : 0) + 1, '#');
  const int32_t n = v.document.GetText(v.handle, 0, start, end, buffer.data());
  if (n < 0 || n > std::max(0, end - start) || buffer[static_cast<size_t>(n)] != '#') std::abort();
  return buffer.substr(0, static_cast<size_t>(n));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static View* view = new View;
  if (size < 3) return 0;
  const std::string html(reinterpret_cast<const char*>(data) + 3, size - 3);
  htmldoc::test::SetHtml(reinterpret_cast<objects::Unknown*>(view->handle), html);
  const int32_t length = view->document.GetLength(view->handle, 0);
  const std::string whole = Read(*view, 0, length);
  if (static_cast<int32_t>(whole.size()) != length) std::abort();
  int32_t start = data[0] % (length + 1);
  int32_t end = data[1] % (length + 2);  // may run past the end
  if (end < start) std::swap(start, end);
  const std::string part = Read(*view, start, end);
  if (part !=
      whole.substr(static_cast<size_t>(start), static_cast<size_t>(std::min(end, length) - start)))
    std::abort();

  end = std::min(end, length);
  if (whole.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)).find('\r') !=
      std::string::npos)
    return 0;
  static const char* const kReplacements[][2] = {
      {"x", "x"}, {"x\ry", "x\ry"}, {"\x01x\x01y\x01", "x y"}};
  const auto& r = kReplacements[data[2] % 3];
  if (!view->document.ReplaceText(view->handle, 0, start, end, r[0],
                                  static_cast<int32_t>(std::strlen(r[0])), 0))
    std::abort();
  const std::string expected =
      whole.substr(0, static_cast<size_t>(start)) + r[1] + whole.substr(static_cast<size_t>(end));
  if (Read(*view, 0, view->document.GetLength(view->handle, 0)) != expected) std::abort();
  return 0;
}
