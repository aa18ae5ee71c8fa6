// The adapter object's shared behaviour: document requests, module information, scan error
// numbers, alerts and the worker coroutine.
#include "adapters/outlook/net_adapter_base.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "adapters/framework/adapter_exports.h"
#include "adapters/framework/adapter_side.h"
#include "adapters/framework/product_menu.h"
#include "adapters/framework/styled_find.h"
#include "adapters/framework/window_helpers.h"
#include "adapters/outlook/net_engine.h"
#include "standins/winsys/winsys.h"

namespace AdaptHost {

namespace {

// The adapter made most recently: set at the end of a successful constructor, and cleared by the
// destructor only when it still points at that adapter, or by ClearGlobalAdapter.
Adapter* g_adapter = nullptr;

constexpr int32_t kContextGlobal = 8;
constexpr int32_t kProgressAvailable = 1;
constexpr int32_t kProgressWindowGlobal = 16;
constexpr int32_t kProgressCountItemGlobal = 30;
constexpr int32_t kProgressTextItemGlobal = 31;
constexpr int32_t kResourceModuleInfo = 11;
constexpr int32_t kItemTextMode = 4;
constexpr int32_t kStoryMessageMode = 3;
constexpr int32_t kScanReserve = 0x800;
constexpr int32_t kSelectionScanFlags = 12;
constexpr int32_t kScanNameMax = 255;
// Scan error numbers come from two ranges, 256 to 511 and 512 to 0x7FFF; RegisterScanError picks
// the range.
constexpr int16_t kScanNumbersFirst = 256;
constexpr int16_t kScanNumbersSplit = 511;
constexpr int16_t kScanNumbersLast = 0x7FFF;
// Mode and kind values read by ScanStoriesBody.
constexpr int32_t kEveryStory = 1;
constexpr int32_t kSelectionOnly = 2;
constexpr int32_t kSelectionStory = 3;
constexpr int32_t kKindEveryStory = 1;

// Window show states.
constexpr int16_t kShowNormal = 1;
constexpr int16_t kShowMinimized = 2;
constexpr int16_t kShowMaximized = 3;
constexpr int16_t kShowNoActivate = 4;
constexpr int16_t kShowMinNoActive = 7;

// Module-information selectors of the base.
enum BaseSelector : int16_t {
  kInfoOpenSession = 9,
  kInfoCloseSession = 10,
  kInfoOpenDocument = 14,
  kInfoCloseDocument = 15,
  kInfoBeginReplace = 66,
  kInfoEndReplace = 67,
};

// A minimized window counts as minimized even if it is also zoomed; any other window is normal.
int16_t ShowStateOf(winsys::Window window) {
  if (winsys::IsIconic(window)) return kShowMinimized;
  if (winsys::IsZoomed(window)) return kShowMaximized;
  return kShowNormal;
}

}  // namespace

Adapter* GlobalAdapter() { return g_adapter; }

void ClearGlobalAdapter() {
  // The report sink is detached only when it is this adapter, so a sink installed by other code
  // stays in place.
  if (g_adapter != nullptr && OL_ReportSink() == g_adapter) OL_SetReportSink(nullptr);
  g_adapter = nullptr;
}

// The worker coroutine: runs one request at a time on its own stack.
class Adapter::Worker : public Coroutine::Routine {
 public:
  explicit Worker(Adapter* owner) : Routine(false), owner_(owner) {}
  // The routine never returns: each switch into it runs the request stored in function, and then
  // YieldToMain tells the main routine kSwitchDone because workerBusy_ has just been cleared. The
  // same worker therefore serves every later request.
  void Run() override {
    for (;;) {
      owner_->workerBusy_ = true;
      answer_ = Call();
      owner_->workerBusy_ = false;
      owner_->YieldToMain();
    }
  }
  // Both are set by RunOnWorker before each switch; copy holds the caller's bytes followed by one
  // zero byte.
  int32_t (*function)(void*) = nullptr;
  std::vector<char> copy;

  int32_t answer() const { return answer_; }

 private:
  // Nothing leaves the worker's stack: a failure is reported once its handler has ended, and
  // the request answers 0.
  int32_t Call() {
    // The error object is built inside a handler but reported only after the try statement has
    // ended; bad_alloc is caught before std::exception because it derives from it.
    std::unique_ptr<AdapterErr> failure;
    try {
      return function(copy.data());
    } catch (const std::bad_alloc&) {
      failure = std::make_unique<AdaptLib::AdaptLibErr>(kLibErrNoMemory);
    } catch (const std::exception& e) {
      failure = std::make_unique<AdaptLib::AdaptLibErr>(kLibErrStandard, e.what());
    } catch (const AdapterErr& e) {
      failure.reset(e.Clone());
    } catch (...) {
      failure = std::make_unique<AdaptLib::AdaptLibErr>(kLibErrUnknown);
    }
    failure->Report(kReportMessage);
    return 0;
  }

  Adapter* owner_;
  int32_t answer_ = 0;
};

Adapter::Adapter(uint32_t flags, int16_t formatList, int16_t scanNameList) {
  // A zero list number keeps the member's default.
  if (formatList != 0) formatList_ = formatList;
  if (scanNameList != 0) scanNameList_ = scanNameList;
  if ((flags & kAdapterWithCoroutines) != 0) {
    try {
      main_ = std::make_unique<Coroutine::Routine>(true);
      worker_ = std::make_unique<Worker>(this);
    } catch (const Coroutine::BaseErr& e) {
      worker_.reset();
      main_.reset();
      throw AdaptLib::AdaptLibErr(e.code(), "Coroutines");
    }
  }
  // The global pointer and the report sink are set only once construction can no longer fail.
  g_adapter = this;
  OL_SetReportSink(this);
}

Adapter::~Adapter() {
  main_.reset();
  worker_.reset();
  // Only a document object handed over as owned is deleted.
  if (ownsDocument_) delete document_;
  document_ = nullptr;
  scanErrors_.clear();
  if (g_adapter == this) {
    g_adapter = nullptr;
    OL_SetReportSink(nullptr);
  }
}

AdTextDocument* Adapter::SetDocumentObject(AdTextDocument* object, bool owned) {
  // An owned object is deleted on replacement, so it is never handed back: previous is null for
  // it. A null object changes nothing and only returns the current unowned object.
  AdTextDocument* previous = ownsDocument_ ? nullptr : document_;
  if (object == nullptr) return previous;
  if (ownsDocument_) delete document_;
  document_ = object;
  ownsDocument_ = owned;
  return previous;
}

intptr_t Adapter::GetMember(int32_t index) const {
  // Any index other than 0 to 5 answers 0.
  switch (index) {
    case 0: return scanValue_;
    case 1: return session_;
    case 2: return reinterpret_cast<intptr_t>(current_.token);
    case 3: return replaceBegun_;
    case 4: return registeredWindow_;
    case 5: return replaceContext_;
    default: return 0;
  }
}

intptr_t Adapter::ResourceModule() {
  // Cached once fetched; while the engine query is not bound the default value is answered and the
  // fetch is tried again on the next call.
  if (!resourceModuleFetched_ && net_engine::QueryBound()) {
    resourceModule_ = net_engine::SystemInfo(kResourceModuleInfo, 0);
    resourceModuleFetched_ = true;
  }
  return resourceModule_;
}

intptr_t Adapter::EngineContext() {
  // Retried on every call until the engine's global slot is non-zero; the context is then read
  // through that slot and kept.
  if (!engineContextFetched_) {
    const intptr_t slot = net_engine::Global(kContextGlobal);
    if (slot != 0) {
      engineContext_ = *reinterpret_cast<const intptr_t*>(slot);
      engineContextFetched_ = true;
    }
  }
  return engineContext_;
}

std::string Adapter::ListItem(int16_t list, int16_t item) {
  char buffer[512] = {};
  net_engine::IndString(ResourceModule(), buffer, list, item);
  // Forcing the last byte to zero keeps the returned string within the buffer even when the engine
  // fills all 512 bytes.
  buffer[sizeof buffer - 1] = '\0';
  return buffer;
}

bool Adapter::Alert(const std::string& text, int32_t flag) {
  const intptr_t context = EngineContext();
  // Without an engine context nothing is shown and the alert counts as accepted.
  if (context == 0) return true;
  // A message maps to kind 1, a question to 3 and anything else to 4; the alert is accepted only
  // when the engine answers 1.
  const int32_t kind = flag == kReportMessage ? 1 : flag == kReportQuestion ? 3 : 4;
  return net_engine::Alert(context, kind, text.c_str()) == 1;
}

// ---- scan error numbers ------------------------------------------------------------------

int16_t Adapter::RegisterScanError(const AdapterErr& error, bool emptyList) {
  // Scans the stored errors for the highest number used in each range, answering at once with the
  // stored number when an error with the same code is already registered. An empty list takes the
  // high range, any other the low one. Example: with 256, 257 and 512 stored, a new error gets
  // 258, or 513 with emptyList.
  int16_t lowTop = kScanNumbersFirst - 1;
  int16_t highTop = kScanNumbersSplit;
  for (const auto& [number, stored] : scanErrors_) {
    if (number >= kScanNumbersFirst && number <= kScanNumbersSplit && number > lowTop)
      lowTop = number;
    if (number > kScanNumbersSplit && number > highTop) highTop = number;
    if (stored->code() == error.code()) return number;
  }
  const int16_t top = emptyList ? highTop : lowTop;
  const int16_t limit = emptyList ? kScanNumbersLast : kScanNumbersSplit;
  // When the chosen range is used up, or when storing fails below, the answer is 1.
  if (top >= limit) return 1;
  const int16_t number = static_cast<int16_t>(top + 1);
  try {
    scanErrors_.emplace_back(number, std::unique_ptr<AdapterErr>(error.Clone()));
  } catch (...) {
    return 1;
  }
  return number;
}

const AdapterErr* Adapter::FindScanError(int16_t number) const {
  // Linear search; an unknown number gives null.
  for (const auto& [n, stored] : scanErrors_)
    if (n == number) return stored.get();
  return nullptr;
}

// ---- worker ---------------------------------------------------------------------------------

int32_t Adapter::RunOnWorker(int32_t (*function)(void*), void* data, int32_t length) {
  // A null function resumes a request that waits on the worker: length becomes the value that
  // YieldToMain answers inside the worker. This does nothing and answers 0 unless the worker is
  // busy.
  if (function == nullptr) {
    if (!workerBusy_ || worker_ == nullptr) return 0;
    resumeValue_ = length;
    Coroutine::SwitchTo(main_.get(), worker_.get(), kSwitchResume);
    return 1;
  }
  // Without a worker, while the worker holds a request, or while a run is already going on, the
  // function is simply called on the caller's stack, so a request never enters the worker twice.
  if (worker_ == nullptr || workerBusy_ || runDepth_ >= 1) return function(data);
  // The worker always works on its own copy: the caller's data may be gone by the time a
  // waiting request goes on.
  const size_t size = length > 0 ? static_cast<size_t>(length) : 0;
  // One byte more than the data so the copy is always zero-terminated, even when length is 0 or
  // negative; if it cannot be allocated the request runs directly.
  try {
    worker_->copy.assign(size + 1, '\0');
  } catch (const std::bad_alloc&) {
    return function(data);
  }
  if (size > 0) std::memcpy(worker_->copy.data(), data, size);
  worker_->function = function;
  ++runDepth_;
  // An answer of 0 means the switch did not take place, so the function is called directly
  // instead.
  const int32_t switched = Coroutine::SwitchTo(main_.get(), worker_.get(), kSwitchRun);
  --runDepth_;
  if (switched == 0) return function(data);
  // The worker's changes to its copy are written back to the caller's data. A worker still busy
  // has yielded while waiting, and the request answers 1; otherwise it answers the function's
  // result.
  if (size > 0) std::memcpy(data, worker_->copy.data(), size);
  return workerBusy_ ? 1 : worker_->answer();
}

int32_t Adapter::YieldToMain() {
  // Cleared first so a later resume that passes no value reads 0; the main routine is told
  // kSwitchWaiting while a request is still under way and kSwitchDone after it ended.
  resumeValue_ = 0;
  const int32_t answer =
      Coroutine::SwitchTo(worker_.get(), main_.get(), workerBusy_ ? kSwitchWaiting : kSwitchDone);
  return answer == 0 ? 0 : resumeValue_;
}

// ---- document requests ---------------------------------------------------------------------

int32_t Adapter::ProductMenu(int32_t modeFlags) {
  // With bit 0x8000 set nothing is shown and the flags are answered unchanged.
  if ((modeFlags & 0x8000) != 0) return modeFlags;
  ADAPT_ShowProductMenu(static_cast<uint32_t>(modeFlags));
  return 0;
}

bool Adapter::ChangeText(DocHandle document, int32_t story, int32_t start, int32_t end,
                         const char* text, int32_t length, int32_t value) {
  if (document_ == nullptr) return false;
  // In a selection scan the positions are relative to the selection: with selectionStart 40, start
  // 3 and end 7 replace 43 to 47.
  if (current_.offsetSelection != 0) {
    start += current_.selectionStart;
    end += current_.selectionStart;
  }
  const bool replaced = document_->ReplaceText(document, story, start, end, text, length, value);
  // Each successful replace marks the document modified and, during a scan with progress, raises
  // the count shown in the progress window.
  if (replaced) {
    current_.modified = 1;
    if (progress_ && progressWindow_ != 0) {
      ++progressCount_;
      const std::string count = std::to_string(progressCount_);
      net_engine::SetWindowItemText(progressWindow_, net_engine::Global(kProgressCountItemGlobal),
                                    count.c_str(), kItemTextMode);
      net_engine::RedrawLibraryWindow(net_engine::SystemWindow(progressWindow_));
    }
  }
  return replaced;
}

int32_t Adapter::FocusDocument(DocHandle, bool) { return 0; }

int32_t Adapter::StoryLength(DocHandle document, int32_t story) {
  return document_ != nullptr ? document_->GetLength(document, story) : 0;
}

bool Adapter::FindText(DocHandle document, FindRecord* request) {
  if (document_ == nullptr || request == nullptr || request->position == nullptr) return false;
  int32_t position = *request->position;
  int32_t story = request->story != nullptr ? *request->story : 0;
  // wholeWord takes the kFindScan bit of the request's flags.
  int32_t wholeWord = request->flags & kFindScan;
  // The request's scan field (its low 16 bits at byte 36) is not negative for positions
  // relative to a story scan.
  const bool scanRelative =
      static_cast<int16_t>(request->reserved38) >= 0 && current_.offsetSelection != 0;
  // Relative positions are made absolute in the scanned story, and the flag is dropped.
  if (scanRelative) {
    position += current_.selectionStart;
    story = current_.story;
    wholeWord = 0;
  }
  int32_t storySlot = story;
  int32_t* const savedStory = request->story;
  // The search reads the story through the request, so it is pointed at a local copy of the
  // adjusted story; the caller's pointer is put back afterwards.
  request->story = &storySlot;
  uint16_t foundLength = request->length;
  int32_t found = ADAPT_StyledFind(request, position, wholeWord, document, &foundLength);
  request->story = savedStory;
  // Results -1 to -3 mean nothing was found; any other value is a position.
  const bool wasFound = found >= 0 || found < -3;
  if (wasFound) {
    if ((request->flags & kFindSelect) != 0)
      document_->SetSelection(document, story, found, found + foundLength);
    if (scanRelative) found -= current_.selectionStart;
  }
  *request->position = found;
  net_engine::SetCursor(0);
  return wasFound;
}

// Blocks from TextRange are allocated with malloc, so they go back with free.
void Adapter::FreeText(char* block) { std::free(block); }

intptr_t Adapter::DocumentWindow(DocHandle document) {
  return document_ != nullptr ? document_->GetWindow(document) : 0;
}

bool Adapter::ReadSelection(DocHandle* document, int32_t* story, int32_t* start, int32_t* end) {
  if (document_ == nullptr) return false;
  // A zero handle is replaced by the host's current document and written back to the caller.
  if (*document == 0) *document = static_cast<DocHandle>(ADAPT_Request(kReqCurrentDocument, 0));
  return document_->GetSelection(*document, story, start, end);
}

char* Adapter::TextRange(DocHandle document, int32_t story, int32_t start, int32_t end,
                         int32_t* length) {
  *length = 0;
  if (end < start || document_ == nullptr) return nullptr;
  // One byte more than the range for the terminating zero: start 10 and end 14 give 5 bytes,
  // holding at most 4 text bytes.
  const size_t size = static_cast<size_t>(end) - static_cast<size_t>(start) + 1;
  char* block = static_cast<char*>(std::malloc(size));
  // The caller owns the returned block and gives it back through FreeText; any failure below frees
  // it before throwing.
  if (block == nullptr) throw std::bad_alloc();
  int32_t count = 0;
  try {
    count = document_->GetText(document, story, start, end, block);
  } catch (...) {
    std::free(block);
    throw;
  }
  if (count < 0) count = 0;
  // A count larger than the range is refused as a conversion error.
  if (static_cast<size_t>(count) > size - 1) {
    std::free(block);
    throw AdInternetErr(kNetErrConversion);
  }
  block[count] = '\0';
  *length = count;
  return block;
}

bool Adapter::SelectedText(DocHandle document, char** text, int32_t* length) {
  int32_t story = 0, start = 0, end = 0;
  // An empty selection (start not below end) answers false; length is optional.
  if (document_ == nullptr || !document_->GetSelection(document, &story, &start, &end) ||
      start >= end)
    return false;
  int32_t count = 0;
  char* block = TextRange(document, story, start, end, &count);
  if (block == nullptr) return false;
  *text = block;
  if (length != nullptr) *length = count;
  return true;
}

bool Adapter::ShowPalettes(bool show) {
  // Switches the floating palettes only when their state differs, and answers the state they had
  // before.
  const bool shown = ADAPT_FloatingState() > 0;
  if (shown != show) eXRp(show ? kFloatShowAgain : kFloatHide, 0, 0);
  return shown;
}

void Adapter::PrintDocument(intptr_t) {}

bool Adapter::ScanName(int16_t type, char* buffer) {
  int16_t item = 0;
  switch (type) {
    // Types 2 and 3 read the list's items 3 and 2.
    case 1: item = 1; break;
    case 2: item = 3; break;
    case 3: item = 2; break;
    default: return false;
  }
  std::string name = ListItem(scanNameList_, item);
  // At most 255 bytes plus the zero are copied, so the buffer must hold 256; a null buffer only
  // tests whether a name exists.
  if (name.size() > kScanNameMax) name.resize(kScanNameMax);
  if (buffer != nullptr) std::memcpy(buffer, name.c_str(), name.size() + 1);
  return !name.empty();
}

void Adapter::WriteSelection(DocHandle document, int32_t story, int32_t start, int32_t end) {
  if (document_ != nullptr) document_->SetSelection(document, story, start, end);
}

void Adapter::Update() { ADAPT_FlushPaint(); }

bool Adapter::WindowPlacement(int32_t code, DocHandle document, intptr_t insertAfter,
                              int16_t* position, int16_t* size, int16_t* show) {
  const winsys::Window window = static_cast<winsys::Window>(DocumentWindow(document));
  if (window == 0) return false;
  auto move = [&](bool resize) {
    // Without a position nothing moves; a zero insertAfter leaves the z-order alone, and a missing
    // size or resize false keeps the size.
    if (position == nullptr) return;
    uint32_t flags = winsys::SWP_NOACTIVATE;
    if (insertAfter == 0) flags |= winsys::SWP_NOZORDER;
    if (!resize || size == nullptr) flags |= winsys::SWP_NOSIZE;
    winsys::SetWindowPos(window, static_cast<winsys::Window>(insertAfter), position[1], position[0],
                         size != nullptr ? size[1] : 0, size != nullptr ? size[0] : 0, flags);
  };
  switch (code) {
    case 0: {
      if (show != nullptr) *show = ShowStateOf(window);
      int16_t frame[4] = {};
      // The engine's frame is used when it answers 0; any other answer takes the window rectangle
      // instead.
      if (net_engine::WindowFrame(static_cast<intptr_t>(window), frame) != 0) {
        winsys::Rect r{};
        winsys::GetWindowRect(window, &r);
        frame[0] = static_cast<int16_t>(r.top);
        frame[1] = static_cast<int16_t>(r.left);
        frame[2] = static_cast<int16_t>(r.bottom);
        frame[3] = static_cast<int16_t>(r.right);
      }
      if (position != nullptr) {
        position[0] = frame[0];
        position[1] = frame[1];
      }
      if (size != nullptr) {
        size[0] = static_cast<int16_t>(frame[2] - frame[0]);
        size[1] = static_cast<int16_t>(frame[3] - frame[1]);
      }
      return true;
    }
    case 1:
    // A minimized or maximized window is first shown normally without activation; code 3 then
    // moves it but keeps its size.
    case 3:
      if (ShowStateOf(window) != kShowNormal) winsys::ShowWindow(window, kShowNoActivate);
      move(code != 3);
      return true;
    case 2: move(true); return true;
    // Moves and sizes, then applies the requested show state, a minimized state becoming a
    // minimize without activation; codes not handled answer true and do nothing.
    case 10:
      move(true);
      if (show != nullptr && *show != kShowNormal)
        winsys::ShowWindow(window, *show == kShowMinimized ? kShowMinNoActive : *show);
      return true;
    case 5: winsys::ShowWindow(window, kShowMinNoActive); return true;
    default: return true;
  }
}

void Adapter::CloseSessionIfOpen() {
  if (!sessionOpen_) return;
  // The flag is cleared before the hook runs, so the session is closed only once.
  sessionOpen_ = false;
  CloseEngineSession(session_);
  session_ = 0;
}

void Adapter::RegisterWindow(intptr_t window, int16_t status, int16_t reg) {
  // Only status 1 is handled; a non-zero reg registers the window and marks the document modified,
  // while zero closes any open session before unregistering with the value kept at registration.
  if (status != 1) return;
  if (reg != 0) {
    current_.modified = 1;
    registeredWindow_ = RegisterEngineWindow(window);
    return;
  }
  CloseSessionIfOpen();
  UnregisterEngineWindow(window, registeredWindow_);
  registeredWindow_ = 0;
}

bool Adapter::ModuleInformation(int16_t selector, intptr_t argument, intptr_t out,
                                int32_t* answer) {
  // False only for selectors the base does not handle; every handled selector sets answer.
  switch (selector) {
    case kInfoOpenSession:
      // A session opens only for argument -1; out, when given, receives 0 and the answer is 1.
      if (argument != -1) {
        *answer = 0;
        return true;
      }
      sessionOpen_ = true;
      session_ = OpenEngineSession();
      if (out != 0) *reinterpret_cast<int32_t*>(out) = 0;
      *answer = 1;
      return true;
    case kInfoCloseSession:
      if (argument == -1) CloseSessionIfOpen();
      *answer = 0;
      return true;
    case kInfoOpenDocument: {
      *answer = 0;
      // argument points at a handle that is read and written back; the hook may change it, and on
      // failure or a zero handle the caller sees 0.
      DocHandle* slot = reinterpret_cast<DocHandle*>(argument);
      if (slot == nullptr) return true;
      DocHandle document = *slot;
      void* token = nullptr;
      try {
        token = OpenDocument(&document);
      } catch (...) {
        *slot = 0;
        throw;
      }
      if (document == 0) {
        *slot = 0;
        return true;
      }
      // The current state moves to previous only when another document was current; reopening the
      // same document drops its old state.
      if (current_.document != 0 && current_.document != document) previous_ = current_;
      current_ = DocumentState{};
      current_.document = document;
      current_.token = token;
      *slot = document;
      return true;
    }
    case kInfoCloseDocument: {
      *answer = 0;
      const DocHandle document = static_cast<DocHandle>(argument);
      DocumentState* state = &current_;
      // The previous document is closed when the argument names it and not the current one; any
      // other handle that is not current is reported as the wrong document, yet the current
      // document is still closed.
      if (document == previous_.document && document != 0 && document != current_.document) {
        state = &previous_;
      } else if (document != current_.document) {
        AdaptLib::AdaptLibErr(kLibErrWrongDocument).Report(kReportMessage);
      }
      const bool closingCurrent = state == &current_;
      const DocumentState closing = *state;
      CloseDocument(closing.document, closing.modified != 0, closing.token);
      // After closing the current document the previous one becomes current again, and previous is
      // always cleared.
      if (closingCurrent) current_ = previous_;
      previous_ = DocumentState{};
      return true;
    }
    case kInfoBeginReplace:
      replaceContext_ = static_cast<int32_t>(argument);
      // The begin hook's result is kept for the end hook.
      replaceBegun_ = BeginReplaceContext();
      *answer = 0;
      return true;
    case kInfoEndReplace:
      EndReplaceContext(out, replaceBegun_);
      replaceContext_ = 0;
      replaceBegun_ = 0;
      *answer = 0;
      return true;
    default: return false;
  }
}

bool Adapter::ReportScanError(const AdapterErr& error) { return error.Report(kReportMessage); }

// ---- hooks (the base does nothing) ------------------------------------------------------------

int32_t Adapter::ScanBegin(DocHandle, std::string* text) {
  // The base gives no progress text and a scan value of 0.
  text->clear();
  return 0;
}
void Adapter::ScanEnd(DocHandle, bool, bool, int32_t) {}
intptr_t Adapter::OpenEngineSession() { return 0; }
void Adapter::CloseEngineSession(intptr_t) {}
void* Adapter::OpenDocument(DocHandle*) { return nullptr; }
void Adapter::CloseDocument(DocHandle, bool, void*) {}
intptr_t Adapter::RegisterEngineWindow(intptr_t) { return 0; }
void Adapter::UnregisterEngineWindow(intptr_t, intptr_t) {}
intptr_t Adapter::BeginReplaceContext() { return 0; }
void Adapter::EndReplaceContext(intptr_t, intptr_t) {}
void Adapter::StoryHook(DocHandle, int32_t, bool, intptr_t, int32_t*, std::string* message) {
  message->clear();
}

// ---- story scan -------------------------------------------------------------------------------

void Adapter::ScanStories(DocHandle document, int32_t mode, int32_t kind, int32_t) {
  bool openedSession = false;
  // The progress fields are cleared before the scan and again after it, also when it throws, so
  // ChangeText outside a scan never updates a progress window.
  progress_ = false;
  progressWindow_ = 0;
  try {
    ScanStoriesBody(document, mode, kind, &openedSession);
  } catch (...) {
    progress_ = false;
    progressWindow_ = 0;
    throw;
  }
  progress_ = false;
  progressWindow_ = 0;
}

void Adapter::ScanStoriesBody(DocHandle document, int32_t mode, int32_t kind, bool* openedSession) {
  StoryList stories;
  // A kind of every story forces the every-story mode.
  if (kind == kKindEveryStory) mode = kEveryStory;
  net_engine::OpenCheck(kind, 0);
  progress_ = net_engine::Query(kProgressAvailable, 0, 0) != 0;
  if (progress_) progressCount_ = 0;
  progressWindow_ = net_engine::Global(kProgressWindowGlobal);
  current_.offsetSelection = 0;
  if (document_ == nullptr) return;
  if (mode == kEveryStory) {
    document_->GetStories(document, &stories);
  } else if (mode == kSelectionOnly || mode == kSelectionStory) {
    // Only a selection-only scan makes positions selection-relative; a selection-story scan reads
    // the whole story holding the selection.
    if (mode == kSelectionOnly) current_.offsetSelection = 1;
    if (document_->GetSelection(document, &current_.story, &current_.selectionStart,
                                &current_.selectionEnd))
      stories.push_back(current_.story);
  }
  // Scan begin.
  if (!sessionOpen_) {
    session_ = OpenEngineSession();
    sessionOpen_ = true;
    *openedSession = true;
  }
  // Errors of ScanEnd are swallowed so the scan's own exception, if any, goes on; the session is
  // closed only if this scan opened it.
  auto endScan = [&](bool pending) {
    try {
      ScanEnd(document, pending, progress_ && progressCount_ != 0, scanValue_);
    } catch (...) {
    }
    scanValue_ = 0;
    if (*openedSession) {
      *openedSession = false;
      CloseSessionIfOpen();
    }
  };
  try {
    std::string text;
    scanValue_ = ScanBegin(document, &text);
    if (!text.empty() && progressWindow_ != 0) {
      net_engine::SetWindowItemText(progressWindow_, net_engine::Global(kProgressTextItemGlobal),
                                    text.c_str(), kItemTextMode);
      net_engine::RedrawLibraryWindow(net_engine::SystemWindow(progressWindow_));
    }
  } catch (...) {
    // When ScanBegin fails, the scan ends with no pending work, no progress and value 0.
    try {
      ScanEnd(document, false, false, 0);
    } catch (...) {
    }
    scanValue_ = 0;
    if (*openedSession) {
      *openedSession = false;
      CloseSessionIfOpen();
    }
    throw;
  }
  // Edit scope 0 opens a bracket and answers a cookie; scope 1 with that cookie closes it, always
  // before the scan ends.
  const int32_t cookie = document_->EditScope(document, 0, progress_ ? 1 : 0, 0);
  auto endBracket = [&]() {
    try {
      document_->EditScope(document, 1, progress_ ? 1 : 0, cookie);
    } catch (...) {
    }
  };
  try {
    intptr_t handle = 0;
    for (const int32_t story : stories) {
      int32_t start = 0, end = 0;
      if (mode == kSelectionOnly) {
        start = current_.selectionStart;
        end = current_.selectionEnd;
      } else {
        end = document_->GetLength(document, story);
        // In the other modes an empty story is skipped.
        if (end == 0) continue;
      }
      if (end < start) continue;
      const size_t span = static_cast<size_t>(end) - static_cast<size_t>(start);
      // Zero-filled, with kScanReserve bytes in front of the text and one for the zero: a span of
      // 100 gives 0x800 + 101 bytes, the text starting at offset 0x800.
      std::unique_ptr<char, decltype(&std::free)> block(
          static_cast<char*>(std::calloc(span + kScanReserve + 1, 1)), &std::free);
      if (block == nullptr) throw std::bad_alloc();
      char* text = block.get() + kScanReserve;
      int32_t flags = mode == kSelectionOnly ? kSelectionScanFlags : 0;
      std::string message;
      // The hook sees the previous story's check handle (0 for the first) and may change the flags
      // used to open the next check.
      StoryHook(document, story, current_.offsetSelection != 0, handle, &flags, &message);
      if (!message.empty() && progressWindow_ != 0)
        net_engine::SetWindowItemText(progressWindow_, net_engine::Global(kProgressTextItemGlobal),
                                      message.c_str(), kStoryMessageMode);
      int32_t count = document_->GetText(document, story, start, end, text);
      if (count < 0) count = 0;
      if (static_cast<size_t>(count) > span) throw AdInternetErr(kNetErrConversion);
      text[count] = '\0';
      handle = net_engine::OpenCheck(kind, flags);
      const int16_t verdict =
          net_engine::Verify(document, story, block.get(), text, count, &handle);
      // A verdict of 0 or less ends the scan with an error numbered 1 - verdict: 0 gives 1, -2
      // gives 3.
      if (verdict <= 0) throw AdaptLib::VerifyXRErr(1 - verdict);
    }
  } catch (...) {
    endBracket();
    endScan(ADAPT_EngineHasPending() != 0);
    throw;
  }
  endBracket();
  endScan(ADAPT_EngineHasPending() != 0);
}

}  // namespace AdaptHost
