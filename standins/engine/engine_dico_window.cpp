// A headless window library (interfaces/window_library.h): windows opened by id, their items
// (each with an engine list for its rows, a value, visibility, a rectangle, numbered properties
// and a pointer-sized datum) built from the window's template in the opening module's resources
// (engine_dico_window_template.h), and only those; a window without a template makes its items
// on first use. Switches, pop-up menus, a cursor and the
// event queue, nothing drawn. What a user would see is recorded in the call log: item texts
// put with pDwT, the HTML view's navigation and scripts (SetCwT on item 8, rows 1 and 2),
// alerts, menus. Modal loops, pop-up choices and pending events are answered by the script.
// Closing a window or clicking an item calls the handler the test named (a module's stdA).
// Calls come from the test's thread.
//
// Test API (exports of the engine library):
//   void    EngineTest_SetWindowHandler(WlEventFn* handler)   who gets the windows' events
//   uint32_t EngineTest_Window(int32_t id)                   the first open window of that id
//   int32_t EngineTest_ItemText(intptr_t libraryWindow, int32_t item, char* out, int32_t size)
//           the item's rows, each ended by a line feed; the full length, -1 without the item
//   int32_t EngineTest_ItemShown(intptr_t libraryWindow, int32_t item)   1, 0, -1 none
//   int32_t EngineTest_WindowShown(uint32_t window)                      1, 0, -1 none
//   int32_t EngineTest_WindowCount()
//   void    EngineTest_SetWindowScale(int32_t percent)       the scale of windows opened next
//   int32_t EngineTest_WindowBounds(uint32_t window, int32_t* ltwh)  0, -1 none
//   int32_t EngineTest_ItemKind(intptr_t libraryWindow, int32_t item, char* out, int32_t size)
//           the template's kind of the item ("" when made on first use); its length, -1 none
#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "interfaces/engine_services.h"
#include "interfaces/window_library.h"
#include "standins/engine/engine_dico_lists.h"
#include "standins/engine/engine_dico_window_template.h"
#include "standins/engine/offered_names.h"
#include "standins/engine/sibling_args.h"
#include "standins/engine/standin_script.h"
#include "standins/standin_export.h"

extern "C" {
STANDIN_API EngineList* kNL();
STANDIN_API int32_t kFL(EngineList* list);
STANDIN_API int32_t kPDiL(EngineList* list, const char* text, int32_t length);
STANDIN_API int32_t kGLOb(EngineList* list, int32_t selector);
STANDIN_API int32_t kGCfL(EngineList* list, int32_t line, int32_t column, char* buffer,
                          int32_t size);
STANDIN_API const char* kGLDP(EngineList* list);
}

namespace engine_standin {
namespace {

constexpr uint32_t kFirstWindow = 0x1000;
constexpr uint32_t kLibraryBit = 0x100000;
constexpr int16_t kItemHeight = 20;
constexpr int16_t kItemWidth = 300;
constexpr int32_t kSwitchGroupSpan = 16;
constexpr int16_t kMouseV = 40, kMouseH = 60;

struct Item {
  int32_t id = 0;
  int32_t index = 0;
  EngineList* list = nullptr;
  int32_t state = 0;
  bool isSwitch = false;
  bool visible = true;
  int16_t rect[4] = {};  // top, left, bottom, right
  std::map<int32_t, intptr_t> properties;
  intptr_t datum = 0;
  std::string kind;  // the template's; empty for an item made on first use
};

struct Window {
  uint32_t handle = 0;
  int32_t id = 0;
  intptr_t reference = 0;
  uint32_t parent = 0;
  bool visible = false;
  int32_t scale = 100;
  int16_t value = 0;
  int32_t bounds[4] = {0, 0, 640, 480};  // left, top, width, height
  std::string title;
  void* cursorHandler = nullptr;
  std::deque<Item> items;
  bool fromTemplate = false;  // then no item is made on first use
  intptr_t library() const { return intptr_t(handle | kLibraryBit); }
};

std::mutex g_lock;
std::vector<std::unique_ptr<Window>> g_windows;
uint32_t g_next = kFirstWindow;
int32_t g_nextScale = 100;
WlEventFn* g_handler = nullptr;
intptr_t g_port = 0;
intptr_t g_nextMenu = 1;
char g_pendingEvent = 0;

std::string Text(const char* s) { return s != nullptr ? s : "null"; }

// A window by either of its handles (only the low 32 bits are read). Under g_lock.
Window* Find(intptr_t handle) {
  const uint32_t h = uint32_t(handle) & ~kLibraryBit;
  for (auto& w : g_windows) {
    if (w->handle == h) return w.get();
  }
  return nullptr;
}

Item* FindItem(Window* w, int32_t id) {
  for (Item& i : w->items) {
    if (i.id == id) return &i;
  }
  return nullptr;
}

// An item by id, made on first use. Under g_lock.
Item* ItemOf(intptr_t library, int32_t id) {
  Window* w = Find(library);
  if (w == nullptr || id < 0) return nullptr;
  if (Item* i = FindItem(w, id)) return i;
  if (w->fromTemplate) return nullptr;
  Item& i = w->items.emplace_back();
  i.id = id;
  i.index = int32_t(w->items.size());
  i.list = kNL();
  i.rect[0] = int16_t(kItemHeight * i.index);
  i.rect[1] = 10;
  i.rect[2] = int16_t(i.rect[0] + kItemHeight);
  i.rect[3] = int16_t(i.rect[1] + kItemWidth);
  return &i;
}

// The window's items as its template lists them, in index order. Under g_lock.
void BuildItems(Window* w, const std::vector<TemplateItem>& items) {
  w->fromTemplate = true;
  for (const TemplateItem& t : items) {
    Item& i = w->items.emplace_back();
    i.id = t.id;
    i.index = int32_t(w->items.size());
    i.kind = t.kind;
    i.list = kNL();
    std::copy(t.rect, t.rect + 4, i.rect);
    i.visible = t.shown;
    i.isSwitch = t.kind == "radio" || t.kind == "check";
    if (!t.text.empty()) kPDiL(i.list, t.text.c_str(), int32_t(t.text.size()));
  }
}

// A window of that id; 0 when the opening module's template for it is malformed.
uint32_t Open(intptr_t reference, int32_t id, uint32_t parent) {
  std::vector<TemplateItem> items;
  const TemplateStatus status = WindowTemplate(reference, id, &items);
  if (status == TemplateStatus::kBad) {
    LogCall("window template " + std::to_string(id) + " malformed");
    return 0;
  }
  std::lock_guard<std::mutex> hold(g_lock);
  auto w = std::make_unique<Window>();
  w->handle = g_next;
  g_next += 16;
  w->id = id;
  w->reference = reference;
  w->parent = parent;
  w->scale = g_nextScale;
  if (status == TemplateStatus::kOk) BuildItems(w.get(), items);
  const uint32_t handle = w->handle;
  g_windows.push_back(std::move(w));
  return handle;
}

void Destroy(uint32_t window) {
  std::lock_guard<std::mutex> hold(g_lock);
  for (auto it = g_windows.begin(); it != g_windows.end(); ++it) {
    if ((*it)->handle != window) continue;
    for (Item& i : (*it)->items) {
      ForgetSelection(i.list);
      kFL(i.list);
    }
    g_windows.erase(it);
    return;
  }
}

WlEventFn* Handler() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_handler;
}

// Closing: the owner hears event -1 first, then the window goes.
int32_t CloseWindow(uint32_t window) {
  intptr_t library = 0;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    Window* w = Find(window);
    if (w == nullptr) return -1;
    window = w->handle;
    library = w->library();
  }
  if (WlEventFn* handler = Handler()) handler(window, library, -1, 0, -1);
  Destroy(window);
  return 0;
}

std::vector<std::string> Rows(EngineList* list) {
  std::vector<std::string> rows;
  std::string line;
  const char* text = kGLDP(list);
  for (const char* p = text != nullptr ? text : ""; *p != 0; ++p) {
    if (*p == '\n') {
      rows.push_back(line);
      line.clear();
    } else {
      line.push_back(*p);
    }
  }
  return rows;
}

}  // namespace
}  // namespace engine_standin

using engine_standin::Args;
using engine_standin::Call;
using engine_standin::LogCall;
using engine_standin::Text;

namespace {

using namespace engine_standin;

uint32_t ozWL(intptr_t reference, int32_t id, int32_t flags, int32_t kind, int16_t v1, int16_t v2,
              int16_t v3, intptr_t parent) {
  const Answer a = Call("ozWL", "ozWL" + Args({id, flags, kind, v1, v2, v3}));
  if (a.scripted && a.value < 0) return 0;
  const uint32_t handle = Open(reference, id, uint32_t(parent));
  if (handle == 0) return 0;
  // The saved corner (top, left) and value, when there are some.
  std::lock_guard<std::mutex> hold(g_lock);
  Window* w = Find(handle);
  if (v1 != -10000 && v2 != -10000) w->bounds[1] = v1, w->bounds[0] = v2;
  if (v3 != -10000) w->value = v3;
  return handle;
}

intptr_t opCW(intptr_t reference, int32_t id, intptr_t parent, int32_t item) {
  const Answer a = Call("opCW", "opCW" + Args({id, item}));
  if (a.scripted && a.value < 0) return 0;
  const uint32_t w = Open(reference, id, uint32_t(parent));
  return w != 0 ? intptr_t(w | kLibraryBit) : 0;
}

uint32_t ftWW(intptr_t reference, int32_t id) {
  std::lock_guard<std::mutex> hold(g_lock);
  for (auto& w : g_windows) {
    if (w->id == id && w->reference == reference) return w->handle;
  }
  return 0;
}

intptr_t fiWL(uint32_t window) {
  std::lock_guard<std::mutex> hold(g_lock);
  Window* w = Find(window);
  return w != nullptr ? w->library() : 0;
}

uint32_t GetWHandle(intptr_t library) {
  std::lock_guard<std::mutex> hold(g_lock);
  Window* w = Find(library);
  return w != nullptr ? w->handle : 0;
}

int32_t findWID(uint32_t window) {
  std::lock_guard<std::mutex> hold(g_lock);
  Window* w = Find(window);
  return w != nullptr ? w->id : 0;
}

intptr_t fRWL(uint32_t window) {
  std::lock_guard<std::mutex> hold(g_lock);
  Window* w = Find(window);
  return w != nullptr ? w->reference : 0;
}

int32_t fTwI(intptr_t library, int32_t index) {
  std::lock_guard<std::mutex> hold(g_lock);
  Window* w = Find(library);
  if (w == nullptr || index < 1 || size_t(index) > w->items.size()) return kNoItemIndex;
  return w->items[size_t(index) - 1].id;
}

int32_t fIwT(intptr_t library, int32_t id) {
  std::lock_guard<std::mutex> hold(g_lock);
  Item* i = ItemOf(library, id);
  return i != nullptr ? i->index : kNoItemIndex;
}

int32_t myShowWindow(uint32_t window, int32_t shown) {
  LogCall("myShowWindow" + Args({shown}));
  std::lock_guard<std::mutex> hold(g_lock);
  Window* w = Find(window);
  if (w == nullptr) return -1;
  w->visible = shown != 0;
  return 0;
}

int32_t myIsWindowVisible(uint32_t window) {
  std::lock_guard<std::mutex> hold(g_lock);
  Window* w = Find(window);
  return w != nullptr && w->visible ? 1 : 0;
}

int32_t mySelectWindow(uint32_t window) {
  LogCall("mySelectWindow");
  std::lock_guard<std::mutex> hold(g_lock);
  return Find(window) != nullptr ? 0 : -1;
}
int32_t uKBO(uint32_t) { return Call("uKBO", "uKBO").value; }
int32_t dKBO(uint32_t, int32_t a, int32_t b) { return Call("dKBO", "dKBO" + Args({a, b})).value; }
int32_t WindowInsideFrame(uint32_t) { return Call("WindowInsideFrame", "WindowInsideFrame").value; }
int32_t RSWL(intptr_t) { return Call("RSWL", "RSWL").value; }
}  // namespace

// An engine entry (the creator value of new windows): the script's "GwCr" answer.
extern "C" STANDIN_API int32_t GwCr() { return Call("GwCr", "GwCr").value; }

namespace {

int32_t myMoveSizeWindow(uint32_t window, int32_t left, int32_t top, int32_t width,
                         int32_t height) {
  LogCall("myMoveSizeWindow" + Args({left, top, width, height}));
  std::lock_guard<std::mutex> hold(g_lock);
  Window* w = Find(window);
  if (w == nullptr) return -1;
  w->bounds[0] = left, w->bounds[1] = top, w->bounds[2] = width, w->bounds[3] = height;
  return 0;
}

int32_t sKbo(intptr_t library, const char* title) {
  LogCall("sKbo " + Text(title));
  std::lock_guard<std::mutex> hold(g_lock);
  Window* w = Find(library);
  if (w == nullptr) return -1;
  w->title = Text(title);
  return 0;
}

int32_t AWWP(intptr_t library, void* handler) {
  LogCall("AWWP");
  std::lock_guard<std::mutex> hold(g_lock);
  Window* w = Find(library);
  if (w == nullptr) return -1;
  w->cursorHandler = handler;
  return 0;
}

// Another window over this one: the script's "ImSEWL" answer names it (0: none).
int32_t ImSEWL(uint32_t, uint32_t* other) {
  const int32_t a = Call("ImSEWL", "ImSEWL").value;
  if (other != nullptr) *other = uint32_t(a);
  return a != 0 ? 1 : 0;
}

int32_t closeKABO(uint32_t window) {
  LogCall("closeKABO");
  return CloseWindow(window);
}
int32_t ClWnd(uint32_t window, int32_t, int32_t) {
  LogCall("ClWnd");
  return CloseWindow(window);
}

// A click on the item at index: the owner's handler hears event 263 (a button).
int32_t dSdA(uint32_t window, intptr_t library, int32_t index, int32_t) {
  LogCall("dSdA" + Args({index}));
  if (WlEventFn* handler = Handler()) return handler(window, library, index, 0, 263);
  return 0;
}

// The modal loop of a window: the script answers it ("mSEWL") and the choice ("mSEWLchoice").
// What the user sees meanwhile goes to the log: each item of the window, in index order, as
// "modal <id> <kind> <switch state> <first row>".
int32_t mSEWL(intptr_t library, void*, int32_t a, int32_t item, char*, int32_t b, int32_t* choice) {
  std::vector<std::string> shown;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    if (Window* w = Find(library)) {
      for (const Item& i : w->items) {
        const std::vector<std::string> rows = Rows(i.list);
        const char* text = kGLDP(i.list);
        const std::string first =
            !rows.empty() ? rows[0] : std::string(text != nullptr ? text : "");
        shown.push_back("modal" + Args({i.id}) + " " + i.kind + Args({i.state}) + " " + first);
      }
    }
  }
  for (const std::string& line : shown) LogCall(line);
  const int32_t answer = Call("mSEWL", "mSEWL" + Args({a, item, b})).value;
  if (choice != nullptr) *choice = Call("mSEWLchoice", "mSEWLchoice").value;
  return answer;
}

intptr_t gCwT(intptr_t library, int32_t id, int32_t row, int32_t column, char* out) {
  std::lock_guard<std::mutex> hold(g_lock);
  Item* i = ItemOf(library, id);
  if (i == nullptr) return -1;
  if (column == 0) return i->datum;
  char scratch[kItemTextSize];
  return kGCfL(i->list, row, column, out != nullptr ? out : scratch, kItemTextSize);
}

int32_t SetCwT(intptr_t library, int32_t id, int32_t row, int32_t column, const char* text,
               int32_t kind) {
  if (column != 0) {
    LogCall("SetCwT" + Args({id, row, column, kind}) + " " + Text(text));
  }
  std::lock_guard<std::mutex> hold(g_lock);
  Item* i = ItemOf(library, id);
  if (i == nullptr || row < 1) return -1;
  if (column == 0) {
    i->datum = reinterpret_cast<intptr_t>(text);
    return 0;
  }
  std::vector<std::string> rows = Rows(i->list);
  if (rows.size() < size_t(row)) rows.resize(size_t(row));
  std::string& line = rows[size_t(row) - 1];
  std::vector<std::string> cells;
  for (size_t start = 0;;) {
    size_t tab = line.find('\t', start);
    cells.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  if (cells.size() < size_t(column)) cells.resize(size_t(column));
  cells[size_t(column) - 1] = Text(text);
  line.clear();
  for (size_t c = 0; c < cells.size(); ++c) line += (c != 0 ? "\t" : "") + cells[c];
  std::string all;
  for (const std::string& r : rows) all += r + "\n";
  const int32_t selected = SelectedLine(i->list);
  kPDiL(i->list, all.c_str(), int32_t(all.size()));
  SelectLine(i->list, selected);
  return 0;
}

int32_t pDwT(intptr_t library, int32_t id, const char* text, int32_t mode) {
  LogCall("pDwT" + Args({id, mode}) + " " + Text(text));
  std::lock_guard<std::mutex> hold(g_lock);
  Item* i = ItemOf(library, id);
  if (i == nullptr || text == nullptr) return -1;
  SelectLine(i->list, 0);
  return kPDiL(i->list, text, -1);
}

int32_t ShwT(intptr_t library, int32_t id, int32_t shown, int32_t) {
  std::lock_guard<std::mutex> hold(g_lock);
  Item* i = ItemOf(library, id);
  if (i == nullptr) return -1;
  i->visible = shown != 0;
  return 0;
}

int32_t SelCwT(intptr_t library, int32_t id, int32_t line, int32_t, int32_t) {
  std::lock_guard<std::mutex> hold(g_lock);
  Item* i = ItemOf(library, id);
  if (i == nullptr) return -1;
  SelectLine(i->list, line);
  return 0;
}

intptr_t gObj(intptr_t library, int32_t id, int32_t selector, int32_t which) {
  std::lock_guard<std::mutex> hold(g_lock);
  Window* w = Find(library);
  if (w == nullptr) return 0;
  if (selector == kObjWindow) return which == 0 ? w->scale : w->value;
  if (id == 0 && selector == kObjRect) {
    const int32_t rect[4] = {w->bounds[1], w->bounds[0], w->bounds[1] + w->bounds[3],
                             w->bounds[0] + w->bounds[2]};
    return which >= 0 && which < 4 ? rect[which] : 0;
  }
  Item* i = ItemOf(library, id);
  if (i == nullptr) return 0;
  if (selector == kObjItem) {
    if (which == kObjList) return reinterpret_cast<intptr_t>(i->list);
    if (which == kObjValue) return i->isSwitch ? i->state : SelectedLine(i->list);
    return 0;
  }
  if (selector == kObjRect) return which >= 0 && which < 4 ? i->rect[which] : 0;
  auto p = i->properties.find(selector);
  return p != i->properties.end() ? p->second : 0;
}

int32_t sObj(intptr_t library, int32_t id, int32_t selector, int32_t which, intptr_t value) {
  std::lock_guard<std::mutex> hold(g_lock);
  Item* i = ItemOf(library, id);
  if (i == nullptr) return -1;
  if (selector == kObjItem && which == kObjValue) {
    i->state = int32_t(value);
  } else if (selector >= 1000) {
    i->properties[selector] = value;
  } else {
    return -1;
  }
  return 0;
}

// Setting a switch on turns off the others of its group (ids within 16 of the group's first,
// a multiple of 16). In a window from a template only radio buttons form groups (a check box
// stands alone) and only they and check boxes are switches.
int32_t sSwT(intptr_t library, int32_t id, int32_t state, int32_t) {
  LogCall("sSwT" + Args({id, state}));
  std::lock_guard<std::mutex> hold(g_lock);
  Item* i = ItemOf(library, id);
  if (i == nullptr) return -1;
  const bool templated = Find(library)->fromTemplate;
  if (templated && !i->isSwitch) return -1;
  if (state != 0 && (!templated || i->kind == "radio")) {
    for (Item& other : Find(library)->items) {
      if (other.isSwitch && other.id / kSwitchGroupSpan == id / kSwitchGroupSpan &&
          other.kind == i->kind) {
        other.state = 0;
      }
    }
  }
  i->isSwitch = true;
  i->state = state;
  return 0;
}

int32_t fSelCwT(intptr_t library, int32_t group, int32_t) {
  std::lock_guard<std::mutex> hold(g_lock);
  Window* w = Find(library);
  if (w == nullptr) return kNoItemIndex;
  for (Item& i : w->items) {
    if (i.isSwitch && i.state != 0 && i.id >= group && i.id < group + kSwitchGroupSpan) {
      return i.index;
    }
  }
  return kNoItemIndex;
}

int32_t AlWIt(intptr_t library, int32_t id, const int16_t* rect) {
  if (rect == nullptr) return -1;
  LogCall("AlWIt" + Args({id, rect[0], rect[1], rect[2], rect[3]}));
  std::lock_guard<std::mutex> hold(g_lock);
  Item* i = ItemOf(library, id);
  if (i == nullptr) return -1;
  std::copy(rect, rect + 4, i->rect);
  return 0;
}

// Another event of the class waiting: the script's "isNextEvent" answer says so.
int32_t isNextEvent(int32_t eventClass, void** event, int32_t) {
  const int32_t a = Call("isNextEvent", "isNextEvent" + Args({eventClass})).value;
  if (event != nullptr) *event = a != 0 ? &g_pendingEvent : nullptr;
  return a;
}
int32_t freeEvent(void* event, int32_t mode) {
  LogCall("freeEvent" + Args({mode, event == &g_pendingEvent}));
  return 0;
}

intptr_t myNewMenuEx() {
  LogCall("myNewMenuEx");
  std::lock_guard<std::mutex> hold(g_lock);
  return g_nextMenu++;
}
int32_t myAppendMenuEx(intptr_t, int32_t, const char* text, int32_t id) {
  LogCall("myAppendMenuEx " + Text(text) + Args({id}));
  return 0;
}
// The chosen entry's id: the script's "myPopupMenuSelectEx" answer (0: none).
int32_t myPopupMenuSelectEx(intptr_t, int32_t x, int32_t y) {
  return Call("myPopupMenuSelectEx", "myPopupMenuSelectEx" + Args({x, y})).value;
}
int32_t myDisposeMenuEx(intptr_t) {
  LogCall("myDisposeMenuEx");
  return 0;
}
int32_t myGetMouse(int16_t* point) {
  if (point == nullptr) return -1;
  point[0] = kMouseV, point[1] = kMouseH;
  return 0;
}
int32_t myLocalToGlobalEx(uint32_t window, int16_t* point) {
  std::lock_guard<std::mutex> hold(g_lock);
  Window* w = Find(window);
  if (w == nullptr || point == nullptr) return -1;
  point[0] = int16_t(point[0] + w->bounds[1]);
  point[1] = int16_t(point[1] + w->bounds[0]);
  return 0;
}
intptr_t myGetPort() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_port;
}
int32_t mySetPort(intptr_t port) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_port = port;
  return 0;
}
int32_t mySetCursor(int32_t cursor) {
  LogCall("mySetCursor" + Args({cursor}));
  return 0;
}

static_assert(std::is_same_v<decltype(ozWL), WlOpenWindowFn>);
static_assert(std::is_same_v<decltype(opCW), WlOpenChildFn>);
static_assert(std::is_same_v<decltype(fiWL), WlLibraryWindowFn>);
static_assert(std::is_same_v<decltype(GetWHandle), WlWindowOfFn>);
static_assert(std::is_same_v<decltype(myShowWindow), WlShowWindowFn>);
static_assert(std::is_same_v<decltype(myMoveSizeWindow), WlMoveSizeFn>);
static_assert(std::is_same_v<decltype(dKBO), WlBringUpFn>);
static_assert(std::is_same_v<decltype(sKbo), WlTitleFn>);
static_assert(std::is_same_v<decltype(AWWP), WlCursorHandlerFn>);
static_assert(std::is_same_v<decltype(ImSEWL), WlCoveringFn>);
static_assert(std::is_same_v<decltype(fRWL), WlOwnerFn>);
static_assert(std::is_same_v<decltype(mSEWL), WlModalFn>);
static_assert(std::is_same_v<decltype(gCwT), WlGetItemFn>);
static_assert(std::is_same_v<decltype(SetCwT), WlSetItemFn>);
static_assert(std::is_same_v<decltype(pDwT), WlPutTextFn>);
static_assert(std::is_same_v<decltype(ShwT), WlShowItemFn>);
static_assert(std::is_same_v<decltype(SelCwT), WlSelectFn>);
static_assert(std::is_same_v<decltype(gObj), WlGetObjFn>);
static_assert(std::is_same_v<decltype(sObj), WlSetObjFn>);
static_assert(std::is_same_v<decltype(fTwI), WlIdOfIndexFn>);
static_assert(std::is_same_v<decltype(sSwT), WlSetSwitchFn>);
static_assert(std::is_same_v<decltype(fSelCwT), WlSelectedSwitchFn>);
static_assert(std::is_same_v<decltype(AlWIt), WlMoveItemFn>);
static_assert(std::is_same_v<decltype(isNextEvent), WlNextEventFn>);
static_assert(std::is_same_v<decltype(freeEvent), WlFreeEventFn>);
static_assert(std::is_same_v<decltype(myPopupMenuSelectEx), WlPopupFn>);
static_assert(std::is_same_v<decltype(myAppendMenuEx), WlAppendMenuFn>);

const OfferNames kDicoWindowNames{
    {"ozWL", &ozWL},
    {"opCW", &opCW},
    {"ftWW", &ftWW},
    {"fiWL", &fiWL},
    {"GetWHandle", &GetWHandle},
    {"findWID", &findWID},
    {"fRWL", &fRWL},
    {"fTwI", &fTwI},
    {"fIwT", &fIwT},
    {"myShowWindow", &myShowWindow},
    {"myIsWindowVisible", &myIsWindowVisible},
    {"mySelectWindow", &mySelectWindow},
    {"uKBO", &uKBO},
    {"dKBO", &dKBO},
    {"WindowInsideFrame", &WindowInsideFrame},
    {"RSWL", &RSWL},
    {"GwCr", &GwCr},
    {"myMoveSizeWindow", &myMoveSizeWindow},
    {"sKbo", &sKbo},
    {"AWWP", &AWWP},
    {"ImSEWL", &ImSEWL},
    {"closeKABO", &closeKABO},
    {"ClWnd", &ClWnd},
    {"dSdA", &dSdA},
    {"mSEWL", &mSEWL},
    {"gCwT", &gCwT},
    {"SetCwT", &SetCwT},
    {"pDwT", &pDwT},
    {"ShwT", &ShwT},
    {"SelCwT", &SelCwT},
    {"gObj", &gObj},
    {"sObj", &sObj},
    {"sSwT", &sSwT},
    {"fSelCwT", &fSelCwT},
    {"AlWIt", &AlWIt},
    {"isNextEvent", &isNextEvent},
    {"freeEvent", &freeEvent},
    {"myNewMenuEx", &myNewMenuEx},
    {"myAppendMenuEx", &myAppendMenuEx},
    {"myPopupMenuSelectEx", &myPopupMenuSelectEx},
    {"myDisposeMenuEx", &myDisposeMenuEx},
    {"myGetMouse", &myGetMouse},
    {"myLocalToGlobalEx", &myLocalToGlobalEx},
    {"myGetPort", &myGetPort},
    {"mySetPort", &mySetPort},
    {"mySetCursor", &mySetCursor},
};

// Copies text into out (cut to size, with a terminating zero); answers the whole length.
int32_t CopyOut(const std::string& text, char* out, int32_t size) {
  if (out != nullptr && size > 0) {
    const size_t n = std::min(text.size(), size_t(size) - 1);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
  }
  return int32_t(text.size());
}

}  // namespace

extern "C" STANDIN_API void EngineTest_SetWindowHandler(WlEventFn* handler) {
  std::lock_guard<std::mutex> hold(engine_standin::g_lock);
  engine_standin::g_handler = handler;
}

extern "C" STANDIN_API uint32_t EngineTest_Window(int32_t id) {
  std::lock_guard<std::mutex> hold(engine_standin::g_lock);
  for (auto& w : engine_standin::g_windows) {
    if (w->id == id) return w->handle;
  }
  return 0;
}

extern "C" STANDIN_API int32_t EngineTest_ItemText(intptr_t library, int32_t id, char* out,
                                                   int32_t size) {
  std::lock_guard<std::mutex> hold(engine_standin::g_lock);
  engine_standin::Window* w = engine_standin::Find(library);
  engine_standin::Item* i = w != nullptr ? engine_standin::FindItem(w, id) : nullptr;
  return i == nullptr ? -1 : CopyOut(kGLDP(i->list), out, size);
}

extern "C" STANDIN_API int32_t EngineTest_ItemShown(intptr_t library, int32_t id) {
  std::lock_guard<std::mutex> hold(engine_standin::g_lock);
  engine_standin::Window* w = engine_standin::Find(library);
  engine_standin::Item* i = w != nullptr ? engine_standin::FindItem(w, id) : nullptr;
  return i == nullptr ? -1 : i->visible ? 1 : 0;
}

extern "C" STANDIN_API int32_t EngineTest_WindowShown(uint32_t window) {
  std::lock_guard<std::mutex> hold(engine_standin::g_lock);
  engine_standin::Window* w = engine_standin::Find(window);
  return w == nullptr ? -1 : w->visible ? 1 : 0;
}

extern "C" STANDIN_API int32_t EngineTest_WindowCount() {
  std::lock_guard<std::mutex> hold(engine_standin::g_lock);
  return int32_t(engine_standin::g_windows.size());
}

extern "C" STANDIN_API void EngineTest_SetWindowScale(int32_t percent) {
  std::lock_guard<std::mutex> hold(engine_standin::g_lock);
  engine_standin::g_nextScale = percent;
}

extern "C" STANDIN_API int32_t EngineTest_WindowBounds(uint32_t window, int32_t* ltwh) {
  std::lock_guard<std::mutex> hold(engine_standin::g_lock);
  engine_standin::Window* w = engine_standin::Find(window);
  if (w == nullptr || ltwh == nullptr) return -1;
  std::copy(w->bounds, w->bounds + 4, ltwh);
  return 0;
}

extern "C" STANDIN_API int32_t EngineTest_ItemKind(intptr_t library, int32_t id, char* out,
                                                   int32_t size) {
  std::lock_guard<std::mutex> hold(engine_standin::g_lock);
  engine_standin::Window* w = engine_standin::Find(library);
  engine_standin::Item* i = w != nullptr ? engine_standin::FindItem(w, id) : nullptr;
  return i == nullptr ? -1 : CopyOut(i->kind, out, size);
}
