/*
 * Builds the tray icon's menu and carries out whatever is chosen from it. MENU_BuildTray asks the
 * engine library's emXR entry for its menus item by item and turns them into tray items, each
 * holding a malloc'd TrayItemData. It adds document and quit items, registers hot keys from item
 * labels and from an IPC reply, and keeps the single tray record in gTray. A chosen item goes
 * through MENU_TrayCommand: quit goes to MENU_RequestQuit, editor items are posted to the editor
 * over IPC, and the rest go to the engine's meXR entry split into high and low halves. Item data
 * is freed with FreeItemData whenever a menu is destroyed or the tray removed, and MENU_RemoveTray
 * must clear gTray before another build can happen.
 */
#include "menuhost/menu_tray.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "interfaces/engine_menu.h"
#include "menuhost/editor_control.h"
#include "menuhost/engine_control.h"
#include "menuhost/hot_keys.h"
#include "menuhost/integration_data.h"
#include "menuhost/menu_startup.h"
#include "menuhost/tray_icon.h"
#include "platform/ipc/bser_message.h"
#include "platform/ipc/ipc_transport.h"
#include "platform/system/sys_library.h"
#include "platform/text/text_convert.h"

namespace {

// Engine menus nest; a script whose popups name each other must not recurse for ever.
constexpr int kMaxMenuDepth = 16;
// Size of every buffer filled by MENU_LoadString, and of the formatted alert text.
constexpr int32_t kStringBufferSize = 256;
constexpr int32_t kEngineKindWithoutEditor = 2;

// Non-null only between a successful MENU_BuildTray and MENU_RemoveTray; both test it so neither
// acts twice.
TrayRecord* gTray = nullptr;

// Pairs with the malloc in NewItemData and is passed as the free callback wherever a menu holding
// item data is destroyed.
void FreeItemData(void* data) { std::free(data); }

// Returns null when malloc fails; AppendWithData then appends nothing.
TrayItemData* NewItemData(int32_t command, int32_t editor) {
  auto* d = static_cast<TrayItemData*>(std::malloc(sizeof(TrayItemData)));
  if (d != nullptr) *d = TrayItemData{command, editor};
  return d;
}

// A Windows-1252 text as the UTF-8 the tray library takes.
std::string Utf8Of(const char* cp1252) {
  // A Windows-1252 character takes at most three UTF-8 bytes, so three times the label size plus a
  // terminator holds any label; a failed conversion gives an empty string.
  char utf8[kEngineMenuLabelSize * 3 + 1];
  if (TXT_Cp1252ToUtf8(cp1252, utf8, sizeof utf8) != 0) return std::string();
  return utf8;
}

std::string ProgramString(uint32_t id) {
  char text[kStringBufferSize] = "";
  MENU_LoadString(id, sizeof text, text);
  return Utf8Of(text);
}

// Appends the item with its data; the data is freed when the item cannot be appended.
uint32_t AppendWithData(uint32_t parent, uint32_t kind, const std::string& label,
                        TrayItemData* data) {
  // A failed allocation appends nothing and returns 0, just as a failed append does.
  if (data == nullptr) return 0;
  uint32_t menu = TRAY_AppendMenuItem(parent, kind, label.c_str(), data, nullptr);
  if (menu == 0) std::free(data);
  return menu;
}

uint32_t FillMenu(emXREntry emxr, int32_t menuId, uint32_t parent, int depth);

// One engine item appended to parent (0 at the root); the menu the append gave, or 0.
uint32_t AppendEngineItem(emXREntry emxr, char* label, int32_t submenu, int32_t command,
                          uint32_t parent, int depth) {
  uint32_t kind = 0;
  // A leading '(' marks the item disabled; moving strlen(label) bytes shifts the rest one place
  // left, terminator included, so "(Open" becomes "Open".
  if (label[0] == '(') {
    kind |= kTrayDisabled;
    std::memmove(label, label + 1, std::strlen(label));
  }
  if (std::strcmp(label, "-") == 0) {
    return TRAY_AppendMenuItem(parent, kind | kTraySeparator, nullptr, nullptr, nullptr);
  }
  // The low byte of submenu names the engine menu to nest; at kMaxMenuDepth the popup is left out
  // and 0 returned.
  if ((submenu & 0xFF) != 0) {
    if (depth >= kMaxMenuDepth) return 0;
    uint32_t popup =
        TRAY_AppendMenuItem(parent, kind | kTrayPopup, Utf8Of(label).c_str(), nullptr, nullptr);
    if (popup != 0) FillMenu(emxr, submenu & 0xFF, popup, depth + 1);
    return popup;
  }
  uint32_t keyWord = 0;
  // A trailing slash and hex number name a hot key: "Copy/1A" gives keyWord 0x1A and shows "Copy".
  if (char* slash = std::strrchr(label, '/')) {
    keyWord = static_cast<uint32_t>(std::strtoul(slash + 1, nullptr, 16));
    *slash = '\0';
  }
  // A nonzero low byte of command sends the item to the editor instead of the engine.
  bool editor = (command & 0xFF) != 0;
  std::string text = Utf8Of(label);
  if (editor) {
    kind |= kTrayEditorItem;
    if (ENG_SelectedKind() == kEngineKindWithoutEditor) text = ProgramString(kStrClipboardCheck);
  }
  uint32_t menu = AppendWithData(parent, kind | kTrayCommand, text, NewItemData(command, editor));
  // The hot key is registered only once its item is in the menu, and maps to the same command
  // value.
  if (menu != 0 && keyWord != 0) HK_Add(keyWord, command);
  return menu;
}

// Fills parent from the engine's menu menuId. At the root (parent 0) each popup item makes a
// menu of its own; the last item's menu is the result and the others are dropped.
uint32_t FillMenu(emXREntry emxr, int32_t menuId, uint32_t parent, int depth) {
  uint32_t last = 0;
  // Items are numbered from 1; the loop stops when the low 16 bits of emxr's result are zero.
  for (int32_t item = 1;; ++item) {
    char label[kEngineMenuLabelSize] = "";
    int32_t submenu = 0, command = 0;
    if ((emxr(menuId, item, label, &submenu, &command) & 0xFFFF) == 0) break;
    // emxr may fill the label to its end, so the last byte is forced to a terminator before strlen
    // and strcmp read it.
    label[kEngineMenuLabelSize - 1] = '\0';
    uint32_t menu = AppendEngineItem(emxr, label, submenu, command, parent, depth);
    if (parent == 0) {
      // Only the last root item's menu is kept: an earlier one goes with its items' data.
      if (last != 0 && last != menu) TRAY_DestroyMenu(last, FreeItemData);
      last = menu;
    }
  }
  // Below the root the given parent is returned, so the caller keeps the popup it passed in.
  return parent == 0 ? last : parent;
}

SysLibrary* EngineLibrary() { return ENG_GetLibrary(); }

// With no engine library or no meXR entry the command is dropped silently.
void RunEngineCommand(int32_t high, int32_t low) {
  SysLibrary* engine = EngineLibrary();
  if (engine == nullptr) return;
  auto mexr = reinterpret_cast<meXREntry>(DLIB_GetSymbol(engine, kEntrymeXR));
  if (mexr != nullptr) mexr(0, high, low);
}

// A tray choice for the editor, handed over without waiting for what it does; an editor that
// does not answer (stopped or hung) holds the tray up for kEditorAnswerWaitMs at most, and is
// named.
void PostToEditor(const TrayItemData& d) {
  IpcConnection* c = nullptr;
  int64_t process = 0;
  // A non-running editor is started and then reached again; if starting reports it not answering,
  // no second reach is made.
  EditorReach found = APP_Reach(&c, &process);
  if (found == EditorReach::kNotRunning) {
    found = APP_Start(true, &process) == kAppNotAnswering ? EditorReach::kNotAnswering
                                                          : APP_Reach(&c, &process);
  }
  if (found == EditorReach::kNotAnswering)
    MENU_ShowNotAnswering(kStrEditorNotAnswering, kStrRequestNotSent, process);
  if (found != EditorReach::kAnswers) return;
  IpcMessage* m = MSG_Create(0);
  bool ok = m != nullptr;
  // New and open share the newDocument message, told apart by options 0 or 1; every other editor
  // item is sent as a clipboard message carrying its command.
  if (ok && (d.command == kTrayNewDocument || d.command == kTrayOpenDocument)) {
    ok = MSG_Put(m, "_msgName", BSER_STRING, "newDocument") == 0 &&
         MSG_Put(m, "options", BSER_INT32, d.command == kTrayOpenDocument ? 1 : 0) == 0;
  } else if (ok) {
    ok = MSG_Put(m, "_msgName", BSER_STRING, "clipboard") == 0 &&
         MSG_Put(m, "parameter", BSER_INT32, 1) == 0 &&
         MSG_Put(m, "command", BSER_INT32, d.command) == 0;
  }
  // A post that gets no answer raises the same alert; the message and connection are released
  // whether or not they were built or sent.
  if (ok && IPC_Post(c, MSG_Size(m), MSG_Data(m)) == kIpcNoAnswer)
    MENU_ShowNotAnswering(kStrEditorNotAnswering, kStrRequestNotSent, process);
  MSG_Free(m);
  IPC_Disconnect(c);
}

}  // namespace

// Returns 0 when the engine library or its emXR entry is missing, which MENU_BuildTray treats as
// no tray at all.
uint32_t MENU_CollectEngineItems() {
  SysLibrary* engine = EngineLibrary();
  if (engine == nullptr) return 0;
  auto emxr = reinterpret_cast<emXREntry>(DLIB_GetSymbol(engine, kEntryemXR));
  if (emxr == nullptr) return 0;
  return FillMenu(emxr, 0, 0, 0);
}

void MENU_AddEngineHotKeys() {
  IpcEndpoint endpoint;
  char name[64];
  // Any failure in naming, making or connecting the endpoint returns with no hot keys added.
  if (IPC_EndpointNameForProcess(-1, name) != 0 || IPC_MakeEndpoint(name, &endpoint) != 0) return;
  IpcConnection* c = nullptr;
  if (IPC_Connect(&c, &endpoint) != 0) return;
  IpcMessage* m = MSG_Create(0);
  IpcReply* reply = nullptr;
  if (m != nullptr && MSG_Put(m, "_msgName", BSER_STRING, kEngineHotKeyListMessage) == 0 &&
      IPC_Call(c, MSG_Size(m), MSG_Data(m), &reply) == 0 && reply != nullptr) {
    IpcMessageReader* r = MSG_OpenReader(IPC_ReplyData(reply), IPC_ReplySize(reply), 0);
    int32_t kind = 0, size = 0;
    if (r != nullptr && MSG_GetInfo(r, "hotKeyList", &kind, &size) == 0 && size >= 8) {
      std::vector<uint8_t> pairs(static_cast<size_t>(size));
      int32_t got = size;
      if (MSG_Get(r, "hotKeyList", BSER_BINARY, pairs.data(), &got) == 0) {
        // Each 8-byte record is a little-endian key followed by an owner: bytes 01 00 00 00 2A 00
        // 00 00 give key 1 and owner 42. A trailing run under 8 bytes is skipped.
        for (int32_t at = 0; at + 8 <= got; at += 8) {
          uint32_t key = 0, owner = 0;
          for (int b = 0; b < 4; ++b) {
            key |= uint32_t(pairs[at + b]) << (8 * b);
            owner |= uint32_t(pairs[at + 4 + b]) << (8 * b);
          }
          HK_Add(key, static_cast<int32_t>(owner));
        }
      }
    }
    MSG_CloseReader(r);
  }
  IPC_FreeReply(reply);
  MSG_Free(m);
  IPC_Disconnect(c);
}

// kIconFailed when no data is published; kIconDefault when there is no installation, the selected
// entry cannot be read, or its kind is not 0, 1 or 2.
uint32_t MENU_TrayIconId() {
  const IntegrationData* block = INTEG_PublishedData();
  if (block == nullptr) return kIconFailed;
  if (INTEG_InstallCount(block) <= 0) return kIconDefault;
  InstallationEntry entry;
  if (!INTEG_GetInstallationEntry(block, INTEG_SelectedIndex(block), &entry)) return kIconDefault;
  switch (entry.kind) {
    case 0: return kIconKind0;
    case 1: return kIconKind1;
    case 2: return kIconKind2;
    default: return kIconDefault;
  }
}

void MENU_BuildTray(int32_t startCode) {
  if (gTray != nullptr) return;
  std::string quitLabel = ProgramString(kStrQuit);
  uint32_t root = 0;
  // After a good start the menu holds the engine items, new and open document, and quit unless the
  // admin module is loaded; otherwise it is a bare popup holding only quit.
  if (startCode == kStartCodeOk) {
    // quit is allocated first and freed on every path that does not append it.
    TrayItemData* quit = NewItemData(kTrayQuit, 0);
    root = MENU_CollectEngineItems();
    if (root == 0) {
      std::free(quit);
      return;  // no engine menu: no icon
    }
    TRAY_AppendMenuItem(root, kTraySeparator, nullptr, nullptr, nullptr);
    AppendWithData(root, kTrayCommand, ProgramString(kStrNewDocument),
                   NewItemData(kTrayNewDocument, 1));
    AppendWithData(root, kTrayCommand, ProgramString(kStrOpenDocument),
                   NewItemData(kTrayOpenDocument, 1));
    MENU_AddEngineHotKeys();
    if (!ENG_AdminModuleLoaded()) {
      TRAY_AppendMenuItem(root, kTraySeparator, nullptr, nullptr, nullptr);
      AppendWithData(root, kTrayCommand, quitLabel, quit);
    } else {
      std::free(quit);
    }
  } else {
    root = TRAY_AppendMenuItem(0, kTrayPopup, nullptr, nullptr, nullptr);
    if (root == 0) return;
    AppendWithData(root, kTrayCommand, quitLabel, NewItemData(kTrayQuit, 0));
  }
  gTray = TRAY_Create(root, MENU_TrayIconId(), MENU_TrayCommand, MENU_TrayClick);
  // If the tray cannot be made, the menu and all its item data go with it and gTray stays null, so
  // a later call can try again.
  if (gTray == nullptr) {
    TRAY_DestroyMenu(root, FreeItemData);
    return;
  }
  TRAY_SetTooltip(gTray, kTrayTooltip);
}

std::string MENU_NotAnsweringText(uint32_t lead, uint32_t consequence, int64_t process) {
  char format[kStringBufferSize] = "";
  char then[kStringBufferSize] = "";
  char text[kStringBufferSize] = "";
  MENU_LoadString(lead, sizeof format, format);
  MENU_LoadString(consequence, sizeof then, then);
  // The lead string is the printf format and must take the process as a long long and then the
  // consequence text, in that order; longer text is cut to fit the buffer.
  std::snprintf(text, sizeof text, format, static_cast<long long>(process), then);
  return text;
}

void MENU_ShowNotAnswering(uint32_t lead, uint32_t consequence, int64_t process) {
  char title[kStringBufferSize] = "";
  MENU_LoadString(kStrAlertTitle, sizeof title, title);
  const std::string text = MENU_NotAnsweringText(lead, consequence, process);
  TRAY_ShowBalloon(gTray, kBalloonWarning, title, text.c_str());
}

void MENU_TrayCommand(void* itemData) {
  if (itemData == nullptr) return;
  TrayItemData d = *static_cast<const TrayItemData*>(itemData);
  if (d.command == kTrayQuit) {
    int64_t silent = 0;
    MENU_RequestQuit(&silent);
    // A nonzero silent is the process that did not answer, and the alert names it.
    if (silent != 0) MENU_ShowNotAnswering(kStrEditorNotAnswering, kStrQuitWithoutEditor, silent);
    return;
  }
  if (d.editor != 0) {
    PostToEditor(d);
    return;
  }
  // Engine commands pack two halves: 0x00030500 runs meXR with high 3 and low 0x0500.
  auto value = static_cast<uint32_t>(d.command);
  RunEngineCommand(static_cast<int32_t>(value >> 16), static_cast<int32_t>(value & 0xFFFF));
}

void MENU_TrayClick() {
  // Until startup has succeeded, a click only shows the start error.
  int32_t code = MENU_StartCode();
  if (code != kStartCodeOk) {
    MENU_ShowStartError(code);
    return;
  }
  RunEngineCommand(kTrayClickCommand, 0);
}

TrayRecord* MENU_Tray() { return gTray; }

void MENU_RemoveTray() {
  if (gTray == nullptr) return;
  // Frees every item's data along with the tray; clearing gTray lets MENU_BuildTray build again.
  TRAY_Remove(gTray, FreeItemData);
  gTray = nullptr;
}
