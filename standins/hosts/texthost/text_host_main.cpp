// TextHost.exe: a small text editor that plays the standard adapter's outside caller. It shows
// a main window with a menu bar (commands 1-20 and 100-110), a document container and one
// window per document, whose handle is the document's id; typed characters go in at the
// caret. It loads the adapter named on its command line, opens it through EM with the protocol
// version and options given, serves its document requests (text_documents.h), and closes it
// through EM when its window closes. Every request, notification, command and message box is
// appended as a line to the log; each document is written back to its file after every change.
//   TextHost.exe ADAPTER.dll VERSION OPTIONS LOG DOCUMENT... [--refuse=OPCODE]... [--whole-text]
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "interfaces/standard_adapter.h"
#include "standins/hosts/texthost/text_documents.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_menu.h"
#include "standins/winsys/winsys_test.h"

using namespace winsys;

namespace {

using EmFn = int16_t (*)(EmBlock* block, DocAccessCallback callback);

constexpr char kMainClass[] = "TextHostMain";
constexpr char kContainerClass[] = "TextHostContainer";
constexpr char kDocumentClass[] = "TextHostDocument";

std::string g_logPath;
std::unique_ptr<texthost::Documents> g_documents;
EmFn g_em = nullptr;
bool g_open = false;

void Log(const std::string& line) {
  if (FILE* f = std::fopen(g_logPath.c_str(), "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

int16_t Callback(DocAccessRequest* request) { return g_documents->Serve(request); }

void CloseAdapter() {
  if (!g_open) return;
  g_open = false;
  EmBlock close{};
  close.command = kEmClose;
  Log("em close " + std::to_string(g_em(&close, &Callback)));
}

LResult MainProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  switch (msg) {
    case WM_COMMAND: Log("command " + std::to_string(wp & 0xFFFF)); return 0;
    case WM_CLOSE:
      CloseAdapter();
      DestroyWindow(w);
      return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProc(w, msg, wp, lp);
  }
}

LResult DocumentProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  switch (msg) {
    case WM_CHAR: g_documents->Type(int32_t(w), char(wp & 0xFF)); return 0;
    case WM_SETFOCUS: g_documents->current = int32_t(w); return 0;
    default: return DefWindowProc(w, msg, wp, lp);
  }
}

Menu MakeBar() {
  Menu bar = CreateMenu();
  Menu file = CreatePopupMenu();
  for (int id = 1; id <= 20; ++id)
    AppendMenu(file, MF_STRING, id, ("Fichier " + std::to_string(id)).c_str());
  Menu edit = CreatePopupMenu();
  for (int id = 100; id <= 110; ++id)
    AppendMenu(edit, MF_STRING, id, ("Edition " + std::to_string(id)).c_str());
  AppendMenu(bar, MF_POPUP, file, "&Fichier");
  AppendMenu(bar, MF_POPUP, edit, "&Edition");
  return bar;
}

// The open's product menu, when the caller shows it: placed at the end of the bar.
void ShowProductMenu(Window main, int32_t menu, const char* title) {
  if (menu == 0 || !IsMenu(Menu(menu))) return;
  const std::string shown = title != nullptr ? title : "Brevoran";
  AppendMenu(GetMenu(main), MF_POPUP, Menu(menu), shown.c_str());
  DrawMenuBar(main);
  Log("menu title " + shown);
  for (int i = 0; i < GetMenuItemCount(Menu(menu)); ++i) {
    char text[128] = {};
    GetMenuString(Menu(menu), uint32_t(i), text, sizeof text, MF_BYPOSITION);
    Log("menu " + std::to_string(GetMenuItemID(Menu(menu), i)) + " " + text);
  }
}

int16_t Open(Window main, Window container, uint16_t version, uint32_t options) {
  EmBlock block{};
  block.command = kEmOpen;
  block.version = version;
  EmExtension x{};
  EmOpenResult result{};
  int16_t answer = 0;
  if (version >= kEmVersionExtension) {
    x.version = version;
    x.options = options;
    x.hostWindow = int32_t(main);
    x.container = int32_t(container);
    x.callback = &Callback;
    block.charSpec = reinterpret_cast<intptr_t>(&x);
    answer = g_em(&block, nullptr);
    result = x.openResult;
  } else {
    block.options = options;
    block.hostWindow = int32_t(main);
    block.container = int32_t(container);
    if (version >= kEmVersionResultArea) block.resultOrKey = reinterpret_cast<intptr_t>(&result);
    answer = g_em(&block, &Callback);
    if (version == kEmVersionMenuAnswer) result.productMenu = int32_t(block.charSpec);
  }
  Log("em open " + std::to_string(answer) + " version=" + std::to_string(block.version));
  if (answer > 0) ShowProductMenu(main, result.productMenu, result.menuTitle);
  return answer;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr,
                 "usage: TextHost.exe ADAPTER.dll VERSION OPTIONS LOG DOCUMENT... "
                 "[--refuse=OPCODE]... [--whole-text]\n");
    return 2;
  }
  g_logPath = argv[4];
  g_documents = std::make_unique<texthost::Documents>(&Log);
  std::vector<std::string> files;
  for (int i = 5; i < argc; ++i) {
    if (std::strncmp(argv[i], "--refuse=", 9) == 0) {
      g_documents->refused.insert(int16_t(std::atoi(argv[i] + 9)));
    } else if (std::strcmp(argv[i], "--whole-text") == 0) {
      g_documents->wholeText = true;
    } else {
      files.push_back(argv[i]);
    }
  }
  void* adapter = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  g_em = adapter != nullptr ? reinterpret_cast<EmFn>(dlsym(adapter, "EM")) : nullptr;
  if (g_em == nullptr) {
    std::fprintf(stderr, "cannot use %s: %s\n", argv[1], adapter != nullptr ? "no EM" : dlerror());
    return 2;
  }
  test::SetMessageBoxAnswerer([](const test::MessageBoxShown& box) {
    // One line a box: its line ends written as "\n".
    std::string text;
    for (char c : box.text) text += c == '\n' ? std::string("\\n") : std::string(1, c);
    Log("box " + text);
    return IDOK;
  });

  WndClass wc;
  wc.proc = MainProc;
  wc.className = kMainClass;
  RegisterClass(wc);
  wc.proc = DefWindowProc;
  wc.className = kContainerClass;
  RegisterClass(wc);
  wc.proc = DocumentProc;
  wc.className = kDocumentClass;
  RegisterClass(wc);
  const Window main = CreateWindow(0, kMainClass, "TextHost", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                                   0, 800, 600, 0, MakeBar(), nullptr, nullptr);
  const Window container = CreateWindow(0, kContainerClass, "", WS_CHILD | WS_VISIBLE, 0, 0, 780,
                                        560, main, 0, nullptr, nullptr);
  if (main == 0 || container == 0) return 3;
  for (const std::string& file : files) {
    const Window w = CreateWindow(0, kDocumentClass, file.c_str(), WS_CHILD | WS_VISIBLE, 0, 0, 780,
                                  560, container, 0, nullptr, nullptr);
    if (w == 0 || !g_documents->Add(int32_t(w), file)) return 3;
  }
  if (!g_documents->All().empty()) SetFocus(Window(g_documents->All().front().id));

  g_open = Open(main, container, uint16_t(std::atoi(argv[2])),
                uint32_t(std::strtoul(argv[3], nullptr, 0))) > 0;
  Log("ready");
  Msg m;
  while (GetMessage(&m, 0, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  CloseAdapter();
  Log("end");
  g_documents.reset();
  return 0;
}
