// The clipboard transfer and the transfer document.
#include "adapters/outlook/clipboard_transfer.h"

#include <cstring>

#include "adapters/outlook/mail_masking.h"
#include "adapters/outlook/net_adapter_base.h"
#include "platform/system/sys_module_name.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_clipboard.h"

namespace {

// The one live TransferDocument, set only at the end of a successful constructor and cleared by
// its destructor. The timer and the probe use it to reach the viewer window.
TransferDocument* g_transfer = nullptr;
// kWaiting from the moment a transfer arms its wait until its timer fires or OL_KillTransferTimer
// runs; 0 otherwise.
int32_t g_waiting = 0;
// kChangeNone after a reset, kChangeSeen once NoteChange runs, and kChangeChainBroken when the
// probe saw no notice.
int32_t g_change = kChangeNone;
// The id of the timer a transfer armed; 0 when none is armed.
uintptr_t g_timer = 0;
// Registered on first use in OL_TakeFingerprint; 0 means not registered yet.
uint32_t g_htmlFormat = 0;

constexpr int32_t kWaiting = 2;
// Counted as a successful join in the constructor, together with error 0.
constexpr uint32_t kErrInvalidWindowHandle = 1400;
// The viewer window keeps the next viewer in its user data, the change callback at extra offset 0
// and its data at offset 8, which is why the viewer class asks for 16 extra bytes.
constexpr int kNextViewerLong = winsys::GWLP_USERDATA;
constexpr int kCallbackLong = 0;
constexpr int kCallbackDataLong = 8;
constexpr uint32_t kModifierWaitMs = 2000;

winsys::LResult ClipboardViewerProc(winsys::Window w, uint32_t msg, winsys::WParam wp,
                                    winsys::LParam lp);

// The module that contains ClipboardViewerProc, so classes are registered and unregistered with
// the same instance.
winsys::Instance ModuleInstance() {
  return reinterpret_cast<winsys::Instance>(
      DLIB_GetAddressModule(reinterpret_cast<const void*>(&ClipboardViewerProc)));
}

winsys::LResult ClipboardViewerProc(winsys::Window w, uint32_t msg, winsys::WParam wp,
                                    winsys::LParam lp) {
  const auto next = static_cast<winsys::Window>(winsys::GetWindowLongPtr(w, kNextViewerLong));
  if (msg == winsys::WM_DRAWCLIPBOARD) {
    // The notice goes down the chain before the callback runs, and the next viewer's answer is
    // returned as this window's own.
    winsys::LResult answer = next != 0 ? winsys::SendMessage(next, msg, wp, lp) : 0;
    auto callback =
        reinterpret_cast<void (*)(intptr_t)>(winsys::GetWindowLongPtr(w, kCallbackLong));
    if (callback != nullptr) callback(winsys::GetWindowLongPtr(w, kCallbackDataLong));
    return answer;
  }
  if (msg == winsys::WM_CHANGECBCHAIN) {
    // When the window leaving the chain is our next viewer, its successor in lp takes its place;
    // otherwise the notice is passed on.
    if (static_cast<winsys::Window>(wp) == next)
      winsys::SetWindowLongPtr(w, kNextViewerLong, static_cast<intptr_t>(lp));
    else if (next != 0)
      winsys::SendMessage(next, msg, wp, lp);
    return 0;
  }
  return winsys::DefWindowProc(w, msg, wp, lp);
}

void NoteChange(intptr_t) { g_change = kChangeSeen; }

// Checks the handle against the record table first, then requires a bound document; without one it
// throws kNetErrNoUtilityWindow.
AdWindowDocument* Bound(DocHandle document) {
  DocumentRecord* record = OL_CheckRecord(reinterpret_cast<void*>(document));
  AdWindowDocument* bound = OL_BoundDocument(record);
  if (bound == nullptr) throw AdInternetErr(kNetErrNoUtilityWindow);
  return bound;
}

bool AnyModifierDown() {
  // A negative async state means the key is down.
  for (uint32_t vk : {winsys::VK_SHIFT, winsys::VK_CONTROL, winsys::VK_MENU})
    if (winsys::GetAsyncKeyState(vk) < 0) return true;
  return false;
}

void OnTransferTimer(winsys::Window, uint32_t, uintptr_t id, uint32_t) {
  // The timer is killed before anything else, so each armed timer fires at most once.
  winsys::KillTimer(0, id);
  if (id != g_timer) return;  // only the timer a transfer armed resumes it
  g_timer = 0;
  if (g_waiting != kWaiting) return;
  g_waiting = 0;
  bool watched = false;
  // Removing the callback reports whether one was set; only then could a change notice have been
  // counted.
  if (g_transfer != nullptr) g_transfer->SetChangeCallback(nullptr, 0, &watched);
  // With the chain broken no notice could arrive, so the clipboard's text is compared with the
  // probe instead.
  if (watched && g_change == kChangeChainBroken) g_change = OL_ClipboardChangedSinceProbe();
  // For example, a watched copy whose NoteChange ran leaves kChangeSeen, which gives 1; an
  // unwatched wait also gives 1.
  const int32_t value = watched && g_change == kChangeNone ? 0 : 1;
  if (AdaptHost::Adapter* adapter = AdaptHost::GlobalAdapter(); adapter != nullptr)
    adapter->RunOnWorker(nullptr, nullptr, value);
}

// The text of the first CF_TEXT block, bounded by the block's size.
std::string BlockText(winsys::GlobalBlock block) {
  // A failed lock gives empty text.
  const char* data = static_cast<const char*>(winsys::GlobalLock(block));
  if (data == nullptr) return {};
  const size_t size = winsys::GlobalSize(block);
  // The text stops at the first NUL within the block, so a 16-byte block holding "abc" then zeros
  // yields "abc"; a block with no NUL is taken whole.
  const void* zero = std::memchr(data, 0, size);
  std::string text(
      data, zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - data) : size);
  winsys::GlobalUnlock(block);
  return text;
}

}  // namespace

TransferDocument* OL_TransferDocument() { return g_transfer; }
int32_t OL_ChangeFlag() { return g_change; }
int32_t OL_WaitingFlag() { return g_waiting; }

// The two classes are registered, the viewer window is created and joins the clipboard chain.
// Every failure undoes what was done so far and throws.
TransferDocument::TransferDocument() {
  winsys::WndClass utility;
  utility.proc = &winsys::DefWindowProc;
  utility.windowExtra = 8;
  utility.instance = ModuleInstance();
  utility.className = kUtilityClass;
  winsys::WndClass spy;
  spy.proc = &ClipboardViewerProc;
  spy.windowExtra = 16;
  spy.instance = ModuleInstance();
  spy.className = kViewerClass;
  const bool first = winsys::RegisterClass(utility) != 0;
  // When the first registration fails the second is never tried, and only a class that was
  // registered is unregistered.
  if (!first || winsys::RegisterClass(spy) == 0) {
    if (first) winsys::UnregisterClass(kUtilityClass, ModuleInstance());
    throw AdInternetErr(kNetErrWindowClasses);
  }
  viewer_ = winsys::CreateWindow(0, kViewerClass, "", winsys::WS_POPUP, 0, 0, 10, 10, 0, 0,
                                 ModuleInstance(), nullptr);
  bool joined = false;
  if (viewer_ != 0) {
    // Clears the last error so a 0 result can be judged: 0 with no error means this viewer is the
    // first in the chain.
    winsys::SetLastError(0);
    const winsys::Window next = winsys::SetClipboardViewer(viewer_);
    const uint32_t error = winsys::GetLastError();
    joined = next != 0 || error == 0 || error == kErrInvalidWindowHandle;
    if (joined) winsys::SetWindowLongPtr(viewer_, kNextViewerLong, static_cast<intptr_t>(next));
  }
  if (!joined) {
    if (viewer_ != 0) winsys::DestroyWindow(viewer_);
    winsys::UnregisterClass(kViewerClass, ModuleInstance());
    winsys::UnregisterClass(kUtilityClass, ModuleInstance());
    throw AdInternetErr(kNetErrViewerWindow);
  }
  // Set only after every step succeeded, so a failed construction never becomes the current
  // transfer.
  g_transfer = this;
}

TransferDocument::~TransferDocument() {
  // The timer is killed first so OnTransferTimer cannot run against a document being torn down.
  OL_KillTransferTimer();
  // Leaves the chain, handing our next viewer to the others.
  winsys::ChangeClipboardChain(
      viewer_, static_cast<winsys::Window>(winsys::GetWindowLongPtr(viewer_, kNextViewerLong)));
  winsys::DestroyWindow(viewer_);
  winsys::UnregisterClass(kViewerClass, ModuleInstance());
  winsys::UnregisterClass(kUtilityClass, ModuleInstance());
  // Cleared only if this is still the current transfer.
  if (g_transfer == this) g_transfer = nullptr;
}

// A new callback is refused while one is set, and clearing with null always succeeds.
// OL_SendKeysAndWait therefore clears the callback before setting its own.
bool TransferDocument::SetChangeCallback(void (*callback)(intptr_t), intptr_t data,
                                         bool* hadCallback) {
  const bool had = winsys::GetWindowLongPtr(viewer_, kCallbackLong) != 0;
  if (hadCallback != nullptr) *hadCallback = had;
  if (callback != nullptr && had) return false;
  winsys::SetWindowLongPtr(viewer_, kCallbackLong, reinterpret_cast<intptr_t>(callback));
  winsys::SetWindowLongPtr(viewer_, kCallbackDataLong, data);
  return true;
}

bool TransferDocument::GetSelection(DocHandle document, int32_t* story, int32_t* start,
                                    int32_t* end) {
  // Each operation validates the handle, then forwards to the bound document with handle 0.
  return Bound(document)->GetSelection(0, story, start, end);
}
void TransferDocument::SetSelection(DocHandle document, int32_t story, int32_t start, int32_t end) {
  Bound(document)->SetSelection(0, story, start, end);
}
void TransferDocument::GetStories(DocHandle document, StoryList* list) {
  Bound(document)->GetStories(0, list);
}
int32_t TransferDocument::GetLength(DocHandle document, int32_t story) {
  return Bound(document)->GetLength(0, story);
}
int32_t TransferDocument::EditScope(DocHandle document, uint8_t phase, uint8_t flag,
                                    int32_t token) {
  return Bound(document)->EditScope(0, phase, flag, token);
}
intptr_t TransferDocument::GetWindow(DocHandle document) {
  DocumentRecord* record = OL_CheckRecord(reinterpret_cast<void*>(document));
  // The window comes from the utility services; it is 0 when no window service is installed.
  return OL_UtilityServices().window != nullptr ? OL_UtilityServices().window(record) : 0;
}
int32_t TransferDocument::GetText(DocHandle document, int32_t story, int32_t start, int32_t end,
                                  char* buffer) {
  OL_CheckRecord(reinterpret_cast<void*>(document));
  // An empty or reversed range returns 0 without reading or writing the buffer.
  if (start >= end) return 0;
  int32_t count = Bound(document)->GetText(0, story, start, end, buffer);
  if (count < 0) count = 0;
  // A count above the range throws rather than writing past the buffer. The buffer needs end -
  // start + 1 bytes for the terminator; start 5 with end 10 and 5 characters puts the NUL at
  // buffer[5].
  if (count > end - start) throw AdInternetErr(kNetErrConversion);
  buffer[count] = '\0';
  OL_MaskMailText(buffer);
  return count;
}
bool TransferDocument::ReplaceText(DocHandle document, int32_t story, int32_t start, int32_t end,
                                   const char* text, int32_t length, int32_t value) {
  OL_CheckRecord(reinterpret_cast<void*>(document));
  // Text holding kFillerByte is refused with false before the document is touched.
  if (length > 0 && std::memchr(text, kFillerByte, static_cast<size_t>(length)) != nullptr)
    return false;
  return Bound(document)->ReplaceText(0, story, start, end, text, length, value);
}

int32_t OL_ClassifyDocumentWindow(const DocumentRecord* record) {
  bool answered = false;
  HostApp* host = OL_Host();
  // The host's answer wins when it is nonzero; otherwise the window's class name decides.
  const int32_t kind =
      host != nullptr ? host->Query(kQueryDocumentKind, record->hostWindow, &answered) : 0;
  if (kind != 0) return kind;
  char name[256] = {};
  if (winsys::GetClassName(record->hostWindow, name, sizeof name) <= 0)
    throw AdInternetErr(kNetErrClassName);
  return std::strcmp(name, "Internet Explorer_Server") == 0 ? kKindHtml : kKindRichEdit;
}

void OL_SendKeys(const uint32_t* keys, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t key = keys[i];
    // A zero key, such as an edit key a missing host reported as 0, is skipped.
    if ((key & 0xFFFF) == 0) continue;  // modifiers without a key press nothing
    // The most a key can need is three modifiers down, the key down and up, and three modifiers
    // up: 8 inputs.
    winsys::KeyInput input[8];
    uint32_t n = 0;
    auto modifier = [&](uint32_t bit, uint32_t vk) {
      return static_cast<uint16_t>((key & bit) != 0 ? vk : 0);
    };
    // Modifiers go down in the order alt, shift, ctrl and are released in the same order after the
    // key. For example, ctrl with a key sends ctrl down, key down, key up, ctrl up.
    const uint16_t modifiers[] = {modifier(kKeyAlt, winsys::VK_MENU),
                                  modifier(kKeyShift, winsys::VK_SHIFT),
                                  modifier(kKeyCtrl, winsys::VK_CONTROL)};
    for (uint16_t m : modifiers)
      if (m != 0) input[n++] = winsys::KeyInput{m, 0, 0};
    const auto vk = static_cast<uint16_t>(key & 0xFF);  // virtual keys are one byte
    input[n++] = winsys::KeyInput{vk, 0, 0};
    input[n++] = winsys::KeyInput{vk, 0, winsys::KEYEVENTF_KEYUP};
    for (uint16_t m : modifiers)
      if (m != 0) input[n++] = winsys::KeyInput{m, 0, winsys::KEYEVENTF_KEYUP};
    winsys::SendKeyInput(input, n);
  }
}

bool OL_PutProbeText() {
  if (!winsys::OpenClipboard(0)) return false;
  if (winsys::EmptyClipboard()) {
    // sizeof includes the terminator, so the clipboard block is NUL-terminated.
    winsys::GlobalBlock block = winsys::GlobalAlloc(winsys::GMEM_MOVEABLE, sizeof kProbeText);
    if (block != 0) {
      std::memcpy(winsys::GlobalLock(block), kProbeText, sizeof kProbeText);
      winsys::GlobalUnlock(block);
      // When the clipboard refuses the block it is freed here.
      if (winsys::SetClipboardData(winsys::CF_TEXT, block) == 0) winsys::GlobalFree(block);
    }
  }
  winsys::CloseClipboard();
  // Reports whether NoteChange ran since the last reset, then resets. In OL_SendKeysAndWait the
  // reset comes just before, so false there means the probe's own write raised no notice.
  const bool seen = g_change == kChangeSeen;
  g_change = kChangeNone;
  return seen;
}

int32_t OL_ClipboardChangedSinceProbe() {
  // A clipboard that cannot be opened reports no change.
  if (!winsys::OpenClipboard(0)) return 0;
  const winsys::GlobalBlock block = winsys::GetClipboardData(winsys::CF_TEXT);
  // No CF_TEXT at all also counts as a change.
  const int32_t changed = block == 0 || BlockText(block) != kProbeText ? 1 : 0;
  winsys::CloseClipboard();
  return changed;
}

bool OL_SendKeysAndWait(bool watch, int32_t count, const uint32_t* keys) {
  AdaptHost::Adapter* adapter = AdaptHost::GlobalAdapter();
  // A transfer that cannot wait (no worker, or not on it) fails before any key.
  if (adapter == nullptr || !adapter->WorkerBusy()) throw AdInternetErr(kNetErrCopyUnchanged);
  // Waits for the modifiers to go up, at most 2 s of the window system's clock.
  const uint32_t since = winsys::GetTickCount();
  // The unsigned subtraction stays correct when the tick count wraps around. The wait ends after
  // 2000 ms, or as soon as no key message is queued, even if a modifier is still down.
  while (AnyModifierDown() && winsys::GetTickCount() - since < kModifierWaitMs) {
    winsys::Msg msg;
    if (winsys::PeekMessage(&msg, 0, winsys::WM_KEYDOWN, winsys::WM_KEYDOWN + 8,
                            winsys::PM_REMOVE)) {
      winsys::TranslateMessage(&msg);
      winsys::DispatchMessage(&msg);
    } else {
      break;
    }
  }
  OL_SendKeys(keys, count);
  // Only one timer is armed at a time.
  if (g_timer != 0) winsys::KillTimer(0, g_timer);
  // A 1 ms timer resumes the wait from the message loop through OnTransferTimer.
  g_timer = winsys::SetTimer(0, 0, 1, &OnTransferTimer);
  if (g_timer == 0) throw AdInternetErr(kNetErrNoTimerOrClipboard);
  // The watch is set up after the keys are sent and the timer armed; the probe on the clipboard is
  // what a copy has to replace.
  if (watch && g_transfer != nullptr) {
    g_change = kChangeNone;
    g_transfer->SetChangeCallback(nullptr, 0, nullptr);
    g_transfer->SetChangeCallback(&NoteChange, 0, nullptr);
    if (!OL_PutProbeText()) g_change = kChangeChainBroken;
  }
  // Set last, since OnTransferTimer acts only while waiting is marked.
  g_waiting = kWaiting;
  return adapter->YieldToMain() != 0;
}

void OL_KillTransferTimer() {
  if (g_timer != 0) winsys::KillTimer(0, g_timer);
  g_timer = 0;
  g_waiting = 0;
}

ClipboardFingerprint OL_TakeFingerprint(bool open) {
  // With open false the caller already holds the clipboard; it is closed here in both cases.
  if (open && !winsys::OpenClipboard(0)) throw AdInternetErr(kNetErrNoTimerOrClipboard);
  if (g_htmlFormat == 0) g_htmlFormat = winsys::RegisterClipboardFormat("HTML Format");
  ClipboardFingerprint print;
  for (uint32_t format = winsys::EnumClipboardFormats(0); format != 0;
       format = winsys::EnumClipboardFormats(format)) {
    // Only CF_TEXT and HTML are summed, one CRC each over the text up to its first NUL.
    if (format != winsys::CF_TEXT && format != g_htmlFormat) continue;
    const winsys::GlobalBlock block = winsys::GetClipboardData(format);
    if (block == 0) continue;
    const std::string text = BlockText(block);
    print.emplace_back(format, OL_ComputeCrc(reinterpret_cast<const uint8_t*>(text.data()),
                                             static_cast<uint32_t>(text.size())));
  }
  winsys::CloseClipboard();
  return print;
}

// True only when the prints share at least one format and every shared format has the same sum;
// formats found in only one print are ignored, and two empty prints do not match.
bool OL_SameFingerprint(const ClipboardFingerprint& a, const ClipboardFingerprint& b) {
  bool common = false;
  for (const auto& [format, sum] : a) {
    for (const auto& [otherFormat, otherSum] : b) {
      if (otherFormat != format) continue;
      if (otherSum != sum) return false;
      common = true;
      break;
    }
  }
  return common;
}

void OL_TransferText(DocumentRecord* record, bool copyOut) {
  AdWindowDocument* bound = OL_BoundDocument(record);
  if (bound == nullptr) return;
  HostApp* host = OL_Host();
  // Without a host every key is 0, and OL_SendKeys skips it.
  const uint32_t selectAll = host != nullptr ? host->EditKeys(kEditSelectAll) : 0;
  const uint32_t copy = host != nullptr ? host->EditKeys(kEditCopy) : 0;
  const uint32_t paste = host != nullptr ? host->EditKeys(kEditPaste) : 0;
  winsys::SetFocus(record->hostWindow);
  const uint32_t copyKeys[] = {selectAll, copy};
  if (copyOut) {
    // Copying out needs the clipboard to change; the fingerprint then records what was copied.
    if (!OL_SendKeysAndWait(true, 2, copyKeys)) throw AdInternetErr(kNetErrCopyUnchanged);
    record->fingerprint = OL_TakeFingerprint(true);
    bound->Paste(0, 1);
    // The clipboard is emptied after the text is pasted into the bound document.
    if (winsys::OpenClipboard(0)) {
      winsys::EmptyClipboard();
      winsys::CloseClipboard();
    }
    return;
  }
  // Before pasting back, the host's text is copied again. A copy that did not change the
  // clipboard, or a fingerprint unlike the one taken at copy-out, asks a question, and a refusal
  // stops the paste-back.
  if (!OL_SendKeysAndWait(true, 2, copyKeys) &&
      !AdInternetErr(kNetErrPasteCopyUnchanged).Report(kReportQuestion))
    return;
  if (!OL_SameFingerprint(OL_TakeFingerprint(true), record->fingerprint) &&
      !AdInternetErr(kNetErrHostTextChanged).Report(kReportQuestion))
    return;
  winsys::SetFocus(record->hostWindow);
  // The checked text goes to the clipboard, then select-all and paste put it into the host. The
  // result of this final wait is not checked.
  bound->Copy(0, 1);
  const uint32_t pasteKeys[] = {selectAll, paste};
  OL_SendKeysAndWait(false, 2, pasteKeys);
}
