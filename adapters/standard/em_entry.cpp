/*
 * Runs the EM entry by which the caller drives the standard adapter, along with the open, close
 * and adapter-side hooks the framework calls back. An open sets the callback, fetches the engine
 * record through the integration and notifies the caller. DOC_OpenAdapter then sets up the
 * document state and the framework session, builds the hot-key table from the engine's shortcuts
 * and module items, and hands the results back through the caller's block. Events are taken only
 * after results were handed, and run bracketed; a close releases what the open built. All of it
 * shares the one g_std.
 */
#include "adapters/standard/em_entry.h"

#include <cstdlib>
#include <cstring>

#include "adapters/framework/adapter_open.h"
#include "adapters/framework/boot_errors.h"
#include "adapters/framework/framework_state.h"
#include "adapters/framework/product_menu.h"
#include "adapters/framework/window_helpers.h"
#include "adapters/standard/brev_std_adapter_bindings/bound_functions.h"
#include "adapters/standard/doc_exports.h"
#include "adapters/standard/doc_requests.h"
#include "adapters/standard/doc_state.h"
#include "adapters/standard/em_fields.h"
#include "interfaces/engine_records.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_shell.h"

using namespace winsys;

namespace {

// Engine functions as this adapter calls them (slots bound by name).
using MeXRFn = int32_t (*)(int32_t value, int32_t high, int32_t low);
using BpXRFn = int32_t (*)(int32_t value, int32_t key);
using EmXRFn = int32_t (*)(int32_t menu, int32_t item, char* label, int32_t* submenu,
                           int32_t* command);
using ClXRFn = int32_t (*)(int32_t which);
using IfxrWide = intptr_t (*)(int32_t selector, intptr_t a, intptr_t b);
using GlXRWide = intptr_t (*)(int32_t index);
using ShortcutStrFn = int32_t (*)(int32_t key, char* buffer);

constexpr int32_t kIfxrModuleNumber = -7;
constexpr int32_t kIfxrShortcuts = -1024;
constexpr int32_t kGlobalModuleItems = 20;
// A shortcut record holds the key as int32 at offset 0 and the command as int16 at offset 8.
constexpr int32_t kShortcutRecordSize = 16;
// A module item holds the kind at 0, two language bytes at 4 and 5, an index byte at 6, and the
// key at 8.
constexpr int32_t kModuleItemSize = 12;
constexpr int32_t kHotKeyGrowth = 256;
constexpr uint32_t kModuleItemShortcut = 0x80000000u;
// The French spelling module: its kind is the name's first four bytes, little-endian.
constexpr char kSpellingModule[] = "OrthFR";
constexpr uint32_t kEventSpellingCommand = 0x101;
constexpr uint32_t kEventSpellingOther = 0x102;
constexpr uint32_t kEventCloseEngineWindow = 0x800;
constexpr uint16_t kNoModule = 0xFFFF;
constexpr int32_t kEventMenuCommand = 1;
constexpr int32_t kEventMenuOther = 2;
constexpr int32_t kEventKeyTest = 100;
constexpr int32_t kEventKey = 101;
constexpr int32_t kQueryShortcutText = 1;
constexpr int32_t kQueryMenuItem = 2;
constexpr int32_t kQueryKeyTest = 3;
constexpr int32_t kKeyIsCharacter = 0x100;
constexpr uint16_t kVersionNoSession = 3;
constexpr int32_t kErrorOldCaller = 4, kErrorOldCallerItem = 178;
constexpr int32_t kErrorList = 20004, kErrorNoDocument = 3, kErrorNoSelection = 4;
constexpr uint32_t kCommandNoSelectionBits = 0x700000;
constexpr int32_t kDocRequestFocus = 1;
constexpr char kEngineWindowClass[] = "BrevoranToolboxClass";
// Candidate mnemonic letters of the product menu's title.
constexpr char kMnemonicPreference[] = "BRVOANEI";
constexpr int32_t kMessageSize = 256;

// The adapter's one process-wide state, shared by the open, events, queries and close.
struct StdState {
  StdIntegration integration{};
  void* module = nullptr;
  // Holds kStdDocStateReady and kStdResultsHanded, set by the open and cleared by DOC_Close.
  uint32_t openState = 0;
  uint32_t options = 0;
  int32_t container = 0;
  // A heap array from malloc/realloc, with hotKeyCount entries in use. It is handed to the caller
  // and freed only by FreeHotKeys.
  EmHotKey* hotKeys = nullptr;
  int32_t hotKeyCount = 0;
  EmCharSpec charSpec{};
  char lessText[256] = {};
  // Filled by DOC_BuildCharSpecText and handed to the framework as the session name, so it lives
  // in g_std rather than on the stack.
  char pairText[kPairTextSize] = {};
};

StdState g_std;

template <typename Fn>
Fn Engine(BoundFunction slot) {
  return reinterpret_cast<Fn>(slot);
}

// The module number the engine gives a module kind and language; kNoModule when unknown.
intptr_t ModuleNumber(int32_t kind, const char* language) {
  auto ifxr = Engine<IfxrWide>(reinterpret_cast<BoundFunction>(bound::ifXR));
  return ifxr != nullptr ? ifxr(kIfxrModuleNumber, kind, reinterpret_cast<intptr_t>(language))
                         : intptr_t(kNoModule);
}

void FreeHotKeys() {
  free(g_std.hotKeys);
  g_std.hotKeys = nullptr;
  g_std.hotKeyCount = 0;
}

// Grows the array by 256 entries when it is full and reports the new capacity through the pointer.
// If realloc fails, the old array stays in g_std and false is returned.
bool AddHotKey(int32_t* capacity, int32_t key, int32_t command) {
  if (g_std.hotKeyCount == *capacity) {
    const int64_t grown = int64_t(*capacity) + kHotKeyGrowth;
    void* more = realloc(g_std.hotKeys, size_t(grown) * sizeof(EmHotKey));
    if (more == nullptr) return false;
    g_std.hotKeys = static_cast<EmHotKey*>(more);
    *capacity = int32_t(grown);
  }
  g_std.hotKeys[g_std.hotKeyCount++] = EmHotKey{key, command};
  return true;
}

}  // namespace

// The shortcut records are fetched into their own buffer: they are twice the size of an entry.
void DOC_BuildHotKeyTable() {
  // Builds the table in three steps: shortcut records, then flagged module items, then a shrink to
  // fit. Any failure leaves no table.
  FreeHotKeys();
  auto ifxr = Engine<IfxrWide>(reinterpret_cast<BoundFunction>(bound::ifXR));
  intptr_t n = ifxr != nullptr ? ifxr(kIfxrShortcuts, 0, 0) : 0;
  // Negative or huge counts are treated as none, which keeps n + 256 and the record sizes within
  // int32.
  if (n < 0 || n > (INT32_MAX / kShortcutRecordSize) - kHotKeyGrowth) n = 0;
  int32_t capacity = int32_t(n) + kHotKeyGrowth;
  g_std.hotKeys = static_cast<EmHotKey*>(malloc(size_t(capacity) * sizeof(EmHotKey)));
  if (g_std.hotKeys == nullptr) return;
  bool ok = true;
  if (n > 0) {
    auto* records = static_cast<uint8_t*>(calloc(size_t(n), kShortcutRecordSize));
    if (records == nullptr) {
      ok = false;
    } else {
      // The first call gave the count; this second call, with the count and the buffer, fills the
      // records.
      ifxr(kIfxrShortcuts, n, reinterpret_cast<intptr_t>(records));
      for (intptr_t i = 0; i < n && ok; ++i) {
        int32_t key;
        int16_t command;
        memcpy(&key, records + i * kShortcutRecordSize, 4);
        // The command is read as int16, so it is sign-extended into the entry.
        memcpy(&command, records + i * kShortcutRecordSize + 8, 2);
        ok = AddHotKey(&capacity, DOC_MapKeyModifiers(key), command);
      }
      free(records);
    }
  }
  auto glxr = Engine<GlXRWide>(reinterpret_cast<BoundFunction>(bound::glXR));
  const auto* items =
      ok && glxr != nullptr ? reinterpret_cast<const uint8_t*>(glxr(kGlobalModuleItems)) : nullptr;
  if (items != nullptr) {
    int32_t count;
    memcpy(&count, items, 4);
    for (int32_t i = 0; i < count && ok; ++i) {
      const uint8_t* item = items + 4 + i * kModuleItemSize;
      int32_t kind;
      uint32_t key;
      memcpy(&kind, item, 4);
      memcpy(&key, item + 8, 4);
      // Only items with the top bit set are shortcuts. The bit is removed from the key before
      // mapping.
      if ((key & kModuleItemShortcut) == 0) continue;
      const char language[3] = {char(item[4]), char(item[5]), 0};
      const intptr_t module = ModuleNumber(kind, language);
      if (module < 2) continue;
      // Module 5 with index byte 3 gives ((5 << 8 | 0xFF) << 16) | 3 = 0x05FF0003.
      const uint32_t command = ((uint32_t(module) << 8 | 0xFF) << 16) | item[6];
      ok = AddHotKey(&capacity, DOC_MapKeyModifiers(int32_t(key & ~kModuleItemShortcut)),
                     int32_t(command));
    }
  }
  if (!ok || g_std.hotKeyCount == 0) {
    FreeHotKeys();
    return;
  }
  // If the shrink fails, the larger block is kept, and it remains valid.
  void* shrunk = realloc(g_std.hotKeys, size_t(g_std.hotKeyCount) * sizeof(EmHotKey));
  if (shrunk != nullptr) g_std.hotKeys = static_cast<EmHotKey*>(shrunk);
}

// The pointer stays valid until the next build or the next close.
const EmHotKey* DOC_HotKeys(int32_t* count) {
  *count = g_std.hotKeyCount;
  return g_std.hotKeys;
}

namespace {

void ShowString(winsys::Window owner, uint32_t id) {
  char text[kMessageSize] = "";
  LoadString(g_std.module, id, text, sizeof text);
  MessageBox(owner, text, nullptr, MB_ICONWARNING);
}

// Returns 5 when the adapter opened and 0 otherwise, after any message has been shown.
int16_t OpenCommand(EmBlock* block, DocAccessCallback callback) {
  DOC_RewriteOldOptions(block);
  const uint16_t version = uint16_t(DOC_GetEmField(block, kEmFieldVersion, 0));
  const uint32_t options = uint32_t(DOC_GetEmField(block, kEmFieldOptions, 0));
  const auto hostWindow = winsys::Window(DOC_GetEmField(block, kEmFieldHostWindow, 0));
  auto* resultArea = reinterpret_cast<uint8_t*>(DOC_GetEmField(block, kEmFieldResultArea, 0));
  // Results go back to the caller only when the version is at least kEmVersionMenuAnswer and the
  // caller-menu option is set.
  const bool resultsToCaller = version >= kEmVersionMenuAnswer && (options & kEmOptCallerMenu) != 0;

  // Older blocks use the callback argument. Newer ones take it from the block unless
  // kEmFieldNoCallback is set, in which case the callback is left as it was.
  if (block->version < kEmVersionExtension) {
    DOC_SetCallback(callback);
  } else if (DOC_GetEmField(block, kEmFieldNoCallback, 0) == 0) {
    DOC_SetCallback(
        reinterpret_cast<DocAccessCallback>(DOC_GetEmField(block, kEmFieldCallback, 0)));
  }

  EngineRecord* record = nullptr;
  int32_t fetch = kFetchNoIntegrator;
  // A checked open from version 3 on skips the fetch, so fetch stays kFetchNoIntegrator and the
  // no-integrator message is shown.
  if (!(version >= kVersionNoSession && block->command == kEmOpenChecked) &&
      g_std.integration.fetch != nullptr) {
    fetch = g_std.integration.fetch(0, g_std.module, uint32_t(hostWindow), &record);
  }
  // Before the extension version, checkModule must accept the selected kind with 1. Otherwise the
  // record is freed and 0 is returned without a message.
  if (fetch == kFetchDone && version < kEmVersionExtension &&
      (g_std.integration.checkModule == nullptr ||
       g_std.integration.checkModule(record->selectedKind, g_std.module) != 1)) {
    if (g_std.integration.freeRecord) g_std.integration.freeRecord(record);
    return 0;
  }
  switch (fetch) {
    case kFetchDone: break;
    case kFetchNoIntegrator: ShowString(hostWindow, kStrNoIntegrator); return 0;
    case kFetchRequestFailed: ShowString(hostWindow, kStrIntegratorFailed); return 0;
    case kFetchNoMemory: ShowString(hostWindow, kStrNoMemory); return 0;
    default: return 0;
  }

  ADAPT_InitErrorMessages(record);
  bool opened = false;
  EmOpenResult result{};
  if (version < kVersionNoSession) {
    ADAPT_ShowError(kErrorOldCaller, kErrorOldCallerItem);
  } else {
    DocAccessRequest starts{};
    starts.opcode = kDocNotify;
    starts.subCode = kNotifyOpenStarts;
    // The open-starts notification carries the adapter's version in its answer field.
    starts.answer = int16_t(kEmAdapterVersion);
    DOC_SendRequest(&starts);
    DOC_Notify(kNotifyOpenGoesOn, 0);
    // Only 0 is an open: 1 (already shown) and the quiet refusals leave nothing usable.
    opened = DOC_OpenAdapter(record, block, &result) == kOpenResultOpen;
  }
  if (g_std.integration.freeRecord) g_std.integration.freeRecord(record);
  if (opened) DOC_Notify(kNotifyOpened, 0);

  // The block is rewritten whether or not the open succeeded.
  block->version = kEmAdapterVersion;
  block->command = 0;
  block->resultOrKey = 0;
  if (opened && resultsToCaller) {
    // Version kEmVersionMenuAnswer gets only the product menu, in charSpec. Older versions with a
    // result area get the result up to menuTitle, and extension versions get all of it below.
    if (version == kEmVersionMenuAnswer) {
      block->charSpec = result.productMenu;
    } else if (version < kEmVersionExtension && resultArea != nullptr) {
      memcpy(resultArea, &result, offsetof(EmOpenResult, menuTitle));
    }
  }
  if (opened && version >= kEmVersionExtension && resultArea != nullptr) {
    memcpy(resultArea, &result, sizeof result);
  }
  return opened ? 5 : 0;
}

}  // namespace

// The block's fields are reused: options carries the event code, hostWindow the value and
// resultOrKey the key.
int32_t DOC_HandleEvent(intptr_t argument) {
  auto* block = reinterpret_cast<EmBlock*>(argument);
  const int32_t code = int32_t(block->options);
  const int32_t value = block->hostWindow;
  auto mexr = Engine<MeXRFn>(bound::meXR);
  switch (code) {
    case kEventMenuCommand:
    case kEventMenuOther:
      if (mexr) mexr(value, 1, code == kEventMenuCommand ? 0 : 1);
      return 0;
    case kEventKeyTest: {
      auto bpxr = Engine<BpXRFn>(bound::bpXR);
      return bpxr ? bpxr(value, 0) : 1;
    }
    case kEventKey: {
      const uint32_t key = uint32_t(block->resultOrKey);
      const uint32_t high = key >> 16, low = key & 0xFFFF;
      // A nonzero high half is already a menu command and goes to meXR as high and low.
      if (high != 0) {
        if (mexr) mexr(value, int32_t(high), int32_t(low));
        return 0;
      }
      if (low == kEventSpellingCommand || low == kEventSpellingOther) {
        int32_t kind;
        memcpy(&kind, kSpellingModule, 4);  // little-endian, as the engine numbers kinds
        const intptr_t module = ModuleNumber(kind, kSpellingModule + 4);
        // When the engine has no number for the spelling module, the key is not handled and 1 is
        // returned.
        if ((module & 0xFFFF) == kNoModule) return 1;
        if (mexr) {
          // Module 0x12 gives 0x1270, with 1 for the command event and 3 for the other one.
          mexr(value, int32_t(module << 8 | 0x70), low == kEventSpellingCommand ? 1 : 3);
        }
        return 0;
      }
      if (low == kEventCloseEngineWindow) {
        if (auto clxr = Engine<ClXRFn>(bound::clXR)) clxr(0);
        return 0;
      }
      // Keys below the product's shortcut range are left unhandled with 1.
      if (low < kProductShortcutFirst) return 1;
      ADAPT_HandleMenuCommand(low, 0, ADAPT_GetModifierState());
      return 0;
    }
    default:
      // Any other event code goes to meXR as code - 1.
      if (mexr) mexr(value, code - 1, 0);
      return 0;
  }
}

namespace {

// Sets version to 0 for a known mode and 1 for any other mode; the answer comes back in options.
void QueryCommand(EmBlock* block) {
  const int32_t mode = int32_t(block->options);
  const intptr_t value = block->charSpec;
  const intptr_t second = block->container;
  block->version = 0;
  switch (mode) {
    case kQueryShortcutText: {
      int32_t key = int32_t(value);
      // For a character key, the low 9 bits are replaced by the virtual key that VkKeyScan gives
      // for that character.
      if (key & kKeyIsCharacter) {
        const int16_t scan = VkKeyScan(char(key & 0xFF));
        key = (key & ~0x1FF) | (scan & 0xFF);
      }
      char* text = reinterpret_cast<char*>(second);
      if (text != nullptr) {
        text[0] = 0;
        if (auto shortcut = Engine<ShortcutStrFn>(bound::ShortcutStr)) shortcut(key, text);
      }
      block->options = uint32_t(key & 0xFF);
      break;
    }
    case kQueryMenuItem: {
      auto* query = reinterpret_cast<EmMenuItemQuery*>(value);
      auto emxr = Engine<EmXRFn>(bound::emXR);
      const int32_t answer =
          query != nullptr && emxr != nullptr
              ? emxr(query->menu, query->item, reinterpret_cast<char*>(query->label),
                     &query->submenu, &query->command)
              : 0;
      block->options = answer != 0 ? 1 : 0;
      break;
    }
    case kQueryKeyTest: {
      auto bpxr = Engine<BpXRFn>(bound::bpXR);
      // Options becomes 1 only when bpXR is bound and answers 0.
      block->options = bpxr != nullptr && bpxr(int32_t(value), int32_t(second & 0xFFFF)) == 0;
      break;
    }
    default: block->version = 1; break;
  }
}

// The caller's character specification, converted or defaulted; lives until the next open.
const EmCharSpec& CharSpecOf(EmBlock* block, uint16_t version) {
  // Before kEmVersionCharRecord the caller gives pairs, which are converted. Newer callers give
  // the whole record, which is copied. With none, host codes 144 and 143 are the defaults.
  const intptr_t given = DOC_GetEmField(block, kEmFieldCharSpec, 0);
  if (given != 0 && version < kEmVersionCharRecord) {
    DOC_CharSpecFromPairs(reinterpret_cast<const uint8_t*>(given), &g_std.charSpec, g_std.lessText);
  } else if (given != 0) {
    g_std.charSpec = *reinterpret_cast<const EmCharSpec*>(given);
  } else {
    g_std.charSpec = EmCharSpec{};
    g_std.charSpec.hostCode144 = 144;
    g_std.charSpec.hostCode143 = 143;
  }
  return g_std.charSpec;
}

// Without a container, only this thread's top-level windows count. In either case, windows of the
// engine's own class are skipped.
winsys::Window FirstDocumentWindow() {
  const winsys::Window parent = winsys::Window(g_std.container);
  const uint32_t thread = GetCurrentThreadId();
  for (winsys::Window w = GetTopWindow(parent); w != 0; w = GetWindow(w, GW_HWNDNEXT)) {
    char name[64] = "";
    GetClassName(w, name, sizeof name);
    if (strcmp(name, kEngineWindowClass) == 0) continue;
    if (parent == 0 && GetWindowThreadProcessId(w, nullptr) != thread) continue;
    return w;
  }
  return 0;
}

// Asks the caller to focus the window first; if that is not served or the focus lands outside it,
// focuses the window directly. The earlier focus is restored either way, and 0 means no child took
// the focus.
winsys::Window FocusChild(winsys::Window window) {
  const winsys::Window remembered = GetFocus();
  winsys::Window child = 0;
  if (DOC_SendSimple(kDocFocusWindow, kDocRequestFocus, int32_t(window)) == kDocServed &&
      IsChild(window, GetFocus())) {
    child = GetFocus();
  } else {
    SetFocus(window);
    if (IsChild(window, GetFocus())) child = GetFocus();
  }
  SetFocus(remembered);
  return child;
}

}  // namespace

void STD_SetIntegration(const StdIntegration& integration) { g_std.integration = integration; }
void STD_SetModule(void* module) { g_std.module = module; }
uint32_t DOC_OpenState() { return g_std.openState; }

BREV_EXPORT int16_t EM(EmBlock* block, DocAccessCallback callback) {
  // A null block answers 1.
  if (block == nullptr) return 1;
  switch (block->command) {
    case kEmOpen:
    case kEmOpenChecked: return OpenCommand(block, callback);
    case kEmEvent: {
      if ((g_std.openState & kStdResultsHanded) == 0) return 1;
      const int32_t result = DOC_CallBracketed(&DOC_HandleEvent, reinterpret_cast<intptr_t>(block));
      // The event's result is also written into the block's version field.
      block->version = uint16_t(result);
      return int16_t(result);
    }
    case kEmClose:
      block->resultOrKey = DOC_Close(0);
      block->version = 0;
      return 0;
    case kEmVersion: block->version = kEmAdapterVersion; return 0;
    case kEmQuery: QueryCommand(block); return 0;
    default: block->version = 1; return 1;
  }
}

int16_t DOC_OpenAdapter(EngineRecord* record, EmBlock* block, EmOpenResult* result) {
  const uint16_t version = uint16_t(DOC_GetEmField(block, kEmFieldVersion, 0));
  uint32_t options = uint32_t(DOC_GetEmField(block, kEmFieldOptions, 0));
  const EmCharSpec& spec = CharSpecOf(block, version);
  // When both host codes are zero, overrides are turned off.
  if (spec.hostCode144 == 0 && spec.hostCode143 == 0) options &= ~kEmOptOverrides;
  const uint32_t framework = DOC_FrameworkOptions(options);
  g_std.options = options;
  g_std.container = int32_t(DOC_GetEmField(block, kEmFieldContainer, 0));
  DOC_SetCallerOptions(options);
  const uint8_t overrides[2] = {spec.hostCode144, spec.hostCode143};
  // A failed init returns before kStdDocStateReady is set, so DOC_Close will not release the
  // state.
  if (!DOC_InitDocState((options & kEmOptOverrides) ? overrides : nullptr,
                        int32_t(DOC_GetEmField(block, kEmFieldHostKind, 0)),
                        (options & kEmOptWindowOfDocument) != 0)) {
    return kOpenResultFailed;
  }
  g_std.openState |= kStdDocStateReady;

  AdapterOpenRecord open{};
  open.engineRecord = record;
  open.sessionOptions = DOC_MapOptions(options | 0x4 | 0x8);
  open.hostWindow = record != nullptr ? winsys::Window(record->hostWindow) : 0;
  open.sessionName = DOC_BuildCharSpecText(&spec, g_std.pairText) ? g_std.pairText : nullptr;
  open.mnemonicPreference = kMnemonicPreference;
  const int16_t answer = ADAPT_Open(&open, framework);
  // If the framework did not open, result is left untouched.
  if (answer != kOpenResultOpen) return answer;

  if (result != nullptr) {
    memset(result, 0, sizeof *result);
    // Only below the in-bar menu mode are the menu and hot keys handed back. Without
    // kStdResultsHanded, EM refuses events.
    if ((framework & kOptMenuModeMask) < kMenuModeInBar) {
      result->productMenu = int32_t(open.productMenu);
      ADAPT_RenumberMenu(open.productMenu, kProductShortcutFirst);
      DOC_BuildHotKeyTable();
      result->hotKeyCount = g_std.hotKeyCount;
      // The caller gets g_std's own array, not a copy.
      result->hotKeys = g_std.hotKeys;
      result->menuTitle = PM().title;
      g_std.openState |= kStdResultsHanded;
    }
  }
  return answer;
}

int32_t DOC_Close(int32_t closeFlags) {
  const int32_t result = ADAPT_Close(closeFlags);
  // The document state is released only if this open had set it up. ADAPT_Close runs first.
  if (g_std.openState & kStdDocStateReady) DOC_ReleaseDocState();
  FreeHotKeys();
  g_std.openState &= ~(kStdDocStateReady | kStdResultsHanded);
  return result;
}

intptr_t DOC_AdapterRequest(int32_t code, intptr_t argument) {
  switch (code) {
    case kReqDocumentContainer: return g_std.container;
    case kReqFocusDocument:
    case kReqUnfocusDocument:
      DOC_SendSimple(kDocFocusWindow, code == kReqFocusDocument ? 1 : 0, int32_t(argument));
      return 1;
    case kReqCurrentDocument: {
      DocAccessRequest request{};
      request.opcode = kDocWhichDocument;
      request.subCode = 1;
      if (DOC_SendRequest(&request) == kDocServed) {
        // Served with subCode 0 means there is no document, so 0 is returned.
        return request.subCode == 0 ? 0 : request.document;
      }
      // When the request is not served, the window-of-document option answers 0; otherwise the
      // first document window is searched for.
      if (g_std.options & kEmOptWindowOfDocument) return 0;
      return FirstDocumentWindow();
    }
    case kReqFocusChild: return FocusChild(winsys::Window(argument));
    default: return 0;
  }
}

// If the caller serves the request and answers subCode 0, the result is 0. A command whose low
// byte is zero gives 1 without further checks. With no document, an error is shown and 1 is
// returned.
int32_t DOC_CheckCurrentDocument(int32_t* documentSlot, int32_t command) {
  const bool onSelection = (command & 0xFF) != 0;
  DocAccessRequest request{};
  request.opcode = kDocWhichDocument;
  request.subCode = onSelection ? 2 : 1;
  const bool served = DOC_SendRequest(&request) == kDocServed;
  if (served && request.subCode == 0) return 0;
  if (!onSelection) return 1;
  if (documentSlot == nullptr || *documentSlot == 0) {
    ADAPT_ShowError(kErrorList, kErrorNoDocument);
    return 1;
  }
  // For low byte 2 without the no-selection bits, an empty or refused selection shows an error and
  // answers 0.
  if ((command & 0xFF) == 2 && (uint32_t(command) & kCommandNoSelectionBits) == 0) {
    request.opcode = kDocSelection;
    request.story = 0;
    if (DOC_SendRequest(&request) != kDocServed || request.length == 0) {
      ADAPT_ShowError(kErrorList, kErrorNoSelection);
      return 0;
    }
  }
  return 1;
}

// Bundles this adapter's hooks for the framework in one record.
AdapterSideRecord STD_AdapterSide() {
  AdapterSideRecord side{};
  side.request = &DOC_AdapterRequest;
  side.close = &DOC_Close;
  side.callBracketed = &DOC_CallBracketed;
  side.checkDocument = &DOC_CheckCurrentDocument;
  side.scopeNameStates = &DOC_ScopeNameStates;
  side.infosModule = &InfosModule;
  side.externalRegister = &ExternalRegister;
  side.print = &ePrt;
  return side;
}
