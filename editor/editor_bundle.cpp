// The bundle link and the document callback (see editor_bundle.h).
#include "editor/editor_bundle.h"

#include <dlfcn.h>

#include <cstring>
#include <vector>

#include "adapters/framework/integrator_client.h"
#include "editor/document_window.h"
#include "editor/engine_windows.h"
#include "menuhost/integrator.h"
#include "platform/system/sys_path_native.h"
#include "platform/text/text_convert.h"
#include "standins/winsys/winsys.h"

using namespace winsys;
using namespace editor_bundle;

namespace {

// Holds the handle of the loaded bundle; it is set only after a fully successful start and is
// never closed.
void* g_module = nullptr;
// Non-null only once the bundle's init has answered 0 and its call entry has been found.
TvbrCallFn g_call = nullptr;
bool g_ready = false;
AlertFn g_alert = nullptr;
using GetFn = intptr_t (*)(int32_t);
using CloseFn = int32_t (*)(int32_t);
// The engine functions are looked up lazily; each tried flag makes the lookup happen once, even
// when it answers null, so a missing function is not asked for on every call.
GetFn g_glXR = nullptr;
CloseFn g_clXR = nullptr;
bool g_glTried = false, g_clTried = false;

// With no call entry bound this answers 0, which every caller reads like a refusal from the
// bundle.
int16_t Call(BundleRequest* r) { return g_call ? g_call(r) : 0; }

// Zeroing first leaves every field a request does not set at 0 and every pointer null, so the
// bundle never sees stale values.
BundleRequest NewRequest(int32_t code) {
  BundleRequest r;
  std::memset(&r, 0, sizeof r);
  r.format = kRequestFormat;
  r.code = code;
  return r;
}

// Only non-zero values that fit in 32 bits are taken as windows; 0x100000000, for example, becomes
// window 0.
bool ValidWindowField(uintptr_t v) { return v != 0 && v <= 0xFFFFFFFFu; }

}  // namespace

int16_t ED_StartBundleAt(const std::string& path, int32_t format, int32_t recordSize, int32_t flags,
                         int32_t value, AppHostCallback callback) {
  // RTLD_LOCAL keeps the bundle's symbols out of the global namespace. On any failure below, the
  // globals stay as they were, so ED_BundleReady still answers false.
  void* m = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (m == nullptr) return kBundleNotFound;
  auto init = reinterpret_cast<TvbrInitFn>(dlsym(m, kTvbrInit));
  if (init == nullptr) return kBundleEntryMissing;
  // The bundle must be initialised before its call entry is looked up; a non-zero init result is
  // passed back unchanged.
  int16_t r = init(format, recordSize, flags, value, callback);
  if (r != 0) return r;
  auto call = reinterpret_cast<TvbrCallFn>(dlsym(m, kTvbrCall));
  if (call == nullptr) return kBundleEntryMissing;
  // The bundle is never unloaded.
  g_module = m;
  g_call = call;
  g_ready = true;
  return kBundleReady;
}

int16_t ED_InitEngineBundle(int32_t format, int32_t recordSize, int32_t flags, int32_t value,
                            AppHostCallback callback) {
  IntegratorRequestFn fn = nullptr;
  // The integrator must be reached and its function registered before the path request can be
  // sent.
  if (ADAPT_BindIntegrator(0, &fn) != kIntegratorReached || fn == nullptr)
    return kBundleNoIntegrator;
  ADAPT_SetIntegratorFunction(0, fn);
  std::vector<char> path(512, '\0');
  SpecialFileRequest req{kSpecialFileRequestVersion, kCurrentInstallation, kSpecialTuvoBundle,
                         path.data(), static_cast<int32_t>(path.size())};
  int32_t answer = -1;
  if (ADAPT_SendToIntegrator(-1, kGetSpecialBrevFile | integ_route::kFunctionOnly, &req, sizeof req,
                             &answer) != 1 ||
      answer != 0)
    return kBundleNotFound;
  // Forces termination in case the answer filled all 512 bytes.
  path.back() = '\0';
  // The integrator answers the Windows form in Windows-1252: the file is loaded by its
  // native path.
  std::vector<char> utf8(path.size() * 3, '\0');
  if (TXT_Cp1252ToUtf8Z(path.data(), utf8.data(), static_cast<int32_t>(utf8.size())) != 0)
    return kBundleNotFound;
  std::string native;
  if (PATH_NativeFromUtf8(utf8.data(), &native) != 0) return kBundleNotFound;
  return ED_StartBundleAt(native, format, recordSize, flags, value, callback);
}

int16_t ED_StartBundle(int32_t flags, AppHostCallback callback) {
  // With kBundleStartFlags as the flags, the bundle receives 0x12000002 + 0x1040 = 0x12001042.
  return ED_InitEngineBundle(kRequestFormat, sizeof(BundleRequest), flags + kBundleAddedFlags, 0,
                             callback);
}

bool ED_BundleReady() { return g_ready; }

int16_t ED_EndBundle() {
  // Ending a bundle that is not ready answers 1 without calling it; otherwise the ready flag is
  // cleared whatever the bundle answers.
  if (!g_ready) return 1;
  BundleRequest r = NewRequest(kBundleEnd);
  int16_t result = Call(&r);
  g_ready = false;
  return result;
}

int32_t ED_MenuKeyFromBundle(int32_t key) {
  int32_t low = key & 0xFF;
  // When the character flag is set, the low byte is a character and is replaced by the low byte of
  // its virtual key; otherwise it is used as it is.
  if (key & kBundleKeyIsChar) low = VkKeyScan(static_cast<char>(low)) & 0xFF;
  int32_t high = key & static_cast<int32_t>(0xFFFF0000u);
  // The high word keeps its modifier bits, except that the bundle's Alt bit is swapped for the
  // menu's Alt bit.
  if (high & kBundleKeyAlt) high = (high & ~kBundleKeyAlt) | kMenuKeyAlt;
  return high | low;
}

int16_t ED_GetEngineMenuEntry(int16_t level, int16_t index, char* text, int32_t* submenu,
                              int32_t* command, int32_t* key) {
  if (!g_ready) return 0;
  BundleRequest r = NewRequest(kBundleMenuEntry);
  // Packs the level into the high half and the index into the low half: level 2 and index 5 give
  // 0x00020005. Casting through uint16_t keeps an index of -1 as 0xFFFF without touching the
  // level.
  r.first = static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(level)) << 16) |
                                 static_cast<uint16_t>(index));
  r.text = text;
  r.answer1 = submenu;
  r.answer2 = command;
  r.answer3 = key;
  int16_t result = Call(&r);
  // The key is rewritten only when the entry was found, which is result 1.
  if (result == 1 && key) *key = ED_MenuKeyFromBundle(*key);
  return result;
}

int16_t ED_RunEngineCommand(int32_t command, Window window) {
  if (!g_ready) return 0;
  BundleRequest r = NewRequest(kBundleRunCommand);
  r.first = command;
  // The window travels as a 32-bit value.
  r.second = static_cast<int32_t>(window);
  return Call(&r);
}

void* ED_GetEngineFunction(const char* name) {
  if (!g_ready || name == nullptr) return nullptr;
  BundleRequest r = NewRequest(kBundleFunction);
  // The name is cut to its first four characters and NUL-terminated; a shorter name stays shorter.
  char four[5] = {};
  std::strncpy(four, name, 4);
  r.first = 1;
  r.text = four;
  if (Call(&r) == 0) return nullptr;
  // The bundle answers the function's address in answer3, and a result of 0 means it has none.
  return r.answer3;
}

Window ED_EngineCurrentWindow() {
  if (!g_glTried) {
    g_glTried = true;
    g_glXR = reinterpret_cast<GetFn>(ED_GetEngineFunction("glXR"));
  }
  // glXR(19) must answer non-zero before glXR(13) is read as a pointer to a window; a null pointer
  // gives window 0.
  if (g_glXR == nullptr || g_glXR(19) == 0) return 0;
  auto* p = reinterpret_cast<const Window*>(g_glXR(13));
  return p ? *p : 0;
}

void ED_EngineClose(int32_t code) {
  if (!g_clTried) {
    g_clTried = true;
    g_clXR = reinterpret_cast<CloseFn>(ED_GetEngineFunction("clXR"));
  }
  if (g_clXR)
    g_clXR(code);
  else
    ED_RunEngineCommand(1, 0);
}

void ED_BindAlertFunction() { g_alert = reinterpret_cast<AlertFn>(ED_GetEngineFunction("alXR")); }
AlertFn ED_AlertFunction() { return g_alert; }

int32_t ED_AppHostCallback(AppHostRequest* q) {
  if (q == nullptr) return kHostFailed;
  // Computed once for every request type; an invalid document field gives window 0.
  const Window doc = ValidWindowField(q->document) ? static_cast<Window>(q->document) : 0;
  switch (q->type) {
    case kHostTopDocument: q->document = ED_FindDocumentWindow(1, true); return kHostDone;
    case kHostDocumentWindow:
      // A window is answered only for subCode 0, and only when doc is a document window.
      q->window = q->subCode == 0 && ED_IsDocumentWindow(doc) ? doc : 0;
      return kHostDone;
    case kHostPlaceWindow:
      SetWindowPos(doc, 0, q->x, q->y, q->width, q->height, SWP_NOZORDER | SWP_NOACTIVATE);
      // Here length carries the show mode: 1 restores, 2 or 3 maximise, and any other value keeps
      // the current state.
      if (q->length == 1)
        ShowWindow(doc, SW_RESTORE);
      else if (q->length == 2 || q->length == 3)
        ShowWindow(doc, SW_MAXIMIZE);
      return kHostDone;
    case kHostHasText:
      // subCode 0 answers through flag; any other subCode writes 1 through answer, when that
      // pointer is set.
      if (q->subCode == 0) {
        q->flag = ED_GetTextLength(doc) > 0 ? 1 : 0;
      } else if (q->answer) {
        *q->answer = 1;
      }
      return kHostDone;
    case kHostCanWork: q->status = 1; return kHostDone;
    // A negative length from the editor is answered as 0.
    case kHostTextLength: q->length = std::max(ED_GetTextLength(doc), 0); return kHostDone;
    case kHostSelection: {
      int32_t start = 0, length = 0;
      if (ED_GetSelection(doc, &start, &length) != 0) return kHostFailed;
      q->flag = 1;
      q->start = start;
      q->length = length;
      return kHostDone;
    }
    case kHostSelect:
      if (!ED_Document(doc)) return kHostDone;  // as for an empty document
      return ED_SetSelection(doc, q->start, q->length) == 0 ? kHostDone : kHostFailed;
    case kHostReadRange: {
      if (q->buffer == nullptr || q->start < 0 || q->length < 0) return kHostFailed;
      int32_t n = ED_GetTextRange(doc, q->start, q->length, static_cast<char16_t*>(q->buffer));
      // On success the requested length is replaced by the count actually read.
      if (n < 0) return kHostFailed;
      q->length = n;
      return kHostDone;
    }
    case kHostReplaceRange:
      return ED_ReplaceRange(doc, q->start, q->length, static_cast<const char16_t*>(q->buffer),
                             q->value) == 0
                 ? kHostDone
                 : kHostFailed;
    case kHostEngineWindow: {
      const Window w = ValidWindowField(q->window) ? static_cast<Window>(q->window) : 0;
      if (q->subCode == kEngineWindowRole) {
        if (q->value == kRoleCurrentWindow) {
          ED_ShowDocumentWindow(ED_EngineCurrentWindow());
        } else if (q->value == kRoleFloating) {
          ED_SubclassEngineWindow(w, kRoleFloating);
          // The floating window is shown active only when this process owns the foreground and a
          // visible document exists.
          bool ours = ED_ForegroundProcessId() == GetCurrentProcessId();
          ED_ShowFloatingWindow(ours && ED_FindDocumentWindow(1, true) != 0 ? 1 : 0);
        } else {
          ED_BringToFront(w);
          ED_SubclassEngineWindow(w, q->value & 0xFFFF);
        }
      } else if (q->subCode == kEngineOperationStart) {
        ED_BeginEngineOperation(doc);
        ED_FreezeRedraw(doc, true);
      } else if (q->subCode == kEngineOperationEnd) {
        // An end without a document falls back to the window that holds the engine's operation;
        // redraw is unfrozen on that same window.
        Window target = doc != 0 ? doc : ED_FindEngineOperationWindow();
        ED_EndEngineOperation(target, q->engineRecord);
        ED_FreezeRedraw(target, false);
      }
      return kHostDone;
    }
    case kHostIdentify:
      if (q->subCode == kIdentifyCodes) {
        // For this request the document and window fields carry out-pointers rather than windows.
        auto* code32 = reinterpret_cast<int32_t*>(q->document);
        auto* code16 = reinterpret_cast<int16_t*>(q->window);
        if (code32) *code32 = q->value != 0 ? kEditorIdAlt32 : kEditorId32;
        if (code16) *code16 = q->value != 0 ? kEditorIdAlt16 : kEditorId16;
        if (q->value != 0) q->status = kEditorIdAltStatus;
      } else if (q->subCode == kIdentifyProgramName) {
        // The whole array is copied, terminator included, so the buffer must hold sizeof
        // kEditorProgramName bytes.
        if (q->buffer) std::memcpy(q->buffer, kEditorProgramName, sizeof kEditorProgramName);
        q->status = 1;
      }
      return kHostDone;
    default: return kHostUnknownRequest;
  }
}
