// The menu host's notification-area icon and menu: built once at the end of start-up from
// the engine's menu items (plus new document, open document and quit) and the engine's
// hot keys; its commands run engine commands, hand work to the stand-alone editor, or quit.
// Everything here runs on the main thread.
#pragma once
#include <cstdint>
#include <string>

struct TrayRecord;

// The item data of every tray menu item (heap, 8 bytes).
struct TrayItemData {
  int32_t command;  // TrayCommandValue or an engine command
  int32_t editor;   // 1: the stand-alone editor carries the item out
};
static_assert(sizeof(TrayItemData) == 8);

enum TrayCommandValue : int32_t {
  kTrayQuit = -1,
  kTrayNewDocument = -2,
  kTrayOpenDocument = -3,
};

// Icon groups of the program.
enum TrayIconId : uint32_t {
  kIconDefault = 20001,
  kIconFailed = 20003,
  kIconKind0 = 20011,
  kIconKind2 = 20021,
  kIconKind1 = 20031,
};

// Strings of the program's string table used by the tray.
enum TrayString : uint32_t {
  kStrNewDocument = 50,
  kStrOpenDocument = 51,
  kStrQuit = 52,
  kStrClipboardCheck = 54,
  // A process that does not answer (stopped or hung), named with what became of the user's
  // action: the lead, with the process and the consequence.
  kStrEditorNotAnswering = 65,
  kStrHostNotAnswering = 66,  // the application in front, which a hot key was for
  // The consequences.
  kStrRequestNotSent = 67,     // a tray choice for the editor
  kStrHotKeyNotSent = 68,      // a hot key
  kStrQuitWithoutEditor = 69,  // "Quitter": the menu host ends without waiting for the editor
  kStrNoOtherEditor = 70,      // the start: no other editor is started
};

inline constexpr const char kTrayTooltip[] = "Brevoran Menu";
// What a left click runs when the start succeeded: meXR(0, 147, 0).
inline constexpr int32_t kTrayClickCommand = 147;
inline constexpr const char kMenuEngineEndpoint[] = "BrevMenuEngine";

void MENU_BuildTray(int32_t startCode);
// The text that names a process that does not answer (lead: kStrEditorNotAnswering or
// kStrHostNotAnswering) and says what became of the user's action (consequence).
std::string MENU_NotAnsweringText(uint32_t lead, uint32_t consequence, int64_t process);
// Shows that text in a warning balloon on the icon, titled with the program's alert title.
void MENU_ShowNotAnswering(uint32_t lead, uint32_t consequence, int64_t process);
void MENU_TrayCommand(void* itemData);
void MENU_TrayClick();
// The icon's record (NULL without icon).
TrayRecord* MENU_Tray();
// Removes the icon and its menu, freeing every item's data (shutdown).
void MENU_RemoveTray();

// Parts of the build, for tests.
// The root menu made from the engine's items (emXR), or 0. Items that cannot be appended are
// dropped with their data; so are the root's popups other than the last.
uint32_t MENU_CollectEngineItems();
// Adds the hot keys that the engine's "BrevMenuEngine" lists ("dictionnaryHotKeyList").
void MENU_AddEngineHotKeys();
// The icon group for the published integration data.
uint32_t MENU_TrayIconId();
