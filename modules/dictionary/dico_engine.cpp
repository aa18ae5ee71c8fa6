/*
 * Wraps the engine services reached through the module's name-bound slots, and each helper checks
 * its slot before calling and otherwise gives a neutral result (false, 0, null or ""). Buffer
 * helpers treat a zero return from the engine as success. List helpers first give the raw slots
 * their call shapes with As. Siblings and Data each hand out one function-local table, built on
 * its first call.
 */
#include "modules/dictionary/dico_engine.h"

#include <cstring>

namespace verbomage {
namespace {

// The window-library and engine names bound without a signature of their own, in the call
// shapes the engine gives them.
using NewListFunction = EngineList* (*)();
using FreeListFunction = int32_t (*)(EngineList* list);
using AppendLineFunction = int32_t (*)(EngineList* list, const char* line);
using ListCountFunction = int32_t (*)(EngineList* list, int32_t selector);
using ListTextFunction = const char* (*)(EngineList* list);
using PseudoLengthFunction = int32_t (*)(const char* position, int32_t a, int32_t b);

// Gives a raw slot the call shape F; each caller tests the result for null before calling it.
template <typename F, typename Slot>
F As(Slot slot) {
  return reinterpret_cast<F>(slot);
}

}  // namespace

SiblingCalls& Siblings() {
  static SiblingCalls calls;
  return calls;
}

DataCalls& Data() {
  static DataCalls calls;
  return calls;
}

bool NewBuffer(TextBuffer* buffer) {
  *buffer = TextBuffer{};
  return bound::NwBP != nullptr && bound::NwBP(buffer) == 0;
}

void FreeBuffer(TextBuffer* buffer) {
  // Frees only a buffer that holds data, then zeroes it so a second FreeBuffer does nothing.
  if (bound::FrBP != nullptr && buffer->data != nullptr) bound::FrBP(buffer);
  *buffer = TextBuffer{};
}

void ClearBuffer(TextBuffer* buffer) {
  if (bound::ClBP != nullptr) bound::ClBP(buffer);
}

bool AppendBytes(TextBuffer* buffer, const void* bytes, int32_t count) {
  // A zero or negative count appends nothing and counts as success without reaching the slot.
  if (count <= 0) return true;
  return bound::n2BP != nullptr && bound::n2BP(buffer, bytes, count) == 0;
}

bool AppendFormatted(TextBuffer* buffer, const char* format, intptr_t argument) {
  return bound::A2BP != nullptr && bound::A2BP(buffer, format, argument) == 0;
}

int32_t TextLength(const TextBuffer* buffer) {
  if (buffer == nullptr || buffer->data == nullptr || buffer->used <= 0) return 0;
  // used includes the terminating zero: "hello" with used 6 gives 5.
  return buffer->used - 1;
}

EngineList* NewList() {
  auto f = As<NewListFunction>(bound::npLi);
  return f != nullptr ? f() : nullptr;
}

void FreeList(EngineList* list) {
  auto f = As<FreeListFunction>(bound::frLi);
  if (f != nullptr && list != nullptr) f(list);
}

void EmptyList(EngineList* list) {
  auto f = As<FreeListFunction>(bound::emLi);
  if (f != nullptr && list != nullptr) f(list);
}

bool AppendLine(EngineList* list, const char* line) {
  auto f = As<AppendLineFunction>(bound::aDiL);
  return f != nullptr && list != nullptr && f(list, line) == 0;
}

int32_t LineCount(EngineList* list) {
  auto f = As<ListCountFunction>(bound::gLobj);
  return f != nullptr && list != nullptr ? f(list, kEngineListLineCount) : 0;
}

const char* ListText(EngineList* list) {
  auto f = As<ListTextFunction>(bound::gLDP);
  const char* text = f != nullptr && list != nullptr ? f(list) : nullptr;
  return text != nullptr ? text : "";
}

std::string LineOf(EngineList* list, int32_t n) {
  const char* text = ListText(list);
  // Counts lines from 1 by line feeds: for "a\nb\n", n 2 gives "b", while n 3 reaches the final
  // zero and gives "". An n of 0 or below never matches.
  for (int32_t i = 1; *text != 0; ++i) {
    const char* end = std::strchr(text, '\n');
    size_t length = end != nullptr ? size_t(end - text) : std::strlen(text);
    if (i == n) return std::string(text, length);
    if (end == nullptr) break;
    text = end + 1;
  }
  return std::string();
}

int32_t PseudoLength(const char* text) {
  auto f = As<PseudoLengthFunction>(bound::GBaI);
  // GBaI takes two further arguments, both passed as 0 here.
  return f != nullptr ? f(text, 0, 0) : 0;
}

void* SiblingExport(intptr_t module, const char* name) {
  return bound::myGetProcAddress != nullptr && module != 0 ? bound::myGetProcAddress(module, name)
                                                           : nullptr;
}

}  // namespace verbomage
