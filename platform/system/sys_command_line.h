// Windows-style command lines: one text holding a program and its arguments, split by the
// rules of the menu host's entry (blanks separate, double quotes group, backslashes escape a
// quote), built back from an argument vector so that splitting gives the vector again, and a
// process start from such a text. Texts are Windows-1252 bytes. Any thread may call.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct SysProcess;

// Splits text in place: arguments are copied back into the text, each ended by a zero byte,
// so nothing is written past the text's terminator. Answers a malloc'ed array of pointers
// into the text ended by a NULL entry (the caller frees the array, not the strings) and
// the count; NULL and count 0 for a NULL text or when memory fails.
char** SYS_SplitCommandLine(char* text, int32_t* count);

// Appends one argument to a command line (a blank first when the line is not empty),
// quoted when needed, so that SYS_SplitCommandLine gives it back unchanged.
void SYS_AppendArgument(std::string* line, const std::string& argument);

// Win32 error numbers of a command-line start.
enum SysStartError : int32_t {
  kSysStartOk = 0,
  kSysStartFileNotFound = 2,
  kSysStartPathNotFound = 3,
  kSysStartAccessDenied = 5,
  kSysStartNoMemory = 8,
  kSysStartBadFormat = 11,
  kSysStartInvalidParameter = 87,
};

// Starts the program that the first argument of the command line names (a Windows path in
// Windows-1252, or a POSIX path), with the other arguments, directly (no shell), in the
// caller's environment and folder, inheriting no open file besides the standard ones.
// Answers 0 and the process (when process is not NULL; free it with PROC_Free), or a Win32
// error number.
int32_t PROC_StartCommandLine(const char* commandLine, SysProcess** process);
