// The system's predefined window classes (buttons, statics, edits, dialogs), message boxes
// and modal dialogs. Boxes and dialogs are real windows with a modal loop on the calling
// thread; the user's answer comes from the test API when the loop is idle.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "standins/winsys/desktop_user.h"
#include "standins/winsys/internal.h"
#include "standins/winsys/winsys_test.h"

namespace winsys {
namespace detail {
namespace {

// Packs lo into bits 0–15 and hi into the bits above, the shape WM_COMMAND expects:
// MakeWParam(IDOK, BN_CLICKED) carries the control id low and the notification high, and any bits
// of lo above 0xFFFF are dropped.
inline WParam MakeWParam(uint32_t lo, uint32_t hi) {
  return static_cast<WParam>((lo & 0xFFFF) | (hi << 16));
}

// Process-wide bookkeeping for boxes and dialogs: registered templates, test answers queued or
// given as callbacks, and a record of every box and dialog shown; every member is read and written
// under S().mu.
struct DialogState {
  // Keyed by module and template id; DialogBoxParam looks templates up here, and a later
  // AddDialogTemplate with the same pair replaces the earlier one.
  std::map<std::pair<Instance, uint32_t>, DialogTemplate> templates;
  // Consumed front first, one per idle turn of whichever box asks next; while any is queued the
  // box answerer is not consulted.
  std::deque<int> boxAnswers;
  test::MessageBoxAnswerer boxAnswerer;
  // Each MessageBox appends one record and later writes its answer back through the index it saved
  // when the box was shown.
  std::vector<test::MessageBoxShown> boxes;
  // Copied once when a dialog starts, then called on every idle turn of that dialog's loop.
  test::DialogAnswerer dialogAnswerer;
  std::vector<test::DialogShown> dialogs;
};

// Created on first use and never deleted; callers still need S().mu before touching any member.
DialogState& Dl() {
  static DialogState* d = new DialogState;
  return *d;
}

// Only WS_CHILD windows report their parent; a top-level window gives 0 even when it has one, so
// only controls inside a dialog send notifications.
Window ParentOf(Window w) {
  Guard lk(S().mu);
  WindowObj* o = Find(w);
  return (o && (o->style & WS_CHILD)) ? o->parent : 0;
}

// Check and shield state live on the WindowObj and are read and written under the lock; BM_CLICK
// turns into a notification to the parent.
LResult ButtonProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  switch (msg) {
    case BM_CLICK: {
      // ParentOf and IsWindowEnabled take the lock themselves, so no lock is held here, and
      // SendMessage runs the parent's procedure synchronously before BM_CLICK returns.
      Window parent = ParentOf(w);
      if (parent && IsWindowEnabled(w)) {
        uint32_t id = static_cast<uint32_t>(GetWindowLongPtr(w, GWLP_ID));
        // The parent receives the control id and BN_CLICKED in wParam and the button's handle in
        // lParam; a disabled or parentless button sends nothing.
        SendMessage(parent, WM_COMMAND, MakeWParam(id, BN_CLICKED), static_cast<LParam>(w));
      }
      return 0;
    }
    case BM_GETCHECK: {
      Guard lk(S().mu);
      WindowObj* o = Find(w);
      return o ? o->checkState : 0;
    }
    case BM_SETCHECK: {
      Guard lk(S().mu);
      // The value of wp is stored as given, with no check of its range.
      if (WindowObj* o = Find(w)) o->checkState = static_cast<int>(wp);
      return 0;
    }
    case BCM_SETSHIELD: {
      Guard lk(S().mu);
      if (WindowObj* o = Find(w)) o->shield = lp != 0;
      return 1;
    }
    default: return DefWindowProc(w, msg, wp, lp);
  }
}

LResult StaticProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  switch (msg) {
    case STM_SETICON: {
      Guard lk(S().mu);
      WindowObj* o = Find(w);
      if (!o) return 0;
      // Returns the icon it replaces, or 0 if the window is unknown.
      Icon old = o->staticIcon;
      o->staticIcon = static_cast<Icon>(wp);
      return old;
    }
    case STM_GETICON: {
      Guard lk(S().mu);
      WindowObj* o = Find(w);
      return o ? o->staticIcon : 0;
    }
    default: return DefWindowProc(w, msg, wp, lp);
  }
}

// Edits have no behaviour of their own; every message takes the defaults.
LResult EditProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  return DefWindowProc(w, msg, wp, lp);
}

// The dialog class's procedure: the dialog procedure first, then the defaults.
LResult DialogClassProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  // The lock is released before proc runs, so the dialog procedure can call back into the window
  // system; dlgMsgResult is reset for each message so a value stored for an earlier one does not
  // carry over.
  DialogProc proc = nullptr;
  {
    Guard lk(S().mu);
    WindowObj* o = Find(w);
    if (o && o->isDialog) {
      proc = o->dlgProc;
      o->dlgMsgResult = 0;
    }
  }
  if (proc) {
    intptr_t r = proc(w, msg, wp, lp);
    // Zero means not handled, and the class defaults below run. When nonzero, WM_INITDIALOG and
    // messages 0x0132 through 0x0138 return the procedure's own value; any other message returns
    // dlgMsgResult (0 unless the procedure stored one), or r if the window has vanished.
    if (r != 0) {
      if (msg == WM_INITDIALOG || (msg >= 0x0132 && msg <= 0x0138)) return r;
      Guard lk(S().mu);
      WindowObj* o = Find(w);
      return o ? o->dlgMsgResult : r;
    }
  }
  switch (msg) {
    // A 1 here tells CreateDialogIndirectParam to give focus to the first tab-stop control.
    case WM_INITDIALOG: return 1;
    case WM_CLOSE:
      // Close becomes a posted Cancel click, so the dialog procedure decides what Close means; the
      // click is posted, so it runs only after the current message has returned.
      PostMessage(w, WM_COMMAND, MakeWParam(IDCANCEL, BN_CLICKED),
                  static_cast<LParam>(GetDlgItem(w, IDCANCEL)));
      return 0;
    default: return DefWindowProc(w, msg, wp, lp);
  }
}

// A window that no longer exists counts as ended, so a modal loop whose dialog was destroyed
// stops; result is left as it was in that case.
bool DialogEnded(Window w, intptr_t* result) {
  Guard lk(S().mu);
  WindowObj* o = Find(w);
  if (!o) return true;
  if (result) *result = o->dlgResult;
  return o->dlgEnded;
}

// True when the calling thread has posted, input or incoming sent messages, a pending quit, or a
// pending timer of its own; the modal loop waits only when all of these are absent.
bool PendingWork() {
  auto q = CurrentQueue();
  Guard lk(S().mu);
  if (!q->posted.empty() || !q->input.empty() || q->quit || !q->incoming.empty()) return true;
  for (auto& t : S().timers)
    if (t.thread == q->tid && t.pending) return true;
  return false;
}

// Runs the thread's messages until the dialog ends; idle turns go to `idle`, which answers
// whether it acted (otherwise the loop waits for the next message).
void ModalLoop(Window dialog, const std::function<bool()>& idle) {
  // Each pass removes messages until none is left or the dialog has ended; the check comes before
  // every message, so messages that arrive after EndDialog stay queued for the caller's own loop.
  // Then comes one idle turn.
  for (;;) {
    Msg m;
    while (!DialogEnded(dialog, nullptr) && PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) {
        // The quit belongs to the thread's own loop: give it back and close.
        PostQuitMessage(static_cast<int>(m.wParam));
        EndDialog(dialog, IDCANCEL);
        break;
      }
      // IsDialogMessage dispatches any message for the dialog or its children itself, so only
      // messages for other windows of the thread are dispatched here.
      if (!IsDialogMessage(dialog, &m)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
      }
    }
    if (DialogEnded(dialog, nullptr)) return;
    // If the idle turn did nothing and no work is ready, the thread blocks until a message
    // arrives; EndDialog also notifies the dialog thread's queue.
    if (!idle()) {
      if (!PendingWork()) WaitMessage();
    }
  }
}

// The low four bits choose the buttons, in their order on screen; that order is what the
// default-button bits index. Any other value, MB_OK included, gives OK alone.
std::vector<int> ButtonsOf(uint32_t type) {
  switch (type & 0xF) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE: return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    default: return {IDOK};
  }
}

// Every button click ends the box with that button's id. Cancel sent by Close to a box with no
// Cancel button ends the box as OK when it has OK but no No, and is ignored otherwise: MB_OK
// closes with IDOK, while MB_YESNO and MB_ABORTRETRYIGNORE stay open.
intptr_t MessageBoxProc(Window w, uint32_t msg, WParam wp, LParam) {
  if (msg == WM_COMMAND && ((wp >> 16) & 0xFFFF) == BN_CLICKED) {
    int id = static_cast<int>(wp & 0xFFFF);
    // Close (IDCANCEL from the system menu) only ends boxes that have a way out.
    if (id == IDCANCEL && !GetDlgItem(w, IDCANCEL)) {
      if (GetDlgItem(w, IDOK) && !GetDlgItem(w, IDNO)) EndDialog(w, IDOK);
      return 1;
    }
    EndDialog(w, id);
    return 1;
  }
  // Returning 1 for WM_INITDIALOG lets the first button take the focus; every other message goes
  // on to the class defaults.
  return msg == WM_INITDIALOG ? 1 : 0;
}

}  // namespace

// Runs once per process. All four classes are CS_GLOBALCLASS, and className points into the
// ClassObj's own name string, which stays valid while S().classes holds the object.
void RegisterSystemClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct Def {
      const char* name;
      WindowProc proc;
    };
    const Def defs[] = {{"Button", ButtonProc},
                        {"Static", StaticProc},
                        {"Edit", EditProc},
                        {"#32770", DialogClassProc}};
    Guard lk(S().mu);
    for (const auto& d : defs) {
      auto c = std::make_shared<ClassObj>();
      c->id = S().nextClassId++;
      c->name = d.name;
      c->wc.proc = d.proc;
      c->wc.style = CS_GLOBALCLASS;
      c->wc.className = c->name.c_str();
      S().classes.push_back(c);
    }
  });
}

}  // namespace detail

using namespace detail;

// Replaces any template already stored for the same module and id.
void AddDialogTemplate(Instance module, uint32_t id, const DialogTemplate& tpl) {
  Guard lk(S().mu);
  Dl().templates[{module, id}] = tpl;
}

// Template units are doubled into pixels, so a 200 by 80 template becomes 400 by 160. WS_POPUP is
// forced and WS_VISIBLE and WS_CHILD are cleared, so the dialog stays hidden while its controls
// are built and WM_INITDIALOG runs.
Window CreateDialogIndirectParam(Instance module, const DialogTemplate& tpl, Window owner,
                                 DialogProc proc, LParam param) {
  uint32_t style = (tpl.style | WS_POPUP) & ~(WS_VISIBLE | WS_CHILD);
  Window d = CreateWindow(tpl.exStyle, "#32770", tpl.caption.c_str(), style, tpl.x * 2, tpl.y * 2,
                          tpl.cx * 2, tpl.cy * 2, owner, 0, module, nullptr);
  if (!d) return 0;
  {
    Guard lk(S().mu);
    WindowObj* o = Find(d);
    // Until these are set, messages from CreateWindow reach only the class defaults; from here on,
    // DialogClassProc calls proc first.
    o->isDialog = true;
    o->dlgProc = proc;
  }
  Window firstTab = 0;
  // Each control becomes a visible child whose id is c.id; if any control fails, the whole dialog
  // is destroyed and 0 is returned.
  for (const auto& c : tpl.controls) {
    Window cw = CreateWindow(c.exStyle, c.className.c_str(), c.text.c_str(),
                             c.style | WS_CHILD | WS_VISIBLE, c.x * 2, c.y * 2, c.cx * 2, c.cy * 2,
                             d, c.id, module, nullptr);
    if (!cw) {
      DestroyWindow(d);
      return 0;
    }
    if (!firstTab && (c.style & WS_TABSTOP)) firstTab = cw;
  }
  // wParam names the first WS_TABSTOP control in template order. Focus moves there only if
  // WM_INITDIALOG returned nonzero and such a control exists.
  if (Deliver(d, WM_INITDIALOG, firstTab, param) && firstTab) SetFocus(firstTab);
  // A template without WS_VISIBLE leaves the dialog hidden; the modal path shows it itself.
  if (tpl.style & WS_VISIBLE) ShowWindow(d, SW_SHOW);
  return d;
}

intptr_t DialogBoxIndirectParam(Instance module, const DialogTemplate& tpl, Window owner,
                                DialogProc proc, LParam param) {
  // With no test answerer, idle turns act like a user: first OK, then Cancel, then Close. After
  // three turns the loop only waits, so a dialog that ignores all three stays open until something
  // else ends it.
  int turns = 0;
  return detail::RunSystemDialog(module, tpl, owner, proc, param, [&turns](Window d) -> bool {
    // Nobody to answer: the user presses Enter, then Escape, then closes the window.
    switch (turns++) {
      case 0:
        SendMessage(d, WM_COMMAND, MakeWParam(IDOK, BN_CLICKED),
                    static_cast<LParam>(GetDlgItem(d, IDOK)));
        return true;
      case 1:
        SendMessage(d, WM_COMMAND, MakeWParam(IDCANCEL, BN_CLICKED),
                    static_cast<LParam>(GetDlgItem(d, IDCANCEL)));
        return true;
      case 2: SendMessage(d, WM_CLOSE, 0, 0); return true;
      default: return false;
    }
  });
}

// The dialog is owned by the owner's root window. If that root was enabled, it is disabled for the
// dialog's life and then re-enabled and reactivated. Each run appends a DialogShown record and
// fills in its result at the end.
intptr_t detail::RunSystemDialog(Instance module, const DialogTemplate& tpl, Window owner,
                                 DialogProc proc, LParam param,
                                 const std::function<bool(Window)>& unanswered) {
  Window root = owner ? GetAncestor(owner, GA_ROOT) : 0;
  Window d = CreateDialogIndirectParam(module, tpl, root, proc, param);
  // kDialogFailed is returned here without disabling anything or writing a record.
  if (!d) return kDialogFailed;
  bool ownerWasEnabled = root && IsWindowEnabled(root);
  if (ownerWasEnabled) EnableWindow(root, false);
  // A procedure may end or destroy the dialog during WM_INITDIALOG; the dialog is then never
  // shown, and ModalLoop returns on its first check.
  if (IsWindow(d) && !DialogEnded(d, nullptr)) ShowWindow(d, SW_SHOW);
  size_t index;
  test::DialogAnswerer answerer;
  {
    Guard lk(S().mu);
    Dl().dialogs.push_back(test::DialogShown{d, root, tpl.caption, ThisThread(), 0});
    index = Dl().dialogs.size() - 1;
    // The answerer is copied under the lock so it can be called without holding it.
    answerer = Dl().dialogAnswerer;
  }
  // When an answerer is set it takes every idle turn and always counts as having acted, so the
  // loop never blocks; unanswered runs only when no answerer is set.
  ModalLoop(d, [&]() -> bool {
    if (answerer) {
      answerer(d);
      return true;
    }
    return unanswered(d);
  });
  // The result stays -1 when the dialog vanished without ending, because DialogEnded leaves it
  // untouched then.
  intptr_t result = -1;
  DialogEnded(d, &result);
  if (ownerWasEnabled) EnableWindow(root, true);
  if (IsWindow(d)) DestroyWindow(d);
  if (root && IsWindow(root)) SetActiveWindow(root);
  Guard lk(S().mu);
  Dl().dialogs[index].result = result;
  return result;
}

// The template is copied out under the lock, so a later AddDialogTemplate cannot change it while
// the dialog runs; an unknown id sets kErrResourceNotFound.
intptr_t DialogBoxParam(Instance module, uint32_t templateId, Window owner, DialogProc proc,
                        LParam param) {
  DialogTemplate tpl;
  {
    Guard lk(S().mu);
    auto it = Dl().templates.find({module, templateId});
    if (it == Dl().templates.end()) {
      SetError(kErrResourceNotFound);
      return kDialogFailed;
    }
    tpl = it->second;
  }
  return DialogBoxIndirectParam(module, tpl, owner, proc, param);
}

// Only marks the dialog as ended and stores its result; whoever runs the modal loop destroys the
// window. Notifying the owning thread's queue wakes that loop if it is waiting.
bool EndDialog(Window dialog, intptr_t result) {
  Guard lk(S().mu);
  WindowObj* o = Find(dialog);
  if (!o || !o->isDialog) {
    SetError(kErrInvalidWindowHandle);
    return false;
  }
  o->dlgEnded = true;
  o->dlgResult = result;
  if (auto q = QueueOf(o->thread)) q->cv.NotifyAll();
  return true;
}

// Only direct children are searched. Ids are compared as 32-bit unsigned values, so -1 matches a
// control whose id is 0xFFFFFFFF.
Window GetDlgItem(Window dialog, int id) {
  Guard lk(S().mu);
  WindowObj* o = Find(dialog);
  if (!o) return 0;
  for (Window c : o->children) {
    WindowObj* k = Find(c);
    if (k && k->id == static_cast<uintptr_t>(static_cast<uint32_t>(id))) return c;
  }
  return 0;
}

int GetDlgCtrlID(Window w) { return static_cast<int>(GetWindowLongPtr(w, GWLP_ID)); }

bool SetDlgItemText(Window dialog, int id, const char* text) {
  Window c = GetDlgItem(dialog, id);
  return c && SetWindowText(c, text);
}

// For a missing control the buffer is emptied, when it has room, and 0 is returned.
int GetDlgItemText(Window dialog, int id, char* buffer, int size) {
  Window c = GetDlgItem(dialog, id);
  if (!c) {
    if (buffer && size > 0) buffer[0] = '\0';
    return 0;
  }
  return GetWindowText(c, buffer, size);
}

LResult SendDlgItemMessage(Window dialog, int id, uint32_t msg, WParam wp, LParam lp) {
  Window c = GetDlgItem(dialog, id);
  return c ? SendMessage(c, msg, wp, lp) : 0;
}

// Handles every message for the dialog, or for a window IsChild accepts. An Enter key-down becomes
// an OK click and an Escape key-down a Cancel click, sent to the dialog with the button's handle
// (0 if there is none). Everything else is translated and dispatched here. Messages for other
// windows return false.
bool IsDialogMessage(Window dialog, Msg* msg) {
  if (!msg || !dialog) return false;
  if (msg->window != dialog && !IsChild(dialog, msg->window)) return false;
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
    int id = msg->wParam == VK_RETURN ? IDOK : IDCANCEL;
    SendMessage(dialog, WM_COMMAND, MakeWParam(static_cast<uint32_t>(id), BN_CLICKED),
                static_cast<LParam>(GetDlgItem(dialog, id)));
    return true;
  }
  TranslateMessage(msg);
  DispatchMessage(msg);
  return true;
}

// How often a box that waits for the desktop user looks for an answer queued for it.
constexpr uint32_t kAnswerLookMs = 20;

// Builds the template in code: a text label, an icon static with id 20 when any icon bits are set,
// and a row of 50-unit buttons at 55-unit steps from x 10. Yes, No and Cancel, for example, sit at
// 10, 65 and 120.
int MessageBox(Window owner, const char* text, const char* caption, uint32_t type) {
  std::vector<int> buttons = ButtonsOf(type);
  DialogTemplate tpl;
  tpl.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  // A null caption shows as "Error".
  tpl.caption = caption ? caption : "Error";
  tpl.cx = 200;
  tpl.cy = 80;
  // Indexed directly by the button id to get each button's label.
  static const char* names[] = {"",    "OK", "Cancel", "Abort", "Retry",     "Ignore",
                                "Yes", "No", "Close",  "Help",  "Try Again", "Continue"};
  DialogControl label;
  label.className = "Static";
  label.text = text ? text : "";
  label.id = 0xFFFF;
  label.x = 40;
  label.y = 10;
  label.cx = 150;
  label.cy = 40;
  tpl.controls.push_back(label);
  // Any bit in 0xF0 asks for an icon; the type picks which one after the box exists.
  if (type & 0xF0) {
    DialogControl icon;
    icon.className = "Static";
    icon.id = 20;
    icon.x = 10;
    icon.y = 10;
    icon.cx = 20;
    icon.cy = 20;
    tpl.controls.push_back(icon);
  }
  int16_t x = 10;
  for (int b : buttons) {
    DialogControl c;
    c.className = "Button";
    c.text = names[b];
    c.id = static_cast<uint32_t>(b);
    c.style = WS_TABSTOP;
    c.x = x;
    c.y = 60;
    c.cx = 50;
    c.cy = 14;
    x = static_cast<int16_t>(x + 55);
    tpl.controls.push_back(c);
  }
  Window root = owner ? GetAncestor(owner, GA_ROOT) : 0;
  Window box = CreateDialogIndirectParam(nullptr, tpl, root, MessageBoxProc, 0);
  if (!box) return 0;
  if (type & 0xF0) {
    // Error, question and warning get their own icons; any other icon value shows information.
    uint32_t kind = type & 0xF0;
    Icon ic = LoadIcon(nullptr, kind == MB_ICONERROR      ? IDI_ERROR
                                : kind == MB_ICONQUESTION ? IDI_QUESTION
                                : kind == MB_ICONWARNING  ? IDI_WARNING
                                                          : IDI_INFORMATION);
    SendDlgItemMessage(box, 20, STM_SETICON, ic, 0);
  }
  // Task-modal boxes without an owner disable the thread's other windows.
  std::vector<Window> disabled;
  // With an owner, only its root is disabled. With none and MB_TASKMODAL, every enabled window of
  // the thread except the box is disabled. Only windows listed in disabled are re-enabled
  // afterwards.
  if (root) {
    if (IsWindowEnabled(root)) {
      EnableWindow(root, false);
      disabled.push_back(root);
    }
  } else if (type & MB_TASKMODAL) {
    EnumThreadWindows(
        ThisThread(),
        [](Window w, LParam data) -> int {
          auto* list = reinterpret_cast<std::vector<Window>*>(data);
          list->push_back(w);
          return 1;
        },
        reinterpret_cast<LParam>(&disabled));
    // The box itself and windows already disabled are dropped from the list, so the box stays
    // usable and nothing disabled by others is re-enabled.
    disabled.erase(std::remove_if(disabled.begin(), disabled.end(),
                                  [&](Window w) { return w == box || !IsWindowEnabled(w); }),
                   disabled.end());
    for (Window w : disabled) EnableWindow(w, false);
  }
  ShowWindow(box, SW_SHOW);
  std::string buttonNames, buttonList;
  for (int b : buttons) {
    buttonNames += " [" + desk::ButtonName(b) + "]";
    buttonList += (buttonList.empty() ? "" : ", ") + desk::ButtonName(b);
  }
  desktop::Screen("message box: " + tpl.caption + ": " + std::string(text ? text : "") +
                  buttonNames);
  // The answer stays 0 until the box closes.
  test::MessageBoxShown rec{owner, box, text ? text : "", tpl.caption, type, ThisThread(), 0};
  size_t index;
  {
    Guard lk(S().mu);
    Dl().boxes.push_back(rec);
    index = Dl().boxes.size() - 1;
  }
  // Bits 8 to 11 pick the default button by position, capped at the last one: MB_YESNO asking for
  // the third button gets index 1, No.
  size_t defIndex = std::min<size_t>((type >> 8) & 0xF, buttons.size() - 1);
  auto hasButton = [&](int id) {
    return std::find(buttons.begin(), buttons.end(), id) != buttons.end();
  };
  // Once the box has refused the desktop user's answer, it waits for the user's next one.
  bool waitingForUser = false;
  // Each idle turn looks for an answer in this order: a queued test answer, then the test
  // answerer, then an answer another process queued in the desktop registry. The chosen button is
  // then clicked with BM_CLICK, so the box ends through ButtonProc and MessageBoxProc.
  ModalLoop(box, [&]() -> bool {
    int answer = 0;
    test::MessageBoxAnswerer answerer;
    {
      Guard lk(S().mu);
      // Taking a queued answer skips the answerer for this turn.
      if (!Dl().boxAnswers.empty()) {
        answer = Dl().boxAnswers.front();
        Dl().boxAnswers.pop_front();
      } else {
        answerer = Dl().boxAnswerer;
      }
    }
    std::string queued;
    uint64_t ticket = 0;
    if (answer == 0 && !answerer && desktop::TakeAnswer(desk::AnswerKind::kBox, &queued, &ticket)) {
      // The text is read first as a button name and then as a number, so either the name or the
      // numeric id works.
      answer = desk::ButtonId(queued);
      if (answer == 0) answer = std::atoi(queued.c_str());
      // A button the box lacks is no answer to it: taken for another (the default), it would
      // do what the user did not ask ("Cancel" for Yes or No saving the document).
      if (!hasButton(answer)) {
        const std::string why =
            "the box has no button \"" + queued + "\" (its buttons: " + buttonList + ")";
        desktop::NoteFate(ticket, desk::AnswerFate::kRefused, why);
        desktop::Screen("message box refused \"" + queued + "\": " + why +
                        "; it waits for another answer");
        waitingForUser = true;
        return true;  // another may be queued already
      }
    }
    // An answerer that returns 0 has no answer yet; the turn counts as idle, and the loop may wait
    // for messages.
    if (answer == 0 && answerer) {
      answer = answerer(rec);
      if (answer == 0) return false;
    }
    if (answer == 0 && waitingForUser) {
      // Nothing announces an answer queued by another process: look again now and then.
      WaitMessageUpTo(kAnswerLookMs);
      return true;
    }
    // Nobody to answer, or a test's answer naming no button of the box: the default button.
    if (answer == 0 || !hasButton(answer)) answer = buttons[defIndex];
    // A click on a disabled button does nothing, so the box stays open and the next idle turn
    // tries again.
    SendMessage(GetDlgItem(box, answer), BM_CLICK, 0, 0);
    return true;
  });
  // The answer reported is 0 if the box vanished without ending.
  intptr_t result = 0;
  DialogEnded(box, &result);
  // Windows destroyed while the box was up are skipped.
  for (Window w : disabled)
    if (IsWindow(w)) EnableWindow(w, true);
  if (IsWindow(box)) DestroyWindow(box);
  if (root && IsWindow(root)) SetActiveWindow(root);
  desktop::Screen("message box answered: " + desk::ButtonName(static_cast<int>(result)));
  Guard lk(S().mu);
  Dl().boxes[index].answer = static_cast<int>(result);
  // Clearing box in the record shows that the box has closed.
  Dl().boxes[index].box = 0;
  return static_cast<int>(result);
}

namespace test {

void SetMessageBoxAnswerer(MessageBoxAnswerer answerer) {
  Guard lk(S().mu);
  Dl().boxAnswerer = std::move(answerer);
}

// Answers serve boxes in the order they are shown, on any thread, one per box.
void QueueMessageBoxAnswer(int button) {
  Guard lk(S().mu);
  Dl().boxAnswers.push_back(button);
}

// Returns a copy, so the caller can read it without the lock.
std::vector<MessageBoxShown> ShownMessageBoxes() {
  Guard lk(S().mu);
  return Dl().boxes;
}

void SetDialogAnswerer(DialogAnswerer answerer) {
  Guard lk(S().mu);
  Dl().dialogAnswerer = std::move(answerer);
}

std::vector<DialogShown> ShownDialogs() {
  Guard lk(S().mu);
  return Dl().dialogs;
}

// Goes through BM_CLICK, so a disabled button or a missing id does nothing.
void ClickButton(Window dialog, int id) {
  Window b = GetDlgItem(dialog, id);
  if (b) SendMessage(b, BM_CLICK, 0, 0);
}

bool ButtonShield(Window button) {
  Guard lk(S().mu);
  WindowObj* o = Find(button);
  return o && o->shield;
}

Icon StaticIcon(Window control) {
  Guard lk(S().mu);
  WindowObj* o = Find(control);
  return o ? o->staticIcon : 0;
}

}  // namespace test

namespace detail {
// Only the shown records are cleared; templates, queued answers and answerers are kept.
void ClearDialogRecords() {
  Guard lk(S().mu);
  Dl().boxes.clear();
  Dl().dialogs.clear();
}
}  // namespace detail
}  // namespace winsys
