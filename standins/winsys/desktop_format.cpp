// Serialisation of the desktop registry's records (explicit little-endian fields; text
// fields of the lists in hexadecimal so that any byte survives).
#include "standins/winsys/desktop_format.h"

#include <cstring>
#include <sstream>

namespace winsys::desktop {
namespace {

// Writes the lowest byte first, so 0x01020304 becomes 04 03 02 01 on any host.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put64(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Reverses Put32; the caller must make sure four bytes at p can be read.
uint32_t Get32(const uint8_t* p) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}
uint64_t Get64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
  return v;
}

// Two lowercase digits per byte, so a tab or newline in a class name or title cannot break a line
// or field: "A\t" becomes "x4109".
std::string Hex(const std::string& s) {
  static const char digits[] = "0123456789abcdef";
  std::string out = "x";  // never empty, so that fields never vanish
  for (unsigned char c : s) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

bool Unhex(const std::string& s, std::string* out) {
  // Refuses a missing 'x' prefix and an odd digit count; uppercase digits are refused too, since
  // Hex writes only lowercase.
  if (s.empty() || s[0] != 'x' || (s.size() - 1) % 2 != 0) return false;
  auto val = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  out->clear();
  for (size_t i = 1; i + 1 < s.size(); i += 2) {
    int hi = val(s[i]), lo = val(s[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<char>(hi * 16 + lo));
  }
  return true;
}

// Only plain decimal digits, at most ten, so the 64-bit sum cannot overflow before the range
// check: "4294967296" passes the length test and is then refused.
bool ParseU32(const std::string& s, uint32_t* out) {
  if (s.empty() || s.size() > 10) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > 0xFFFFFFFFull) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

// Keeps empty fields: "a\t\tb" gives three, and a trailing tab gives an empty last one, so field
// counts stay exact.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> f;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    f.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return f;
}

// Blank lines are dropped; getline removes only the '\n', so a trailing '\r' stays in the last
// field and makes that field fail to parse.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) out.push_back(line);
  return out;
}

}  // namespace

// Header offsets within the 44 bytes: magic 0, kind 4, window 8, message 12, wParam 16, lParam 24,
// copy value 32, copy size 40.
std::vector<uint8_t> EncodeRequest(const Request& r) {
  std::vector<uint8_t> out;
  Put32(out, kRequestMagic);
  Put32(out, static_cast<uint32_t>(r.kind));
  Put32(out, r.window);
  Put32(out, r.message);
  Put64(out, r.wParam);
  Put64(out, static_cast<uint64_t>(r.lParam));
  Put64(out, r.copyValue);
  // All ones marks "no copy data", so an empty copy-data block (size 0) stays distinct from none.
  Put32(out, r.hasCopyData ? static_cast<uint32_t>(r.copyBytes.size()) : 0xFFFFFFFFu);
  if (r.hasCopyData) out.insert(out.end(), r.copyBytes.begin(), r.copyBytes.end());
  return out;
}

// Lets a reader check the fixed header before reading the body; a kind outside 1 to
// kLastRequestKind or a body above kMaxCopyData is refused.
std::optional<uint32_t> RequestBodySize(const uint8_t* header, size_t size) {
  if (size < kRequestHeaderSize || Get32(header) != kRequestMagic) return std::nullopt;
  uint32_t kind = Get32(header + 4);
  if (kind < 1 || kind > kLastRequestKind) return std::nullopt;
  uint32_t n = Get32(header + 40);
  // No copy data: nothing follows the header.
  if (n == 0xFFFFFFFFu) return 0u;
  if (n > kMaxCopyData) return std::nullopt;
  return n;
}

std::optional<Request> DecodeRequest(const uint8_t* data, size_t size) {
  auto body = RequestBodySize(data, size);
  // The total must equal header plus announced body exactly; extra or missing bytes refuse the
  // whole record.
  if (!body || size != kRequestHeaderSize + *body) return std::nullopt;
  Request r;
  r.kind = static_cast<RequestKind>(Get32(data + 4));
  r.window = Get32(data + 8);
  r.message = Get32(data + 12);
  r.wParam = Get64(data + 16);
  r.lParam = static_cast<int64_t>(Get64(data + 24));
  r.copyValue = Get64(data + 32);
  r.hasCopyData = Get32(data + 40) != 0xFFFFFFFFu;
  if (r.hasCopyData) r.copyBytes.assign(data + kRequestHeaderSize, data + size);
  return r;
}

std::vector<uint8_t> EncodeAnswer(bool handled, int64_t result) {
  std::vector<uint8_t> out;
  Put32(out, kAnswerMagic);
  Put32(out, handled ? 1 : 0);
  Put64(out, static_cast<uint64_t>(result));
  return out;
}

bool DecodeAnswer(const uint8_t* data, size_t size, bool* handled, int64_t* result) {
  // Exact size only; a handled word other than 0 or 1 is refused rather than read as true.
  if (size != kAnswerSize || Get32(data) != kAnswerMagic) return false;
  uint32_t h = Get32(data + 4);
  if (h > 1) return false;
  *handled = h == 1;
  *result = static_cast<int64_t>(Get64(data + 8));
  return true;
}

// Always writes all eight fields; text fields go through Hex, so they never hold a tab or newline.
std::string FormatWindowLines(const std::vector<WindowLine>& lines) {
  std::string out;
  for (const auto& l : lines) {
    out += std::to_string(l.window) + "\t" + std::to_string(l.thread) + "\t" +
           std::to_string(l.pid) + "\t" + (l.visible ? "1" : "0") + "\t" + Hex(l.className) + "\t" +
           Hex(l.title) + "\t" + (l.minimised ? "1" : "0") + "\t" + (l.topmost ? "1" : "0") + "\n";
  }
  return out;
}

// Each line stands alone: a bad field count, number or hex field skips only that line, and every
// flag must be exactly 0 or 1.
std::vector<WindowLine> ParseWindowLines(const std::string& text) {
  std::vector<WindowLine> out;
  for (const auto& line : Lines(text)) {
    auto f = Fields(line);
    if (f.size() != 6 && f.size() != 8) continue;
    WindowLine l;
    uint32_t vis, minimised = 0, topmost = 0;
    if (!ParseU32(f[0], &l.window) || !ParseU32(f[1], &l.thread) || !ParseU32(f[2], &l.pid) ||
        !ParseU32(f[3], &vis) || vis > 1 || !Unhex(f[4], &l.className) || !Unhex(f[5], &l.title))
      continue;
    if (f.size() == 8 &&
        (!ParseU32(f[6], &minimised) || minimised > 1 || !ParseU32(f[7], &topmost) || topmost > 1))
      continue;
    l.visible = vis == 1;
    l.minimised = minimised == 1;
    l.topmost = topmost == 1;
    out.push_back(std::move(l));
  }
  return out;
}

// The id is written through uint32_t so a negative id survives: -1 is written as 4294967295 and
// ParseHotKeyLines casts it back to -1.
std::string FormatHotKeyLines(const std::vector<HotKeyLine>& lines) {
  std::string out;
  for (const auto& l : lines) {
    out += std::to_string(l.pid) + "\t" + std::to_string(l.block) + "\t" +
           std::to_string(l.thread) + "\t" + std::to_string(l.window) + "\t" +
           std::to_string(static_cast<uint32_t>(l.id)) + "\t" + std::to_string(l.modifiers) + "\t" +
           std::to_string(l.vk) + "\n";
  }
  return out;
}

// Exactly seven decimal fields per line; anything else skips the line.
std::vector<HotKeyLine> ParseHotKeyLines(const std::string& text) {
  std::vector<HotKeyLine> out;
  for (const auto& line : Lines(text)) {
    auto f = Fields(line);
    if (f.size() != 7) continue;
    HotKeyLine l;
    uint32_t id;
    if (!ParseU32(f[0], &l.pid) || !ParseU32(f[1], &l.block) || !ParseU32(f[2], &l.thread) ||
        !ParseU32(f[3], &l.window) || !ParseU32(f[4], &id) || !ParseU32(f[5], &l.modifiers) ||
        !ParseU32(f[6], &l.vk))
      continue;
    l.id = static_cast<int32_t>(id);
    out.push_back(l);
  }
  return out;
}

}  // namespace winsys::desktop
