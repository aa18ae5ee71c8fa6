// IA, the adapter requests, the shutdown and the module entry of NetAdapter.
#include "adapters/outlook/net_entry.h"

#include <memory>
#include <new>

#include "adapters/framework/adapter_exports.h"
#include "adapters/framework/adapter_open.h"
#include "adapters/framework/adapter_side.h"
#include "adapters/framework/boot_errors.h"
#include "adapters/framework/doc_window_procs.h"
#include "adapters/framework/find_support.h"
#include "adapters/framework/framework_state.h"
#include "adapters/framework/posted_records.h"
#include "adapters/framework/product_menu.h"
#include "adapters/framework/styled_find.h"
#include "adapters/framework/version_probes.h"
#include "adapters/outlook/ad_internet.h"
#include "adapters/outlook/brev_net_adapter_bindings/bound_functions.h"
#include "adapters/outlook/clipboard_transfer.h"
#include "adapters/outlook/coroutine.h"
#include "adapters/outlook/host_app.h"
#include "adapters/outlook/html_view.h"
#include "adapters/outlook/mail_masking.h"
#include "adapters/outlook/net_engine.h"
#include "adapters/outlook/net_exports.h"
#include "adapters/outlook/oe_toolbar.h"
#include "adapters/outlook/utility_document.h"
#include "standins/winsys/winsys.h"

namespace {

// The document object the adapter borrows (owned by this module).
std::unique_ptr<AdTextDocument> g_documentObject;

// The engine query IA makes after a successful open passes 1 in its last argument when the adapter
// is in transfer mode, else 0.
constexpr int32_t kTransferModeSelector = 5;
// IA masks the host's menu mode with 0xF00 and attaches host items only when that field is below
// 0x500. Mode 0x312 gives 0x300 and attaches; mode 0x520 gives 0x500 and does not.
constexpr uint32_t kMenuModeInBarFirst = 0x500;
constexpr uint32_t kMenuFieldMask = 0xF00;

// Answers 0 when no host is set, which looks the same as a host answer of 0. The answered flag is
// not read.
int32_t AskHost(int32_t code, intptr_t argument = 0) {
  bool answered = false;
  HostApp* host = OL_Host();
  return host != nullptr ? host->Query(code, argument, &answered) : 0;
}

// The framework's event bracket: the event runs on the worker coroutine.
struct BracketCall {
  int32_t (*function)(intptr_t);
  intptr_t argument;
};
int32_t RunBracket(void* data) {
  const BracketCall* call = static_cast<const BracketCall*>(data);
  return call->function(call->argument);
}
// Without a global adapter the function runs directly on the caller's stack. Otherwise the record
// lives in this frame, and its address and size go to RunOnWorker, whose result is returned.
int32_t CallOnWorker(int32_t (*function)(intptr_t), intptr_t argument) {
  AdaptHost::Adapter* adapter = AdaptHost::GlobalAdapter();
  if (adapter == nullptr) return function(argument);
  BracketCall call{function, argument};
  return adapter->RunOnWorker(&RunBracket, &call, sizeof call);
}

// The framework's command check: the document of a menu or key command.
int32_t CheckDocument(int32_t* documentSlot, int32_t command) {
  AdInternet* adapter = OL_Adapter();
  if (adapter == nullptr) return 0;
  DocHandle document = 0;
  const bool go = adapter->SelectDocumentForCommand(&document, static_cast<uint32_t>(command));
  // The framework's slot is 32 bits wide: it only learns whether there is a document.
  if (documentSlot != nullptr) *documentSlot = document != 0 ? 1 : 0;
  return go ? 1 : 0;
}

// Scan-name states of the product menu: type n is offered when its name exists and holds
// neither byte 1 nor '('. Index 0 asks whether any state changed since the last question.
int32_t ScopeNameStates(int16_t index) {
  // Statics keep the offered state of types 1 to 6 across calls; states[0] is unused. On the first
  // index-0 call known is false, so the answer is 1 whatever the names are. Later index-0 calls
  // answer 1 only when some type flipped.
  static bool known = false;
  static bool states[7] = {};
  auto offered = [](int16_t type) {
    char name[256] = {};
    // eScN answers 0 without a global adapter, so then no type is offered.
    if (eScN(type, name) == 0) return false;
    for (const char* p = name; *p != '\0'; ++p)
      if (*p == 1 || *p == '(') return false;
    return true;
  };
  if (index >= 1 && index <= 6) return offered(index) ? 1 : 0;
  bool changed = !known;
  for (int16_t t = 1; t <= 6; ++t) {
    const bool now = offered(t);
    changed = changed || now != states[t];
    states[t] = now;
  }
  known = true;
  return changed ? 1 : 0;
}

}  // namespace

int16_t OL_GuardedTextReader(intptr_t document, uint32_t start, uint32_t count, char* buffer,
                             uint32_t* read) {
  *read = 0;
  AdaptHost::Adapter* adapter = AdaptHost::GlobalAdapter();
  // With no adapter or no document object, *read stays 0 and the answer is 1.
  if (adapter == nullptr || adapter->documentObject() == nullptr) return 1;
  std::unique_ptr<AdaptHost::AdapterErr> failure;
  int16_t status = 1;
  try {
    // Reads story 0 from start to start + count, so start 10 and count 5 ask for positions 10 to
    // 15. A negative count read becomes 0.
    const int32_t n = adapter->documentObject()->GetText(
        document, 0, static_cast<int32_t>(start), static_cast<int32_t>(start + count), buffer);
    *read = n > 0 ? static_cast<uint32_t>(n) : 0;
    return 0;
  } catch (const std::bad_alloc&) {
    failure = std::make_unique<AdaptLib::AdaptLibErr>(kLibErrNoMemory);
  } catch (const std::exception& e) {
    failure = std::make_unique<AdaptLib::AdaptLibErr>(kLibErrStandard, e.what());
  } catch (const AdaptHost::AdapterErr& e) {
    failure.reset(e.Clone());
    status = static_cast<int16_t>(e.code() & 0xFFFF);
  } catch (...) {
    return 1;
  }
  // The report runs after the handler has ended, which is why the failure was copied out first.
  failure->Report(kReportMessage);
  return status;
}

namespace {

// With offsetSelection set, positions become relative to the selection start: a start of 40 maps
// position 55 to 15. The first parameter is ignored.
int32_t PositionMapper(int32_t*, int32_t position) {
  AdaptHost::Adapter* adapter = AdaptHost::GlobalAdapter();
  if (adapter != nullptr && adapter->current().offsetSelection != 0)
    return position - adapter->current().selectionStart;
  return position;
}

int32_t NoStyleRuns(int32_t, void*) { return 0; }

int32_t ShutdownForFramework(int32_t flags) { return OL_Shutdown(flags); }
int32_t InfosForFramework(int16_t s, intptr_t a, intptr_t b) { return InfosModule(s, a, b); }
int16_t RegisterForFramework(int32_t window, int16_t id, int16_t flag) {
  return ExternalRegister(window, id, flag);
}
int16_t PrintForFramework(intptr_t value) { return ePrt(value); }

// Answers 0, 4 for memory or 8 otherwise. On success release keeps the adapter alive, and
// OL_Shutdown later deletes the adapter it gets from AdaptHost::GlobalAdapter().
intptr_t MakeAdapter() {
  std::unique_ptr<AdaptHost::AdapterErr> failure;
  try {
    std::unique_ptr<AdInternet> adapter = std::make_unique<AdInternet>();
    // Both host kinds select the transfer mode: the document object is the transfer document.
    g_documentObject = std::make_unique<TransferDocument>();
    adapter->SetDocumentObject(g_documentObject.get());
    OL_SetUtilityServices(OL_WindowUtilityServices());
    OL_SetHtmlViewMaker(&OL_HtmlViewOnDemand);
    (void)adapter.release();
    return 0;
  } catch (const std::bad_alloc&) {
    return kStartNoMemory;
  } catch (...) {
    return kStartHostError;
  }
}

}  // namespace

intptr_t OL_AdapterRequest(int32_t code, intptr_t argument) {
  switch (code) {
    case kReqWindowEnabled: {
      // Asks whether no host window is left. The utility window is enabled only when the answer is
      // 0, and the answer itself goes back to the framework.
      const int32_t none = AskHost(kQueryNoWindowLeft);
      OL_EnableUtilityWindow(none == 0);
      return none;
    }
    case kReqDocumentContainer: return AskHost(kQueryParent);
    case kReqModuleInfo: OL_EnableUtilityWindow(argument != 0); return 0;
    case kReqFocusDocument:
    case kReqUnfocusDocument: return 1;
    case kReqCurrentDocument: return 0;
    case kReqOpenObjects: return MakeAdapter();
    case kReqWindowCreated: {
      const auto* window = reinterpret_cast<const winsys::Window*>(argument);
      // The host hears of new windows only while the framework has no main window; here the
      // argument points at the window handle.
      if (FW().mainWindow == 0 && window != nullptr && OL_Host() != nullptr)
        OL_Host()->OnWindowCreated(*window);
      return 0;
    }
    case kReqWindowDestroyed: {
      // Unlike creation, the argument is the handle itself. The adapter's check is stopped before
      // the host is told.
      const auto window = static_cast<winsys::Window>(argument);
      OL_OnWindowDestroyed(window);
      if (FW().mainWindow == 0 && OL_Host() != nullptr) OL_Host()->OnWindowDestroyed(window);
      return 0;
    }
    case kReqModuleDetach: return 0;
    case kReqModuleAttach: return 0;
    default: return 0;
  }
}

// Does nothing unless the adapter is in transfer mode and has a current record and a
// utility-window function. A window of 0 is left alone.
void OL_EnableUtilityWindow(bool enable) {
  AdInternet* adapter = OL_Adapter();
  if (adapter == nullptr || !adapter->transferMode()) return;
  DocumentRecord* record = adapter->CurrentRecord();
  if (record == nullptr || OL_UtilityServices().window == nullptr) return;
  const winsys::Window window = OL_UtilityServices().window(record);
  if (window != 0) winsys::EnableWindow(window, enable);
}

void OL_OnWindowDestroyed(winsys::Window window) {
  AdInternet* adapter = OL_Adapter();
  if (adapter == nullptr) return;
  DocumentRecord* record = adapter->CurrentRecord();
  if (record == nullptr) return;
  // Walks from the record's host window up its parent chain. Destroying that window or any
  // ancestor stops the check with its changes dropped; other windows are ignored.
  for (winsys::Window w = record->hostWindow; w != 0; w = winsys::GetParent(w)) {
    if (w == window) {
      OL_StopCheck(false);
      return;
    }
  }
}

void OL_StopCheck(bool keepChanges) {
  if (AdInternet* adapter = OL_Adapter(); adapter != nullptr) adapter->StopCheck(keepChanges);
}

void OL_DispatchMenuCommand(uint32_t command, bool shiftAlone) {
  if (shiftAlone)
    ADAPT_DocWindowOp(kDocOpPostCommand, static_cast<intptr_t>(command), -1);
  else
    ADAPT_HandleMenuCommand(command, 0, -1);
}

// Before the framework is open, the error box is shown and the answer is -1. After it, code 1
// stays 1 and every other code becomes -1.
int16_t OL_ReportStartError(int32_t code, bool beforeOpen) {
  if (beforeOpen) {
    ADAPT_ErrorBox(0, code, nullptr, 0);
    return kIaFailed;
  }
  return code == 1 ? 1 : kIaFailed;
}

int32_t OL_Shutdown(int32_t flags) {
  AdaptHost::Adapter* adapter = AdaptHost::GlobalAdapter();
  OL_KillTransferTimer();
  if (adapter != nullptr) {
    // A request waiting for the host unwinds first, unreported, while everything it may
    // touch still exists; then the exports stop reaching the adapter.
    OL_SetReportSink(nullptr);
    adapter->RunOnWorker(nullptr, nullptr, 0);
    AdaptHost::ClearGlobalAdapter();
    // Documents and their state go while the engine that made their windows is loaded.
    AdaptHost::DocumentState& current = adapter->current();
    // A token equal to kCurrentTokenMarker is not deleted, only other non-null ones. Both document
    // states are then reset to defaults.
    if (current.token != nullptr && current.token != kCurrentTokenMarker)
      delete static_cast<OpenToken*>(current.token);
    current = AdaptHost::DocumentState{};
    adapter->previous() = AdaptHost::DocumentState{};
  }
  // The framework is closed even without an adapter, and its close result is what OL_Shutdown
  // returns.
  OL_DeleteRecord(nullptr);
  const int32_t closed = ADAPT_Close(flags);
  if (adapter != nullptr) {
    // The adapter is detached from the document object and deleted before g_documentObject frees
    // that object.
    adapter->SetDocumentObject(nullptr);
    delete adapter;
  }
  g_documentObject.reset();
  // The HTML view maker is cleared before its engine is unloaded, and the host goes last.
  OL_SetHtmlViewMaker(nullptr);
  OL_UnloadHtmlEngine();
  OL_SetHost(nullptr);
  return closed;
}

int16_t IA(EngineRecord* record) {
  if (record == nullptr) return kIaFailed;
  ADAPT_InitErrorMessages(record);
  AdapterOpenRecord open{};
  int32_t code = 0;
  bool opened = false;
  uint32_t menuMode = 0;

  std::unique_ptr<HostProbe> probe;
  bool hostRefused = false;
  try {
    probe = OL_CreateProbe(record);
    if (probe == nullptr) code = kStartHostError;  // no host object for other kinds
  } catch (const std::bad_alloc&) {
    code = kStartNoMemory;
  } catch (...) {
    code = kStartHostError;
  }
  if (code == 0) {
    winsys::Window found = 0;
    const auto given = static_cast<winsys::Window>(record->hostWindow);
    // Below kWindowDisabled, IA answers 0x7FFF; below kWindowVisible, it answers 0x7FFC. Both
    // return before any host is made, and the probe is freed by its unique_ptr.
    const int32_t state = probe->Classify(given, &found);
    if (state < kWindowDisabled) return kIaNoTopLevelWindow;
    if (state < kWindowVisible) return kIaWindowNotReady;
    open.hostWindow = probe->HiddenWindow();
    try {
      OL_SetHost(OL_CreateHost(record));
      if (OL_Host() == nullptr) code = kStartHostError;
    } catch (const std::bad_alloc&) {
      code = kStartNoMemory;
    } catch (const AdaptHost::AdapterErr& e) {
      // The host refused (not in the foreground, no application object): its own error.
      e.Report(kReportMessage);
      // Marks the -1 as already shown, so it is not boxed again below.
      hostRefused = true;
      code = kIaFailed;
    } catch (...) {
      code = kStartHostError;
    }
  }
  probe.reset();
  // Each later check runs only while the code is still 0. Missing fibers give 1401, and an IE
  // version below kMinimumExplorer gives 1400.
  if (code == 0 && !CO_FibersAvailable()) code = kStartNoFibers;
  if (code == 0 && ADAPT_GetIEVersion() < kMinimumExplorer) code = kStartOldExplorer;
  bool reported = hostRefused;
  if (code == 0) {
    open.engineRecord = record;
    open.sessionOptions = static_cast<uint32_t>(AskHost(kQueryOptionFlags));
    open.parentSession = 0;
    open.mnemonicPreference = kNetMnemonicPreference;
    menuMode = static_cast<uint32_t>(AskHost(kQueryMenuMode));
    // The framework reads the container and private-window options with the menu mode.
    const uint32_t options =
        menuMode | (open.sessionOptions & (kOptWatchedWindowOnly | kOptPrivateWindow));
    code = ADAPT_Open(&open, options);
    opened = true;
    reported = code != 0;
    if (code == 0) {
      AdInternet* adapter = OL_Adapter();
      // Host items are attached only for menu modes below the in-bar range and only when an
      // adapter exists. A failure here turns the start into -1 after its own report.
      if ((menuMode & kMenuFieldMask) < kMenuModeInBarFirst && adapter != nullptr) {
        std::unique_ptr<AdaptHost::AdapterErr> failure;
        bool noMemory = false;
        try {
          adapter->AttachHostItems();
        } catch (const std::bad_alloc&) {
          noMemory = true;
        } catch (const AdaptHost::AdapterErr& e) {
          failure.reset(e.Clone());
        } catch (...) {
          failure = std::make_unique<AdaptLib::AdaptLibErr>(kLibErrUnknown);
        }
        // Running out of memory shows two messages: the specific one, then the general host-items
        // one.
        if (noMemory) {
          AdInternetErr(kNetErrNoMemoryHostItems).Report(kReportMessage);
          AdInternetErr(kNetErrHostItems).Report(kReportMessage);
          code = kIaFailed;
          reported = true;
        } else if (failure != nullptr) {
          failure->Report(kReportMessage);
          code = kIaFailed;
          reported = true;
        }
      }
      net_engine::Query(kTransferModeSelector, 0,
                        adapter != nullptr && adapter->transferMode() ? 1 : 0);
    }
  }
  // Only a code from before ADAPT_Open can still be unshown here; it gets the error box and
  // becomes -1. For example, missing fibers give 1401, which is boxed, then becomes -1.
  if (code != 0 && !reported) code = OL_ReportStartError(code, !opened);
  if (code < 0) OL_Shutdown(0);
  if (!opened && code > 0) OL_SetHost(nullptr);
  return static_cast<int16_t>(code);
}

void OL_ModuleAttach(void* module) {
  AdapterSideRecord side{};
  side.request = &OL_AdapterRequest;
  side.close = &ShutdownForFramework;
  side.callBracketed = &CallOnWorker;
  side.checkDocument = &CheckDocument;
  side.scopeNameStates = &ScopeNameStates;
  side.infosModule = &InfosForFramework;
  side.externalRegister = &RegisterForFramework;
  side.print = &PrintForFramework;
  // ADAPT_ModuleEntry gets the address of a static copy, which stays valid after this function
  // returns.
  static AdapterSideRecord kept;
  kept = side;
  ADAPT_ModuleEntry(&kept, module, kModuleAttach);
  // After the module entry, the engine and find slots come from the bound table. The styled find
  // then reads text through OL_GuardedTextReader, maps positions with PositionMapper and gets no
  // style runs.
  ADAPT_SetEngineSlots(ADAPT_BOUND_ENGINE_SLOTS(bound));
  ADAPT_SetFindEngineSlots(ADAPT_BOUND_FIND_SLOTS(bound));
  ADAPT_SetStyledFindServices(
      StyledFindServices{&OL_GuardedTextReader, &PositionMapper, &NoStyleRuns});
  OL_KeepExports();
  OE_RegisterNotifyClass();
}

void OL_ModuleDetach(void* module) {
  OL_Shutdown(kCloseHostGone);
  OE_UnregisterNotifyClass();
  ADAPT_ModuleEntry(nullptr, module, kModuleDetach);
}
