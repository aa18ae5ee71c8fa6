// The suite's global hot keys: a table of (key word, owner value, id) whose hot keys are
// registered on one hidden window of the main thread. The table is only read and changed on
// that window's thread; calls from other threads (the menu server's) are handed to it with
// the window's messages and wait for its answer. A pressed hot key sends its owner value
// ("HotKeysCommand") to the engine of the process in front: a registered host's own endpoint,
// else the stand-alone editor's engine. A process that does not answer within
// kHotKeyAnswerWaitMs (stopped or hung) is named in a balloon.
#pragma once
#include <cstdint>

inline constexpr const char kHotKeyWindowClass[] = "__BrevMenuHotKeyWindow__";
inline constexpr const char kHotKeyWindowTitle[] = "HotKeyWindow";
// How long a pressed hot key waits for each answer of the engine it goes to: the engine's
// server answers at once and does the work afterwards.
inline constexpr int32_t kHotKeyAnswerWaitMs = 5000;

// HotKeyWord bits.
inline constexpr uint32_t kKeyIsCharacter = 0x100;
inline constexpr uint32_t kKeyAlt = 0x1000000;
inline constexpr uint32_t kKeyShift = 0x2000000;
inline constexpr uint32_t kKeyControl = 0x4000000;

// Messages of the hot-key window.
enum HotKeyWindowMessage : uint32_t {
  kHkMsgChange = 5217,
  kHkMsgAdd = 5218,
  kHkMsgRemove = 5219,
  kHkMsgEnable = 5220,
};

enum HotKeyResult : int32_t {
  kHkOk = 0,
  kHkNoWindow = 10,
  kHkInUse = 22,
  kHkUnknown = 23,
  kHkConflict = 24,
  kHkRefused = -1,
  kHkNoId = -2,
};

struct HotKeyTableEntry {
  uint32_t keyWord;
  int32_t owner;
  int32_t id;
};

// RegisterHotKey's modifiers and virtual key for a key word.
void HK_KeyWordToVirtualKey(uint32_t keyWord, uint32_t* virtualKey, uint32_t* modifiers);

int32_t HK_CreateWindow();
void HK_DestroyWindow();
uint32_t HK_Window();
// Off the window's thread: sends the message, stores the answer, 1. On it: 0.
int32_t HK_MarshalToWindowThread(uint32_t message, uintptr_t wParam, intptr_t lParam,
                                 intptr_t* result);
int32_t HK_Add(uint32_t keyWord, int32_t owner);
int32_t HK_Change(uint32_t keyWord, int32_t owner);
void HK_Remove(uint32_t keyWord, int32_t owner);
void HK_EnableAll();
void HK_DisableAll();
intptr_t HK_WindowProc(uint32_t window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// What a press of the hot key with this id does (on the window's thread).
void HK_Dispatch(int32_t id);

// Table operations (window's thread).
int32_t HK_FindId(uint32_t keyWord, int32_t owner);
bool HK_GetEntry(int32_t id, uint32_t* keyWord, int32_t* owner);
int32_t HK_IdAt(int32_t position);
int32_t HK_Count();
void HK_FreeTable();
