// The mail adapter's exceptions and their reports.
#include "adapters/outlook/net_errors.h"

#include <cstdio>
#include <cstring>

namespace {

ReportSink* g_sink = nullptr;

constexpr size_t kMessageMax = 511;
// These are items of the error format list: 2 when the error carries a non-empty message, 3
// otherwise. In list 512, item 1 shows a number and item 9 the error's value, such as the HRESULT
// of code 9.
constexpr int16_t kFormatWithMessage = 2;
constexpr int16_t kFormatWithoutMessage = 3;
constexpr int16_t kNumberItem = 1;
constexpr int16_t kValueItem = 9;

bool Show(const std::string& text, int32_t flag) {
  return g_sink != nullptr ? g_sink->Alert(text, flag) : true;
}

}  // namespace

// Walks the format until the output reaches 511 bytes. For example, "Error %d: %s" with 7 and
// "disk" gives "Error 7: disk". Hex and unsigned print the low 32 bits, so -1 with %x gives
// "ffffffff" while %d gives "-1".
std::string OL_FormatMessage(const std::string& format, int64_t number, const std::string& text) {
  std::string out;
  for (size_t i = 0; i < format.size() && out.size() < kMessageMax; ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < format.size() && std::strchr("-+ #0", format[j]) != nullptr) ++j;
    while (j < format.size() && format[j] >= '0' && format[j] <= '9') ++j;
    while (j < format.size() && format[j] == 'l') ++j;
    const char conversion = j < format.size() ? format[j] : '\0';
    if (conversion == 's') {
      out += text;
    } else if (conversion != '\0' && std::strchr("diuxX", conversion) != nullptr) {
      // Only the conversion itself is honoured; flags and width are not needed here.
      char buffer[32];
      if (conversion == 'x' || conversion == 'X')
        std::snprintf(buffer, sizeof buffer, conversion == 'x' ? "%llx" : "%llX",
                      static_cast<unsigned long long>(static_cast<uint32_t>(number)));
      else if (conversion == 'u')
        std::snprintf(buffer, sizeof buffer, "%llu",
                      static_cast<unsigned long long>(static_cast<uint32_t>(number)));
      else
        std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(number));
      out += buffer;
    } else {
      // An unknown conversion keeps the '%' and copies the characters after it as plain text, so
      // "%q" stays "%q".
      out += '%';
      continue;
    }
    i = j;
  }
  // Appending the text can pass 511 bytes, so the result is cut again.
  if (out.size() > kMessageMax) out.resize(kMessageMax);
  return out;
}

void OL_SetReportSink(ReportSink* sink) { g_sink = sink; }
ReportSink* OL_ReportSink() { return g_sink; }

namespace AdaptHost {

AdapterErr::AdapterErr(int32_t code, const char* message)
    : code_(code), hasMessage_(message != nullptr), message_(message != nullptr ? message : "") {}

bool AdapterErr::Report(int32_t flag) const {
  if (code_ == 0) return true;
  if (g_sink == nullptr) return true;
  const int16_t item =
      hasMessage_ && !message_.empty() ? kFormatWithMessage : kFormatWithoutMessage;
  const std::string format = g_sink->ListItem(g_sink->ErrorFormatList(), item);
  return Show(OL_FormatMessage(format, code_, message_), flag);
}

}  // namespace AdaptHost

// The item is the code's low 16 bits, and a missing text falls back to item 1 showing those bits.
// Code 0x50001 uses item 1 and shows 5, its high half. Item 9 shows the value, and any other item
// is shown as it is, cut to 511 bytes.
bool AdInternetErr::Report(int32_t flag) const {
  if (g_sink == nullptr) return true;
  int16_t item = static_cast<int16_t>(code() & 0xFFFF);
  std::string format = g_sink->ListItem(kNetErrorList, item);
  if (format.empty()) {
    item = kNumberItem;
    format = g_sink->ListItem(kNetErrorList, kNumberItem);
  }
  std::string text;
  const bool fallback = item == kNumberItem && (code() & 0xFFFF) != kNumberItem;
  if (fallback)
    text = OL_FormatMessage(format, code() & 0xFFFF, message());
  else if (item == kNumberItem)
    text = OL_FormatMessage(format, (static_cast<uint32_t>(code()) >> 16) & 0xFFFF, message());
  else if (item == kValueItem)
    text = OL_FormatMessage(format, value_, message());
  else
    text = format.substr(0, kMessageMax);
  return Show(text, flag);
}

namespace AdaptLib {

bool AdaptLibErr::Report(int32_t flag) const {
  // With a message, the base report uses item 2 or 3. Without one, the code itself names the item,
  // so kLibErrNoMemory shows item 5 of the error format list.
  if (hasMessage()) return AdapterErr::Report(flag);
  if (code() == 0 || g_sink == nullptr) return true;
  const std::string format =
      g_sink->ListItem(g_sink->ErrorFormatList(), static_cast<int16_t>(code()));
  return Show(OL_FormatMessage(format, code(), message()), flag);
}

}  // namespace AdaptLib
