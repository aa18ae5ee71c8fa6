// The notification-area icon and its popup menu: a small library over the window system's
// menus and notification icons. Popup menus made here carry a tagged record as their menu
// data (a menu number, caller data); command items carry caller data that the icon's window
// hands to a command callback when the item is chosen. Everything here runs on the thread
// that owns the icon's window (the menu host's main thread).
#pragma once
#include <cstdint>

// Kinds of TRAY_AppendMenuItem (low bits), and its flag bits.
enum TrayItemKind : uint32_t {
  kTrayCommand = 1,
  kTrayPopup = 2,
  kTraySeparator = 4,
  kTrayEditorItem = 0x400,  // accepted and ignored here
  kTrayDisabled = 0x800,
};

// Balloon kinds of TRAY_ShowBalloon.
enum TrayBalloonKind : int32_t {
  kBalloonHide = 0,
  kBalloonInfo = 2,
  kBalloonWarning = 3,
  kBalloonError = 4,
};

// Results of TRAY_SetTooltip and TRAY_ShowBalloon.
enum TrayResult : int32_t { kTrayOk = 0, kTrayRefused = 1, kTrayBadRecord = -1 };

inline constexpr uint32_t kMenuDataTag = 0x42764D6E;    // 'BvMn'
inline constexpr uint32_t kTrayRecordTag = 0x42765479;  // 'BvTy'
inline constexpr uint32_t kTrayCallbackMessage = 6418;
inline constexpr const char kTrayWindowClass[] = "__BrevMenuTrayMenuWindow__";
inline constexpr const char kTrayWindowTitle[] = "TrayMenuWindow";
inline constexpr int32_t kTrayLabelMax = 259;
inline constexpr int32_t kTrayTooltipMax = 127;
inline constexpr int32_t kTrayBalloonTitleMax = 63;
inline constexpr int32_t kTrayBalloonTextMax = 255;
inline constexpr uint32_t kTrayBalloonTimeMs = 10000;

// The menu data of every popup made here (heap).
struct MenuDataRecord {
  uint32_t tag;  // kMenuDataTag while valid
  void* data;    // caller data given with the popup
  uint16_t number;
};

using TrayCommandCallback = void (*)(void* itemData);
using TrayClickCallback = void (*)();
using TrayReleaseCallback = void (*)(void* itemData);

struct TrayRecord;

// Appends an item (label UTF-8, at most kTrayLabelMax bytes in Windows-1252); the menu it
// went into (a popup: the new menu), or 0. *outId: the command id, or the new popup's menu
// number, or 0.
uint32_t TRAY_AppendMenuItem(uint32_t parent, uint32_t kind, const char* label, void* itemData,
                             uint32_t* outId);
MenuDataRecord* TRAY_MenuData(uint32_t menu);
void* TRAY_FindItemData(uint32_t menu, uint32_t commandId);
void TRAY_FreeMenuItems(uint32_t menu, TrayReleaseCallback release);
void TRAY_DestroyMenu(uint32_t menu, TrayReleaseCallback release);

uint32_t TRAY_CreateWindow();
TrayRecord* TRAY_Create(uint32_t menu, uint32_t iconId, TrayCommandCallback command,
                        TrayClickCallback click);
int32_t TRAY_SetTooltip(TrayRecord* record, const char* text);
int32_t TRAY_ShowBalloon(TrayRecord* record, int32_t kind, const char* title, const char* text);
// Non-zero on success, 0 on failure.
int32_t TRAY_SetIcon(TrayRecord* record, uint32_t iconId);
void TRAY_Remove(TrayRecord* record, TrayReleaseCallback release);
intptr_t TRAY_WindowProc(uint32_t window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// For the menu host and its tests: the record's window and popup menu.
uint32_t TRAY_Window(const TrayRecord* record);
uint32_t TRAY_Menu(const TrayRecord* record);
