// Byte formats of the desktop registry: the request and answer records exchanged between
// processes over their sockets, and the text records of the window and hot-key lists.
// Readers take any bytes and refuse what is not well formed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace winsys::desktop {

// Input kinds (4-6) act as the user would on another process's window: kActivate brings the
// window to the front; kKey delivers a key (message = virtual key, wParam 1 when going up) to
// the focus there; kMenuBarLoop runs a menu-bar loop choosing the bar item and the popup item
// by text (the copy-data bytes: bar text, a zero byte, item text).
enum class RequestKind : uint32_t {
  kPost = 1,
  kSend = 2,
  kHotKey = 3,
  kActivate = 4,
  kKey = 5,
  kMenuBarLoop = 6,
};
inline constexpr uint32_t kLastRequestKind = 6;

// Request record, little-endian: u32 magic "WSDQ", u32 kind, u32 window, u32 message,
// u64 wParam, i64 lParam, u64 copy-data value, u32 copy-data size, then the copy-data bytes.
// For a hot key: window = receiving window (0: the thread), message = hot-key id,
// wParam = modifiers | key << 16, lParam = receiving thread.
struct Request {
  RequestKind kind = RequestKind::kPost;
  uint32_t window = 0;
  uint32_t message = 0;
  uint64_t wParam = 0;
  int64_t lParam = 0;
  bool hasCopyData = false;
  uint64_t copyValue = 0;
  std::vector<uint8_t> copyBytes;
};
inline constexpr size_t kRequestHeaderSize = 44;
inline constexpr uint32_t kRequestMagic = 0x51445357;  // "WSDQ"
inline constexpr uint32_t kAnswerMagic = 0x41445357;   // "WSDA"
inline constexpr uint32_t kMaxCopyData = 16u << 20;
// Answer record: u32 magic "WSDA", u32 handled (0/1), i64 result.
inline constexpr size_t kAnswerSize = 16;

std::vector<uint8_t> EncodeRequest(const Request& r);
// The copy-data size announced by a header (to read the rest); nullopt for a bad header.
std::optional<uint32_t> RequestBodySize(const uint8_t* header, size_t size);
std::optional<Request> DecodeRequest(const uint8_t* data, size_t size);
std::vector<uint8_t> EncodeAnswer(bool handled, int64_t result);
bool DecodeAnswer(const uint8_t* data, size_t size, bool* handled, int64_t* result);

// Window line: window, thread, pid, visible, class (hex), title (hex), then minimised and
// topmost. Lines of six fields (written before the last two existed) read as neither.
struct WindowLine {
  uint32_t window = 0, thread = 0, pid = 0;
  bool visible = false;
  std::string className, title;
  bool minimised = false;
  bool topmost = false;
};
std::string FormatWindowLines(const std::vector<WindowLine>& lines);
std::vector<WindowLine> ParseWindowLines(const std::string& text);

struct HotKeyLine {
  uint32_t pid = 0, block = 0, thread = 0, window = 0;
  int32_t id = 0;
  uint32_t modifiers = 0, vk = 0;
};
std::string FormatHotKeyLines(const std::vector<HotKeyLine>& lines);
std::vector<HotKeyLine> ParseHotKeyLines(const std::string& text);

}  // namespace winsys::desktop
