/*
 * Builds the tray icon's menus and manages the icon, its hidden window and the messages that
 * window receives. Each popup carries a tagged MenuDataRecord in its menu info, holding caller
 * data and a running number; command items get ids built from that number, and their data is
 * stored per item. TRAY_Create ties a menu and callbacks to a TrayRecord, stores the record in the
 * window's user data, and TRAY_WindowProc reads it back to route menu commands and clicks.
 * TRAY_Remove undoes TRAY_Create and destroys the menu tree, passing each stored datum to the
 * release callback.
 */
#include "menuhost/tray_icon.h"

#include <cstdlib>
#include <cstring>

#include "menuhost/program_file.h"
#include "platform/text/text_convert.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_menu.h"
#include "standins/winsys/winsys_shell.h"

// One icon's state: its notification data, the menu it pops up (owned after TRAY_Create succeeds)
// and the callbacks TRAY_WindowProc calls.
struct TrayRecord {
  uint32_t tag;  // kTrayRecordTag while valid
  winsys::NotifyIconData icon;
  winsys::Menu menu;
  // Called with the item data of the chosen command; TRAY_Create refuses a null one.
  TrayCommandCallback command;
  // May be null; then left clicks are ignored.
  TrayClickCallback click;
};

namespace {

uint16_t gMenuNumber = 0;  // the last number given to a popup
bool gClassRegistered = false;
// Id of the registered "TaskbarCreated" message; 0 until the window class is registered.
uint32_t gTaskbarCreated = 0;

// Every public entry that takes a TrayRecord checks it through this tag test.
bool ValidRecord(const TrayRecord* r) { return r != nullptr && r->tag == kTrayRecordTag; }

// A new popup menu carrying a fresh menu data record; 0 when either cannot be made.
winsys::Menu NewTaggedPopup(void* data, uint16_t* number) {
  auto* record = static_cast<MenuDataRecord*>(std::calloc(1, sizeof(MenuDataRecord)));
  if (record == nullptr) return 0;
  winsys::Menu menu = winsys::CreatePopupMenu();
  if (menu == 0) {
    std::free(record);
    return 0;
  }
  record->tag = kMenuDataTag;
  record->data = data;
  // Numbers start at 1, so a root popup's first number is 1 and 0 is never given out.
  record->number = ++gMenuNumber;
  winsys::MenuInfo info;
  info.mask = winsys::MIM_MENUDATA;
  info.menuData = reinterpret_cast<uintptr_t>(record);
  winsys::SetMenuInfo(menu, &info);
  *number = record->number;
  return menu;
}

// Releases a popup made for an insertion that failed; its data stays the caller's.
void DropPopup(winsys::Menu menu) {
  // Reads the record back through the menu info so only a tagged record is freed.
  MenuDataRecord* record = TRAY_MenuData(menu);
  if (record != nullptr) {
    record->tag = 0;
    std::free(record);
  }
  winsys::DestroyMenu(menu);
}

bool SetItemData(winsys::Menu menu, int position, uintptr_t data) {
  winsys::MenuItemInfo info;
  info.mask = winsys::MIIM_DATA;
  info.itemData = data;
  return winsys::SetMenuItemInfo(menu, static_cast<uint32_t>(position), true, &info);
}

uintptr_t ItemData(winsys::Menu menu, int position) {
  winsys::MenuItemInfo info;
  info.mask = winsys::MIIM_DATA;
  if (!winsys::GetMenuItemInfo(menu, static_cast<uint32_t>(position), true, &info)) return 0;
  return info.itemData;
}

// Truncates to both limits and always terminates: a 200-byte text with max 127 and capacity 128
// copies 127 bytes and writes the terminator at index 127; capacity must be at least 1.
void CopyBounded(char* target, size_t capacity, const char* text, size_t max) {
  size_t n = text != nullptr ? std::strlen(text) : 0;
  if (n > max) n = max;
  if (n >= capacity) n = capacity - 1;
  if (n > 0) std::memcpy(target, text, n);
  target[n] = '\0';
}

}  // namespace

// Returns the record only when the menu's data pointer is set and still carries kMenuDataTag; a
// cleared or untagged record gives null.
MenuDataRecord* TRAY_MenuData(uint32_t menu) {
  if (menu == 0) return nullptr;
  winsys::MenuInfo info;
  info.mask = winsys::MIM_MENUDATA;
  if (!winsys::GetMenuInfo(menu, &info) || info.menuData == 0) return nullptr;
  auto* record = reinterpret_cast<MenuDataRecord*>(info.menuData);
  return record->tag == kMenuDataTag ? record : nullptr;
}

// Returns the menu that now holds the item (the new popup for kTrayPopup, the parent otherwise)
// and 0 on any failure, with *outId left 0. Labels longer than kTrayLabelMax or failing the UTF-8
// to CP1252 conversion are refused.
uint32_t TRAY_AppendMenuItem(uint32_t parent, uint32_t kind, const char* label, void* itemData,
                             uint32_t* outId) {
  if (outId != nullptr) *outId = 0;
  char text[kTrayLabelMax + 1] = "";
  if (label != nullptr) {
    size_t n = std::strlen(label);
    if (n > static_cast<size_t>(kTrayLabelMax) || TXT_Utf8ToCp1252(label, text) != 0) return 0;
  }
  uint32_t state = (kind & kTrayDisabled) != 0 ? winsys::MF_GRAYED : 0;
  // kTrayEditorItem is masked off and has no effect here; kTrayDisabled only turns into MF_GRAYED.
  switch (kind & ~(kTrayDisabled | kTrayEditorItem)) {
    case kTrayPopup: {
      // With parent 0 the popup becomes a root menu and may be unlabeled; a nested popup needs a
      // label.
      if (parent != 0 && text[0] == '\0') return 0;
      uint16_t number = 0;
      winsys::Menu popup = NewTaggedPopup(itemData, &number);
      if (popup == 0) return 0;
      if (parent != 0 && !winsys::AppendMenu(parent, winsys::MF_POPUP | state, popup, text)) {
        DropPopup(popup);
        return 0;
      }
      if (outId != nullptr) *outId = number;
      return popup;
    }
    case kTrayCommand: {
      // Commands can only go into tagged popups, since their id needs the popup's number.
      MenuDataRecord* owner = TRAY_MenuData(parent);
      if (owner == nullptr || text[0] == '\0') return 0;
      int count = winsys::GetMenuItemCount(parent);
      if (count < 0) return 0;
      // Popup number in the high half, 1-based position in the low half: popup 3 already holding 2
      // items gives 3*65536+3 = 196611.
      uint32_t id = uint32_t(owner->number) * 65536u + uint32_t(count) + 1u;
      if (!winsys::AppendMenu(parent, winsys::MF_STRING | state, id, text)) return 0;
      // The appended item sits at index count, so its data is set there.
      if (itemData != nullptr) SetItemData(parent, count, reinterpret_cast<uintptr_t>(itemData));
      if (outId != nullptr) *outId = id;
      return parent;
    }
    // Separators need no tagged parent and get id 0.
    case kTraySeparator:
      if (!winsys::AppendMenu(parent, winsys::MF_SEPARATOR | winsys::MF_GRAYED, 0, nullptr))
        return 0;
      return parent;
    default: return 0;
  }
}

// Depth-first search: items with a submenu are searched recursively and never compared themselves;
// returns null when no id matches or the match has no data.
void* TRAY_FindItemData(uint32_t menu, uint32_t commandId) {
  int count = winsys::GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    winsys::Menu sub = winsys::GetSubMenu(menu, i);
    if (sub != 0) {
      if (void* found = TRAY_FindItemData(sub, commandId)) return found;
      continue;
    }
    if (winsys::GetMenuItemID(menu, i) == commandId) {
      return reinterpret_cast<void*>(ItemData(menu, i));
    }
  }
  return nullptr;
}

void TRAY_FreeMenuItems(uint32_t menu, TrayReleaseCallback release) {
  int count = winsys::GetMenuItemCount(menu);
  // Walks from the end so removing an item by position does not shift the indices still to visit.
  for (int i = count - 1; i >= 0; --i) {
    winsys::Menu sub = winsys::GetSubMenu(menu, i);
    if (sub != 0) {
      // Detached first so the parent no longer refers to the submenu once it is destroyed.
      winsys::RemoveMenu(menu, static_cast<uint32_t>(i), winsys::MF_BYPOSITION);
      TRAY_DestroyMenu(sub, release);
      continue;
    }
    uintptr_t data = ItemData(menu, i);
    if (data != 0) {
      if (release != nullptr) release(reinterpret_cast<void*>(data));
      SetItemData(menu, i, 0);
    }
  }
  // The menu's own record is released after its items; its data goes to the same release callback.
  MenuDataRecord* record = TRAY_MenuData(menu);
  if (record != nullptr) {
    if (record->data != nullptr && release != nullptr) release(record->data);
    record->tag = 0;
    winsys::MenuInfo info;
    info.mask = winsys::MIM_MENUDATA;
    info.menuData = 0;
    winsys::SetMenuInfo(menu, &info);
    std::free(record);
  }
}

void TRAY_DestroyMenu(uint32_t menu, TrayReleaseCallback release) {
  if (menu == 0) return;
  TRAY_FreeMenuItems(menu, release);
  winsys::DestroyMenu(menu);
}

uint32_t TRAY_CreateWindow() {
  void* instance = MENU_ProgramInstance();
  // Registration is tried again on each call until it succeeds; the window itself is made on every
  // call.
  if (!gClassRegistered) {
    winsys::WndClass wc{};
    wc.proc = TRAY_WindowProc;
    wc.instance = instance;
    wc.className = kTrayWindowClass;
    if (winsys::RegisterClass(wc) != 0) {
      gClassRegistered = true;
      gTaskbarCreated = winsys::RegisterWindowMessage("TaskbarCreated");
    }
  }
  return winsys::CreateWindow(0, kTrayWindowClass, kTrayWindowTitle, winsys::WS_POPUP, 0, 0, 0, 0,
                              0, 0, instance, nullptr);
}

TrayRecord* TRAY_Create(uint32_t menu, uint32_t iconId, TrayCommandCallback command,
                        TrayClickCallback click) {
  // Without a menu or a command callback no record is made.
  if (menu == 0 || command == nullptr) return nullptr;
  auto* record = static_cast<TrayRecord*>(std::calloc(1, sizeof(TrayRecord)));
  if (record == nullptr) return nullptr;
  record->tag = kTrayRecordTag;
  record->icon = winsys::NotifyIconData{};
  record->menu = menu;
  record->command = command;
  record->click = click;
  winsys::Window window = TRAY_CreateWindow();
  winsys::Icon icon = winsys::LoadIcon(MENU_ProgramInstance(), iconId);
  record->icon.window = window;
  record->icon.id = iconId;
  record->icon.flags = winsys::NIF_MESSAGE | winsys::NIF_ICON;
  record->icon.callbackMessage = kTrayCallbackMessage;
  record->icon.icon = icon;
  // If the window could not be made, the icon is not added; on failure everything made here is
  // freed, while the menu stays the caller's.
  if (window == 0 || !winsys::ShellNotifyIcon(winsys::NIM_ADD, &record->icon)) {
    if (window != 0) winsys::DestroyWindow(window);
    if (icon != 0) winsys::DestroyIcon(icon);
    record->tag = 0;
    std::free(record);
    return nullptr;
  }
  // Stored only after the add succeeded, so TRAY_WindowProc never sees a half-built record.
  winsys::SetWindowLongPtr(window, winsys::GWLP_USERDATA, reinterpret_cast<intptr_t>(record));
  return record;
}

int32_t TRAY_SetTooltip(TrayRecord* record, const char* text) {
  if (!ValidRecord(record)) return kTrayBadRecord;
  // Only NIF_TIP is set, so the modify call changes just the tooltip.
  record->icon.flags = winsys::NIF_TIP;
  CopyBounded(record->icon.tip, sizeof record->icon.tip, text, kTrayTooltipMax);
  return winsys::ShellNotifyIcon(winsys::NIM_MODIFY, &record->icon) ? kTrayOk : kTrayRefused;
}

int32_t TRAY_ShowBalloon(TrayRecord* record, int32_t kind, const char* title, const char* text) {
  if (!ValidRecord(record)) return kTrayBadRecord;
  // Hiding needs no texts; the other kinds need both.
  if (kind != kBalloonHide && (title == nullptr || text == nullptr)) return kTrayBadRecord;
  record->icon.flags = winsys::NIF_INFO;
  record->icon.timeoutOrVersion = kTrayBalloonTimeMs;
  switch (kind) {
    case kBalloonHide: record->icon.infoFlags = winsys::NIIF_NONE; break;
    case kBalloonInfo: record->icon.infoFlags = winsys::NIIF_INFO; break;
    case kBalloonWarning: record->icon.infoFlags = winsys::NIIF_WARNING; break;
    case kBalloonError: record->icon.infoFlags = winsys::NIIF_ERROR; break;
    default: record->icon.infoFlags = winsys::NIIF_NONE; break;
  }
  // Hiding sends empty texts with NIIF_NONE; an unknown kind also gets NIIF_NONE but keeps its
  // texts.
  if (kind == kBalloonHide) {
    record->icon.info[0] = '\0';
    record->icon.infoTitle[0] = '\0';
  } else {
    CopyBounded(record->icon.infoTitle, sizeof record->icon.infoTitle, title, kTrayBalloonTitleMax);
    CopyBounded(record->icon.info, sizeof record->icon.info, text, kTrayBalloonTextMax);
  }
  return winsys::ShellNotifyIcon(winsys::NIM_MODIFY, &record->icon) ? kTrayOk : kTrayRefused;
}

int32_t TRAY_SetIcon(TrayRecord* record, uint32_t iconId) {
  // Returns 1 or 0, not the kTray status codes used by the tooltip and balloon calls.
  if (!ValidRecord(record)) return 0;
  winsys::Icon icon = winsys::LoadIcon(MENU_ProgramInstance(), iconId);
  if (icon == 0) return 0;
  // The old icon is destroyed only when a different handle replaced it.
  if (record->icon.icon != 0 && record->icon.icon != icon) winsys::DestroyIcon(record->icon.icon);
  record->icon.icon = icon;
  record->icon.flags = winsys::NIF_ICON;
  return winsys::ShellNotifyIcon(winsys::NIM_MODIFY, &record->icon) ? 1 : 0;
}

void TRAY_Remove(TrayRecord* record, TrayReleaseCallback release) {
  if (!ValidRecord(record)) return;
  record->icon.flags = 0;
  winsys::ShellNotifyIcon(winsys::NIM_DELETE, &record->icon);
  if (record->icon.window != 0) {
    // User data is cleared before destruction so messages sent meanwhile find no record.
    winsys::SetWindowLongPtr(record->icon.window, winsys::GWLP_USERDATA, 0);
    winsys::DestroyWindow(record->icon.window);
  }
  if (record->icon.icon != 0) winsys::DestroyIcon(record->icon.icon);
  TRAY_DestroyMenu(record->menu, release);
  // Zeroing the tag before free makes ValidRecord refuse the record.
  record->tag = 0;
  std::free(record);
}

uint32_t TRAY_Window(const TrayRecord* record) {
  return ValidRecord(record) ? record->icon.window : 0;
}

uint32_t TRAY_Menu(const TrayRecord* record) { return ValidRecord(record) ? record->menu : 0; }

intptr_t TRAY_WindowProc(uint32_t window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  auto* record =
      reinterpret_cast<TrayRecord*>(winsys::GetWindowLongPtr(window, winsys::GWLP_USERDATA));
  // Re-adds the icon with its tooltip when this message arrives; the 0 check keeps an unregistered
  // id from matching.
  if (gTaskbarCreated != 0 && message == gTaskbarCreated) {
    if (ValidRecord(record)) {
      record->icon.flags = winsys::NIF_MESSAGE | winsys::NIF_ICON | winsys::NIF_TIP;
      winsys::ShellNotifyIcon(winsys::NIM_ADD, &record->icon);
    }
    return 0;
  }
  switch (message) {
    case winsys::WM_COMMAND: {
      // Returns 1 when the command is not handled: no valid record, or no data for that id.
      if (!ValidRecord(record)) return 1;
      void* data = TRAY_FindItemData(record->menu, static_cast<uint32_t>(wParam));
      if (data == nullptr) return 1;
      record->command(data);
      return 0;
    }
    case kTrayCallbackMessage:
      // For the callback message, lParam carries the mouse message: left button up calls the click
      // callback, right button up opens the menu.
      if (lParam == winsys::WM_LBUTTONUP) {
        if (ValidRecord(record) && record->click != nullptr) record->click();
      } else if (lParam == winsys::WM_RBUTTONUP && ValidRecord(record)) {
        // The window is brought to the foreground, the menu opens at the cursor, aligned
        // bottom-right, and after it closes an empty message is posted to the window.
        winsys::SetForegroundWindow(window);
        winsys::Point at;
        winsys::GetCursorPos(&at);
        winsys::TrackPopupMenu(
            record->menu,
            winsys::TPM_BOTTOMALIGN | winsys::TPM_RIGHTALIGN | winsys::TPM_RIGHTBUTTON, at.x, at.y,
            window, nullptr);
        winsys::PostMessage(window, winsys::WM_NULL, 0, 0);
      }
      return 0;
    default: return winsys::DefWindowProc(window, message, wParam, lParam);
  }
}
