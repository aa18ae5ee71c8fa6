// The adapter's trace log: one text file shared by every process that writes to it, a line
// at a time (each ended by CR LF, at most 512 bytes with its indentation), writers of all
// processes serialised by the named mutex "LogWrite_Brev". Entry and exit lines indent by a
// process-global nesting level. Any thread; the level is a plain counter.
#pragma once
#include <cstdint>

inline constexpr char kLogMutexName[] = "LogWrite_Brev";
inline constexpr int32_t kLogLineLimit = 512;

// Sets the log to the module's folder + fileName (Windows-1252), or to fileName alone
// when module is NULL; creates the file anew, resets the level, and creates or opens the
// mutex. Answers the mutex (0 when it could not be made).
uintptr_t ADAPT_LogStart(void* module, const char* fileName);
// Sets the log the same way, keeping the file's contents (creating it when absent).
void ADAPT_LogContinue(void* module, const char* fileName);
// A plain line (printf format of the caller's own text).
void ADAPT_LogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
// An entry line: indentation, "(level) ", the text; then the level grows by one.
void ADAPT_LogEnter(const char* format, ...) __attribute__((format(printf, 1, 2)));
// An exit line: the level shrinks by one (not below 0), then indentation and "(level) OK".
void ADAPT_LogLeave();
