// The dictionary module's exports, in the order the engine drives them: start (LibMainBis,
// iDLL, pDLL), information (ifDL), window events (stdA, lrObj), menu commands (mDLL), the
// engine's show-in-dictionary request (SiDi), the handshake (VeSi) and the end (seDLL, eDLL).
// Events that reach the spelling module do nothing until pDLL has prepared the module.
#include <cstdio>
#include <cstring>

#include "interfaces/english_module.h"
#include "modsupport/external_functions.h"
#include "modsupport/xml_wrapper.h"
#include "modules/dictionary/brev_dictionary_bindings/bound_functions.h"
#include "modules/dictionary/dico_join.h"
#include "modules/dictionary/dico_pending.h"
#include "modules/dictionary/dico_protocol.h"
#include "modules/dictionary/dico_state.h"
#include "platform/text/util_install_kinds.h"

namespace dico {
namespace {

// Implements the engine's entry points for the dictionary module, with shared state in g_state.
// Start records mode and dialect, creates the idle semaphore, binds the dictionary data module and
// loads preferences. Prepare opens the sessions, binds sibling functions, initializes XML once and
// registers menus before it sets prepared. Window events for dictionary windows, menu commands and
// show-in-dictionary requests do nothing until then. SessionEnd closes windows and the service
// session. End closes windows, releases each part and deletes both semaphores.
constexpr int32_t kSiblingQuery = -6;
constexpr int32_t kModulesGlobal = 8;
constexpr int32_t kCollectionFolderGlobal = 26;
constexpr int16_t kDataCapabilityQuery = 8;
constexpr int32_t kModeDictionaryMenus = 4;
constexpr int16_t kEventClose = -1;
constexpr int16_t kEventPanel = 8;
constexpr int32_t kUnregister = 2;
constexpr uint16_t kNoItem = 0xFFFF;
constexpr char kUnavailable[] = "Fonction non disponible (%d)";

bool IsDictionaryWindowId(int32_t id) {
  return id == kDictionaryWindowId || id == kDictionaryWindowOldId;
}

void Unregister(uint32_t window) {
  if (external::eReg != nullptr) external::eReg(window, kUnregister, 0);
}

void Alert(int32_t list, int32_t item, const char* text) {
  // A list of 0 sends the text with no resource reference; WindowEvent uses this for its formatted
  // message.
  if (bound::alXR != nullptr) bound::alXR(list != 0 ? g_state.resources : 0, 1, list, item, text);
}

// Binds the dictionary data module; false when it or one of its functions is missing.
bool BindDataModule() {
  if (bound::ifXR == nullptr || bound::myGetProcAddress == nullptr) return false;
  // The data module is asked of the engine by query -6 with the DiNd code for any dialect. Its
  // ifDL must report the data capability bit before its four DIC functions are looked up, and all
  // four must be found.
  g_state.data = bound::ifXR(kSiblingQuery, FourCC("DiNd"), kAnyDialect);
  if (g_state.data == 0) return false;
  auto info = reinterpret_cast<DicoDataInfoFn>(bound::myGetProcAddress(g_state.data, "ifDL"));
  if (info == nullptr || (info(kDataCapabilityQuery, 0, 0) & kDicoDataCapability) == 0) {
    return false;
  }
  g_state.dicSessionOpen = bound::myGetProcAddress(g_state.data, "DIC_SessionOpen");
  g_state.dicSessionClose = bound::myGetProcAddress(g_state.data, "DIC_SessionClose");
  g_state.dicIndexLookup = bound::myGetProcAddress(g_state.data, "DIC_DicoIndexLookup");
  g_state.dicDataRead = bound::myGetProcAddress(g_state.data, "DIC_DicoDataRead");
  return g_state.dicSessionOpen != nullptr && g_state.dicSessionClose != nullptr &&
         g_state.dicIndexLookup != nullptr && g_state.dicDataRead != nullptr;
}

using PrepareFn = int32_t (*)(int32_t modeWord, int32_t unused);

// pDLL through the module handle the engine keeps for the module (glXR 8 points to it).
void PrepareThroughEngine(int32_t modeWord) {
  if (bound::glXR == nullptr || bound::myGetProcAddress == nullptr) return;
  // Global 8 is read as a pointer to the module handle; pDLL is looked up through that handle and
  // called with the start's mode word.
  auto* handle = reinterpret_cast<const intptr_t*>(bound::glXR(kModulesGlobal));
  if (handle == nullptr) return;
  auto prepare = reinterpret_cast<PrepareFn>(bound::myGetProcAddress(*handle, "pDLL"));
  if (prepare != nullptr) prepare(modeWord, 0);
}

void RegisterMenus() {
  if (bound::iMeL == nullptr) return;
  const bool dictionaryMode = g_state.mode == kModeDictionaryMenus;
  // Outside dictionary mode, nMID(0) gives a menu id, and entries 240 to 243 go to kind 127 at
  // 0x10000 plus id times 256, so id 3 gives 0x10300. In dictionary mode they go to kind 1 at 256.
  const int32_t id = !dictionaryMode && bound::nMID != nullptr ? bound::nMID(0) : 0;
  char text[kCommandTextSize];
  auto entry = [&](int32_t n, int32_t kind, int32_t position) {
    const int32_t word = CommandWord(n);
    // An entry whose command text cannot be found is left out.
    if (DICO_CommandText(word, text) != 0) bound::iMeL(kind, text, position, word);
  };
  for (int32_t n = 240; n <= 243; ++n) {
    entry(n, dictionaryMode ? 1 : 127, dictionaryMode ? 256 : 0x10000 + id * 256);
  }
  // Command 2 is added only outside dictionary mode; entries 250 and 251 and a separator always go
  // to kind 2.
  if (!dictionaryMode) entry(2, 1, 256 + id);
  entry(250, 2, 256);
  entry(251, 2, 256);
  bound::iMeL(2, "-", 256, 0);
}

// Closes dictionary windows as long as one is found, stopping at one that does not close.
template <typename CloseFn>
void CloseDictionaryWindows(CloseFn close) {
  if (bound::ftWW == nullptr) return;
  uint32_t previous = 0;
  for (uint32_t window; (window = bound::ftWW(g_state.resources, kDictionaryWindowId)) != 0;) {
    if (window == previous) break;
    // Each window is unregistered before it is closed.
    Unregister(window);
    close(window);
    previous = window;
  }
}

}  // namespace

intptr_t LibMainBis(intptr_t reference) {
  // The reference kept here is passed to every later string, window and alert lookup.
  g_state.resources = reference;
  return reference;
}

int16_t Start(int32_t hostVersion, int32_t modeWord, ModuleInitRecord* record) {
  g_state.idleSemaphore = bound::myNewSemaphore != nullptr ? bound::myNewSemaphore(1) : 0;
  // The mode is the high byte of modeWord read as signed, and the dialect is the low byte; 0x0403
  // gives mode 4 and dialect 3.
  g_state.mode = int16_t(int8_t(uint16_t(modeWord) >> 8));
  g_state.dialect = int16_t(uint8_t(modeWord));
  // The answer word, the reset session and the cleared prepared flag are set before any refusal,
  // so a refused start still leaves them defined.
  if (record != nullptr) record->answer = kAnswerWord;
  g_state.session = -1;
  g_state.prepared = false;
  // Refusals are checked in order: host too old, incompatible mode, no semaphore, then no data
  // module.
  if (hostVersion < kMinimumHostVersion) return kRefused;
  if (!INTEG_IsKindCompatible(g_state.mode, kModeDictionaryMenus)) return kRefused;
  // Without its semaphore the deferred-call queue could not be guarded.
  if (g_state.idleSemaphore == 0) return kRefused;
  g_state.collectionFolder =
      bound::glXR != nullptr ? int16_t(bound::glXR(kCollectionFolderGlobal)) : 0;
  if (!BindDataModule()) return kRefused;
  LoadPrefs();
  PrepareThroughEngine(modeWord);
  return kStarted;
}

int32_t Prepare(int32_t, int32_t) {
  g_state.prepared = false;
  // The parts forget the shared start while the sessions reopen, and get it again only after
  // prepared is set.
  ForgetSharedStart();
  // Failures in kToleratedFailures are ignored. Of the rest, a missing spelling module comes
  // first, then an unregistered or unopened service, and any other bit gives the frequency alert.
  int32_t bits = DICO_OpenSessions() & ~kToleratedFailures;
  if (bits != 0) {
    const int32_t code = (bits & kNoSpellingModule) != 0 ? kAlertNoSpelling
                         : (bits & (kServiceNotRegistered | kServiceNotOpened)) != 0
                             ? kAlertNoService
                             : kAlertNoFrequency;
    Alert(kAlertList, code, nullptr);
    return kPrepareFailed;
  }
  // The call semaphore is created once and kept across later preparations.
  if (g_state.callSemaphore == 0 && bound::myNewSemaphore != nullptr) {
    g_state.callSemaphore = bound::myNewSemaphore(1);
  }
  if (g_state.callSemaphore == 0 || !BindSiblingFunctions()) return kPrepareFailed;
  // XML is initialized only once; a failure releases the sibling functions bound just before it.
  if (!g_state.xmlReady) {
    if (XML_Init() != 0) {
      Alert(kAlertList, kAlertNoXml, nullptr);
      ClearSiblingFunctions();
      return kPrepareFailed;
    }
    g_state.xmlReady = true;
  }
  RegisterMenus();
  g_state.prepared = true;
  ShareStartWithParts();
  return kPrepared;
}

intptr_t Info(int16_t selector, int32_t kind, TextBuffer* buffer) {
  switch (selector) {
    // Selector 8 answers 2 for kind 0 and 0 otherwise, and any selector not handled here returns
    // 0.
    case 8: return kind == 0 ? 2 : 0;
    case 17: {
      // Kind -1 only clears the buffer and returns 1. Kinds 0 to 2 put capability strings into it
      // and return the lookup status, and other kinds return -1.
      if (kind == -1) {
        if (buffer != nullptr && bound::ClBP != nullptr) bound::ClBP(buffer);
        return 1;
      }
      if (kind < 0 || kind > 2) return -1;
      char text[kCommandTextSize] = {};
      int32_t status = bound::myGetIndString != nullptr
                           ? bound::myGetIndString(g_state.resources, text, kCapabilityList, kind)
                           : 0;
      if (status != 0 && buffer != nullptr && bound::ClBP != nullptr && bound::A2BP != nullptr) {
        bound::ClBP(buffer);
        bound::A2BP(buffer, "%s", reinterpret_cast<intptr_t>(text));
      }
      return int16_t(status);
    }
    case 28: {
      // Kinds 0 to 5 read command list entries 10 and 2 to 6. The answer is 1 even when the string
      // is missing.
      static constexpr int32_t kItems[] = {10, 2, 3, 4, 5, 6};
      if (kind < 0 || kind > 5) return 0;
      char text[kCommandTextSize] = {};
      if (bound::myGetIndString != nullptr &&
          bound::myGetIndString(g_state.resources, text, kCommandList, kItems[kind]) != 0 &&
          buffer != nullptr && bound::ClBP != nullptr && bound::A2BP != nullptr) {
        bound::ClBP(buffer);
        bound::A2BP(buffer, "%s", reinterpret_cast<intptr_t>(text));
      }
      return 1;
    }
    case 41: return int16_t(CommandTextToBuffer(kind, buffer));
    case 44:
      switch (kind) {
        // Codes map to command words 244 down to 240, and paired codes share a word; for example,
        // -203 and -103 both give 242.
        case -205: return CommandWord(244);
        case -204:
        case -104: return CommandWord(243);
        case -203:
        case -103: return CommandWord(242);
        case -202:
        case -102: return CommandWord(241);
        case -201:
        case -101:
        case -2: return CommandWord(240);
        default: return 0;
      }
    default: return 0;
  }
}

int16_t WindowEvent(uint32_t window, intptr_t libraryWindow, int16_t item, int16_t subCode,
                    int16_t event) {
  const int32_t id = bound::findWID != nullptr ? bound::findWID(window) : 0;
  if (IsDictionaryWindowId(id)) {
    // Dictionary window events are dropped until preparation has finished.
    if (!g_state.prepared) return 0;
    const int16_t answer = DictionaryWindowEvent(window, libraryWindow, item, subCode, event);
    // On close the placement is saved only while the window is visible, and the window is
    // unregistered after its own handler has run.
    if (event == kEventClose) {
      if (bound::myIsWindowVisible != nullptr && bound::myIsWindowVisible(window) != 0) {
        SavePlacement(window, libraryWindow);
      }
      Unregister(window);
    }
    return answer;
  }
  // For other windows, event 8 goes to the preferences panel and events 0 to 3 are echoed back.
  // Events -1, -2, -11 and 514 are ignored, and any other event shows its number in an alert.
  if (event == kEventPanel) return PanelEvent(libraryWindow, item, subCode, event);
  if (event >= 0 && event <= 3) return event;
  if (event == -1 || event == -2 || event == -11 || event == 514) return 0;
  char text[64];
  std::snprintf(text, sizeof text, kUnavailable, int(event));
  Alert(0, 0, text);
  return 0;
}

int16_t Layout(int16_t id, int16_t item, int16_t* rectangle) {
  // Other windows answer 1 only for item 4096 and leave the rectangle alone.
  if (!IsDictionaryWindowId(id)) return item == 4096 ? 1 : 0;
  enum : uint8_t { kTop = 1, kLeft = 2, kBottom = 4, kRight = 8, kAll = 15 };
  uint8_t clear = 0;
  int16_t answer = 0;
  // The item is read as unsigned 16 bits, so a negative item lands above 255 and clears nothing.
  const int32_t i = uint16_t(item);
  // Items 64 to 99 lose top and bottom, and the listed fixed items lose all four sides. Only 4, 8,
  // 10, 12, 14, 131, 132 and 170 answer 1; item 170, for example, zeroes top, left and right.
  if (i >= 64 && i <= 99) {
    clear = kTop | kBottom;
  } else if (i < 1 || i > 255) {
    clear = 0;
  } else if (i <= 3 || i == 15 || i == 26 || i == 27 || (i >= 128 && i <= 130) ||
             (i >= 144 && i <= 151) || i == 155 || i == 156 || (i >= 160 && i <= 163)) {
    clear = kAll;
  } else if (i == 4 || i == 170) {
    clear = kTop | kLeft | kRight, answer = 1;
  } else if (i == 8) {
    clear = kTop | kLeft, answer = 1;
  } else if (i == 10) {
    clear = kLeft, answer = 1;
  } else if (i == 12) {
    answer = 1;
  } else if (i == 14) {
    clear = kTop | kLeft | kBottom, answer = 1;
  } else if (i == 131 || i == 132) {
    clear = kTop | kBottom, answer = 1;
  } else if (i == 253 || i == 254) {
    clear = kTop;
  } else if (i == 255) {
    clear = kTop | kLeft;
  }
  // The rectangle holds top, left, bottom and right in that order, and only the sides chosen above
  // are zeroed.
  if (rectangle != nullptr) {
    if (clear & kTop) rectangle[0] = 0;
    if (clear & kLeft) rectangle[1] = 0;
    if (clear & kBottom) rectangle[2] = 0;
    if (clear & kRight) rectangle[3] = 0;
  }
  return answer;
}

int32_t MenuCommand(uint32_t window, int16_t command, int16_t type) {
  if (!g_state.prepared) return 0;
  struct Route {
    int16_t command;
    int16_t item;
  };
  static constexpr Route kRoutes[] = {{112, 146}, {113, 147}, {114, 148}, {115, 149}, {116, 128},
                                      {117, 128}, {118, 145}, {122, 129}, {123, 130}};
  // An open dictionary window is looked for only when bit 0 of type is set. If one is found, each
  // route for the command sends the mapped item's index there. Then 0 is returned whether or not a
  // route matched.
  const uint32_t open = (type & 1) != 0 && bound::ftWW != nullptr
                            ? bound::ftWW(g_state.resources, kDictionaryWindowId)
                            : 0;
  if (open != 0) {
    for (const Route& r : kRoutes) {
      if (r.command != command) continue;
      const intptr_t library = LibraryWindowOf(open);
      const int32_t index = bound::fIwT != nullptr ? bound::fIwT(library, r.item) : kNoItem;
      // An item that is not found comes back as 0xFFFF and is skipped.
      if (uint16_t(index) != kNoItem && bound::dSdA != nullptr) {
        bound::dSdA(open, library, index, 0);
      }
    }
    return 0;
  }
  // Without such a window, commands 2 and 112 to 115 open it at groups 256 to 1024. Command 255
  // uses type times 256 for types 1 to 4, and group 0 otherwise.
  int32_t group = -1;
  switch (command) {
    case 2:
    case 112: group = 256; break;
    case 113: group = 512; break;
    case 114: group = 768; break;
    case 115: group = 1024; break;
    case 255: group = type >= 1 && type <= 4 ? type * 256 : 0; break;
    default: break;
  }
  if (group >= 0) {
    OpenWindow(intptr_t(window), nullptr, group);
    return 0;
  }
  // Commands 116, 122 and 123 first open the window with group 1. Then 116 looks up a random word,
  // 122 plays game 129 and 123 plays game 130.
  if (command == 116 || command == 122 || command == 123) {
    const uint32_t w = OpenWindow(intptr_t(window), nullptr, 1);
    if (w == 0) return 0;
    if (command == 116) {
      RandomLookup(LibraryWindowOf(w));
    } else {
      PlayGame(w, command == 122 ? 129 : 130);
    }
  }
  return 0;
}

int16_t ShowInDictionary(int32_t context, int16_t flags, const char* word, int16_t options,
                         int32_t extra) {
  if (!g_state.prepared) return 0;
  // The engine's ipSiDi gets the request first, and a nonzero answer ends the call there.
  const int16_t engine = bound::ipSiDi != nullptr ? bound::ipSiDi(g_state.resources, context, flags,
                                                                  word, options, extra)
                                                  : 0;
  if (engine != 0) return engine;
  // Flags -1 count as group 0; otherwise bits 8 to 14 form the group. Flags 0x0100 give group
  // 0x100, which hands the word to Idle only when context, options and extra are all 0. Other
  // groups without that bit open the window with option bits 8 to 11 plus 8.
  const int32_t group = flags == -1 ? 0 : (flags & 0x7F00);
  if ((group & 0x100) != 0) {
    if (context == 0 && options == 0 && extra == 0) {
      Idle(-1, nullptr, const_cast<char*>(word));
    }
  } else {
    OpenWindow(context, word, (options & 0xF00) | 8);
  }
  return engine;
}

int32_t Authenticate(int32_t* value, int16_t* shortValue) {
  // Authentication is given only in mode 2, and only when both outputs are present.
  if (g_state.mode != 2 || value == nullptr || shortValue == nullptr) return 0;
  *value = kAuthenticValue;
  *shortValue = kAuthenticShort;
  return 1;
}

void SessionEnd() {
  // Windows are closed here with ClWnd, while End uses closeKABO.
  CloseDictionaryWindows([](uint32_t window) {
    if (bound::ClWnd != nullptr) bound::ClWnd(window, 0, 0);
  });
  // The service session is closed only when it is open and both the spelling module and DiSv are
  // present. If the module is prepared, the parts then get the closed session.
  if (g_state.session != -1 && g_state.spelling != 0 && g_sibling.DiSv != nullptr) {
    g_sibling.DiSv(g_state.session, kDicoServiceClose, nullptr);
    g_state.session = -1;
    if (g_state.prepared) ShareStartWithParts();  // the lookups see the session closed
  }
}

int32_t End() {
  // Windows close first, then the session, the games module and the working folder. The idle queue
  // is freed before the semaphores are deleted, and both handles end at 0.
  CloseDictionaryWindows([](uint32_t window) {
    if (bound::closeKABO != nullptr) bound::closeKABO(window);
  });
  DICO_CloseSession();
  UnloadGamesModule();
  RemoveWorkFolder();
  g_state.prepared = false;
  ForgetSharedStart();
  ClearSiblingFunctions();
  FreeIdleQueue();
  if (bound::myDeleteSemaphore != nullptr) {
    if (g_state.idleSemaphore != 0) bound::myDeleteSemaphore(g_state.idleSemaphore);
    if (g_state.callSemaphore != 0) bound::myDeleteSemaphore(g_state.callSemaphore);
  }
  g_state.idleSemaphore = g_state.callSemaphore = 0;
  return 1;
}

}  // namespace dico
