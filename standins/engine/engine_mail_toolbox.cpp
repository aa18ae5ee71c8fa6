// The toolbox functions the mail adapter calls: the engine's line-end conversion and the text
// editor it makes for a utility window (a popup "RichEdit20A" window at the rectangle given,
// which the caller may reparent). Every call is recorded in the call log. Host
// user-interface thread (the editor belongs to the thread that makes it).
#include <cstdint>
#include <string>

#include "standins/engine/offered_names.h"
#include "standins/engine/standin_script.h"
#include "standins/richedit/richedit.h"
#include "standins/standin_export.h"
#include "standins/winsys/winsys.h"

namespace {

constexpr int32_t kHostToEngine = 16;
constexpr int32_t kEngineToHost = 17;

}  // namespace

// Mode 16: CR LF, and a lone LF, become the engine's CR; mode 17: CR becomes CR LF (a CR LF
// already there stays one). Answers the bytes written, at most `room`; -1 for another mode.
extern "C" STANDIN_API int32_t ConvertEndLines(const char* source, int32_t length,
                                               char* destination, int32_t room, int32_t mode) {
  if (mode != kHostToEngine && mode != kEngineToHost) return -1;
  if (source == nullptr || destination == nullptr || length <= 0 || room <= 0) return 0;
  int32_t out = 0;
  for (int32_t i = 0; i < length && out < room; ++i) {
    const char c = source[i];
    if (mode == kHostToEngine) {
      if (c == '\r' && i + 1 < length && source[i + 1] == '\n') ++i;
      destination[out++] = c == '\n' ? '\r' : c;
    } else if (c == '\r') {
      if (out + 2 > room) break;  // a line end is never cut in half
      destination[out++] = '\r';
      destination[out++] = '\n';
      if (i + 1 < length && source[i + 1] == '\n') ++i;
    } else {
      destination[out++] = c;
    }
  }
  return out;
}

// rect and view: four 16-bit values top, left, bottom, right in screen coordinates. Answers
// the editor's window, 0 when none can be made (or the script answers -1 for it).
extern "C" STANDIN_API intptr_t myTENewEx(const int16_t* rect, const int16_t* view, int32_t a,
                                          int32_t b, int32_t flags) {
  std::string line = "myTENewEx";
  for (int i = 0; rect != nullptr && i < 4; ++i) line += " " + std::to_string(rect[i]);
  line += " " + std::to_string(a) + " " + std::to_string(b) + " flags=0x";
  static const char kHex[] = "0123456789ABCDEF";
  for (int shift = 28; shift >= 0; shift -= 4) line += kHex[(flags >> shift) & 0xF];
  const engine_standin::Answer answer = engine_standin::Call("myTENewEx", line);
  if ((answer.scripted && answer.value == -1) || rect == nullptr || view == nullptr) return 0;
  if (!richedit::RegisterRichEditClasses()) return 0;
  return static_cast<intptr_t>(winsys::CreateWindow(
      0, richedit::kClassA, "", winsys::WS_POPUP | richedit::ES_MULTILINE, rect[1], rect[0],
      rect[3] - rect[1], rect[2] - rect[0], 0, 0, nullptr, nullptr));
}

extern "C" STANDIN_API void myTEDispose(intptr_t editor) {
  engine_standin::LogCall("myTEDispose");
  if (editor != 0) winsys::DestroyWindow(static_cast<winsys::Window>(editor));
}

namespace {

const engine_standin::OfferNames kMailToolboxNames{
    {"ConvertEndLines", &ConvertEndLines},
    {"myTENewEx", &myTENewEx},
    {"myTEDispose", &myTEDispose},
};

}  // namespace
