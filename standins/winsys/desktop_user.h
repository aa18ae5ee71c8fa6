// Inside the window system: what the desktop user's services (winsys_desk.h) need from the
// rest of it. Any thread; none of these may be called with the window system's lock held
// except Screen.
#pragma once
#include <string>
#include <vector>

#include "standins/winsys/winsys_desk.h"

namespace winsys::desktop {

// Rewrites this process's icon list in the desktop registry.
void PublishIcons(const std::vector<desk::DesktopIcon>& icons);
// Takes the oldest answer queued for this process (or for any process) of the kind; its fate
// is then kTaken, and ticket (when given) is what NoteFate takes.
bool TakeAnswer(desk::AnswerKind kind, std::string* text, uint64_t* ticket = nullptr);
// Records what a taken answer did (kUsed, kUnusable or kRefused, with why), for the one who
// queued it.
void NoteFate(uint64_t ticket, desk::AnswerFate fate, const std::string& why = "");
// One line on the screen record, when BREVORAN_SCREEN asks for it (text in Windows-1252).
void Screen(const std::string& text);

}  // namespace winsys::desktop
