// The stand-alone editor seen from the menu host (its "_BrevAppServer_" endpoint: running
// test, start, exit, real process id), the quit and restart requests of the menu host and
// the start of the reloader after a restart. The quit requests may come from any thread:
// they only set flags and post WM_QUIT to the main thread.
#pragma once
#include <cstdint>
#include <string>

struct IpcConnection;

inline constexpr const char kEditorServerName[] = "_BrevAppServer_";
inline constexpr const char kEditorProgramName[] = "BrevoranApp.exe";
inline constexpr const char kReloaderProgramName[] = "Reloader.exe";
inline constexpr uint32_t kEditorWaitMs = 10000;
// While a quit waits for the editor, how often the editor is checked for being gone.
inline constexpr uint32_t kQuitCheckMs = 500;

enum AppStartCode : int32_t {
  kAppStarted = 0,
  kAppNoProgramPath = 10,
  kAppCannotStart = 15,
  kAppNoPath = -2,
};

// Options of the editor's "exit".
enum EditorExitOption : int32_t {
  kEditorExitPlain = 0,
  kEditorExitHostEnding = 1,
  kEditorExitHostRestarting = 2,
};

IpcConnection* APP_Connect();
bool APP_IsRunning();
int32_t APP_Start(bool wait);
void APP_PostExit(int32_t ending, int32_t restart);
int64_t APP_GetRealPid();

// The main thread that WM_QUIT goes to (saved first thing by the program's entry).
void MENU_SetMainThread(uint32_t threadId);
bool MENU_PostQuit();
void MENU_RequestQuit();
void MENU_RequestRestart();
bool MENU_IsQuitPending();
// Ends a pending quit (the editor has gone): clears the flag and posts WM_QUIT. Answers
// whether a quit was pending.
bool MENU_EndPendingQuit();
// Run every kQuitCheckMs on the main thread: while a quit waits for the editor, an editor
// that ended without unregistering (killed) ends the wait.
void MENU_CheckPendingQuit();
bool MENU_IsRestartRequested();
// Reads and clears the restart flag.
bool MENU_TakeRestartRequest();

// The reloader's command line for a program file (Windows-1252) and process id.
std::string MENU_ReloaderCommandLine(const char* programFile, uint32_t processId);
// 0, 8 (no memory) or the Win32 error of the start.
int32_t MENU_StartReloader();
