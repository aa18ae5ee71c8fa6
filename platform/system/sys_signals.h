// Signals a Windows program never receives. On Windows a write that passes a limit fails and
// the program reports it; a POSIX process is ended by SIGXFSZ instead when a write passes its
// file-size limit. Every program of the suite that writes files calls
// SYS_IgnoreFileSizeSignal first thing in main, so that such a write fails (EFBIG, reported as
// a full disk) like any other. Main thread, before any other thread exists.
#pragma once

void SYS_IgnoreFileSizeSignal();
