// The editor's server through real IPC calls from another thread while the UI thread pumps,
// the document files, and the closes.
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>
#include <vector>

#include "editor/document_files.h"
#include "editor/document_window.h"
#include "editor/editor_app.h"
#include "editor/editor_bundle.h"
#include "editor/editor_server.h"
#include "interfaces/access_acl.h"
#include "platform/ipc/bser_message.h"
#include "standins/richedit/richedit.h"
#include "standins/richedit/richedit_test.h"
#include "standins/rpc/rpc_test_env.h"
#include "standins/testenv/access_acls.h"
#include "standins/testenv/other_user.h"
#include "standins/testenv/system_faults.h"
#include "standins/winsys/winsys_dialogs.h"
#include "standins/winsys/winsys_shell.h"
#include "standins/winsys/winsys_test_support.h"

using namespace winsys;
using namespace winsys_testing;

namespace {

auto* const g_env = rpc::test::InstallPrivateRuntime();

std::atomic<bool> g_quitSeen{false};

// Handles this thread's messages, noting a quit message.
void PumpNotingQuit() {
  Msg m;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) g_quitSeen = true;
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

struct Answer {
  int32_t result = -99;
  std::string reply;  // the reply's bytes
};

std::vector<uint8_t> Request(const char* name,
                             std::initializer_list<std::pair<const char*, int64_t>> ints,
                             bool self = false) {
  IpcMessage* m = MSG_Create(0);
  MSG_Put(m, "_msgName", BSER_STRING, name);
  for (const auto& [key, value] : ints)
    MSG_Put(m, key, std::string(key) == "fromProcess" ? BSER_INT64 : BSER_INT32, value);
  if (self) MSG_Put(m, "fromProcess", BSER_INT64, int64_t{-2});
  std::vector<uint8_t> out(MSG_Data(m), MSG_Data(m) + MSG_Size(m));
  MSG_Free(m);
  return out;
}

// Calls the editor's endpoint from another thread while this one handles its messages.
Answer Call(const std::vector<uint8_t>& request, bool pump = true) {
  auto fut = std::async(std::launch::async, [request] {
    Answer a;
    IpcEndpoint e;
    ED_MakeEditorEndpoint(&e);
    IpcConnection* c = nullptr;
    if (IPC_Connect(&c, &e) != 0) return a;
    IpcReply* reply = nullptr;
    a.result = IPC_Call(c, static_cast<int32_t>(request.size()), request.data(), &reply);
    if (reply) {
      a.reply.assign(static_cast<const char*>(IPC_ReplyData(reply)), IPC_ReplySize(reply));
      IPC_FreeReply(reply);
    }
    IPC_Disconnect(c);
    return a;
  });
  while (fut.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
    if (pump) PumpNotingQuit();
  PumpNotingQuit();
  return fut.get();
}

int64_t ReplyInt(const Answer& a, const char* key, int32_t kind) {
  IpcMessageReader* r = MSG_OpenReader(a.reply.data(), static_cast<int32_t>(a.reply.size()), 0);
  int64_t v = 0;
  if (kind == BSER_INT32) {
    int32_t v32 = 0;
    MSG_Get(r, key, BSER_INT32, &v32);
    v = v32;
  } else {
    MSG_Get(r, key, BSER_INT64, &v);
  }
  MSG_CloseReader(r);
  return v;
}

class EditorServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    UsePrivateRuntimeFolder();
    IPC_Init();
    ED_SetUiThread(GetCurrentThreadId());
    // Document windows need the engine's menu.
    if (!ED_BundleReady()) {
      ASSERT_EQ(ED_StartBundleAt(EDITOR_TEST_BUNDLE, editor_bundle::kRequestFormat,
                                 sizeof(editor_bundle::BundleRequest), 0, 0, ED_AppHostCallback),
                kBundleReady);
    }
    ASSERT_EQ(ED_StartServer(), kServerStarted);
    ASSERT_EQ(ED_StartServer(), kServerStarted);  // once only
  }
  void TearDown() override {
    for (int i = 1;; ++i) {
      Window w = ED_FindDocumentWindow(1, false);
      if (w == 0 || w == ED_ClipboardWindow()) break;
      DestroyWindow(w);
    }
    winsys::test::ClearRecords();
  }
};

TEST_F(EditorServerTest, VersionPidAndUnknownMessages) {
  EXPECT_EQ(ED_VersionFromFixed(0x00030002, 0x00010000), 0x00030002u);
  EXPECT_EQ(ED_VersionFromFixed(0x00000003, 0x00020001), 0x00030002u);
  Answer v = Call(Request("getVersion", {}));
  EXPECT_EQ(v.result, 0);
  // The test program carries the editor's version block (3.2.0.0).
  EXPECT_EQ(ReplyInt(v, "version", BSER_INT32), 0x00030002);
  Answer p = Call(Request("realPID", {}));
  EXPECT_EQ(ReplyInt(p, "pid", BSER_INT64), static_cast<int64_t>(getpid()));
  EXPECT_EQ(Call(Request("GetVersion", {})).result, kIpcPositiveBase + 1);
  EXPECT_EQ(Call(Request("nothing", {})).result, kIpcPositiveBase + 1);
  EXPECT_EQ(Call(Request("clipboard", {{"parameter", 7}})).result, kIpcPositiveBase + 3);
  Answer m = Call(Request("clipboard", {{"parameter", 10}}));
  EXPECT_EQ(m.result, 0);
  IpcMessageReader* r = MSG_OpenReader(m.reply.data(), static_cast<int32_t>(m.reply.size()), 0);
  char text[256];
  MSG_Get(r, "message", BSER_STRING, text, sizeof text);
  MSG_CloseReader(r);
  EXPECT_STREQ(text, "Voulez-vous copier le texte modififi\xE9;dans le presse-papiers.");
}

TEST_F(EditorServerTest, OwnRequestsRunOnTheRpcThreadOthersOnTheUiThread) {
  // Without pumping, a relayed request cannot finish; the editor's own one can.
  Answer self = Call(Request("realPID", {}, true), false);
  EXPECT_EQ(self.result, 0);
  EXPECT_EQ(ReplyInt(self, "pid", BSER_INT64), static_cast<int64_t>(getpid()));
  std::atomic<bool> done{false};
  std::thread t([&] {
    Call(Request("realPID", {}), false);
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(done.load());
  while (!done.load()) Pump();
  t.join();
}

TEST_F(EditorServerTest, NewDocumentsAreTitledAndCounted) {
  EXPECT_EQ(Call(Request("newDocument", {{"options", 0}})).result, 0);
  EXPECT_EQ(Call(Request("newDocument", {{"options", 0}})).result, 0);
  Window second = ED_FindDocumentWindow(1, true);
  Window first = ED_FindDocumentWindow(2, true);
  // The counter belongs to the process: other tests of this program may have used it. The
  // first document of a run has no number; each one after it the next.
  const std::string title = WindowTextOf(first);
  const std::string base = "Sans titre";
  int counter = 0;
  if (title != base) {
    ASSERT_EQ(title.rfind(base + " ", 0), 0u) << title;
    counter = std::atoi(title.c_str() + base.size() + 1);
    ASSERT_GT(counter, 0) << title;
  }
  EXPECT_EQ(WindowTextOf(second), base + " " + std::to_string(counter + 1));
  EXPECT_TRUE(IsWindowVisible(second));
}

TEST_F(EditorServerTest, NewDocumentWithTheOpenDialog) {
  const std::string path = std::string(getenv("XDG_RUNTIME_DIR")) + "/ouvrir.txt";
  std::ofstream(path) << "contenu";
  winsys::test::SetDialogAnswerer([&](Window d) {
    winsys::test::TypeFileName(d, path);
    winsys::test::ClickButton(d, IDOK);
  });
  EXPECT_EQ(Call(Request("newDocument", {{"options", 1}})).result, 0);
  Window w = ED_FindDocumentWindow(1, true);
  EXPECT_EQ(WindowTextOf(w), "ouvrir.txt");
  // Already open: that window, no second one.
  Window other = 0;
  ASSERT_EQ(ED_OpenDocumentWindow("", kOpenShow, &other), kOpenDone);
  auto count = [] {
    int n = 0;
    while (ED_FindDocumentWindow(n + 1, false) != 0) ++n;
    return n;
  };
  const int windows = count();
  EXPECT_EQ(Call(Request("newDocument", {{"options", 1}})).result, 0);
  EXPECT_EQ(ED_FindDocumentWindow(1, true), w);
  EXPECT_EQ(count(), windows);
  // Cancelled: nothing opens and nothing is said.
  winsys::test::SetDialogAnswerer([](Window d) { winsys::test::ClickButton(d, IDCANCEL); });
  EXPECT_EQ(Call(Request("newDocument", {{"options", 1}})).result, 0);
  EXPECT_TRUE(winsys::test::ShownMessageBoxes().empty());
  winsys::test::SetDialogAnswerer(nullptr);
}

std::string TempDir() {
  static std::string dir = [] {
    std::string d = std::string(getenv("XDG_RUNTIME_DIR")) + "/files";
    mkdir(d.c_str(), 0700);
    return d;
  }();
  return dir;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST_F(EditorServerTest, FilesLoadSaveThroughLinksAndKeepTheirEncoding) {
  std::string rtf = TempDir() + "/lettre.RTF";
  WriteAll(rtf, "{\\rtf1\\ansi caf\\'e9\\~ok \\\\~ fin}");
  Window w = 0;
  ASSERT_EQ(ED_OpenDocumentWindow(rtf, kOpenShow, &w), kOpenDone);
  AppDocument* d = ED_Document(w);
  EXPECT_EQ(WindowTextOf(w), "lettre.RTF");
  EXPECT_EQ(richedit::test::Text(d->visibleEditor), u"caf\u00E9\u00A0ok \\~ fin");
  EXPECT_EQ(SendMessage(d->visibleEditor, richedit::EM_GETMODIFY, 0, 0), 0);
  Window again = 0;
  EXPECT_EQ(ED_OpenDocumentWindow(rtf, kOpenShow, &again), kOpenAlready);
  EXPECT_EQ(again, w);

  // Plain UTF-8 through a link: written back as UTF-8 with CR LF, the link and mode kept.
  std::string real = TempDir() + "/note.txt";
  std::string link = TempDir() + "/lien.txt";
  WriteAll(real, "\xC5\x93uvre\nfin");
  chmod(real.c_str(), 0640);
  symlink(real.c_str(), link.c_str());
  Window t = 0;
  ASSERT_EQ(ED_OpenDocumentWindow(link, kOpenShow, &t), kOpenDone);
  AppDocument* td = ED_Document(t);
  EXPECT_EQ(richedit::test::Text(td->visibleEditor), u"\u0153uvre\rfin");
  SendMessage(td->visibleEditor, richedit::EM_SETSEL, 0, 0);
  SendMessage(td->visibleEditor, richedit::EM_REPLACESEL, 0, reinterpret_cast<LParam>(u"\u00C0 "));
  EXPECT_EQ(ED_SaveDocument(t), kSaveDone);
  EXPECT_EQ(ReadAll(real), "\xC3\x80 \xC5\x93uvre\r\nfin");
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // Windows-1252 text stays Windows-1252.
  std::string latin = TempDir() + "/latin.txt";
  WriteAll(latin, "caf\xE9");
  Window l = 0;
  ASSERT_EQ(ED_OpenDocumentWindow(latin, 0, &l), kOpenDone);
  SendMessage(ED_Document(l)->visibleEditor, richedit::EM_SETMODIFY, 1, 0);
  EXPECT_EQ(ED_SaveDocument(l), kSaveDone);
  EXPECT_EQ(ReadAll(latin), "caf\xE9");

  EXPECT_EQ(ED_OpenDocumentWindow(TempDir() + "/absent.txt", 0, nullptr), kOpenCannotOpen);
}

TEST_F(EditorServerTest, AFailedSaveOnCloseKeepsTheWindowAndTheFile) {
  std::string folder = TempDir() + "/gone";
  mkdir(folder.c_str(), 0700);
  std::string path = folder + "/doc.txt";
  WriteAll(path, "avant");
  Window w = 0;
  ASSERT_EQ(ED_OpenDocumentWindow(path, kOpenShow, &w), kOpenDone);
  AppDocument* d = ED_Document(w);
  SendMessage(d->visibleEditor, WM_SETTEXT, 0, reinterpret_cast<LParam>(u"apr\u00E8s"));
  SendMessage(d->visibleEditor, richedit::EM_SETMODIFY, 1, 0);
  // The editor cannot write more than two bytes: the save fails, the file stays as it was.
  signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = 2;
  setrlimit(RLIMIT_FSIZE, &small);
  winsys::test::QueueMessageBoxAnswer(IDYES);
  winsys::test::QueueMessageBoxAnswer(IDOK);
  LResult r = SendMessage(w, WM_CLOSE, 0, 0);
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(r, 1);
  EXPECT_TRUE(IsWindow(w));
  EXPECT_EQ(ReadAll(path), "avant");
  auto boxes = winsys::test::ShownMessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[0].text.find("doc.txt"), std::string::npos);
  EXPECT_EQ(boxes[1].text, "Une erreur inconnue est survenue.");
  EXPECT_EQ(std::count_if(std::filesystem::directory_iterator(folder), {},
                          [](const auto&) { return true; }),
            1);  // no temporary file left
  // Answering Yes again saves and closes.
  winsys::test::QueueMessageBoxAnswer(IDYES);
  EXPECT_EQ(SendMessage(w, WM_CLOSE, 0, 0), 0);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(ReadAll(path), "apr\xC3\xA8s");  // "avant" read as UTF-8
}

// Whether a temporary file of a save is left in the folder.
bool TemporaryLeftIn(const std::string& folder) {
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().filename().string().find(".brevtmp-") != std::string::npos) return true;
  return false;
}

// A window of the file, its text changed to "apr\u00E8s".
Window OpenAndChange(const std::string& path) {
  Window w = 0;
  EXPECT_EQ(ED_OpenDocumentWindow(path, kOpenShow, &w), kOpenDone);
  AppDocument* d = ED_Document(w);
  if (d == nullptr) return w;
  SendMessage(d->visibleEditor, WM_SETTEXT, 0, reinterpret_cast<LParam>(u"apr\u00E8s"));
  SendMessage(d->visibleEditor, richedit::EM_SETMODIFY, 1, 0);
  return w;
}

// Save writes to the file the window opened, never to whatever the path names by then: in a
// folder others may write into, another user can put a link (or another file) in the
// document's place between the open and the save, and the save would write over the link's
// target. Such a save is refused with the error box; the document stays modified.
TEST_F(EditorServerTest, SaveRefusesAPathThatNowNamesAnotherFile) {
  // Sticky and open to all, as /tmp (outside the test's private folders, which the other
  // user could not enter).
  char pattern[] = "/tmp/brev-shared-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  chmod(folder.c_str(), 01777);
  const std::string doc = folder + "/doc.txt";
  const std::string victim = TempDir() + "/victim.txt";
  constexpr uid_t kOtherUid = 65534;
  // Runs the swap as another user where this machine allows it (the document is then that
  // user's, writable by us), else as ourselves.
  auto asOtherUser = [&](const std::function<bool()>& swap) {
    if (geteuid() != 0) {
      ASSERT_TRUE(swap());
      return;
    }
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (setgid(kOtherUid) != 0 || setuid(kOtherUid) != 0) _exit(77);
      _exit(swap() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  };
  struct Case {
    const char* name;
    std::function<bool()> swap;
    std::string after;  // what the path reads afterwards
  } cases[] = {
      {"a link to another file",
       [&] { return unlink(doc.c_str()) == 0 && symlink(victim.c_str(), doc.c_str()) == 0; },
       "secret"},
      {"another file renamed over it",
       [&] {
         WriteAll(doc + ".other", "autre");
         return rename((doc + ".other").c_str(), doc.c_str()) == 0;
       },
       "autre"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    winsys::test::ClearRecords();
    unlink(doc.c_str());
    WriteAll(doc, "avant");
    chmod(doc.c_str(), 0666);
    if (geteuid() == 0) chown(doc.c_str(), kOtherUid, kOtherUid);
    WriteAll(victim, "secret");
    Window w = OpenAndChange(doc);
    asOtherUser(c.swap);
    winsys::test::QueueMessageBoxAnswer(IDOK);
    EXPECT_EQ(ED_SaveDocument(w), kSaveFailed);
    EXPECT_EQ(ReadAll(victim), "secret");
    EXPECT_EQ(ReadAll(doc), c.after);
    EXPECT_FALSE(TemporaryLeftIn(folder));
    EXPECT_FALSE(TemporaryLeftIn(TempDir()));
    EXPECT_NE(SendMessage(ED_Document(w)->visibleEditor, richedit::EM_GETMODIFY, 0, 0), 0);
    auto boxes = winsys::test::ShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "Le document\n'doc.txt'\nn'est plus le fichier ouvert : un autre fichier ou un "
              "lien a pris sa place. Il n'a pas \xE9t\xE9 enregistr\xE9 ; choisissez \xAB "
              "Enregistrer sous... \xBB.");
    EXPECT_EQ(boxes[0].caption, "Alerte de l'\xE9\x64iteur Brevoran");
    DestroyWindow(w);
  }
  // Closing with Yes: the refusal is the one box shown.
  unlink(doc.c_str());
  WriteAll(doc, "avant");
  WriteAll(victim, "secret");
  Window w = OpenAndChange(doc);
  unlink(doc.c_str());
  symlink(victim.c_str(), doc.c_str());
  winsys::test::ClearRecords();
  winsys::test::QueueMessageBoxAnswer(IDYES);
  winsys::test::QueueMessageBoxAnswer(IDOK);
  EXPECT_EQ(SendMessage(w, WM_CLOSE, 0, 0), 1);
  EXPECT_TRUE(IsWindow(w));
  EXPECT_EQ(winsys::test::ShownMessageBoxes().size(), 2u);
  EXPECT_EQ(ReadAll(victim), "secret");
  DestroyWindow(w);
  std::filesystem::remove_all(folder);
}

// In a team folder that others may write into without the sticky bit, another user may put
// a link at the document's name (or in its folder's place) the moment a save has put the new
// text there. The editor keeps the file it wrote as the document, never what the name then
// leads to: the next save is refused, and the file the link leads to keeps its text.
TEST_F(EditorServerTest, ALinkPutAtTheNameRightAfterASaveIsNotTakenForTheDocument) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  char pattern[] = "/tmp/brev-team-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string team = pattern;
  ASSERT_EQ(chmod(team.c_str(), 0777), 0);
  const std::string sub = team + "/sub";
  const std::string doc = sub + "/doc.txt";
  // The victim's own folder, out of the other user's reach, holding a file of the same name.
  const std::string own = TempDir() + "/own";
  const std::string secret = own + "/doc.txt";
  struct Case {
    const char* name;
    std::function<bool()> swap;  // run as the other user
  } cases[] = {
      {"a link at the document's name",
       [&] { return unlink(doc.c_str()) == 0 && symlink(secret.c_str(), doc.c_str()) == 0; }},
      {"a link in its folder's place",
       [&] {
         return rename(sub.c_str(), (sub + ".old").c_str()) == 0 &&
                symlink(own.c_str(), sub.c_str()) == 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(sub);
    std::filesystem::remove_all(sub + ".old");
    std::filesystem::remove_all(own);
    ASSERT_EQ(mkdir(sub.c_str(), 0777), 0);
    ASSERT_EQ(chmod(sub.c_str(), 0777), 0);
    ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
    WriteAll(doc, "avant");
    WriteAll(secret, "secret");
    Window w = OpenAndChange(doc);
    AppDocument* d = ED_Document(w);
    system_faults::AfterCall("rename", "/doc.txt", [&] {
      EXPECT_EQ(brev_testing::AsOtherUser(c.swap), brev_testing::kStepTrue);
    });
    winsys::test::ClearRecords();
    EXPECT_EQ(ED_SaveDocument(w), kSaveDone);
    system_faults::Disarm();
    SendMessage(d->visibleEditor, WM_SETTEXT, 0, reinterpret_cast<LParam>(u"encore"));
    SendMessage(d->visibleEditor, richedit::EM_SETMODIFY, 1, 0);
    winsys::test::QueueMessageBoxAnswer(IDOK);
    EXPECT_EQ(ED_SaveDocument(w), kSaveFailed);
    EXPECT_TRUE(d->saveRefused);
    EXPECT_EQ(ReadAll(secret), "secret");
    EXPECT_EQ(winsys::test::ShownMessageBoxes().size(), 1u);
    EXPECT_FALSE(TemporaryLeftIn(own));
    DestroyWindow(w);
  }
  std::filesystem::remove_all(team);
}

// A save that fails (the rename, the disk full) leaves the old text in the file and no
// temporary file; one killed at any step leaves the old text or the new, whole.
TEST_F(EditorServerTest, SaveUnderAFailureOrACrashKeepsTheOldTextOrTheNew) {
  const std::string folder = TempDir() + "/crash";
  mkdir(folder.c_str(), 0700);
  const std::string doc = folder + "/doc.txt";
  struct Fault {
    const char* name;
    const char* call;
    std::string watched;
    int error;
  } faults[] = {
      {"the rename fails", "rename", doc, EIO},
      {"the disk is full", "fsync", ".brevtmp-", ENOSPC},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.name);
    WriteAll(doc, "avant");
    Window w = OpenAndChange(doc);
    system_faults::Arm(f.call, f.watched, f.error);
    EXPECT_EQ(ED_SaveDocument(w), kSaveFailed);
    EXPECT_TRUE(system_faults::AllStruck());
    system_faults::Disarm();
    EXPECT_EQ(ReadAll(doc), "avant");
    EXPECT_FALSE(TemporaryLeftIn(folder));
    EXPECT_NE(SendMessage(ED_Document(w)->visibleEditor, richedit::EM_GETMODIFY, 0, 0), 0);
    DestroyWindow(w);
  }
  struct Kill {
    const char* name;
    const char* call;
    std::string watched;
    int skip;
    std::string expected;
  } kills[] = {
      {"before the new file goes to disk", "fsync", ".brevtmp-", 0, "avant"},
      {"before the rename", "rename", doc, 0, "avant"},
      {"before the folder goes to disk", "fsync", folder, 1, "apr\xC3\xA8s"},
  };
  for (const Kill& k : kills) {
    SCOPED_TRACE(k.name);
    WriteAll(doc, "avant");
    Window w = OpenAndChange(doc);
    ASSERT_EQ(system_faults::CrashDuring(k.call, k.watched, k.skip, [&] { ED_SaveDocument(w); }),
              system_faults::kKilledAtTheFault)
        << "-1: the saving process hung";
    EXPECT_EQ(ReadAll(doc), k.expected);
    for (const auto& e : std::filesystem::directory_iterator(folder))
      if (e.path() != doc) std::filesystem::remove(e.path());
    DestroyWindow(w);
  }
}

// From now on fchmod and fchmodat fail with EPERM in this process (a child's), as on a file
// system that refuses permission changes.
bool RefusePermissionChanges() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fchmod, 2, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fchmodat, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// A saved document keeps its group when the user belongs to it; saved by a user outside that
// group, the document gets the user's own group and none of the group's permissions, never
// becoming readable by the members of the user's group. Permissions that cannot be given
// fail the save.
TEST_F(EditorServerTest, SaveKeepsTheGroupOrGivesUpItsPermissions) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  char pattern[] = "/tmp/brev-team-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
  const std::string doc = folder + "/doc.txt";
  constexpr gid_t kTeam = 4321;
  struct Case {
    const char* name;
    std::vector<gid_t> groups;  // the user's own besides its primary one
    gid_t group;
    mode_t mode;
  } cases[] = {
      {"a member of the document's group", {kTeam}, kTeam, 0640},
      {"a user outside it", {}, brev_testing::kOtherGroup, 0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAll(doc, "avant");
    ASSERT_EQ(chown(doc.c_str(), brev_testing::kOtherUser, kTeam), 0);
    ASSERT_EQ(chmod(doc.c_str(), 0640), 0);
    Window w = OpenAndChange(doc);
    EXPECT_EQ(brev_testing::AsOtherUser(
                  [&] { return ED_WriteDocumentFile(w, doc, kFormatText, true) == kWriteDone; },
                  c.groups),
              brev_testing::kStepTrue);
    EXPECT_EQ(ReadAll(doc), "apr\xC3\xA8s");
    struct stat st;
    ASSERT_EQ(stat(doc.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, brev_testing::kOtherUser);
    EXPECT_EQ(st.st_gid, c.group);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    DestroyWindow(w);
  }
  WriteAll(doc, "avant");
  ASSERT_EQ(chmod(doc.c_str(), 0640), 0);
  Window w = OpenAndChange(doc);
  EXPECT_EQ(brev_testing::InChild([&] {
              return RefusePermissionChanges() &&
                     ED_WriteDocumentFile(w, doc, kFormatText, true) == kWriteFailed;
            }),
            brev_testing::kStepTrue);
  EXPECT_EQ(ReadAll(doc), "avant");
  EXPECT_FALSE(TemporaryLeftIn(folder));
  DestroyWindow(w);
  std::filesystem::remove_all(folder);
}

// A document under an access ACL keeps it through Save: a reader it names keeps reading it and
// the group, which the mode's group bits (the mask) would let in, stays out. Where the new file
// cannot take the ACL, the save is done with permissions that let nobody more in (the group's
// entry, not the mask), and the error box says the ACL was lost.
TEST_F(EditorServerTest, SaveKeepsTheAccessAclOrSaysItCouldNot) {
  const std::string folder = TempDir() + "/acl";
  mkdir(folder.c_str(), 0700);
  if (!brev_testing::KeepsAcls(folder)) GTEST_SKIP() << "the file system keeps no ACLs";
  const std::string doc = folder + "/doc.txt";
  struct Case {
    const char* name;
    bool refused;  // the file system refuses the new file's ACL
    mode_t mode;   // the document's afterwards
  } cases[] = {{"the ACL carried over", false, 0640}, {"an ACL refused", true, 0600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAll(doc, "avant");
    ASSERT_EQ(chmod(doc.c_str(), 0600), 0);
    ASSERT_EQ(brev_testing::SetAcl(doc, "u::rw,u:4242:r,g::---,m::r,o::---"), 0);
    const std::string before = brev_testing::AclOf(doc);
    Window w = OpenAndChange(doc);
    winsys::test::ClearRecords();
    if (c.refused) {
      system_faults::Arm("fsetxattr", ".brevtmp-", ENOTSUP);
      winsys::test::QueueMessageBoxAnswer(IDOK);
    }
    EXPECT_EQ(ED_SaveDocument(w), kSaveDone);
    EXPECT_TRUE(system_faults::AllStruck());
    system_faults::Disarm();
    EXPECT_EQ(ReadAll(doc), "apr\xC3\xA8s");
    EXPECT_EQ(SendMessage(ED_Document(w)->visibleEditor, richedit::EM_GETMODIFY, 0, 0), 0);
    struct stat st;
    ASSERT_EQ(stat(doc.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(brev_testing::AclOf(doc), c.refused ? "none" : before);
    const auto boxes = winsys::test::ShownMessageBoxes();
    if (c.refused) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text,
                "Le document\n'doc.txt'\na \xE9t\xE9 enregistr\xE9 sans sa liste de "
                "contr\xF4le d'acc\xE8s (ACL), qui n'a pas pu lui \xEAtre donn\xE9\x65 : les "
                "utilisateurs et les groupes qu'elle nommait n'y ont plus acc\xE8s, et personne "
                "n'y a plus de droits qu'avant.");
    } else {
      EXPECT_TRUE(boxes.empty());
    }
    EXPECT_FALSE(TemporaryLeftIn(folder));
    DestroyWindow(w);
  }
  std::filesystem::remove_all(folder);
}

TEST_F(EditorServerTest, ExitClosesEverythingUnlessACloseIsRefused) {
  ASSERT_TRUE(ED_InitClipboardWindow());
  Window w = 0;
  ASSERT_EQ(ED_OpenDocumentWindow("", kOpenShow, &w), kOpenDone);
  AppDocument* d = ED_Document(w);
  SendMessage(d->visibleEditor, WM_SETTEXT, 0, reinterpret_cast<LParam>(u"texte"));
  SendMessage(d->visibleEditor, richedit::EM_SETMODIFY, 1, 0);
  // Yes, but the save dialog is closed without a name: it stays, and so does the program.
  winsys::test::QueueMessageBoxAnswer(IDYES);
  EXPECT_EQ(Call(Request("exit", {{"options", 0}})).result, kIpcPositiveBase + 1);
  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_FALSE(g_quitSeen.load());
  // Without questions every window goes (documents stay hidden) and the program quits.
  EXPECT_EQ(Call(Request("exit", {{"options", 1}})).result, 0);
  EXPECT_FALSE(IsWindowVisible(w));
  EXPECT_TRUE(g_quitSeen.load());
  ED_ReleaseClipboardWindow();
}

TEST_F(EditorServerTest, ACloseAskedWhileAnotherWaitsIsRefused) {
  Window w = 0;
  ASSERT_EQ(ED_OpenDocumentWindow("", kOpenShow, &w), kOpenDone);
  AppDocument* d = ED_Document(w);
  SendMessage(d->visibleEditor, WM_SETTEXT, 0, reinterpret_cast<LParam>(u"x"));
  SendMessage(d->visibleEditor, richedit::EM_SETMODIFY, 1, 0);
  int32_t nested = -1;
  LResult again = -1;
  winsys::test::SetMessageBoxAnswerer([&](const winsys::test::MessageBoxShown&) {
    // An exit relayed while the question waits, and a second close of the same window.
    nested = ED_CloseAllDocuments(1, 2);
    again = SendMessage(w, WM_CLOSE, 0, 0);
    return IDNO;
  });
  EXPECT_EQ(SendMessage(w, WM_CLOSE, 0, 0), 0);
  winsys::test::SetMessageBoxAnswerer(nullptr);
  EXPECT_EQ(nested, 0);
  EXPECT_EQ(again, 1);
  EXPECT_FALSE(IsWindow(w));  // "No": closed without saving
}

TEST(NbspFilterTest, PairsBackslashesAcrossBlocks) {
  struct Case {
    const char* label;
    std::vector<std::string> blocks;
    std::string out;
  };
  const Case cases[] = {
      {"one block",
       {"a\\~b"},
       "a\xA0"
       "b"},
      {"escaped backslash", {"a\\\\~b"}, "a\\\\~b"},
      {"split after the backslash",
       {"a\\", "~b"},
       "a\xA0"
       "b"},
      {"split pair", {"a\\", "\\~b"}, "a\\\\~b"},
      {"other escapes", {"\\'e9\\par"}, "\\'e9\\par"},
      {"backslash at the end", {"a\\"}, "a\\"},
  };
  for (const Case& c : cases) {
    NbspFilter f;
    std::string out;
    for (const auto& b : c.blocks) out += f.Block(b);
    out += f.Finish();
    EXPECT_EQ(out, c.out) << c.label;
  }
}

}  // namespace

namespace {

// The program without an integrator to find its bundle: the start fails, silently, with -1.
TEST(EditorProgram, AStartWithoutTheBundleEndsWithMinusOne) {
  std::string dir = std::string(getenv("XDG_RUNTIME_DIR")) + "/program";
  mkdir(dir.c_str(), 0700);
  pid_t child = fork();
  if (child == 0) {
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
    setenv("TMPDIR", dir.c_str(), 1);
    execl(EDITOR_PROGRAM, EDITOR_PROGRAM, static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
}

}  // namespace
