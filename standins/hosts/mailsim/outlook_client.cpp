// The simulated Outlook's windows and what the user does with them.
#include "standins/hosts/mailsim/outlook_client.h"

#include <algorithm>

#include "standins/richedit/richedit.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_shell.h"

namespace outlook_sim {

namespace {

using namespace winsys;

// Lets the static FrameProc reach the client's item list and window list. It is set by the
// constructor and cleared by the destructor only if it still points at that client.
Client* g_client = nullptr;

// Frames get the ordinary overlapped style; dialogs are captioned popups with a system menu and no
// resize border.
constexpr uint32_t kFrameStyle = WS_OVERLAPPEDWINDOW;
constexpr uint32_t kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;

// RegisterClass's result is ignored, so a class already taken is not an error here.
void Register(const char* name, WindowProc proc) {
  WndClass wc;
  wc.proc = proc;
  wc.className = name;
  RegisterClass(wc);  // taken already: a second client of the process reuses it
}

// Outlook's own menus in a new item's menu bar, and a button in its standard bar.
void FillBars(Item* item) {
  office_standin::Bar* menu = item->bars->Named("Menu Bar");
  for (const char* caption : {"&Fichier", "&Edition", "&Affichage", "&Outils", "&Aide"}) {
    auto* popup =
        menu->controls->Adopt(new office_standin::Control(menu->controls, office::kControlPopup));
    popup->caption = caption;
    popup->hasCaption = true;
  }
  office_standin::Bar* standard = item->bars->Named("Standard");
  auto* button = standard->controls->Adopt(
      new office_standin::Control(standard->controls, office::kControlButton));
  button->caption = "&Nouveau";
  button->hasCaption = true;
}

// The procedure registered for the window's class, found by class name; null when the class is
// unknown.
WindowProc ClassProcOf(Window w) {
  WndClass wc;
  const std::string name = ClassNameOf(w);
  return GetClassInfo(nullptr, name.c_str(), &wc) ? wc.proc : nullptr;
}

}  // namespace

// Rich edit's classes must be registered before any inspector is opened, since OpenInspector
// creates its editor from them.
Client::Client() : app_(new Application) {
  g_client = this;
  richedit::RegisterRichEditClasses();
  Register(kExplorerClass, &FrameProc);
  Register(kInspectorClass, &FrameProc);
  Register(kDialogClass, &FrameProc);
  app_->Register();
}

// Popping before DestroyWindow means the WM_DESTROY erase finds nothing left to remove. IsWindow
// skips windows already gone with their owners.
Client::~Client() {
  // Dialogs first: their owners take them along anyway.
  while (!windows_.empty()) {
    const Window w = windows_.back();
    windows_.pop_back();
    if (IsWindow(w)) DestroyWindow(w);
  }
  app_->Revoke();
  app_->Release();
  if (g_client == this) g_client = nullptr;
}

// Each new frame is offset by 24 pixels per window already listed: with two open it lands at (88,
// 78). Only a window that was really created is recorded.
Window Client::Frame(const char* className, const std::string& title, bool visible) {
  const int32_t offset = static_cast<int32_t>(windows_.size()) * 24;
  const Window w =
      CreateWindow(0, className, title.c_str(), kFrameStyle | (visible ? WS_VISIBLE : 0),
                   40 + offset, 30 + offset, 640, 480, 0, 0, nullptr, nullptr);
  if (w != 0) windows_.push_back(w);
  return w;
}

Window Client::OpenExplorer(const std::string& title) {
  // The item exists before the window shows, as Outlook's does.
  const Window w = Frame(kExplorerClass, title, false);
  if (w == 0) return 0;
  FillBars(app_->explorers->Add(w));
  Show(w);
  return w;
}

// The editor is a child with control id 1 filling the client area. EditorOf, FrameProc and TextOf
// all find it by that id.
Window Client::OpenInspector(const std::string& title, const std::u16string& text, bool hidden) {
  const Window w = Frame(kInspectorClass, title, false);
  if (w == 0) return 0;
  Rect client{};
  GetClientRect(w, &client);
  const Window editor =
      CreateWindow(0, richedit::kClassW, "",
                   WS_CHILD | WS_VISIBLE | richedit::ES_MULTILINE | richedit::ES_WANTRETURN, 0, 0,
                   client.right - client.left, client.bottom - client.top, w, 1, nullptr, nullptr);
  SendMessage(editor, WM_SETTEXT, 0, reinterpret_cast<LParam>(text.c_str()));
  FillBars(app_->inspectors->Add(w));
  if (!hidden) Show(w);
  return w;
}

// The owner is passed as the parent argument, which makes the dialog owned; it gets no item and no
// bars.
Window Client::OpenDialog(Window owner, const std::string& title) {
  const Window w = CreateWindow(0, kDialogClass, title.c_str(), kDialogStyle | WS_VISIBLE, 120, 90,
                                320, 200, owner, 0, nullptr, nullptr);
  if (w != 0) windows_.push_back(w);
  return w;
}

void Client::Show(Window window) {
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  // Only an inspector has an editor, so explorers and dialogs just come to the front.
  if (const Window editor = EditorOf(window); editor != 0) SetFocus(editor);
}

void Client::Close(Window window) { SendMessage(window, WM_CLOSE, 0, 0); }

// Any window that is not a live inspector yields 0, so callers can pass any window.
Window Client::EditorOf(Window inspector) const {
  if (!IsWindow(inspector) || ClassNameOf(inspector) != kInspectorClass) return 0;
  return GetDlgItem(inspector, 1);
}

std::u16string Client::TextOf(Window inspector) const {
  const Window editor = EditorOf(inspector);
  if (editor == 0) return {};
  const auto length = SendMessage(editor, WM_GETTEXTLENGTH, 0, 0);
  // One extra character leaves room for WM_GETTEXT's terminating zero. A negative length is
  // treated as 0, and the string is then cut to the count actually copied.
  std::u16string text(static_cast<size_t>(std::max<LResult>(length, 0)) + 1, u'\0');
  const auto read = SendMessage(editor, WM_GETTEXT, static_cast<WParam>(text.size()),
                                reinterpret_cast<LParam>(text.data()));
  text.resize(static_cast<size_t>(std::max<LResult>(read, 0)));
  return text;
}

office_standin::Bar* Client::MenuBar(Window window) const {
  Item* item = app_->ItemOf(window);
  // The bar is looked up by the name stored in the bar set's active field; once that name is
  // cleared the lookup yields nothing.
  return item == nullptr ? nullptr : item->bars->Named(item->bars->active);
}

int Client::Click(Window window, const std::string& caption) {
  Item* item = app_->ItemOf(window);
  if (item == nullptr) return -1;
  // The menu bar first, then the window's other bars.
  office_standin::Control* control = nullptr;
  // The first hit wins: the loop over the other bars only searches while nothing has been found.
  // Only a button is clicked; a popup or a missing caption gives -1.
  if (office_standin::Bar* bar = MenuBar(window)) control = bar->controls->FindCaption(caption);
  for (office_standin::Bar* bar : item->bars->bars)
    if (control == nullptr) control = bar->controls->FindCaption(caption);
  if (control == nullptr || control->type != office::kControlButton) return -1;
  return control->Click();
}

bool Client::MoveToStandardBar(Window window, const std::string& caption) {
  Item* item = app_->ItemOf(window);
  office_standin::Bar* menu = MenuBar(window);
  office_standin::Bar* standard = item == nullptr ? nullptr : item->bars->Named("Standard");
  office_standin::Control* control =
      menu == nullptr ? nullptr : menu->controls->FindCaption(caption);
  // The control must have a parent collection, since it is taken out of that collection's item
  // list before joining the standard bar.
  if (control == nullptr || standard == nullptr || control->parent == nullptr) return false;
  // The collection's reference goes with the control.
  auto& from = control->parent->items;
  from.erase(std::find(from.begin(), from.end(), control));
  control->parent = standard->controls;
  standard->controls->Adopt(control);
  return true;
}

namespace {

// A window counts as subclassed when its current procedure differs from the one its class
// registered.
bool ProcReplaced(Window w) {
  return reinterpret_cast<WindowProc>(GetWindowLongPtr(w, GWLP_WNDPROC)) != ClassProcOf(w);
}

}  // namespace

bool Client::IsSubclassed(Window window) const {
  if (!IsWindow(window)) return false;
  const Window editor = EditorOf(window);
  return ProcReplaced(window) || (editor != 0 && ProcReplaced(editor));
}

// Each listed frame or dialog is checked, then its editor if it is an inspector, so an editor
// follows its frame in the result.
std::vector<Window> Client::Subclassed() const {
  std::vector<Window> found;
  for (const Window w : windows_) {
    if (!IsWindow(w)) continue;
    if (ProcReplaced(w)) found.push_back(w);
    if (const Window editor = EditorOf(w); editor != 0 && ProcReplaced(editor))
      found.push_back(editor);
  }
  return found;
}

// Only raises the Quit event; windows stay open until CloseAll.
int Client::Quit() { return app_->Quit(); }

void Client::CloseAll() {
  // Each frame's end takes it out of the list: walk a copy, last opened first.
  const std::vector<Window> open = windows_;
  for (auto it = open.rbegin(); it != open.rend(); ++it)
    if (IsWindow(*it)) DestroyWindow(*it);
  windows_.clear();
  // The application is revoked from the table but not released; the destructor does that.
  app_->Revoke();
}

// Shared by all three window classes. WM_SIZE packs width in the low word and height in the high
// word: 0x01E00280 resizes the editor to 640 by 480.
LResult Client::FrameProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  switch (msg) {
    case WM_SIZE:
      if (Window editor = GetDlgItem(w, 1); editor != 0)
        MoveWindow(editor, 0, 0, static_cast<int32_t>(lp & 0xFFFF),
                   static_cast<int32_t>((lp >> 16) & 0xFFFF), true);
      return 0;
    case WM_SETFOCUS:
      if (Window editor = GetDlgItem(w, 1); editor != 0) SetFocus(editor);
      return 0;
    case WM_CLOSE: DestroyWindow(w); return 0;
    case WM_DESTROY:
      // A window destroyed after its client is gone has no list to leave, hence the null check.
      if (g_client != nullptr) {
        g_client->app_->Forget(w);
        std::erase(g_client->windows_, w);
      }
      return 0;
    default: return DefWindowProc(w, msg, wp, lp);
  }
}

}  // namespace outlook_sim
