// The engine's error lines of a text check, in the check's call forms: mEL writes one line
// (word TAB position:kind TAB offset TAB length) or records a bracket of the check; RC2H, RC3D
// and RNC2H read a line's fields back; SBaI writes a user-list marker before a word. Every
// call is recorded; an error line is declined when the script answers 0 for "mEL". The lines
// of one check are numbered from 1: a check begins with mEL mode 4, or, when its caller asked
// for none, with the check's own query ifXR 42, and what the last check left is then
// forgotten, so that what the engine keeps does not grow with the paragraphs checked. A bracket
// (mEL mode 1) begins a sentence of the check; the first line after it opens it, which RNC2H tells
// with 0x40 while that bracket lasts (the check withdraws lines only within the sentence it is in).
// Engine thread.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "interfaces/english_check.h"
#include "standins/engine/offered_names.h"
#include "standins/engine/standin_script.h"
#include "standins/standin_export.h"

namespace {

constexpr int32_t kBracketSentence = 1;
constexpr int32_t kCheckStarts = 4;
constexpr int32_t kCheckQuery = 42;  // ifXR: a check begins (language, 0)
constexpr int32_t kLineWritten = 1;

// The lines of the check in progress.
struct Lines {
  int32_t lastPosition = 0;
  bool bracketOpen = false;  // a bracket was opened and no line has come since
  int32_t opener = 0;        // the position whose line opened the current bracket, 0 for none
};
Lines& State() {
  static Lines lines;
  return lines;
}

std::string Hex(const uint8_t* bytes, int n) {
  std::string text;
  char hex[4];
  for (int i = 0; i < n; ++i) {
    std::snprintf(hex, sizeof hex, i == 0 ? "%02X" : ":%02X", bytes[i]);
    text += hex;
  }
  return text;
}

}  // namespace

extern "C" STANDIN_API int32_t mEL(char* line, const char* word, const uint8_t* signature,
                                   const char* spanStart, int32_t spanLength, intptr_t offset) {
  if (line == nullptr && word == nullptr) {
    engine_standin::LogCall("mEL mode " + std::to_string(offset));
    Lines& s = State();
    if (offset == kCheckStarts) s = Lines{};
    if (offset == kBracketSentence) {
      s.bracketOpen = true;
      s.opener = 0;
    }
    return 0;
  }
  const std::string text = word != nullptr ? word : "";
  std::string logged;
  if (engine_standin::Logging()) {
    logged = "mEL " + text;
    if (signature != nullptr) logged += " " + Hex(signature, 5);
    std::string span;
    if (spanStart != nullptr && spanLength > 0) span.assign(spanStart, size_t(spanLength));
    logged += " \"" + span + "\" " + std::to_string(spanLength) + " " + std::to_string(offset);
  }
  // Called for every report, by the hundred thousand in a long run: answered by the script as
  // the check's start (ifXR 42, mEL mode 4) read it, without looking at the file again.
  const engine_standin::Answer answer = engine_standin::CallAsRead("mEL", logged);
  if ((answer.scripted && answer.value == 0) || line == nullptr) return 0;
  Lines& s = State();
  const int32_t position = ++s.lastPosition;
  if (s.bracketOpen) s.opener = position;
  s.bracketOpen = false;
  const int kind = signature != nullptr ? signature[3] - 0x80 : 0;
  std::snprintf(line, kErrorLineSize, "%s\t%X:%d\t%ld\t%d", text.c_str(), unsigned(position), kind,
                long(offset), int(spanLength));
  return kLineWritten;
}
static_assert(std::is_same_v<decltype(&mEL), ErrorLineFunction>);

// The position value of a line's second field ("<hex>:<kind>"), its kind in *kind.
extern "C" STANDIN_API int32_t RC2H(const char* field, int32_t, int32_t* kind, int32_t, int32_t) {
  if (field == nullptr) return 0;
  char* end = nullptr;
  const long position = std::strtol(field, &end, 16);
  if (kind != nullptr) *kind = *end == ':' ? int32_t(std::strtol(end + 1, nullptr, 10)) : 0;
  engine_standin::LogCall("RC2H " + std::string(field));
  return int32_t(position);
}
static_assert(std::is_same_v<decltype(&RC2H), ErrorPositionFunction>);

// The offset of a line's third field; 1 when the field held a number.
extern "C" STANDIN_API int32_t RC3D(const char* field, char* scratch, int32_t* offset) {
  if (field == nullptr) return 0;
  char* end = nullptr;
  const long value = std::strtol(field, &end, 10);
  if (scratch != nullptr) scratch[0] = 0;
  engine_standin::LogCall("RC3D " + std::string(field));
  if (end == field) return 0;
  if (offset != nullptr) *offset = int32_t(value);
  return 1;
}
static_assert(std::is_same_v<decltype(&RC3D), ErrorOffsetFunction>);

extern "C" STANDIN_API int32_t RNC2H(int32_t position, int32_t, int32_t, int32_t, int32_t,
                                     int32_t* value) {
  engine_standin::LogCall("RNC2H " + std::to_string(position));
  if (value != nullptr && State().opener != 0 && State().opener == position)
    *value |= kErrorPositionOpensBracket;
  return 1;
}
static_assert(std::is_same_v<decltype(&RNC2H), ErrorPositionFlagsFunction>);

// With the marker-text selector: the two bytes 0x01 and the marker before the word.
extern "C" STANDIN_API int32_t SBaI(int32_t marker, int32_t selector, char* buffer) {
  engine_standin::LogCall("SBaI " + std::to_string(marker) + " " + std::to_string(selector) +
                          (buffer != nullptr ? " " + std::string(buffer + 2) : std::string()));
  if (buffer == nullptr || selector != kMarkerTextSelector) return 0;
  buffer[0] = 0x01;
  buffer[1] = char(marker);
  return 1;
}
static_assert(std::is_same_v<decltype(&SBaI), MarkerTextFunction>);

namespace {

// The check's query at its start: answered as any other query, after the last check's lines
// are forgotten.
intptr_t ServeCheckQuery(int32_t selector, int32_t language, intptr_t argument) {
  State() = Lines{};
  return engine_standin::CallSelector("ifXR", selector,
                                      "ifXR " + std::to_string(selector) + " " +
                                          std::to_string(language) + " " +
                                          std::to_string(int32_t(argument)))
      .value;
}

const engine_standin::OfferSelectors kCheckQueries{"ifXR", {kCheckQuery}, &ServeCheckQuery};

const engine_standin::OfferNames kCheckLineNames{
    {"mEL", &mEL}, {"RC2H", &RC2H}, {"RC3D", &RC3D}, {"RNC2H", &RNC2H}, {"SBaI", &SBaI},
};

}  // namespace
