// What the user's clipboard holds as CF_TEXT, for the mail adapter's end-to-end tests ("(busy)"
// while another window has it open). Test code only.
#pragma once
#include <string>

#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_clipboard.h"

namespace mail_testing {

inline std::string ClipboardText() {
  if (!winsys::OpenClipboard(0)) return "(busy)";
  std::string text;
  if (const winsys::GlobalBlock block = winsys::GetClipboardData(winsys::CF_TEXT); block != 0) {
    text = static_cast<const char*>(winsys::GlobalLock(block));
    winsys::GlobalUnlock(block);
  }
  winsys::CloseClipboard();
  return text;
}

}  // namespace mail_testing
