// Signals a Windows program never receives. On Windows a write that passes a limit fails and
// the program reports it; a POSIX process is ended by SIGXFSZ instead when a write passes its
// file-size limit. Every program of the suite that writes files calls
// SYS_IgnoreFileSizeSignal first thing in main, so that such a write fails (EFBIG, reported as
// a full disk) like any other. Main thread, before any other thread exists.
//
// A command-line program that makes something for its run (a temporary folder) is asked to stop
// by Ctrl+C (SIGINT), SIGTERM or a terminal that closes (SIGHUP). Killed there, it would leave
// what it made; so it catches them (SYS_CatchStopSignals), ends through its normal end, removing
// what it made, and then ends as stopped by the signal (SYS_EndStopped), so that whoever started
// it sees how it ended (a shell's status 128 + the signal). The handler only notes the signal
// and wakes whoever waits on SYS_StopDescriptor: the program looks at SYS_StopSignal between its
// steps. Calls the signal interrupts are restarted, so a library in the middle of one never
// meets a failure it would report; a program that waits for input waits with poll on its input
// and the stop descriptor together. SYS_CatchStopSignals: main thread, before any other thread
// exists; the others: any thread.
#pragma once

void SYS_IgnoreFileSizeSignal();

// Catches SIGINT, SIGTERM and SIGHUP as above; false (errno set) when no descriptor could be
// made to wake a wait, the signals then left as they were.
bool SYS_CatchStopSignals();
// The first stop signal caught, 0 while none came.
int SYS_StopSignal();
// A descriptor (close-on-exec) that is readable once a stop signal came; -1 before
// SYS_CatchStopSignals.
int SYS_StopDescriptor();
// The signal's name ("SIGINT", "SIGTERM", "SIGHUP"; "signal N" for another).
const char* SYS_StopSignalName(int signal);
// When a stop signal came: writes "<program>: stopped by SIGINT" (its name) on standard error,
// then flushes standard output, and ends the process by that signal (a second stop signal meanwhile
// ends it at once). Returns when none came.
void SYS_EndIfStopped(const char* program);
