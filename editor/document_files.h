// Files of document windows: loading plain text and RTF into a window's editor, saving it
// back without ever cutting the file in place, and the names windows show. UI thread only.
#pragma once
#include <cstdint>
#include <string>

#include "standins/winsys/winsys_types.h"

// The document window (kind 1) that holds the file (same device and inode), else 0.
winsys::Window ED_FindDocumentForFile(const std::string& path);
// The last path component, in Windows-1252 ('?' for what it lacks).
std::string ED_TitleForPath(const std::string& utf8Path);
// 0, 11 the file cannot be opened, -1 the stream failed.
int32_t ED_LoadFile(winsys::Window w, const std::string& path);
// Writes the visible editor's text to path in the format (1 plain, 2 RTF): a temporary file
// beside the real one (links followed, mode kept), flushed, then renamed over it. On failure
// the file is as it was. true on success.
bool ED_WriteDocumentFile(winsys::Window w, const std::string& path, int32_t format);
// Command 3: save status of the window afterwards.
int32_t ED_SaveDocument(winsys::Window w);
// RTF from memory into an editor: the whole text, or the selection.
void ED_StreamInRtfMemory(winsys::Window editor, const std::string& rtf, bool selectionOnly);

// Turns "\~" into the byte 0xA0 across blocks of a stream; "\\~" stays as it is.
class NbspFilter {
 public:
  // Filters a block in place; answers the new length. A backslash at the block's end waits
  // for the next block (Finish gives it back).
  std::string Block(const std::string& in);
  std::string Finish();

 private:
  bool pendingBackslash_ = false;
};
