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
enum DocumentWriteResult : int32_t {
  kWriteDone = 0,
  kWriteFailed = 1,
  kWriteNotTheOpenedFile = 2,  // the path names another file than the window's now
  // Written, but the file could not take the old one's access ACL: its permissions grant
  // nobody more than the ACL did, and the users and groups it named lost their access.
  kWriteDoneWithoutAcl = 3,
};
// Writes the visible editor's text to path in the format (1 plain, 2 RTF): a temporary file
// beside the real one (links followed), private while written and with the real one's owner
// and group where the user may give them, then given its rights (the real file's access ACL,
// else its permissions; a group it could not keep gets no more than everybody else), put on
// disk, renamed over it and the folder's entry put on disk (PATH_FinishReplacementNative). A
// step that fails, the permissions included, fails the save and leaves the file as it was; an
// ACL the file could not take gives kWriteDoneWithoutAcl (ED_ReportSavedWithoutAcl). With
// sameFile, the path must still name the window's file (device and inode of the file it opened
// or last wrote, taken from that open file, never from a name): a link or another file put in
// its place meanwhile, even right after a save, is refused before anything is written over; a
// link at the real file's name is looked at, never followed.
DocumentWriteResult ED_WriteDocumentFile(winsys::Window w, const std::string& path, int32_t format,
                                         bool sameFile);
// Whether the text was written (kWriteDone, kWriteDoneWithoutAcl).
inline bool ED_Written(DocumentWriteResult r) {
  return r == kWriteDone || r == kWriteDoneWithoutAcl;
}
// Tells the user with the error box that the saved file (path) could not keep its access ACL.
void ED_ReportSavedWithoutAcl(const std::string& path);
// Command 3: save status of the window afterwards. A path that names another file than the
// one opened is not written: the error box says so and the status is -1 (saveRefused set).
// A save whose file could not keep its access ACL is done, and the error box says so.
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
