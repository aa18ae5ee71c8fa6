// Debug trace: one formatted line to the debugger output, nowhere else.
#pragma once

// Formats like printf into a 256-byte line (longer messages are cut to 254 characters),
// appends a line feed and sends the line to the debugger output.
void DBG_Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
