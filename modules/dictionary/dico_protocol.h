// The dictionary module's protocol with the engine: the bodies of its exports (the thin
// extern "C" shims of verbomage_exports.cpp call them), the sessions it opens on the spelling
// module, its data path, its command texts and its deferred-call queue. The engine calls the
// start exports once, on one thread (LibMainBis, the binding exports, iDLL which calls pDLL,
// sDLL); the event exports from any engine thread; seDLL and eDLL last.
#pragma once
#include <cstdint>

struct TextBuffer;
struct ModuleInitRecord;

namespace dico {

// iDLL answers.
enum StartAnswer : int16_t { kStarted = 0, kRefused = 1 };
// pDLL answers.
enum PrepareAnswer : int32_t { kPrepareFailed = 0, kPrepared = 1 };
inline constexpr int32_t kMinimumHostVersion = 0x04990000;
inline constexpr uint32_t kAnswerWord = 52;

// Failure bits of DICO_OpenSessions.
enum SessionFailure : int32_t {
  kNoSpellingModule = 0x100,
  kNoGrammarModule = 0x10000,
  kNoFrequencyModule = 0x100000,
  kServiceNotRegistered = 0x10000000,
  kServiceNotOpened = 0x20000000,  // also: no data path
};
inline constexpr int32_t kToleratedFailures = 0x70000;
// Alert items of host list 300 shown by pDLL.
enum PrepareAlert : int32_t {
  kAlertNoSpelling = 5,
  kAlertNoService = 10,
  kAlertNoFrequency = 11,
  kAlertNoXml = 13,
};

intptr_t LibMainBis(intptr_t reference);
int16_t Start(int32_t hostVersion, int32_t modeWord, ModuleInitRecord* record);
int32_t Prepare(int32_t modeWord, int32_t unused);
intptr_t Info(int16_t selector, int32_t kind, TextBuffer* buffer);
int16_t WindowEvent(uint32_t window, intptr_t libraryWindow, int16_t item, int16_t subCode,
                    int16_t event);
int16_t Layout(int16_t id, int16_t item, int16_t* rectangle);
int32_t MenuCommand(uint32_t window, int16_t command, int16_t type);
int16_t ShowInDictionary(int32_t context, int16_t flags, const char* word, int16_t options,
                         int32_t extra);
using DeferredFunction = void (*)(void* argument);
int32_t Idle(int16_t code, DeferredFunction function, void* argument);
int32_t Authenticate(int32_t* value, int16_t* shortValue);
void SessionEnd();
int32_t End();

// The sessions on the spelling module, and which of their steps failed (SessionFailure bits;
// 0 when all went well).
int32_t DICO_OpenSessions();
// Closes the DiSv session when one is open (the spelling module's DiSv found again by name).
void DICO_CloseSession();
// The dictionary file of the given dialect as UTF-8 into buffer: the engine's folder of kind
// 64, "Data", "FR", and the engine's dictionary name adapted to the dialect. False with an
// empty buffer on any failure.
bool DICO_GetDataPath(char* buffer, int32_t dialect, int32_t size);
// The text of a command word's menu entry (host list 20000) into a text of kCommandTextSize
// bytes: the copy's status (non-zero when copied), 0 for a command without text.
inline constexpr int32_t kCommandTextSize = 256;
int32_t DICO_CommandText(int32_t commandWord, char* text);
// The same into an engine text buffer (emptied first).
int32_t CommandTextToBuffer(int32_t commandWord, TextBuffer* buffer);
// A command word: (dialect * 256 + n) * 65536.
int32_t CommandWord(int32_t n);

// The deferred-call queue's length (for tests and the end).
int32_t IdleQueueLength();
void FreeIdleQueue();

// Values VeSi answers in mode 2.
inline constexpr int32_t kAuthenticValue = 0x42524556;
inline constexpr int16_t kAuthenticShort = 0x0901;

}  // namespace dico
