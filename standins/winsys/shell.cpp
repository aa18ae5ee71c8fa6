// Hot keys, the notification-area icon, icons and beeps.
#include <algorithm>
#include <cstring>

#include "standins/winsys/desktop.h"
#include "standins/winsys/desktop_user.h"
#include "standins/winsys/internal.h"
#include "standins/winsys/module_resources.h"
#include "standins/winsys/winsys_test.h"

namespace winsys {
namespace detail {
namespace {

// One notification-area icon, identified by its window and id. balloonsShown counts only balloons
// that had non-empty text.
struct IconRecord {
  Window window = 0;
  uint32_t id = 0;
  uint32_t callbackMessage = 0;
  Icon icon = 0;
  std::string tip;
  std::string balloonTitle, balloonText;
  uint32_t balloonFlags = 0;
  uint32_t balloonsShown = 0;
  uint32_t version = 0;
};

// nextIcon is pre-incremented, so the first handle made is 0x20001. loaded maps a (module, id)
// pair to its single handle. shared holds the handles that DestroyIcon keeps. provider starts as
// the file-based provider.
struct ShellState {
  std::vector<IconRecord> icons;
  std::vector<std::string> balloons;
  bool refuse = false;
  std::vector<uint32_t> beeps;
  std::map<Icon, bool> iconHandles;
  Icon nextIcon = 0x20000;
  std::map<std::pair<Instance, uint32_t>, Icon> loaded;
  std::map<Icon, bool> shared;
  const ResourceProvider* provider = FileResourceProvider();
};

ShellState& Sh() {
  static ShellState* s = new ShellState;
  return *s;
}

std::string Bounded(const char* p, size_t cap) {
  // Stops at cap bytes, so a tip array with no terminator gives cap characters and no read past
  // the array.
  size_t n = 0;
  while (n < cap && p[n] != '\0') ++n;
  return std::string(p, n);
}

// Other processes see this process's icons in the desktop registry. Called with the lock held.
void PublishIcons() {
  std::vector<desk::DesktopIcon> icons;
  // The whole list is republished on each change; the first field of each desktop icon is always
  // 0.
  for (const auto& r : Sh().icons)
    icons.push_back(desk::DesktopIcon{0, r.window, r.id, r.callbackMessage, r.version, r.tip});
  desktop::PublishIcons(icons);
}

}  // namespace

void DropWindowHotKeys(Window w, uint32_t tid) {
  (void)tid;
  {
    Guard lk(S().mu);
    // Only windows that registered a hot key have an entry here, so other windows skip the desktop
    // call, which is made after the lock is released. tid is unused.
    if (!S().hotKeyWindows.erase(w)) return;
  }
  desktop::RemoveHotKeysOf(w, 0);
}

void DropWindowIcons(Window w) {
  auto& v = Sh().icons;
  const size_t before = v.size();
  // Republishes only if at least one icon of the window was removed.
  v.erase(std::remove_if(v.begin(), v.end(), [&](const IconRecord& r) { return r.window == w; }),
          v.end());
  if (v.size() != before) PublishIcons();
}

}  // namespace detail

using namespace detail;

bool RegisterHotKey(Window w, int id, uint32_t modifiers, uint32_t vk) {
  auto q = CurrentQueue();
  if (w != 0) {
    // A nonzero window must belong to the calling thread; window 0 skips this check.
    Guard lk(S().mu);
    WindowObj* o = FindOrFail(w);
    if (!o) return false;
    if (o->thread != q->tid) {
      SetError(kErrWindowOfOtherThread);
      return false;
    }
  }
  // vk must be from 1 to 0xFF, and only the five listed modifier flags are allowed.
  if (vk == 0 || vk > 0xFF ||
      (modifiers & ~(MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN | MOD_NOREPEAT))) {
    SetError(kErrInvalidParameter);
    return false;
  }
  uint32_t err = desktop::AddHotKey(w, id, modifiers, vk, q->tid);
  if (err) {
    SetError(err);
    return false;
  }
  q->registeredHotKeys = true;
  if (w != 0) {
    Guard lk(S().mu);
    // Recording the window lets DropWindowHotKeys remove its hot keys from the desktop when the
    // window goes.
    S().hotKeyWindows[w] = true;
  }
  desktop::Screen("hot key registered: " + desk::KeysName(modifiers, vk));
  return true;
}

bool UnregisterHotKey(Window w, int id) {
  // Hot keys are removed by window, id and the calling thread; a nonzero result is an error code.
  uint32_t err = desktop::RemoveHotKey(w, id, ThisThread());
  if (err) {
    SetError(err);
    return false;
  }
  return true;
}

bool ShellNotifyIcon(uint32_t op, NotifyIconData* data) {
  // data->size must be at least the full structure size.
  if (data == nullptr || data->size < sizeof(NotifyIconData)) {
    SetError(kErrInvalidParameter);
    return false;
  }
  Guard lk(S().mu);
  ShellState& sh = Sh();
  // While refusal is set by the test hook, every operation fails without setting an error.
  if (sh.refuse) return false;
  auto it = std::find_if(sh.icons.begin(), sh.icons.end(), [&](const IconRecord& r) {
    return r.window == data->window && r.id == data->id;
  });
  // Copies only the fields whose flags are set. A balloon with text is recorded in the history as
  // "title|text|flags", for example "Hi|Done|1".
  auto apply = [&](IconRecord& r) {
    if (data->flags & NIF_MESSAGE) r.callbackMessage = data->callbackMessage;
    if (data->flags & NIF_ICON) r.icon = data->icon;
    if (data->flags & NIF_TIP) r.tip = Bounded(data->tip, sizeof data->tip);
    if (data->flags & NIF_INFO) {
      r.balloonTitle = Bounded(data->infoTitle, sizeof data->infoTitle);
      r.balloonText = Bounded(data->info, sizeof data->info);
      r.balloonFlags = data->infoFlags;
      // An empty text takes the balloon down.
      if (!r.balloonText.empty()) {
        // Only balloons with non-empty text are counted and recorded; an empty one also clears the
        // title.
        r.balloonsShown++;
        sh.balloons.push_back(r.balloonTitle + "|" + r.balloonText + "|" +
                              std::to_string(r.balloonFlags));
      } else {
        r.balloonTitle.clear();
      }
    }
  };
  // A growing history after the switch shows that this call raised a balloon.
  const size_t balloonsBefore = sh.balloons.size();
  std::string screenTip;
  // Runs at once, under the lock taken above (the analysis does not follow it into lambdas).
  const bool done = [&]() NO_THREAD_SAFETY_ANALYSIS {
    switch (op) {
      case NIM_ADD: {
        // Adding fails for a (window, id) pair that already exists or for a window that does not.
        if (it != sh.icons.end() || !Find(data->window)) return false;
        IconRecord r;
        r.window = data->window;
        r.id = data->id;
        apply(r);
        sh.icons.push_back(r);
        return true;
      }
      case NIM_MODIFY:
        if (it == sh.icons.end()) return false;
        apply(*it);
        return true;
      case NIM_DELETE:
        if (it == sh.icons.end()) return false;
        // The tip is saved before erasing so the screen message can still name the icon.
        screenTip = it->tip;
        sh.icons.erase(it);
        return true;
      // SETFOCUS only checks that the icon exists, and it does not publish.
      case NIM_SETFOCUS: return it != sh.icons.end();
      case NIM_SETVERSION:
        if (it == sh.icons.end()) return false;
        it->version = data->timeoutOrVersion;
        return true;
      default: return false;
    }
  }();
  if (done && op != NIM_SETFOCUS) {
    PublishIcons();
    // ADD reads back() because push_back may have invalidated it; for MODIFY it is still valid,
    // since nothing was inserted or erased.
    if (op == NIM_ADD) desktop::Screen("icon shown: " + sh.icons.back().tip);
    if (op == NIM_MODIFY && (data->flags & (NIF_TIP | NIF_ICON)))
      desktop::Screen("icon changed: " + it->tip);
    if (op == NIM_DELETE) desktop::Screen("icon removed: " + screenTip);
    if (sh.balloons.size() > balloonsBefore) {
      // Only ADD or MODIFY can raise a balloon, so it points to the icon that was modified.
      const IconRecord& r = op == NIM_ADD ? sh.icons.back() : *it;
      desktop::Screen("balloon: " + r.balloonTitle + ": " + r.balloonText);
    }
  }
  return done;
}

Icon LoadIcon(Instance module, uint32_t id) {
  const ResourceProvider* provider;
  {
    Guard lk(S().mu);
    ShellState& sh = Sh();
    if (module == nullptr) {
      // For a null module, ids from IDI_APPLICATION to IDI_SHIELD are valid and are returned as
      // their own handles.
      if (id < IDI_APPLICATION || id > IDI_SHIELD) {
        SetError(kErrResourceNotFound);
        return 0;
      }
      sh.iconHandles[id] = true;
      return id;  // system icons are shared and keep their ids
    }
    // A pair already loaded returns its cached handle without asking the provider.
    auto it = sh.loaded.find(std::make_pair(module, id));
    if (it != sh.loaded.end()) return it->second;
    provider = sh.provider;
  }
  if (!provider || !provider->hasIcon || !provider->hasIcon(module, id)) {
    SetError(kErrResourceNotFound);
    return 0;
  }
  // The provider is queried without the lock, so the cache is checked again here. Two threads
  // racing on one icon then still get the same handle.
  Guard lk(S().mu);
  ShellState& sh = Sh();
  auto key = std::make_pair(module, id);
  auto it = sh.loaded.find(key);
  if (it != sh.loaded.end()) return it->second;
  // A module's icon is shared: loading it again gives the same handle.
  Icon h = ++sh.nextIcon;
  sh.iconHandles[h] = true;
  sh.shared[h] = true;
  sh.loaded[key] = h;
  return h;
}

const ResourceProvider* CurrentResourceProvider() {
  Guard lk(S().mu);
  return Sh().provider;
}

void SetResourceProvider(const ResourceProvider* provider) {
  Guard lk(S().mu);
  // A null provider restores the file-based default.
  Sh().provider = provider != nullptr ? provider : FileResourceProvider();
}

int LoadString(Instance module, uint32_t id, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) {
    SetError(kErrInvalidParameter);
    return 0;
  }
  buffer[0] = '\0';
  const ResourceProvider* provider;
  {
    Guard lk(S().mu);
    provider = Sh().provider;
  }
  std::string text;
  if (!provider || !provider->loadString || !provider->loadString(module, id, &text)) {
    SetError(kErrResourceNotFound);
    return 0;
  }
  // The text is truncated to size-1 characters and always terminated. "Hello" with size 4 gives
  // "Hel" and returns 3, a count that excludes the terminator.
  size_t len = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, text.data(), len);
  buffer[len] = '\0';
  return static_cast<int>(len);
}

Icon CreateIcon(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) {
    SetError(kErrInvalidParameter);
    return 0;
  }
  Guard lk(S().mu);
  // The handle is not marked shared, so DestroyIcon will remove it.
  Icon h = ++Sh().nextIcon;
  Sh().iconHandles[h] = true;
  return h;
}

bool DestroyIcon(Icon icon) {
  Guard lk(S().mu);
  // DestroyIcon succeeds on any known handle, but only handles from CreateIcon are actually
  // removed.
  auto it = Sh().iconHandles.find(icon);
  if (it == Sh().iconHandles.end()) {
    SetError(kErrInvalidIconHandle);
    return false;
  }
  // System and module icons are shared and stay valid.
  if (icon > IDI_SHIELD && !Sh().shared.count(icon)) Sh().iconHandles.erase(it);
  return true;
}

bool IsIcon(Icon icon) {
  Guard lk(S().mu);
  return Sh().iconHandles.count(icon) != 0;
}

bool MessageBeep(uint32_t type) {
  Guard lk(S().mu);
  // Only the beep type is recorded, for Beeps to report.
  Sh().beeps.push_back(type);
  return true;
}

namespace test {

std::vector<NotifyIconShown> NotifyIcons() {
  Guard lk(S().mu);
  std::vector<NotifyIconShown> out;
  for (const auto& r : Sh().icons)
    out.push_back(NotifyIconShown{r.window, r.id, r.callbackMessage, r.icon, r.tip, r.balloonTitle,
                                  r.balloonText, r.balloonFlags, r.balloonsShown});
  return out;
}

std::vector<std::string> BalloonHistory() {
  Guard lk(S().mu);
  return Sh().balloons;
}

// Button 1 means the right button, any other value the left. Each mouse message is posted as
// lParam of the icon's callback message with the id as wParam. twice adds a double-click and a
// second button-up.
bool ClickNotifyIcon(Window w, uint32_t id, int button, bool twice) {
  uint32_t cb = 0;
  {
    Guard lk(S().mu);
    auto& v = Sh().icons;
    auto it = std::find_if(v.begin(), v.end(),
                           [&](const IconRecord& r) { return r.window == w && r.id == id; });
    // Icons that have no callback message cannot be clicked.
    if (it == v.end() || it->callbackMessage == 0) return false;
    cb = it->callbackMessage;
  }
  uint32_t down = button == 1 ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
  uint32_t up = button == 1 ? WM_RBUTTONUP : WM_LBUTTONUP;
  uint32_t dbl = button == 1 ? WM_RBUTTONDBLCLK : WM_LBUTTONDBLCLK;
  PostMessage(w, cb, id, down);
  PostMessage(w, cb, id, up);
  if (twice) {
    PostMessage(w, cb, id, dbl);
    PostMessage(w, cb, id, up);
  }
  return true;
}

void RecreateNotificationArea() {
  {
    Guard lk(S().mu);
    // Every icon is dropped and an empty list is published. The registered "TaskbarCreated"
    // message is then broadcast after the lock is released.
    Sh().icons.clear();
    PublishIcons();
  }
  uint32_t msg = RegisterWindowMessage("TaskbarCreated");
  if (msg) PostMessage(kHwndBroadcast, msg, 0, 0);
}

void SetNotificationAreaRefuses(bool refuse) {
  Guard lk(S().mu);
  Sh().refuse = refuse;
}

std::vector<uint32_t> Beeps() {
  Guard lk(S().mu);
  return Sh().beeps;
}

std::vector<HotKeyInfo> HotKeys() { return desktop::HotKeys(); }

bool PressHotKey(uint32_t modifiers, uint32_t vk) { return desktop::PressHotKey(modifiers, vk); }

}  // namespace test

namespace detail {
// Clears only the beep and balloon records; icons and icon handles remain.
void ClearShellRecords() {
  Guard lk(S().mu);
  Sh().beeps.clear();
  Sh().balloons.clear();
}
}  // namespace detail

}  // namespace winsys
