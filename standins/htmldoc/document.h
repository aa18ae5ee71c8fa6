// The document object behind the control "mshtml" and the objects it hands out (body,
// ranges, selection, markup pointers). Internal to the stand-in; one thread (the view's).
#pragma once
#include <set>
#include <string>
#include <vector>

#include "standins/htmldoc/htmldoc.h"
#include "standins/htmldoc/htmldoc_test_api.h"
#include "standins/htmldoc/markup.h"
#include "standins/winsys/winsys_types.h"

namespace htmldoc {

inline constexpr objects::Guid kIidDocumentSelf = {
    0x7A3C1E70, 0x5B2D, 0x4E11, {0x9C, 0x01, 0x42, 0x72, 0x65, 0x76, 0x48, 0x70}};

const test::Knobs& CurrentKnobs();

class Document final : public IHTMLDocument2, public IMarkupServices {
 public:
  Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  HResult QueryInterface(const objects::Guid& iid, void** out) override;
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override;

  HResult get_body(IHTMLElement** out) override;
  HResult get_selection(IHTMLSelectionObject** out) override;
  HResult get_readyState(Bstr* out) override;
  HResult put_designMode(const char16_t* value) override;
  HResult get_designMode(Bstr* out) override;
  HResult queryCommandEnabled(const char16_t* command, VariantBool* out) override;
  HResult execCommand(const char16_t* command, VariantBool showUi, objects::Variant value,
                      VariantBool* done) override;

  HResult CreateMarkupPointer(IMarkupPointer** out) override;
  HResult MovePointersToRange(IHTMLTxtRange* range, IMarkupPointer* start,
                              IMarkupPointer* end) override;
  HResult MoveRangeToPointers(IMarkupPointer* start, IMarkupPointer* end,
                              IHTMLTxtRange* range) override;

  // The content.
  const std::vector<Token>& tokens() const { return tokens_; }
  const std::vector<Unit>& units();
  // Replaces [begin, end) by its tags and `inserted` after the tags that lead the span;
  // answers the position after the inserted tokens. Live positions follow.
  size_t Replace(size_t begin, size_t end, const std::vector<Token>& inserted);
  void SetContent(std::vector<Token> tokens);
  // Positions that follow edits (ranges, pointers); registered while they live.
  void Track(size_t* position) { tracked_.insert(position); }
  void Untrack(size_t* position) { tracked_.erase(position); }

  struct Selection {
    bool control = false;
    size_t start = 0, end = 0;  // token positions; a control selection covers its object
  };
  Selection& selection() { return selection_; }
  bool SelectionEmpty();

  // The view.
  void AttachView(winsys::Window view) { view_ = view; }
  winsys::Window view() const { return view_; }
  void ViewGone() { view_ = 0; }
  void StartLoading(int messages) { pendingLoad_ = messages; }
  void LoadStep();
  void TypeCharacter(char16_t c);
  bool RunCommand(const std::u16string& command);

 private:
  ~Document();
  bool CommandEnabled(const std::u16string& command);
  bool CopySelection();
  void DeleteSelection();
  bool PasteClipboard();

  uint32_t refs_ = 1;
  std::vector<Token> tokens_;
  std::vector<Unit> units_;
  bool unitsValid_ = false;
  Selection selection_;
  std::set<size_t*> tracked_;
  winsys::Window view_ = 0;
  int pendingLoad_ = 0;
  bool designMode_ = false;
};

// Forgets a view whose document is going (view.cpp).
void ForgetView(winsys::Window view);

// The document behind any of its interfaces, or null.
Document* DocumentOf(Unknown* object);

}  // namespace htmldoc
