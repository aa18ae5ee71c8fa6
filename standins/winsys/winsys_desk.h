// The desktop user: what a person at the desktop sees and does, across every process of the
// user. Each process publishes its notification icons to the desktop registry; answers for
// another process's next popup menu (by item text) or message box wait in a queue there; and
// with BREVORAN_SCREEN set ("stderr" or a file name), each process writes a UTF-8 line for
// everything a user would see (icons, balloons, popups, boxes, answers, hot keys, top-level
// windows appearing and their titles).
// Used by tests and by the brevdesk tool; the system's own code never calls these.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "standins/standin_export.h"
#include "standins/winsys/winsys_types.h"

namespace winsys::desk {

struct DesktopIcon {
  uint32_t processId = 0;
  Window window = 0;
  uint32_t id = 0;
  uint32_t callbackMessage = 0;
  uint32_t version = 0;
  std::string tip;  // as the program set it (Windows-1252)
};
// Every notification icon of the user's live processes, this one included.
STANDIN_API std::vector<DesktopIcon> Icons();
// Clicks an icon of any process: the callback message with the button's down and up
// messages (button 0 left, 1 right), as the notification area sends them.
STANDIN_API bool ClickIcon(const DesktopIcon& icon, int button);

enum class AnswerKind { kPopup, kBox, kFile, kFont, kColour };
// Queues the answer for the next popup menu (the text of the item to choose; "" dismisses)
// or message box (a button id as decimal text) that the process shows; processId 0 means
// whichever process shows one first. Answers are taken in the order they were queued.
// Common dialogs ("" cancels): a file dialog takes "<type index>:<path>" (index 0 keeps the
// type shown), the font dialog "<face>,<points>[,bold][,italic][,underline][,strike]", the
// colour dialog "RRGGBB" in hexadecimal. Popups and boxes do not wait for an answer (nobody
// there: dismissed, or the default button), so an answer is queued before what shows them;
// one that nothing takes within 30 seconds is dropped, so that it never answers a later,
// unrelated one. A box refuses an answer that names none of its buttons and, never taking
// another button in its place, waits for the user: for an answer it can take, queued later.
// With ticket, answers the ticket that FateOfAnswer and WithdrawAnswer take.
STANDIN_API bool QueueAnswer(uint32_t processId, AnswerKind kind, const std::string& text,
                             uint64_t* ticket = nullptr);
// The answers still waiting: "<pid> <kind> <text>".
STANDIN_API std::vector<std::string> PendingAnswers();
// What became of a queued answer, so that the one who queued it can tell whether it did
// anything. A fate is kept as long as an answer waits, then forgotten.
enum class AnswerFate {
  kWaiting,   // queued, nothing took it yet
  kTaken,     // taken by what it answers (a box or dialog: it answered it)
  kUsed,      // a popup chose its item (or was dismissed, for "")
  kUnusable,  // a popup had no such item, or not one that can be chosen: it was dismissed
  kRefused,   // a box had no such button: it refused the answer and waits for another
  kGone,      // unknown ticket: dropped unanswered, withdrawn or long forgotten
};
// With why, also why an answer was refused ("" for the other fates).
STANDIN_API AnswerFate FateOfAnswer(uint64_t ticket, std::string* why = nullptr);
// Takes back an answer nothing took yet; false when it is no longer waiting.
STANDIN_API bool WithdrawAnswer(uint64_t ticket);
// How long queued answers wait, as this process judges them; for tests, a shorter time
// (0: the usual 30 seconds).
STANDIN_API uint32_t AnswerLifetimeMs();
STANDIN_API void SetAnswerLifetimeMs(uint32_t ms);

// Key combinations as people write them: "Ctrl+Shift+V", "Alt+F4", "Win+Space".
STANDIN_API bool ParseKeys(const std::string& text, uint32_t* modifiers, uint32_t* vk);
STANDIN_API std::string KeysName(uint32_t modifiers, uint32_t vk);
// Button names of message boxes ("OK", "Cancel", "Yes", ...) to ids, 0 when unknown.
STANDIN_API int ButtonId(const std::string& name);
STANDIN_API std::string ButtonName(int id);

// Windows-1252 text as UTF-8.
STANDIN_API std::string Utf8(const std::string& text1252);

}  // namespace winsys::desk
