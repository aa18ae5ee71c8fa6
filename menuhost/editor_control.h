// The stand-alone editor seen from the menu host (its "_BrevAppServer_" endpoint: running
// test, start, exit, real process id), the quit and restart requests of the menu host and
// the start of the reloader after a restart. The quit requests may come from any thread:
// they only set flags and post WM_QUIT to the main thread. Every wait for the editor has a
// bound (kEditorAnswerWaitMs): an editor stopped or hung while it holds its server's pipe is
// told from one that does not run, and its process is handed back for the caller to name.
#pragma once
#include <cstdint>
#include <string>

struct IpcConnection;

inline constexpr const char kEditorServerName[] = "_BrevAppServer_";
inline constexpr const char kEditorProgramName[] = "BrevoranApp.exe";
inline constexpr const char kReloaderProgramName[] = "Reloader.exe";
inline constexpr uint32_t kEditorWaitMs = 10000;
// How long the menu host waits for each answer of the editor's server (the connection's probe,
// each call or post through it): the server answers at once, whatever the editor is doing.
inline constexpr int32_t kEditorAnswerWaitMs = 5000;
// While a quit waits for the editor, how often the editor is checked for being gone.
inline constexpr uint32_t kQuitCheckMs = 500;

enum AppStartCode : int32_t {
  kAppStarted = 0,
  kAppNoProgramPath = 10,
  kAppCannotStart = 15,
  // A process holds the editor's server but does not answer: no other editor is started (it
  // could not serve while that one holds the pipe).
  kAppNotAnswering = 16,
  kAppNoPath = -2,
};

// What is found on the editor's server.
enum class EditorReach : int32_t {
  kAnswers,       // an editor that answers
  kNotRunning,    // nobody serves it
  kNotAnswering,  // a process took the connection but did not answer within the bound
};

// Options of the editor's "exit".
enum EditorExitOption : int32_t {
  kEditorExitPlain = 0,
  kEditorExitHostEnding = 1,
  kEditorExitHostRestarting = 2,
};

// The editor's server reached within kEditorAnswerWaitMs: kAnswers with *out (the caller
// closes it with IPC_Disconnect; calls and posts through it have the same bound), else *out
// NULL. *process: the process that holds the pipe, with kAnswers and kNotAnswering; else 0.
EditorReach APP_Reach(IpcConnection** out, int64_t* process);
// The connection of APP_Reach when the editor answers, else NULL.
IpcConnection* APP_Connect();
// Whether the editor answers (a process that holds the pipe but does not answer is not running).
bool APP_IsRunning();
// silent (optional): the process of an editor that does not answer (kAppNotAnswering), else 0.
int32_t APP_Start(bool wait, int64_t* silent = nullptr);
void APP_PostExit(int32_t ending, int32_t restart);
// 0 when it cannot be had; silent (optional): the process of an editor that holds its server but
// did not answer, else 0.
int64_t APP_GetRealPid(int64_t* silent = nullptr);
// For tests: the bound of each wait for the editor, in milliseconds (negative:
// kEditorAnswerWaitMs again).
void APP_SetAnswerWait(int32_t waitMs);

// The main thread that WM_QUIT goes to (saved first thing by the program's entry).
void MENU_SetMainThread(uint32_t threadId);
bool MENU_PostQuit();
// An editor that does not answer is not waited for: WM_QUIT is posted at once and its process
// goes to *silent (optional; 0 otherwise), for the caller to name.
void MENU_RequestQuit(int64_t* silent = nullptr);
void MENU_RequestRestart(int64_t* silent = nullptr);
bool MENU_IsQuitPending();
// Ends a pending quit (the editor has gone): clears the flag and posts WM_QUIT. Answers
// whether a quit was pending.
bool MENU_EndPendingQuit();
// Run every kQuitCheckMs on the main thread: while a quit waits for the editor, an editor
// that ended without unregistering (killed) ends the wait, and so does one that no longer
// answers (stopped or hung): its process then goes to *silent (optional; 0 otherwise).
void MENU_CheckPendingQuit(int64_t* silent = nullptr);
bool MENU_IsRestartRequested();
// Reads and clears the restart flag.
bool MENU_TakeRestartRequest();

// The reloader's command line for a program file (Windows-1252) and process id.
std::string MENU_ReloaderCommandLine(const char* programFile, uint32_t processId);
// 0, 8 (no memory) or the Win32 error of the start.
int32_t MENU_StartReloader();
