/*
 * Opens the adapter as a chain of stages keyed on fw.state. The stages are: windows, atoms, copies
 * and the product menu; then finding, loading and starting the engine DLL; the engine session; the
 * hooks and the container subclass; registration of existing documents; and the relay timer.
 * RunStages starts from whatever state a previous open reached, so a stopped open can be resumed.
 * The bits of g.progress record what the engine stage and the hooks acquired, and ADAPT_Close
 * takes everything down in reverse using those bits and the state. Conclude maps stage codes to
 * results, and a negative result triggers a close. The engine's pDLL callback installs the
 * keyboard hook and marks the state that OpenSession advances to the hooks stage.
 */
#include "adapters/framework/adapter_open.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "adapters/framework/adapter_exports.h"
#include "adapters/framework/adapter_side.h"
#include "adapters/framework/boot_errors.h"
#include "adapters/framework/bound_slot.h"
#include "adapters/framework/doc_table.h"
#include "adapters/framework/doc_window_procs.h"
#include "adapters/framework/engine_gate.h"
#include "adapters/framework/engine_record_copy.h"
#include "adapters/framework/engine_window.h"
#include "adapters/framework/framework_state.h"
#include "adapters/framework/host_hooks.h"
#include "adapters/framework/hot_keys.h"
#include "adapters/framework/key_filter.h"
#include "adapters/framework/keyboard_hook.h"
#include "adapters/framework/menu_mnemonic.h"
#include "adapters/framework/private_message.h"
#include "adapters/framework/product_menu.h"
#include "adapters/framework/relays.h"
#include "adapters/framework/window_helpers.h"
#include "interfaces/admin_module.h"
#include "interfaces/engine_records.h"
#include "platform/loader/module_loader.h"
#include "platform/system/sys_library.h"
#include "standins/winsys/atom_table.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_menu.h"
#include "standins/winsys/winsys_shell.h"

using namespace winsys;

namespace {

constexpr int32_t kPathSize = 260;
constexpr int32_t kNameSize = 256;
constexpr int32_t kLoaderKind = 15;
// Chosen instead of kLoaderKind when the open runs with kOptSilent.
constexpr int32_t kSilentLoaderKind = 0x100C00F;
// Added to every session mode; the high bit is added only when a parent session was given.
constexpr uint32_t kSessionModeBit = 0x8000;
constexpr uint32_t kParentSessionBit = 0x80000000u;
constexpr int32_t kCommandShift = 16;
constexpr int32_t kFeatureParentContext = 5;
constexpr int32_t kFeatureSession = 6;
constexpr int32_t kFeatureInitEntry = 7;
constexpr int32_t kAnswerSilentSession = 32;
constexpr int32_t kCloseEngineSession = 2;
constexpr char kCompanionExtension[] = ".rsm";
constexpr int32_t kEngineGlobalModule = 8;
constexpr int32_t kResourceQuery = 1;

using IsSpCustElFn = int32_t (*)(int32_t selector, intptr_t* value, int32_t flags);
using HandleFichierPCFn = intptr_t (*)(intptr_t value);
using EiXRFn = int32_t (*)(int32_t answer);
using ECMnFn = int32_t (*)(int32_t flags, int32_t command, int32_t key, int32_t reserved);

// The default activation callback, so ADAPT_EngineWindowActivated can call g.fenetreActivee
// without checking it for null.
void NoWindowActivated(Window) {}

// Everything the open sets up and the close takes down again.
struct OpenGlobals {
  // Bits set as each resource is taken and cleared as the close releases it. A set kProgressIepc
  // makes a later open skip loading the engine.
  uint32_t progress = 0;
  EngineRecordCopyPtr copy;
  Atom activeAtom = 0;
  Atom unlockAtom = 0;
  char* mnemonic = nullptr;
  char* productName = nullptr;
  Menu productMenu = 0;
  bool mainSubclassed = false;
  bool openInProgress = false;
  bool ctrlShiftHeld = false;
  FenetreActiveeFn fenetreActivee = &NoWindowActivated;
  TmpFn tmp = nullptr;
  intptr_t engineInstance = 0;
  intptr_t resourceModule = 0;
  void* eGDW = nullptr;
  InxrRecord parentContext{};
};
OpenGlobals g;
FrameworkEngineSlots g_slots{};

template <typename Fn>
Fn EngineEntry(const char* name) {
  return reinterpret_cast<Fn>(DLIB_GetSymbol(FW().engine, name));
}

// The framework state's copies of the engine functions it calls everywhere, read from the
// module's slots once the engine bound them.
void TakeBoundSlots() {
  FrameworkState& fw = FW();
  fw.alXR = ADAPT_BoundSlot<EngineAlertFn>(g_slots.alXR);
  fw.ifXR = ADAPT_BoundSlot<EngineQueryFn>(g_slots.ifXR);
  fw.glXR = ADAPT_BoundSlot<GlXRFn>(g_slots.glXR);
  fw.modifierDown = ADAPT_BoundSlot<ModifierDownFn>(g_slots.ModifierDown);
  fw.eventKeyEx = ADAPT_BoundSlot<EventKeyExFn>(g_slots.EventKeyEx);
  fw.idXR = ADAPT_BoundSlot<IdXRFn>(g_slots.idXR);
  fw.gdsw = ADAPT_BoundSlot<GdswFn>(g_slots.GDSW);
  fw.getFenXRFlags = ADAPT_BoundSlot<GetFenXRFlagsFn>(g_slots.GetFenXRFlags);
  fw.fiWL = ADAPT_BoundSlot<FiWLFn>(g_slots.fiWL);
  fw.gObj = ADAPT_BoundSlot<GObjFn>(g_slots.gObj);
  fw.clWnd = ADAPT_BoundSlot<ClWndFn>(g_slots.ClWnd);
  fw.myShowWindow = ADAPT_BoundSlot<MyShowWindowFn>(g_slots.myShowWindow);
  fw.myEnableWindow = ADAPT_BoundSlot<MyEnableWindowFn>(g_slots.myEnableWindow);
  fw.myGetSystemInfo = ADAPT_BoundSlot<MyGetSystemInfoFn>(g_slots.myGetSystemInfo);
  fw.hideTBToolbars = ADAPT_BoundSlot<HideTBToolbarsFn>(g_slots.HideTBToolbars);
}

// The engine's functions are gone with its DLL.
void ForgetBoundSlots() {
  // Also clears the entries taken by name rather than from slots, and marks the engine as not
  // ready.
  FrameworkState& fw = FW();
  fw.engineReady = false;
  fw.fenetreActivee = nullptr;
  fw.tmp = nullptr;
  fw.getBrevWndFlags = nullptr;
  fw.alXR = nullptr;
  fw.ifXR = nullptr;
  fw.glXR = nullptr;
  fw.modifierDown = nullptr;
  fw.eventKeyEx = nullptr;
  fw.idXR = nullptr;
  fw.gdsw = nullptr;
  fw.getFenXRFlags = nullptr;
  fw.fiWL = nullptr;
  fw.gObj = nullptr;
  fw.clWnd = nullptr;
  fw.myShowWindow = nullptr;
  fw.myEnableWindow = nullptr;
  fw.myGetSystemInfo = nullptr;
  fw.hideTBToolbars = nullptr;
}

// The product menu's share of the private window procedure.
int32_t RunMenuEngineCommand(int32_t command, int32_t modifiers) {
  return ADAPT_RunEngineCommand(static_cast<uint32_t>(command), modifiers);
}

// The menu code either answers the message itself, asks for only the default procedure, or leaves
// it to the caller (false).
bool MenuMessage(Window w, uint32_t msg, WParam wp, LParam lp, LResult* answer) {
  switch (ADAPT_MenuMessageBefore(w, msg, wp, lp, answer)) {
    case kMenuAnswered: return true;
    case kMenuDefaultOnly: *answer = DefWindowProc(w, msg, wp, lp); return true;
    default: return false;
  }
}

constexpr PrivateMenuHooks kProductMenuHooks{&RunMenuEngineCommand, &MenuMessage,
                                             &ADAPT_MenuMessageAfter, &ADAPT_SetEngineMenu};

// The hook bits of the progress as the hooks stand.
void MarkHooks() {
  // Only sets bits, never clears them; the close clears both hook bits after removing the hooks.
  const int32_t hooks = ADAPT_HooksInstalled();
  if (hooks & (kHookCbt | kHookActivation)) g.progress |= kProgressCbtHook;
  if (hooks & kHookGetMessage) g.progress |= kProgressGetMessageHook;
}

uint32_t MenuMode() { return FW().options & kOptMenuModeMask; }

// A malloc copy, null when memory runs out; ReleaseFirstStage frees both copies made with it.
char* CopyText(const char* text) {
  const size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  if (copy != nullptr) std::memcpy(copy, text, n);
  return copy;
}

const InstallationInfo* SelectedEntry(const EngineRecord* record) {
  // No record, no installation list, or an index at or past the count all give null.
  if (record == nullptr || record->installations == nullptr ||
      record->selectedIndex >= record->installCount) {
    return nullptr;
  }
  return &record->installations[record->selectedIndex];
}

// --- state 0 -> 1: windows, atoms, copies, menu ---

int32_t SetUpWindows(AdapterOpenRecord* r, uint32_t options) {
  FrameworkState& fw = FW();
  // Stored early for the helpers called below, then stored again once the defaults are added.
  fw.options = options;
  fw.installKind = r->engineRecord->selectedKind;
  // Both keys held during the open turn a missing menu bar into the quiet code, which Conclude
  // returns without showing an error.
  g.ctrlShiftHeld = GetAsyncKeyState(VK_CONTROL) < 0 && GetAsyncKeyState(VK_SHIFT) < 0;

  g.activeAtom = GlobalAddAtom(kActiveWndProp);
  g.unlockAtom = GlobalAddAtom(kUnlockDocTableProp);
  fw.uiThread = GetCurrentThreadId();
  ADAPT_ResetKeyFilter();
  ADAPT_BuildHotKeyTable();
  g.fenetreActivee = &NoWindowActivated;

  g.copy = ADAPT_CopyEngineRecord(r->engineRecord);
  if (!g.copy) return kOpenNoMemory;
  EngineRecord* copied = ADAPT_CopiedRecord(g.copy.get());
  // The copied record's owner module, when set, replaces the adapter module used for resources and
  // symbols from here on.
  if (copied->ownerModule != nullptr) fw.adapterModule = copied->ownerModule;

  // In watched-only mode the host window is watched but is not the main window, so there is no
  // container and no main subclass.
  const bool watchedOnly = (options & kOptWatchedWindowOnly) != 0;
  fw.watchedWindow = watchedOnly ? r->hostWindow : 0;
  fw.mainWindow = watchedOnly ? 0 : r->hostWindow;
  fw.container = fw.mainWindow != 0
                     ? static_cast<Window>(ADAPT_Request(kReqDocumentContainer, fw.mainWindow))
                     : 0;

  g.mnemonic = CopyText(r->mnemonicPreference != nullptr ? r->mnemonicPreference : "");
  if (g.mnemonic == nullptr) return kOpenNoMemory;
  const InstallationInfo* entry = SelectedEntry(copied);
  if (entry == nullptr || entry->productName2 == nullptr) return kOpenStartFailed;
  g.productName = CopyText(entry->productName2);
  if (g.productName == nullptr) return kOpenNoMemory;

  // No menu mode defaults to copy mode, and no container adds the flag that skips subclassing one.
  if ((options & kOptMenuModeMask) == 0) options |= kMenuModeCopy;
  if (fw.container == 0) options |= kOptNoContainerSubclass;
  fw.options = options;

  // A private window is needed when there is no main window or the options ask for one; failing to
  // create it stops the stage.
  if (fw.mainWindow == 0 || (options & kOptPrivateWindow)) {
    if (ADAPT_CreatePrivateWindow(static_cast<Instance>(fw.adapterModule)) == 0) {
      return kOpenStartFailed;
    }
  }

  fw.currentFrame = 0;
  fw.privateMessage = ADAPT_PrivateMessage();
  if (fw.privateMessage == 0) return kOpenWindowsOrHooks;
  if (r->sessionOptions & kSessionDocumentMapper) {
    g.eGDW = DLIB_GetModuleSymbol(fw.adapterModule, "eGDW");
  }

  const Menu bar = fw.mainWindow != 0 ? GetMenu(fw.mainWindow) : 0;
  // Menu modes from kMenuModeInBar up need the host's menu bar.
  if (MenuMode() >= kMenuModeInBar && bar == 0) {
    return g.ctrlShiftHeld ? kOpenNoMenuBarQuiet : kOpenNoMenuBar;
  }
  if (!(options & kOptPrivateWindow) && fw.mainWindow != 0) {
    if (ADAPT_SubclassMainWindow(fw.mainWindow) == 0) return kOpenWindowsOrHooks;
    g.mainSubclassed = true;
  }
  ADAPT_SetPrivateMenuHooks(kProductMenuHooks);
  if (ADAPT_OpenProductMenu(g.productName, g.mnemonic, r->productMenu) == 0) {
    return kOpenNoMemory;
  }
  g.productMenu = PM().product;
  return kOpenDone;
}

// --- state 2: the engine DLL ---

int32_t ScanFolder(const char* folder, LoaderRecord* loader, int32_t nameSize) {
  const int16_t scan = LDR_ScanModules(folder, loader, nameSize);
  if (scan == kLdrScanOk) return kOpenDone;
  return scan == kLdrScanStagedUpdate ? kOpenUpdateFailed : kOpenScanFailed;
}

// The administration module staged an update of itself: apply it and its ".rsm" companion,
// then scan again.
int32_t ReloadAfterUpdate(const char* folder, LoaderRecord* loader, int32_t nameSize) {
  // The scanned administration module is freed before its staged file replaces it on disk.
  LDR_FreeScannedModule();
  loader->adminModule = nullptr;
  const std::string staged = loader->stagedName;
  if (LDR_ApplyStagedFile(folder, staged.c_str(), 1) != kLdrOk) return kOpenUpdateFailed;
  std::string companion = staged;
  const size_t dot = companion.find_last_of('.');
  const size_t slash = companion.find_last_of('\\');
  // Only a dot after the last backslash counts as an extension: "sub\admin.dll" gives
  // "sub\admin.rsm", while "dir.x\admin" gives "dir.x\admin.rsm".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    companion.resize(dot);
  }
  companion += kCompanionExtension;
  const int32_t applied = LDR_ApplyStagedFile(folder, companion.c_str(), 1);
  // A missing companion is accepted; any other failure to apply it is an update failure.
  if (applied != kLdrOk && applied != kLdrFileNotFound) return kOpenUpdateFailed;
  return ScanFolder(folder, loader, nameSize);
}

// The engine's share of the close: its end (EEPC, FTPC), its DLL and the administration
// module, each as the progress bits say.
void ReleaseEngine(bool hostGone) {
  FrameworkState& fw = FW();
  // EEPC and the resource module are dropped only while the host is still there to run them.
  if (!hostGone && (g.progress & kProgressIepc)) {
    g.progress &= ~kProgressIepc;
    if (auto eepc = EngineEntry<EEPCEntry>(kEntryEEPC)) eepc();
    g.resourceModule = 0;
    ADAPT_SetMenuResourceModule(nullptr);
  }
  // With the engine already gone there is nothing to end, but the DLL is freed below: a later
  // close must not end it again.
  g.progress &= ~kProgressIepc;
  // FTPC runs whenever the engine was initialised, even when the host is gone.
  if (g.progress & kProgressEngineInitialised) {
    if (auto ftpc = EngineEntry<FTPCEntry>(kEntryFTPC)) ftpc();
    g.progress &= ~kProgressEngineInitialised;
  }
  g.fenetreActivee = &NoWindowActivated;
  g.tmp = nullptr;
  ForgetBoundSlots();
  if (g.progress & kProgressEngineLoaded) {
    DLIB_Unload(fw.engine);
    fw.engine = nullptr;
    g.progress &= ~kProgressEngineLoaded;
  }
  if (g.progress & kProgressLoaderRan) {
    LDR_FreeScannedModule();
    g.progress &= ~kProgressLoaderRan;
  }
}

int32_t LoadAndStartEngine(AdapterOpenRecord* r) {
  FrameworkState& fw = FW();
  EngineRecord* copied = ADAPT_CopiedRecord(g.copy.get());
  const InstallationInfo* entry = SelectedEntry(copied);
  // SetUpWindows refused a null entry, so it is safe to dereference here.
  const char* folder = entry->folder != nullptr ? entry->folder : "";

  char engineName[kPathSize] = "";
  LoaderRecord loader{};
  loader.size = sizeof loader;
  loader.kind = (fw.options & kOptSilent) ? kSilentLoaderKind : kLoaderKind;
  loader.hostData = r->engineRecord;
  loader.engineName = engineName;
  int32_t code = kOpenDone;
  // The name buffer's size goes to the loader, which writes the engine's file name into
  // engineName.
  const int16_t scan = LDR_ScanModules(folder, &loader, sizeof engineName);
  if (scan == kLdrScanStagedUpdate) {
    code = ReloadAfterUpdate(folder, &loader, sizeof engineName);
  } else if (scan != kLdrScanOk) {
    code = kOpenScanFailed;
  }
  r->adminModule = loader.adminModule;
  // A scan that failed may still have left the administration module loaded: the close must
  // free it too.
  if (code == kOpenDone || loader.adminModule != nullptr) g.progress |= kProgressLoaderRan;
  if (code != kOpenDone) return code;

  char newer[kPathSize] = "";
  std::string path = folder;
  // A newer installation, when found, replaces the folder and rewrites engineName.
  if (ADAPT_FindNewerEngine(copied->installations, copied->installCount, copied->selectedIndex, 0,
                            folder, engineName, loader.engineVersion, newer, engineName, nullptr)) {
    path = newer;
  }
  // Folder and name are joined with one backslash; an empty folder leaves the bare name.
  if (!path.empty() && path.back() != '\\') path.push_back('\\');
  path += engineName;
  const int32_t found = ADAPT_FindEngineDll(path.c_str(), &fw.engine);
  // Any result other than a loaded DLL is returned as the open's code unchanged.
  if (found != kEngineDllLoaded) return found;

  r->engineModule = DLIB_GetHandle(fw.engine);
  g.progress |= kProgressEngineLoaded;
  ADAPT_NoteEngineLoaded(fw.engine, fw.installKind);
  auto init = EngineEntry<InitTB_AdaptEntry>(kEntryInitTB_Adapt);
  auto fenetre = EngineEntry<FenetreActiveeFn>("FenetreActivee");
  // The engine's own callback is used when exported, the empty default otherwise.
  g.fenetreActivee = fenetre != nullptr ? fenetre : &NoWindowActivated;
  g.tmp = EngineEntry<TmpFn>("TMP");
  fw.getBrevWndFlags = EngineEntry<GetBrevWndFlagsFn>("GetBrevWndFlags");

  // Checked after the DLL is loaded and marked, so the close still unloads it. RunStages names
  // feature 7 for the error.
  if (init == nullptr) return kOpenEngineTooOld;
  EngineInitBlock block{};
  block.version = kEngineInitBlockVersion;
  // kOptClearBlockFlags sends flags 0; every other open sends 1.
  block.flags = (fw.options & kOptClearBlockFlags) ? 0 : 1;
  block.instance = fw.adapterModule;
  block.container = reinterpret_cast<void*>(uintptr_t(fw.container));
  block.mainWindow = reinterpret_cast<void*>(uintptr_t(fw.mainWindow));
  block.windowClass = ADAPT_EngineWindowClassName();
  block.windowProc =
      reinterpret_cast<EngineWindowProc>(reinterpret_cast<void (*)()>(&ADAPT_EngineWndProc));
  block.engineRecord = copied;
  block.privateWindow = reinterpret_cast<void*>(uintptr_t(fw.privateWindow));
  EngineInitRecord initRecord{kEngineInitRecordVersion, {0, 0, 0}, &block};
  // The init answer is cut to 16 bits. 0 goes on, -1 to -3 get their own codes, and anything else
  // is a start failure.
  switch (static_cast<int16_t>(init(&initRecord))) {
    case 0: break;
    case -1: return kOpenInitAnsweredMinus1;
    case -2: return kOpenInitAnsweredMinus2;
    case -3: return kOpenEngineRefused;
    default: return kOpenStartFailed;
  }

  g.progress |= kProgressEngineInitialised;
  // Taken only after a successful init, and the framework's copies of the activation and TMP
  // entries are set at the same moment.
  TakeBoundSlots();
  fw.fenetreActivee = fenetre;
  fw.tmp = g.tmp;
  fw.engineReady = true;
  // The instance as the block holds it after init goes to the copied record, the caller's engine
  // record and the open record.
  g.engineInstance = reinterpret_cast<intptr_t>(block.instance);
  copied->instance = g.engineInstance;
  r->engineRecord->instance = g.engineInstance;
  r->engineInstance = g.engineInstance;
  if (auto glxr = ADAPT_BoundSlot<GlXRFn>(g_slots.glXR)) {
    // glXR(8) answers a pointer to one word; a null pointer records 0.
    const auto* word = reinterpret_cast<const uint32_t*>(glxr(kEngineGlobalModule));
    r->engineGlobal8 = word != nullptr ? *word : 0;
  }

  // IEPC is optional. kProgressIepc is set below even without it, so a resumed open goes straight
  // to FinishEngineStart.
  if (auto iepc = EngineEntry<IEPCEntry>(kEntryIEPC)) {
    IepcRecord record{};
    record.version = kIepcRecordVersion;
    record.engineModule = reinterpret_cast<void*>(uintptr_t(r->engineGlobal8));
    record.instance = block.instance;
    record.adminModule = r->adminModule;
    if (static_cast<int16_t>(iepc(&record)) != 0) return kOpenStartFailed;
    intptr_t value = 0;
    auto query = ADAPT_BoundSlot<IsSpCustElFn>(g_slots.IsSpCustEl);
    auto handle = ADAPT_BoundSlot<HandleFichierPCFn>(g_slots.HandleFichierPC);
    // The resource module is kept only when both slots exist and the query answered nonzero. pDLL
    // later hands it to the menu code.
    if (query != nullptr && query(kResourceQuery, &value, 0) != 0 && handle != nullptr) {
      g.resourceModule = handle(value);
    }
  }
  g.progress |= kProgressIepc;
  return kOpenDone;
}

// Steps from the adapter side's objects on. A first run that stopped here (request 10
// answered a code, returned as the result without a close) goes on from here: the engine it
// started stays as it is.
int32_t FinishEngineStart(AdapterOpenRecord* r) {
  FrameworkState& fw = FW();
  OpenObjectsRequest objects{r->engineRecord, r};
  const auto answer =
      static_cast<int16_t>(ADAPT_Request(kReqOpenObjects, reinterpret_cast<intptr_t>(&objects)));
  // A nonzero answer from the adapter side is the open's code. The state is not advanced, so the
  // next open retries only from here.
  if (answer != 0) return answer;
  if (ADAPT_BoundSlot<inXREntry>(g_slots.inXR) == nullptr) return kOpenStartFailed;

  if (fw.container != 0) {
    // The container's first child, if any, is announced as the active document.
    const Window top = GetWindow(fw.container, GW_CHILD);
    if (top != 0) ADAPT_AnnounceActive(top);
  }
  // Without a main window, hook set 0 is installed here rather than in the hooks stage.
  if (fw.mainWindow == 0) ADAPT_InstallHooks(0);
  MarkHooks();
  fw.state = kStateEngineStarted;
  return kOpenDone;
}

int32_t StartEngine(AdapterOpenRecord* r) {
  if ((g.progress & kProgressIepc) == 0) {
    const int32_t code = LoadAndStartEngine(r);
    if (code != kOpenDone) return code;
  }
  return FinishEngineStart(r);
}

// --- state 3: the engine session ---

int32_t OpenSession(AdapterOpenRecord* r) {
  FrameworkState& fw = FW();
  uint32_t mode = r->sessionOptions | kSessionModeBit;
  // The parent context is only sent when the engine passes feature gate 5; otherwise the copied
  // record is the context.
  if (r->parentSession != 0) mode |= kParentSessionBit;
  fw.sessionOptions = mode;
  EngineRecord* copied = ADAPT_CopiedRecord(g.copy.get());
  const void* context = copied;
  if ((mode & kParentSessionBit) && ADAPT_EngineFeatureGate(kFeatureParentContext)) {
    g.parentContext = InxrRecord{kInxrRecordVersion, r->parentSession, copied};
    context = &g.parentContext;
  }
  char name[kNameSize] = "";
  const char* sessionName = r->sessionName;
  // Without a given name, string resource 0 of the adapter module names the session.
  if (sessionName == nullptr) {
    LoadString(fw.adapterModule, 0, name, sizeof name);
    sessionName = name;
  }
  auto inxr = ADAPT_BoundSlot<inXREntry>(g_slots.inXR);
  if (inxr == nullptr) return kOpenStartFailed;
  const auto answer = static_cast<int16_t>(inxr(int32_t(mode), sessionName, context));
  if (answer != 0) {
    // In silent mode, answer 32 becomes the silent-session result without asking eiXR.
    if ((fw.options & kOptSilent) && answer == kAnswerSilentSession) {
      return kOpenResultSilentSession;
    }
    auto eixr = ADAPT_BoundSlot<EiXRFn>(g_slots.eiXR);
    // eiXR may turn the answer into its own code; 0 or a missing eiXR gives kOpenSessionFailed.
    const auto handled = static_cast<int16_t>(eixr != nullptr ? eixr(answer) : 0);
    return handled != 0 ? int32_t(handled) : int32_t(kOpenSessionFailed);
  }
  g.progress |= kProgressSessionOpen;
  if (auto ecmn = reinterpret_cast<ECMnFn>(DLIB_GetModuleSymbol(fw.adapterModule, "eCMn"))) {
    // The adapter module's optional eCMn is told the session is open.
    ecmn(1, 0, 0, 0);
  }
  // Advances only if pDLL already ran during inXR; otherwise the state stays at
  // kStateEngineStarted and RunStages stops.
  if (fw.state == kStateEngineCalledBack) fw.state = kStateHooks;
  return kOpenDone;
}

// --- states 5 to 7 ---

int32_t InstallHooksAndSubclass() {
  FrameworkState& fw = FW();
  const int32_t installed = ADAPT_InstallHooks(1);
  MarkHooks();
  // Marked even when installing failed, so the close removes whatever part was installed.
  g.progress |= kProgressHookState;
  if (!installed) return kOpenWindowsOrHooks;
  if (fw.options & kOptThreadedDocuments) g.progress |= kProgressDocTableLock;
  if (fw.container != 0 && ADAPT_SubclassContainer(fw.container) == 0) return kOpenWindowsOrHooks;
  fw.state = kStateContainerSubclassed;
  return kOpenDone;
}

// Every document the adapter side lists or the window walk recognises; the private window
// is never one.
int32_t RegisterExisting(Window w, void*) {
  // The private window answers 1 without being registered; other windows answer 0 when
  // registration fails.
  if (w == FW().privateWindow) return 1;
  return ADAPT_RegisterDocWindow(w) != 0 ? 1 : 0;
}

int32_t RegisterExistingDocuments() {
  if (ADAPT_RegisterExistingDocs(&RegisterExisting, nullptr) == 0) {
    // A failed walk releases every document registered so far before reporting.
    ADAPT_ReleaseAllDocWindows();
    return kOpenWindowsOrHooks;
  }
  FW().state = kStateDocumentsRegistered;
  return kOpenDone;
}

void StartMainTimer() {
  // The timer runs only with a private window and no main window. The state becomes open whether
  // or not the timer started.
  if (FW().mainWindow == 0 && FW().privateWindow != 0 &&
      SetTimer(FW().privateWindow, kRelayTimer, kFrontBackTimerMs, nullptr) != 0) {
    g.progress |= kProgressTimer;
  }
  FW().state = kStateOpen;
}

// Shows a code as the table says, answers the open's result.
int16_t Conclude(int32_t code) {
  FrameworkState& fw = FW();
  const bool silent = (fw.options & kOptSilent) != 0;
  // The code's second byte and low byte are the two error numbers: for example 0x0305 shows (3,
  // 5).
  const auto show = [](int32_t c) { ADAPT_ShowError((c >> 8) & 0xFF, c & 0xFF); };
  switch (code) {
    case kOpenDone: return kOpenResultOpen;
    case kOpenNoEngine:
    case kOpenEngineNotLoadable:
    case kOpenNoMenuBar:
    case kOpenStartFailed:
    case kOpenEngineRefused: show(code); return kOpenResultFailed;
    case kOpenNoMemory:
    // These codes are shown to the user and answer kOpenResultShown rather than a failure.
    case kOpenWindowsOrHooks: show(code); return kOpenResultShown;
    case kOpenUpdateFailed:
      if (silent) return kOpenResultSilentUpdate;
      show(code);
      return kOpenResultFailed;
    case kOpenNoMenuBarQuiet: return kOpenNoMenuBarQuiet;
    case kOpenInitAnsweredMinus2: return kOpenResultRefusedQuietly;
    case kOpenInitAnsweredMinus1: return -2;
    case -8:
    case kOpenScanFailed:
    case kOpenSessionFailed: return kOpenResultFailed;
    // Any other code, including an adapter side's answer, passes through cut to 16 bits.
    default: return static_cast<int16_t>(code);
  }
}

// Code 15 carries the minimum version of the missing feature.
int32_t EngineTooOld(int32_t feature) {
  char version[32] = "";
  // The gate queried with the version bit answers the minimum version for that feature, which is
  // formatted into the error's text.
  ADAPT_FormatVersion(version, ADAPT_EngineFeatureGate(kFeatureVersionQuery | uint32_t(feature)));
  BootErrorArg arg{BootErrorArg::kText, version, 0};
  ADAPT_ErrorBox(FW().mainWindow, kBootEngineTooOld, &arg, 1);
  return kOpenResultFailed;
}

// What the first stage set up: the private window and its class, the copies, the atoms, the
// hot-key table and the windows remembered.
void ReleaseFirstStage(bool hostGone) {
  FrameworkState& fw = FW();
  if (fw.privateWindow != 0) {
    if (!hostGone) {
      // Its death must not ask for a close while the close runs.
      SetWindowLongPtr(fw.privateWindow, GWLP_WNDPROC, reinterpret_cast<intptr_t>(&DefWindowProc));
      ADAPT_DestroyPrivateWindow();
    }
    fw.privateWindow = 0;
  }
  // The class names this module's procedure: a module loaded later registers its own.
  UnregisterClass(kPrivateWindowClass, fw.adapterModule);
  std::free(g.productName);
  std::free(g.mnemonic);
  g.productName = g.mnemonic = nullptr;
  if (g.activeAtom != 0) GlobalDeleteAtom(g.activeAtom);
  if (g.unlockAtom != 0) GlobalDeleteAtom(g.unlockAtom);
  g.activeAtom = g.unlockAtom = 0;
  ADAPT_FreeHotKeyTable();
  ADAPT_ResetRelays();
  // Also clears the floating window and the announced document kept by the exports.
  ADAPT_ResetExports();
  g.copy.reset();
  fw.container = fw.watchedWindow = 0;
  g.eGDW = nullptr;
  g.engineInstance = 0;
  fw.mainWindow = 0;
}

// A first stage that stopped leaves the state at 0, where the close does nothing and the
// next open runs the stage again: it takes back what it did at once.
int32_t SetUpWindowsOrUndo(AdapterOpenRecord* r, uint32_t options) {
  const int32_t code = SetUpWindows(r, options);
  // On failure, the main subclass, the product menu and the first-stage resources are undone
  // before returning.
  if (code != kOpenDone) {
    if (g.mainSubclassed) ADAPT_UnsubclassMainWindow();
    g.mainSubclassed = false;
    ADAPT_CloseProductMenu(0);
    g.productMenu = 0;
    ReleaseFirstStage(false);
  }
  return code;
}

int32_t RunStages(AdapterOpenRecord* r, uint32_t options, int32_t* tooOldFeature) {
  FrameworkState& fw = FW();
  int32_t code = kOpenDone;
  // Each stage runs only from the state the previous one left, so a resumed open picks up at the
  // first stage not yet done.
  if (fw.state == kStateClosed) {
    code = SetUpWindowsOrUndo(r, options);
    if (code != kOpenDone) return code;
    fw.state = kStateWindowsReady;
  }
  if (fw.state == kStateWindowsReady) fw.state = kStateLocatingEngine;
  if (fw.state == kStateLocatingEngine) {
    code = StartEngine(r);
    if (code == kOpenEngineTooOld) *tooOldFeature = kFeatureInitEntry;
    if (code != kOpenDone) return code;
  }
  // Checked on every run once the engine has started, including resumed ones.
  if (fw.state >= kStateEngineStarted && !ADAPT_EngineFeatureGate(kFeatureSession)) {
    *tooOldFeature = kFeatureSession;
    return kOpenEngineTooOld;
  }
  if (fw.state == kStateEngineStarted) {
    code = OpenSession(r);
    // A session that opened without pDLL having run stops the open here with kOpenDone.
    if (code != kOpenDone || fw.state == kStateEngineStarted) return code;
  }
  if (fw.state == kStateHooks) {
    code = InstallHooksAndSubclass();
    if (code != kOpenDone) return code;
  }
  if (fw.state == kStateContainerSubclassed) {
    code = RegisterExistingDocuments();
    if (code != kOpenDone) return code;
  }
  if (fw.state == kStateDocumentsRegistered) StartMainTimer();
  return kOpenDone;
}

}  // namespace

void ADAPT_SetEngineSlots(const FrameworkEngineSlots& slots) { g_slots = slots; }

int16_t ADAPT_Open(AdapterOpenRecord* record, uint32_t options) {
  FrameworkState& fw = FW();
  // The adapter module must be known before any open.
  if (fw.adapterModule == nullptr) return kOpenResultFailed;
  // An open adapter answers success without running any stage.
  if (fw.state == kStateOpen) return kOpenResultOpen;
  if (record == nullptr || record->engineRecord == nullptr) return kOpenResultFailed;
  record->adminModule = nullptr;
  g.openInProgress = true;
  int32_t tooOld = 0;
  const int32_t code = RunStages(record, options, &tooOld);
  g.openInProgress = false;
  // A too-old engine shows its own error box; every other code goes through Conclude.
  int16_t result = code == kOpenEngineTooOld ? int16_t(EngineTooOld(tooOld)) : Conclude(code);
  if (code == kOpenDone) {
    record->productMenu = g.productMenu;
    // After a full open, the engine window procedure is given a WM_NULL with no window.
    ADAPT_EngineWndProc(0, WM_NULL, 0, 0);
  }
  if (result < 0) {
    // A negative result closes through the adapter side's close when it has one, and directly
    // otherwise.
    if (ADAPT_Side().close != nullptr) {
      ADAPT_Side().close(kCloseFailedOpen);
    } else {
      ADAPT_Close(kCloseFailedOpen);
    }
  }
  return result;
}

int32_t ADAPT_Close(int32_t flags) {
  FrameworkState& fw = FW();
  if (fw.state == kStateClosed) return 0;
  int32_t result = 0;
  // With the host gone, nothing that touches host windows or calls the engine's session end or
  // EEPC is done.
  const bool hostGone = (flags & kCloseHostGone) != 0;

  if (g.progress & kProgressTimer) {
    g.progress &= ~kProgressTimer;
    KillTimer(fw.privateWindow, kRelayTimer);
  }
  // The keyboard hook is installed only by pDLL, so it is removed only from the state pDLL sets
  // onward, unless the options skip it.
  if (fw.state >= kStateEngineCalledBack && !(fw.options & kOptNoKeyboardHook)) {
    ADAPT_RemoveKeyboardHook();
  }
  ADAPT_RemoveHooks(0);
  g.progress &= ~(kProgressCbtHook | kProgressGetMessageHook);

  if (!hostGone) {
    ADAPT_UnsubclassContainer();
    // A failure to release the documents makes the close answer 1; the close still goes on.
    if (ADAPT_DocWindowCount() > 0 && !ADAPT_ReleaseAllDocWindows()) result = 1;
    if (g.mainSubclassed) ADAPT_UnsubclassMainWindow();
  }
  g.mainSubclassed = false;
  ADAPT_CloseProductMenu(flags);
  g.productMenu = 0;

  // The engine session is ended with fiXR while the host remains, and the state steps back so the
  // engine part is released next.
  if (fw.state >= kStateEngineCalledBack) {
    g.progress &= ~kProgressSessionOpen;
    if (!hostGone) {
      if (auto fixr = ADAPT_BoundSlot<fiXREntry>(g_slots.fiXR)) fixr(kCloseEngineSession);
    }
    fw.state = kStateEngineStarted;
  }
  ADAPT_RemoveHooks(1);
  g.progress &= ~kProgressHookState;
  // Engine before first stage: the reverse of the open.
  ReleaseEngine(hostGone);
  ReleaseFirstStage(hostGone);
  ADAPT_CancelDeferredClose();
  fw.state = kStateClosed;
  return result;
}

void ADAPT_CloseWhenEngineReturns(int32_t flags) { ADAPT_CloseAdapter(flags, true); }

int32_t ADAPT_CloseDeferred() { return ADAPT_DeferredCloseCode() != 0 ? 1 : 0; }

uint32_t ADAPT_OpenProgress() { return g.progress; }

// Never null: it falls back to the empty default.
void ADAPT_EngineWindowActivated(Window window) { g.fenetreActivee(window); }

intptr_t ADAPT_EngineMainMessage(Window window, uint32_t message, WParam wParam) {
  return g.tmp != nullptr ? g.tmp(window, message, wParam) : 0;
}

intptr_t ADAPT_ResourceModule() { return g.resourceModule; }

Window ADAPT_DocumentContainer() { return FW().container; }

Menu ADAPT_GetProductMenu() { return g.productMenu; }
const char* ADAPT_GetProductMenuTitle() { return g.productName; }
intptr_t ADAPT_EngineInstance() { return g.engineInstance; }

// The engine's callback during the session open. It sets the command shift to 16, hands the menu
// code the resource module found at IEPC, and installs the keyboard hook on the private window, or
// the main window when there is none. It then marks the state that OpenSession turns into the
// hooks stage, and answers 1.
BREV_EXPORT int32_t pDLL(int32_t, void*) {
  FrameworkState& fw = FW();
  ADAPT_SetCommandShift(kCommandShift);
  ADAPT_SetMenuResourceModule(reinterpret_cast<void*>(g.resourceModule));
  if (!(fw.options & kOptNoKeyboardHook)) {
    ADAPT_InstallKeyboardHook(fw.adapterModule,
                              fw.privateWindow != 0 ? fw.privateWindow : fw.mainWindow);
  }
  fw.state = kStateEngineCalledBack;
  return 1;
}
