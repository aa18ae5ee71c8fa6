// The simulated Outlook's windows: explorers (folder views) and inspectors (one item each,
// composed in a rich edit control), each a top-level frame bound to an item of the
// application object, and dialogs owned by a frame (no item, no command bars). The client
// owns its application object, registered in the running-object table from construction to
// Quit. A frame's end takes its item out of the object model. What a user does with the
// command bars (clicking a control found by its caption) goes through here too.
// Client UI thread only; one client per process.
#pragma once

#include <string>
#include <vector>

#include "standins/hosts/mailsim/outlook_objects.h"
#include "standins/winsys/winsys_types.h"

namespace outlook_sim {

inline constexpr char kExplorerClass[] = "BrevSimOutlookExplorer";
inline constexpr char kInspectorClass[] = "BrevSimOutlookInspector";
inline constexpr char kDialogClass[] = "BrevSimOutlookDialog";

class Client {
 public:
  // Registers the window classes (and rich edit's) and the application object.
  Client();
  // Destroys the windows left and releases the application object.
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Each explorer and inspector has a menu bar holding Outlook's menus ("&Fichier" to
  // "&Aide") and a standard bar.
  winsys::Window OpenExplorer(const std::string& title);
  // An inspector whose editor holds the text (paragraphs end with CR); created hidden when
  // asked, and shown later with Show.
  winsys::Window OpenInspector(const std::string& title, const std::u16string& text,
                               bool hidden = false);
  winsys::Window OpenDialog(winsys::Window owner, const std::string& title);
  void Show(winsys::Window window);
  // Closes the window as its close box does (WM_CLOSE).
  void Close(winsys::Window window);

  // The inspector's editor and its text as the editor gives it, paragraphs ending with CR LF
  // (0 and empty for anything else).
  winsys::Window EditorOf(winsys::Window inspector) const;
  std::u16string TextOf(winsys::Window inspector) const;
  // The window's active menu bar, NULL for a window without item.
  office_standin::Bar* MenuBar(winsys::Window window) const;
  // Clicks the control of the window's bars (the menu bar first, popups searched too) shown
  // with that caption: the sinks called, -1 without such a control.
  int Click(winsys::Window window, const std::string& caption);
  // The user's customisation: the control of the menu bar (popups searched too) shown with
  // that caption moves, as it is, to the end of the window's standard bar. False without one.
  bool MoveToStandardBar(winsys::Window window, const std::string& caption);
  // The client's windows (frames, dialogs, editors) whose procedure is not their class's:
  // someone's subclass is still on them.
  std::vector<winsys::Window> Subclassed() const;
  // Whether someone's subclass is on the window (or on its editor).
  bool IsSubclassed(winsys::Window window) const;

  // The user quits: the application's Quit event reaches every connected add-in (answers
  // how many); CloseAll then closes every window and takes the application out of the
  // running-object table.
  int Quit();
  void CloseAll();
  // The windows open now, in creation order (frames and dialogs).
  const std::vector<winsys::Window>& windows() const { return windows_; }
  Application* application() const { return app_; }

 private:
  winsys::Window Frame(const char* className, const std::string& title, bool visible);
  static winsys::LResult FrameProc(winsys::Window w, uint32_t msg, winsys::WParam wp,
                                   winsys::LParam lp);

  Application* app_;
  std::vector<winsys::Window> windows_;
};

}  // namespace outlook_sim
