// A document of one family bound to one handle: the handle is taken with the family's Attach
// when the bound document is made and given back with its Release when it goes. Every other
// operation ignores the handle it is called with (callers pass 0) and passes the kept one to
// the family's stateless implementation. Same thread rules as the family.
#pragma once
#include <cstdint>

#include "adapters/outlook/doc_interface.h"

template <class Family>
class AdBoundDocument : public Family {
 public:
  explicit AdBoundDocument(intptr_t window) : handle_(Family::Attach(window)) {}
  ~AdBoundDocument() override { Family::Release(handle_); }
  AdBoundDocument(const AdBoundDocument&) = delete;
  AdBoundDocument& operator=(const AdBoundDocument&) = delete;
  bool GetSelection(DocHandle, int32_t* story, int32_t* start, int32_t* end) override {
    return Family::GetSelection(handle_, story, start, end);
  }
  void SetSelection(DocHandle, int32_t story, int32_t start, int32_t end) override {
    Family::SetSelection(handle_, story, start, end);
  }
  int32_t GetLength(DocHandle, int32_t story) override { return Family::GetLength(handle_, story); }
  int32_t GetText(DocHandle, int32_t story, int32_t start, int32_t end, char* buffer) override {
    return Family::GetText(handle_, story, start, end, buffer);
  }
  bool ReplaceText(DocHandle, int32_t story, int32_t start, int32_t end, const char* text,
                   int32_t length, int32_t value) override {
    return Family::ReplaceText(handle_, story, start, end, text, length, value);
  }
  void Copy(DocHandle, uint8_t whole) override { Family::Copy(handle_, whole); }
  void Cut(DocHandle) override { Family::Cut(handle_); }
  void Paste(DocHandle, uint8_t whole) override { Family::Paste(handle_, whole); }
  DocHandle handle() const { return handle_; }

 private:
  DocHandle handle_;
};
