// The dictionary module's protocol over in-test engine functions and sibling modules: the
// start and its refusals, the preparation and its failure bits and alerts, the exports'
// tables, the deferred-call queue, and the end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "interfaces/english_module.h"
#include "modsupport/external_functions.h"
#include "modsupport/folder_atom.h"
#include "modules/dictionary/brev_dictionary_bindings/bound_functions.h"
#include "modules/dictionary/dico_engine.h"
#include "modules/dictionary/dico_join.h"
#include "modules/dictionary/dico_protocol.h"
#include "modules/dictionary/dico_seams.h"
#include "modules/dictionary/dico_state.h"
#include "modules/dictionary/dico_work_files.h"
#include "platform/system/sys_path.h"

namespace {

using dico::g_state;

// What the in-test engine was asked, in order.
std::vector<std::string> g_calls;
// Writes a number in decimal so recorded calls compare as plain strings; for example, S(0xD1C)
// gives "3356", the window number seen in the "dSdA" and "eReg" lines below.
std::string S(intptr_t v) { return std::to_string(v); }
// Tests clear g_calls just before the step they check, so only that step's engine calls are left
// to compare.
void Note(const std::string& line) { g_calls.push_back(line); }
// Needs an exact match with some recorded line, in any position: "DiSv 7 3" does not match "DiSv 7
// 3 quiet".
bool Called(const std::string& line) {
  for (const std::string& c : g_calls) {
    if (c == line) return true;
  }
  return false;
}

// --- sibling modules: handles and the exports each offers ---
constexpr intptr_t kOrth = 101, kGram = 102, kFreq = 103, kDiNd = 104, kSelf = 105;
// Modules not listed read as false through operator[], so an unknown kind, which maps to handle 0,
// is reported as not found.
std::map<intptr_t, bool> g_present;     // which modules ifXR -6 finds
// A key that holds no dot, such as the "" the cases insert when nothing is missing, never matches
// a name GetProc builds.
std::map<std::string, bool> g_missing;  // "<module>.<name>" exports left out
// The answers OrthDiSv gives to the add and open requests; the preparation cases use 2 and 3 to
// make a step fail.
int16_t g_addAnswer = 0, g_openAnswer = 0;
// The answer DataInfo gives for code 8; the refusal cases replace it with 0x0F.
intptr_t g_dataCapability = kDicoDataCapability;
// Counts calls that reach pDLL through the engine's lookup; the start cases expect 1 after an
// accepted start and 0 after a refusal.
int32_t g_prepareCalls = 0;
// The number of dictionary windows FindWindow still reports; closing one lowers it only while
// g_windowCloses holds.
int32_t g_windowsLeft = 0;
bool g_windowCloses = true;
// The handle of the last window FindWindow reports; windows above it take the following numbers.
uint32_t g_window = 0;
// The temporary folder made in SetUp; the folder query of ifXR (selector 89) fills its atom from
// this path.
std::string g_folder;
// The folder in the system's form, as the module hands paths on ("Z:\\tmp\\...").
std::string SystemForm(const std::string& posix) {
  // For example, "/tmp/d/Data" becomes "Z:\tmp\d\Data", the form the recorded open path takes.
  std::string p = "Z:" + posix;
  for (char& c : p) {
    if (c == '/') c = '\\';
  }
  return p;
}

// Checks the fields of an add request and records the path of an open request; bit 0 of
// requestFlags adds " quiet" to the record.
int16_t OrthDiSv(int16_t session, int16_t selector, DictServiceRecord* record) {
  Note("DiSv " + S(session) + " " + S(selector) +
       (record != nullptr && record->requestFlags & 1 ? " quiet" : ""));
  if (selector == kDicoServiceAdd) {
    EXPECT_EQ(std::memcmp(record->tag, "iDLL", 4), 0);
    EXPECT_EQ(record->version, 5);
    EXPECT_EQ(record->kindAndFlags, 0x0800);
    EXPECT_EQ(DicoServiceReference(record), 0x5253);
    // The module keeps this index as its session, which is why later checks expect "DiSv 7 3" and
    // g_state.session 7.
    record->index = 7;
    return g_addAnswer;
  }
  if (selector == kDicoServiceOpen) {
    EXPECT_EQ(record->bits, 1);
    // Both names must carry the same path; only the main one is recorded.
    EXPECT_STREQ(record->mainName, record->secondName);
    Note(std::string("path ") + record->mainName);
    return g_openAnswer;
  }
  // Any other selector, such as the close (3), is accepted with 0.
  return 0;
}
intptr_t OrthInfo(int16_t code, int32_t, intptr_t) { return code == 52 ? 3 : 0; }
// Answers 1 so the wrapper check can see the raw answer come back through the module's wrapper.
int32_t OrthBdFLwO(int16_t, char*, int32_t, TextBuffer*, int32_t, int32_t) { return 1; }
int16_t GramWTiP(int32_t, SelectionRecord*) { return 0; }
intptr_t DataInfo(int16_t code, int32_t, intptr_t) { return code == 8 ? g_dataCapability : 0; }
// GetProc hands this as Self's pDLL, so every preparation the engine runs is counted before it
// goes on to the module's own Prepare.
int32_t Prepare(int32_t modeWord, int32_t) {
  ++g_prepareCalls;
  return dico::Prepare(modeWord, 0);
}
// A single address handed out for each export the tests need only to be found.
void Any() {}
int32_t DataSessionClose(DataSession) { return 0; }

// Finds the module's name from its handle, then gives null for an unknown handle or for a
// "<module>.<name>" pair marked missing; each module serves only its own list of names.
void* GetProc(intptr_t module, const char* name) {
  static const std::map<intptr_t, std::string> kNames = {
      {kOrth, "Orth"}, {kGram, "Gram"}, {kFreq, "Freq"}, {kDiNd, "DiNd"}, {kSelf, "Self"}};
  auto it = kNames.find(module);
  if (it == kNames.end() || g_missing[it->second + "." + name]) return nullptr;
  const std::string n = name;
  // Self serves only pDLL.
  if (module == kSelf) return n == "pDLL" ? reinterpret_cast<void*>(&Prepare) : nullptr;
  if (module == kDiNd) {
    if (n == "ifDL") return reinterpret_cast<void*>(&DataInfo);
    if (n == "DIC_SessionClose") return reinterpret_cast<void*>(&DataSessionClose);
    // rfind at position 0 tests for a prefix: "DIC_DicoDataRead" gets Any, while "ifDL" and
    // "DIC_SessionClose" were answered above.
    return n.rfind("DIC_", 0) == 0 ? reinterpret_cast<void*>(&Any) : nullptr;
  }
  if (module == kGram) return n == "wTiP" ? reinterpret_cast<void*>(&GramWTiP) : nullptr;
  if (module == kFreq) return n == "OwFq" ? reinterpret_cast<void*>(&Any) : nullptr;
  // Only Orth gets this far, since each other handle has returned already.
  if (n == "DiSv") return reinterpret_cast<void*>(&OrthDiSv);
  if (n == "ifDL") return reinterpret_cast<void*>(&OrthInfo);
  if (n == "BdFLwO") return reinterpret_cast<void*>(&OrthBdFLwO);
  // The optional-functions cases remove some of these: SpFd, CoCa, dcFI and gSfC still let
  // preparation succeed, while BdAL and WDaF stop it.
  static const char* const kOrthNames[] = {"BdAL", "BTSwO", "SyEE", "SyFE", "FAWs", "AlGc", "gSfA",
                                           "gSfG", "SMfFL", "WDaF", "dcFI", "gSfC", "SpFd", "CoCa"};
  for (const char* o : kOrthNames) {
    if (n == o) return reinterpret_cast<void*>(&Any);
  }
  return nullptr;
}

// --- semaphores: counting, so that a wait on a held one would show as a hang ---
struct Sem {
  std::mutex m;
  std::condition_variable cv;
  int count;
};
// The handle is the Sem's address as an integer; DeleteSem frees it.
intptr_t NewSem(int32_t count) { return reinterpret_cast<intptr_t>(new Sem{{}, {}, count}); }
int32_t WaitSem(intptr_t s, int32_t) {
  auto* sem = reinterpret_cast<Sem*>(s);
  std::unique_lock<std::mutex> l(sem->m);
  // The predicate form waits again after a spurious wake-up and passes at once when the count is
  // already positive.
  sem->cv.wait(l, [sem] { return sem->count > 0; });
  --sem->count;
  return 0;
}
int32_t SignalSem(intptr_t s) {
  auto* sem = reinterpret_cast<Sem*>(s);
  {
    std::lock_guard<std::mutex> l(sem->m);
    // The count changes under the lock and the notify comes after it is released, so the woken
    // waiter can take the lock at once.
    ++sem->count;
  }
  sem->cv.notify_one();
  return 0;
}
int32_t DeleteSem(intptr_t s) {
  delete reinterpret_cast<Sem*>(s);
  return 0;
}

// Selector -6 looks a module up by its four-letter kind; selector 89 is answered by IfXRAddress,
// and every other selector is only recorded.
intptr_t IfXR(int32_t selector, int32_t kind, int32_t language) {
  if (selector == -6) {
    Note("ifXR -6 " + S(kind) + " " + S(language));
    intptr_t m = kind == dico::FourCC("Orth")   ? kOrth
                 : kind == dico::FourCC("Gram") ? kGram
                 : kind == dico::FourCC("Freq") ? kFreq
                 : kind == dico::FourCC("DiNd") ? kDiNd
                                                : 0;
    // For an unknown kind, m is 0 and g_present[0] is false, so the answer is 0.
    return g_present[m] ? m : 0;
  }
  if (selector == 89) {
    // Called with an address: the atom of the test's folder.
    auto* atom = reinterpret_cast<FolderAtom*>(static_cast<intptr_t>(language));
    (void)atom;
    return 0;
  }
  // For example, the deferred-call check expects "ifXR -1013 918273 0" here.
  Note("ifXR " + S(selector) + " " + S(kind) + " " + S(language));
  return 0;
}
// Reached in both of ifXR's call forms, as the engine's is.
#if defined(__clang__)
__attribute__((no_sanitize("function")))
#endif
intptr_t
IfXRAddress(int32_t selector, int32_t kind, intptr_t address) {
  // Fills the caller's FolderAtom from g_folder. The sanitizer attribute above is there because
  // this function is reached through a pointer of ifXR's other type, which Reset casts.
  if (selector == 89) {
    Note("ifXR 89 " + S(kind));
    SysPath* folder = PATH_FromUtf8(g_folder.c_str());
    ATOM_FromPath(folder, reinterpret_cast<FolderAtom*>(address));
    PATH_Free(folder);
    return 0;
  }
  // Narrowing keeps the low 32 bits of the address, which is all a caller of the int form passes.
  return IfXR(selector, kind, int32_t(address));
}
// glXR 8 answers this variable's address; it holds kSelf, the handle for which GetProc serves
// pDLL.
intptr_t g_selfHandle = kSelf;
intptr_t GlXR(int32_t index) {
  Note("glXR " + S(index));
  // Every other index answers 0x77, which the start check expects to find as collectionFolder
  // after "glXR 26".
  return index == 8 ? reinterpret_cast<intptr_t>(&g_selfHandle) : 0x77;
}
// Records an alert as "alXR reference kind list item text", with a null text written as "null";
// for example, "alXR 21075 1 300 5 null" carries 0x5253 (21075), the reference given to
// LibMainBis.
int32_t AlXR(intptr_t reference, int32_t kind, int32_t list, int32_t item, const char* text) {
  Note("alXR " + S(reference) + " " + S(kind) + " " + S(list) + " " + S(item) + " " +
       (text != nullptr ? text : "null"));
  return 0;
}
// Writes "L<list>.<item>" into a 256-byte buffer, the size kCommandTextSize gives: list 20000 item
// 2 becomes "L20000.2".
int32_t GetIndString(intptr_t, char* buffer, int32_t list, int32_t item) {
  if (list == 20000 && item == 12) return 0;  // no text for command 251
  std::snprintf(buffer, 256, "L%d.%d", int(list), int(item));
  return 1;
}
// Any other code answers 0 and leaves the buffer unchanged; the data path check removes gLFl
// altogether to make the path fail.
int32_t GLFl(int32_t code, char* buffer) {
  if (code != 0x4040004D) return 0;
  std::strcpy(buffer, "Dico");
  return 1;
}
// Records the dialect and leaves the name as it is.
int32_t Adapt(char* name, int32_t dialect) {
  Note("adapt " + S(dialect));
  (void)name;
  return 0;
}
int32_t MenuEntry(int32_t kind, const char* text, int32_t position, int32_t word) {
  Note("iMeL " + S(kind) + " " + text + " " + S(position) + " " + S(word));
  return 0;
}
int32_t MenuId(int32_t) { return 5; }
int16_t g_engineShows = 0;
// Answers g_engineShows, so the show check can tell whether the module passes the engine's answer
// on.
int16_t ShowIn(intptr_t, int32_t context, int16_t flags, const char* word, int16_t, int32_t) {
  Note("ipSiDi " + S(context) + " " + S(flags) + " " + (word ? word : "null"));
  return g_engineShows;
}
// 0xD1C maps to 3306, the dictionary window's id in the layout cases; every other window maps to
// 42.
int32_t FindWID(uint32_t window) { return window == 0xD1C ? 3306 : 42; }
uint32_t FindWindow(intptr_t, int32_t id) {
  Note("ftWW " + S(id));
  // Each open window has its own handle; one that does not close is found again.
  return g_windowsLeft > 0 ? g_window + uint32_t(g_windowsLeft) - 1 : 0;
}
int32_t CloseWindow(uint32_t window, int32_t, int32_t) {
  Note("ClWnd " + S(window));
  // When closing fails to lower the count, FindWindow keeps answering the same handle.
  if (g_windowCloses) --g_windowsLeft;
  return 0;
}
int32_t CloseKabo(uint32_t window) {
  Note("closeKABO " + S(window));
  if (g_windowCloses) --g_windowsLeft;
  return 0;
}
// Item 145 answers 0xFFFF and every other item gives item + 1000, so "dSdA 3356 1146" shows that
// item 146 was asked for.
int32_t ItemIndex(intptr_t, int32_t item) { return item == 145 ? 0xFFFF : item + 1000; }
int32_t Dispatch(uint32_t window, intptr_t, int32_t index, int32_t) {
  Note("dSdA " + S(window) + " " + S(index));
  return 0;
}
int32_t Visible(uint32_t) { return 1; }
int32_t ERegister(uint32_t window, int32_t code, int32_t flag) {
  Note("eReg " + S(window) + " " + S(code) + " " + S(flag));
  return 0;
}
int32_t BufferClear(TextBuffer* b) {
  b->used = 0;
  return 0;
}
// The module must pass the "%s" format with the text's address as the argument; the text is
// recorded and the buffer marked as holding something.
int32_t BufferAppend(TextBuffer* b, const char* format, intptr_t argument) {
  EXPECT_STREQ(format, "%s");
  Note(std::string("A2BP ") + reinterpret_cast<const char*>(argument));
  b->used = 1;
  return 0;
}

class DictionaryProtocol : public ::testing::Test {
 protected:
  // mkdtemp replaces the X's in place, so the array holds the real folder name that g_folder then
  // copies.
  void SetUp() override {
    char folder[] = "/tmp/dico-protocol-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    g_folder = folder;
    Reset();
  }
  // Everything but the folder: a fresh engine and module.
  void Reset() {
    dico::End();  // whatever an earlier start of the test left
    g_calls.clear();
    g_present = {{kOrth, true}, {kGram, true}, {kFreq, true}, {kDiNd, true}};
    g_missing.clear();
    g_addAnswer = g_openAnswer = 0;
    g_dataCapability = kDicoDataCapability;
    g_prepareCalls = 0;
    g_windowsLeft = 0;
    g_windowCloses = true;
    g_window = 0xD1C;
    g_engineShows = 0;
    // The state is replaced only after End, so nothing left open is closed again on this fresh
    // state.
    g_state = dico::ModuleState{};
    dico::ClearSiblingFunctions();
    bound::ifXR = &IfXR;
    bound::glXR = &GlXR;
    bound::alXR = &AlXR;
    bound::myGetIndString = &GetIndString;
    bound::myGetProcAddress = &GetProc;
    bound::gLFl = &GLFl;
    bound::AdaptStdDicoNameToDialect = &Adapt;
    bound::myNewSemaphore = &NewSem;
    bound::myWaitSemaphore = &WaitSem;
    bound::mySignalSemaphore = &SignalSem;
    bound::myDeleteSemaphore = &DeleteSem;
    bound::iMeL = &MenuEntry;
    bound::nMID = &MenuId;
    bound::ipSiDi = &ShowIn;
    bound::findWID = &FindWID;
    bound::ftWW = &FindWindow;
    bound::ClWnd = &CloseWindow;
    bound::closeKABO = &CloseKabo;
    bound::fIwT = &ItemIndex;
    bound::dSdA = &Dispatch;
    bound::myIsWindowVisible = &Visible;
    bound::ClBP = &BufferClear;
    bound::A2BP = &BufferAppend;
    external::eReg = &ERegister;
    // The folder query takes an address: the module calls ifXR in its address form.
    bound::ifXR =
        reinterpret_cast<decltype(bound::ifXR)>(reinterpret_cast<void (*)()>(&IfXRAddress));
    // This reference comes back later as the alert reference 21075 and as gResourceReference.
    dico::LibMainBis(0x5253);
  }
  void TearDown() override {
    dico::End();
    // The folder may hold the data path and the working folder made by a test, so it is removed
    // with its whole tree.
    std::string command = "rm -rf '" + g_folder + "'";
    (void)std::system(command.c_str());
  }
  // Starts in mode 0 (or the given mode word): iDLL's answer.
  int16_t Start(int32_t mode = 0, int32_t version = 0x05000000) {
    // A refused start is also checked for answer word 52.
    ModuleInitRecord record{};
    int16_t a = dico::Start(version, mode, &record);
    EXPECT_EQ(record.answer, 52u);
    return a;
  }
};

// The mode is the word's second byte (0x200 gives mode 2): here odd modes are refused, and so is a
// version one below kMinimumHostVersion.
TEST_F(DictionaryProtocol, StartChecksTheHostVersionAndTheMode) {
  struct Case {
    const char* label;
    int32_t version, modeWord;
    int16_t answer;
  } cases[] = {
      {"lowest version", 0x04990000, 0x000, 0}, {"older version", 0x0498FFFF, 0x000, 1},
      {"mode 0", 0x05000000, 0x000, 0},         {"mode 1", 0x05000000, 0x100, 1},
      {"mode 2", 0x05000000, 0x200, 0},         {"mode 3", 0x05000000, 0x300, 1},
      {"mode 4", 0x05000000, 0x400, 0},         {"mode 5", 0x05000000, 0x500, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case starts from a fresh engine, so a start left from the previous case cannot change
    // the answer.
    Reset();
    EXPECT_EQ(Start(c.modeWord, c.version), c.answer);
    EXPECT_EQ(g_prepareCalls, c.answer == 0 ? 1 : 0);
    dico::End();
  }
}

TEST_F(DictionaryProtocol, StartRefusesWithoutTheDictionaryDataModule) {
  struct Case {
    const char* label;
    bool present;
    const char* missing;
    intptr_t capability;
  } cases[] = {
      {"no module", false, "", kDicoDataCapability},
      {"no ifDL", true, "DiNd.ifDL", kDicoDataCapability},
      {"no capability bit", true, "", 0x0F},
      {"no DIC_DicoDataRead", true, "DiNd.DIC_DicoDataRead", kDicoDataCapability},
      {"no DIC_SessionOpen", true, "DiNd.DIC_SessionOpen", kDicoDataCapability},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Reset();
    g_present[kDiNd] = c.present;
    // Cases with no missing export insert "", which never matches.
    g_missing[c.missing] = true;
    g_dataCapability = c.capability;
    EXPECT_EQ(Start(), 1);
    EXPECT_EQ(g_prepareCalls, 0);
    dico::End();
  }
}

TEST_F(DictionaryProtocol, StartKeepsModeDialectAndFolderAndPreparesThroughTheEngine) {
  // 0x203 splits into mode 2 (second byte) and dialect 3 (low byte).
  EXPECT_EQ(Start(0x203), 0);
  EXPECT_EQ(g_state.mode, 2);
  EXPECT_EQ(g_state.dialect, 3);
  EXPECT_EQ(g_state.collectionFolder, 0x77);
  EXPECT_TRUE(Called("glXR 26"));
  EXPECT_TRUE(Called("glXR 8"));
  EXPECT_EQ(g_prepareCalls, 1);
  EXPECT_TRUE(g_state.prepared);
  EXPECT_EQ(g_state.session, 7);
  // The data path: the folder, Data, FR and the name for the spelling module's dialect.
  EXPECT_TRUE(Called("adapt 3"));
  EXPECT_TRUE(Called("path " + SystemForm(g_folder + "/Data/FR/Dico 2")));
}

TEST_F(DictionaryProtocol, PrepareFailureBitsChooseTheAlert) {
  struct Case {
    const char* label;
    intptr_t absent;
    int16_t add, open;
    const char* alert;  // null: none
    int32_t prepared;
  } cases[] = {
      {"all there", 0, 0, 0, nullptr, 1},
      {"no spelling module", kOrth, 0, 0, "alXR 21075 1 300 5 null", 0},
      {"not registered", 0, 2, 0, "alXR 21075 1 300 10 null", 0},
      {"not opened", 0, 0, 3, "alXR 21075 1 300 10 null", 0},
      {"no frequency module", kFreq, 0, 0, "alXR 21075 1 300 11 null", 0},
      // A missing grammar module is tolerated by the sessions, but wTiP cannot be bound.
      {"no grammar module", kGram, 0, 0, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Reset();
    // The "all there" case marks handle 0 absent, which IfXR already treats as not found.
    g_present[c.absent] = false;
    g_addAnswer = c.add;
    g_openAnswer = c.open;
    EXPECT_EQ(Start(), 0);  // pDLL's answer does not change iDLL's
    EXPECT_EQ(g_state.prepared, c.prepared == 1);
    int alerts = 0;
    // Counts every recorded alert, so an extra alert fails the case even when the expected one is
    // there.
    for (const std::string& line : g_calls) alerts += line.rfind("alXR", 0) == 0;
    EXPECT_EQ(alerts, c.alert != nullptr ? 1 : 0);
    if (c.alert != nullptr) {
      EXPECT_TRUE(Called(c.alert));
    }
    dico::End();
  }
}

TEST_F(DictionaryProtocol, AFailedOpenGivesTheAddedDictionaryBackAndForgetsIt) {
  g_openAnswer = 3;
  EXPECT_EQ(Start(), 0);
  // The added dictionary is given back with the quiet bit under index 7.
  EXPECT_TRUE(Called("DiSv 7 3 quiet"));
  EXPECT_EQ(g_state.session, -1);
  EXPECT_EQ(g_state.spelling, 0);
  g_calls.clear();
  dico::End();
  // Once the session is forgotten, End must not send DiSv again.
  for (const std::string& line : g_calls) EXPECT_NE(line.rfind("DiSv", 0), 0u) << line;
}

TEST_F(DictionaryProtocol, OptionalSiblingFunctionsMayBeMissing) {
  struct Case {
    const char* missing;
    bool prepares;
  } cases[] = {
      {"Orth.SpFd", true}, {"Orth.CoCa", true},  {"Orth.dcFI", true},  {"Orth.gSfC", true},
      {"Freq.OwFq", true}, {"Orth.BdAL", false}, {"Orth.WDaF", false}, {"Gram.wTiP", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing);
    Reset();
    g_missing[c.missing] = true;
    Start();
    EXPECT_EQ(g_state.prepared, c.prepares);
    // A missing optional or required function gives no alert either way.
    for (const std::string& line : g_calls) EXPECT_NE(line.rfind("alXR", 0), 0u) << line;
    dico::End();
  }
}

TEST_F(DictionaryProtocol, WrappersAreSetOnlyForBoundFunctions) {
  g_missing["Orth.SpFd"] = true;
  Start();
  ASSERT_TRUE(g_state.prepared);
  EXPECT_EQ(dico::g_sibling.SpFd, nullptr);
  ASSERT_NE(dico::g_sibling.BdFLwO, nullptr);
  // The stored function differs from OrthBdFLwO, yet the call below reaches it and returns its
  // answer of 1.
  EXPECT_NE(reinterpret_cast<void*>(dico::g_sibling.BdFLwO), reinterpret_cast<void*>(&OrthBdFLwO));
  char word[] = "x";
  EXPECT_EQ(dico::g_sibling.BdFLwO(7, word, 0, nullptr, 0, 0), 1);  // the raw answer
  EXPECT_EQ(reinterpret_cast<void*>(dico::g_sibling.wTiP), reinterpret_cast<void*>(&GramWTiP));
}

TEST_F(DictionaryProtocol, MenuEntriesByMode) {
  // At dialect 0 the command word of n is (0 * 256 + n) * 65536, so 240 gives 15728640.
  const int32_t w = 65536;  // command word of n at dialect 0: n * 65536
  Start(0x000);
  std::vector<std::string> entries;
  for (const std::string& l : g_calls) {
    if (l.rfind("iMeL", 0) == 0) entries.push_back(l);
  }
  EXPECT_EQ(entries, (std::vector<std::string>{
                         "iMeL 127 L20000.2 " + S(0x10500) + " " + S(240 * w),
                         "iMeL 127 L20000.3 " + S(0x10500) + " " + S(241 * w),
                         "iMeL 127 L20000.4 " + S(0x10500) + " " + S(242 * w),
                         "iMeL 127 L20000.5 " + S(0x10500) + " " + S(243 * w),
                         "iMeL 1 L20000.1 261 " + S(2 * w),
                         "iMeL 2 L20000.11 256 " + S(250 * w),
                         "iMeL 2 - 256 0",
                     }));
  // Mode 4 adds the four commands as kind-1 entries at position 256 and leaves out the kind-1
  // entry of command 2.
  Reset();
  Start(0x400);
  entries.clear();
  for (const std::string& l : g_calls) {
    if (l.rfind("iMeL", 0) == 0) entries.push_back(l);
  }
  EXPECT_EQ(entries, (std::vector<std::string>{
                         "iMeL 1 L20000.2 256 " + S(240 * w),
                         "iMeL 1 L20000.3 256 " + S(241 * w),
                         "iMeL 1 L20000.4 256 " + S(242 * w),
                         "iMeL 1 L20000.5 256 " + S(243 * w),
                         "iMeL 2 L20000.11 256 " + S(250 * w),
                         "iMeL 2 - 256 0",
                     }));
}

TEST_F(DictionaryProtocol, InformationSelectors) {
  // For example, command 240 becomes 752 * 65536 = 49283072.
  Start(0x002);  // dialect 2: command words (512 + n) * 65536
  TextBuffer buffer{};
  struct Case {
    int16_t selector;
    int32_t kind;
    intptr_t answer;
    const char* copied;  // null: nothing copied
  } cases[] = {
      {8, 0, 2, nullptr},
      {8, 1, 0, nullptr},
      {17, -1, 1, nullptr},
      {17, 0, 1, "L20005.0"},
      {17, 2, 1, "L20005.2"},
      {17, 3, -1, nullptr},
      {28, 0, 1, "L20000.10"},
      {28, 1, 1, "L20000.2"},
      {28, 5, 1, "L20000.6"},
      {28, 6, 0, nullptr},
      {28, -1, 0, nullptr},
      {41, (512 + 240) * 65536, 1, "L20000.2"},
      {41, (512 + 251) * 65536, 0, nullptr},
      {41, (512 + 7) * 65536, 0, nullptr},
      {44, -205, (512 + 244) * 65536, nullptr},
      {44, -104, (512 + 243) * 65536, nullptr},
      {44, -203, (512 + 242) * 65536, nullptr},
      {44, -102, (512 + 241) * 65536, nullptr},
      {44, -2, (512 + 240) * 65536, nullptr},
      {44, -3, 0, nullptr},
      {99, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.selector) + "/" + std::to_string(c.kind));
    // Clearing the record for each case makes a copy from an earlier case count as none here.
    g_calls.clear();
    EXPECT_EQ(dico::Info(c.selector, c.kind, &buffer), c.answer);
    bool copied = false;
    for (const std::string& l : g_calls) copied |= l.rfind("A2BP", 0) == 0;
    EXPECT_EQ(copied, c.copied != nullptr);
    if (c.copied != nullptr) {
      EXPECT_TRUE(Called(std::string("A2BP ") + c.copied));
    }
  }
}

TEST_F(DictionaryProtocol, LayoutOfTheDictionaryWindow) {
  struct Case {
    int16_t id, item;
    const char* cleared;  // t l b r
    int16_t answer;
  } cases[] = {
      {3306, 70, "t.b.", 0},  {3306, 4097, "....", 0}, {3306, 0, "....", 0},
      {3306, 300, "....", 0}, {3306, 5, "....", 0},    {3306, 2, "tlbr", 0},
      {3306, 27, "tlbr", 0},  {2306, 163, "tlbr", 0},  {3306, 4, "tl.r", 1},
      {3306, 170, "tl.r", 1}, {3306, 8, "tl..", 1},    {3306, 10, ".l..", 1},
      {3306, 12, "....", 1},  {3306, 14, "tlb.", 1},   {3306, 131, "t.b.", 1},
      {3306, 253, "t...", 0}, {3306, 255, "tl..", 0},  {42, 4096, "....", 1},
      {42, 4, "....", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + "/" + std::to_string(c.item));
    // Each field starts non-zero, so a 0 afterwards shows that Layout cleared it.
    int16_t r[4] = {1, 2, 3, 4};
    EXPECT_EQ(dico::Layout(c.id, c.item, r), c.answer);
    std::string cleared;
    // For example, {0, 2, 0, 4} gives "t.b.".
    for (int i = 0; i < 4; ++i) cleared += r[i] == 0 ? "tlbr"[i] : '.';
    EXPECT_EQ(cleared, c.cleared);
  }
}

TEST_F(DictionaryProtocol, EventsOfOtherWindows) {
  Start();
  struct Case {
    int16_t event;
    int16_t answer;
    bool alert;
  } cases[] = {{0, 0, false},   {3, 3, false},   {-1, 0, false}, {-2, 0, false},
               {-11, 0, false}, {514, 0, false}, {4, 0, true},   {-7, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    g_calls.clear();
    // Window 0x99 is not the dictionary window: event 3 is answered back, while events 4 and -7
    // raise the text alert.
    EXPECT_EQ(dico::WindowEvent(0x99, 0x98, 1, 0, c.event), c.answer);
    EXPECT_EQ(Called("alXR 0 1 0 0 Fonction non disponible (" + S(c.event) + ")"), c.alert);
  }
}

TEST_F(DictionaryProtocol, ClosingTheDictionaryWindowUnregistersIt) {
  Start();
  g_calls.clear();
  // Event -1 on the dictionary window 0xD1C must unregister it with code 2.
  EXPECT_EQ(dico::WindowEvent(0xD1C, 0xD1D, 0, 0, -1), 0);
  EXPECT_TRUE(Called("eReg " + S(0xD1C) + " 2 0"));
}

TEST_F(DictionaryProtocol, AnUnpreparedModuleIgnoresWindowMenuAndShowRequests) {
  g_missing["Orth.BdAL"] = true;  // pDLL fails silently
  Start();
  ASSERT_FALSE(g_state.prepared);
  g_calls.clear();
  g_windowsLeft = 1;
  EXPECT_EQ(dico::WindowEvent(0xD1C, 0xD1D, 0, 0, -1), 0);
  EXPECT_EQ(dico::MenuCommand(1, 112, 1), 0);
  EXPECT_EQ(dico::ShowInDictionary(0, 0x100, "mot", 0, 0), 0);
  // An unprepared module asks the engine for nothing at all, not even to find a window.
  EXPECT_TRUE(g_calls.empty()) << g_calls.front();
  EXPECT_EQ(dico::IdleQueueLength(), 0);
}

TEST_F(DictionaryProtocol, MenuCommandsRouteToTheOpenWindowsButtons) {
  Start();
  // With one window left and g_window 0xD1C, FindWindow answers 3356, the window each dispatch
  // goes to.
  g_windowsLeft = 1;
  struct Case {
    int16_t command;
    const char* dispatched;  // null: none
  } cases[] = {{112, "dSdA 3356 1146"},     {115, "dSdA 3356 1149"},
               {116, "dSdA 3356 1128"},     {117, "dSdA 3356 1128"},
               {118, nullptr /* 0xFFFF */}, {122, "dSdA 3356 1129"},
               {123, "dSdA 3356 1130"},     {2, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    g_calls.clear();
    EXPECT_EQ(dico::MenuCommand(1, c.command, 1), 0);
    int dispatched = 0;
    for (const std::string& l : g_calls) dispatched += l.rfind("dSdA", 0) == 0;
    EXPECT_EQ(dispatched, c.dispatched != nullptr ? 1 : 0);
    if (c.dispatched != nullptr) {
      EXPECT_TRUE(Called(c.dispatched));
    }
  }
}

TEST_F(DictionaryProtocol, ShowRequestsAskTheEngineFirstAndDeferGroupRequests) {
  Start();
  g_engineShows = 4;
  // A non-zero answer from the engine is returned unchanged.
  EXPECT_EQ(dico::ShowInDictionary(1, 0, "mot", 0, 0), 4);
  g_engineShows = 0;
  EXPECT_EQ(dico::ShowInDictionary(0, 0x100, "mot", 0, 0), 0);
  // Only a request with context 0 and flag 0x100 is queued for later.
  EXPECT_EQ(dico::IdleQueueLength(), 1);
  EXPECT_EQ(dico::ShowInDictionary(1, 0x100, "mot", 0, 0), 0);  // with a context: nothing
  EXPECT_EQ(dico::IdleQueueLength(), 1);
  dico::Idle(0, nullptr, nullptr);
  EXPECT_EQ(dico::IdleQueueLength(), 0);
}

std::vector<int> g_ran;
void Record(void* argument) { g_ran.push_back(int(reinterpret_cast<intptr_t>(argument))); }
// Queues another call from inside a queued one: the queue is free while it runs.
void Requeue(void* argument) {
  g_ran.push_back(int(reinterpret_cast<intptr_t>(argument)));
  dico::Idle(-1, &Record, reinterpret_cast<void*>(intptr_t(99)));
}

TEST_F(DictionaryProtocol, DeferredCallsRunOldestFirstOutsideTheQueue) {
  Start(0x003);
  g_ran.clear();
  g_calls.clear();
  // 3 * 256 + 0xE0000 = 918272: the dialect goes into the second byte of the queue's id.
  const int32_t id = 3 * 256 + 0xE0000;
  EXPECT_EQ(dico::Idle(5, nullptr, nullptr), id);
  dico::Idle(0, nullptr, nullptr);  // an empty queue: nothing asked, nothing run
  EXPECT_TRUE(g_calls.empty());
  dico::Idle(-1, &Record, reinterpret_cast<void*>(intptr_t(1)));
  dico::Idle(-1, &Requeue, reinterpret_cast<void*>(intptr_t(2)));
  // Each call queued asks the engine once with bit 0 set (918273).
  EXPECT_EQ(g_calls, (std::vector<std::string>{"ifXR -1013 " + S(id | 1) + " 0",
                                               "ifXR -1013 " + S(id | 1) + " 0"}));
  dico::Idle(0, nullptr, nullptr);
  dico::Idle(0, nullptr, nullptr);
  // Each Idle(0) runs one call, oldest first: the first two run 1 and 2, and 2 queues 99.
  EXPECT_EQ(dico::IdleQueueLength(), 1);  // the call queued from inside
  g_calls.clear();
  dico::Idle(0, nullptr, nullptr);
  EXPECT_EQ(g_ran, (std::vector<int>{1, 2, 99}));
  // After the last queued call runs, the engine is asked once with bit 0 clear.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"ifXR -1013 " + S(id) + " 0"}));
}

TEST_F(DictionaryProtocol, SessionEndStopsAtAWindowThatDoesNotClose) {
  Start();
  g_windowsLeft = 2;
  g_window = 0xD1C;
  g_calls.clear();
  dico::SessionEnd();
  // Both windows are closed (0xD1D, then 0xD1C) before the loop sees 0.
  EXPECT_EQ(g_windowsLeft, 0);
  EXPECT_TRUE(Called("DiSv 7 3"));
  EXPECT_EQ(g_state.session, -1);
  // A window that stays: closed once, then the loop ends.
  g_windowsLeft = 1;
  g_windowCloses = false;
  g_calls.clear();
  dico::SessionEnd();
  int closes = 0;
  for (const std::string& l : g_calls) closes += l.rfind("ClWnd", 0) == 0;
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(Called("DiSv 7 3"));  // already closed
}

TEST_F(DictionaryProtocol, EndClosesWindowsAndTheSessionOnce) {
  Start();
  g_windowsLeft = 1;
  g_calls.clear();
  // End answers 1 both times; the second time it must not close the session again.
  EXPECT_EQ(dico::End(), 1);
  EXPECT_TRUE(Called("closeKABO " + S(0xD1C)));
  EXPECT_TRUE(Called("eReg " + S(0xD1C) + " 2 0"));
  EXPECT_TRUE(Called("DiSv 7 3"));
  g_calls.clear();
  EXPECT_EQ(dico::End(), 1);
  EXPECT_FALSE(Called("DiSv 7 3"));
}

TEST_F(DictionaryProtocol, AuthenticationOnlyInMode2) {
  int32_t value = 0;
  int16_t shortValue = 0;
  Start(0x000);
  EXPECT_EQ(dico::Authenticate(&value, &shortValue), 0);
  EXPECT_EQ(value, 0);
  Reset();
  Start(0x200);
  EXPECT_EQ(dico::Authenticate(&value, &shortValue), 1);
  EXPECT_EQ(value, dico::kAuthenticValue);
  EXPECT_EQ(shortValue, dico::kAuthenticShort);
}

TEST_F(DictionaryProtocol, DataPathForTheFeminineDialectAndOnFailure) {
  char path[260];
  // Dialect 10 gives the name with "(F)".
  ASSERT_TRUE(dico::DICO_GetDataPath(path, 10, sizeof path));
  EXPECT_EQ(std::string(path), SystemForm(g_folder + "/Data/FR/Dico (F) 2"));
  bound::gLFl = nullptr;
  EXPECT_FALSE(dico::DICO_GetDataPath(path, 1, sizeof path));
  EXPECT_STREQ(path, "");
  bound::gLFl = &GLFl;
  // A size of 10 cannot hold the path, so the call fails and the buffer is left empty.
  EXPECT_FALSE(dico::DICO_GetDataPath(path, 1, 10));  // does not fit
  EXPECT_STREQ(path, "");
}

// What pDLL bound reaches the lookups, the result document and rendering; a closed session
// and the end take it back.
TEST_F(DictionaryProtocol, PreparationHandsWhatItBoundToTheOtherParts) {
  // Casting both to one function type lets pointers of different signatures be compared.
  auto same = [](auto a, auto b) {
    return reinterpret_cast<void (*)()>(a) == reinterpret_cast<void (*)()>(b);
  };
  ASSERT_EQ(Start(), 0);
  ASSERT_TRUE(g_state.prepared);
  const verbomage::SiblingCalls& s = verbomage::Siblings();
  EXPECT_TRUE(s.BdFLwO != nullptr && same(s.BdFLwO, dico::g_sibling.BdFLwO));
  EXPECT_TRUE(same(s.FAWs, dico::g_sibling.FAWs));
  EXPECT_TRUE(same(s.SyEE, dico::g_sibling.SyEE));
  EXPECT_TRUE(same(s.OwFq, dico::g_sibling.OwFq));
  EXPECT_FALSE(same(s.BdFLwO, dico::g_raw.BdFLwO));  // the serialised wrapper, not the raw call
  EXPECT_EQ(s.session, 7);
  EXPECT_EQ(s.grammarModule, kGram);
  const verbomage::DataCalls& d = verbomage::Data();
  EXPECT_TRUE(d.lookup != nullptr && same(d.lookup, g_state.dicIndexLookup));
  EXPECT_TRUE(same(d.read, g_state.dicDataRead));
  EXPECT_TRUE(same(d.open, g_state.dicSessionOpen));
  EXPECT_EQ(dico::gResourceReference, 0x5253);

  // The working folder a window made goes at the end, with the XML library pDLL set up.
  const char* old = std::getenv("TMPDIR");
  const std::string oldTmp = old != nullptr ? old : "";
  ::setenv("TMPDIR", g_folder.c_str(), 1);
  ASSERT_EQ(dico::DICO_MakeWorkFolder(), dico::kWorkFolderOk);
  ASSERT_NE(dico::WorkFolder(), nullptr);

  dico::SessionEnd();
  EXPECT_EQ(verbomage::Siblings().session, -1);
  EXPECT_EQ(dico::End(), 1);
  EXPECT_EQ(dico::WorkFolder(), nullptr);
  EXPECT_FALSE(g_state.xmlReady);
  // End removes the working folder and leaves its parent empty.
  EXPECT_TRUE(std::filesystem::is_empty(g_folder + "/" + dico::kWorkParentName));
  if (old != nullptr) {
    ::setenv("TMPDIR", oldTmp.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  EXPECT_EQ(verbomage::Siblings().BdFLwO, nullptr);
  EXPECT_EQ(verbomage::Data().lookup, nullptr);
  EXPECT_EQ(dico::gResourceReference, 0);
}

TEST_F(DictionaryProtocol, AFailedPreparationHandsNothingOn) {
  // A failed open leaves the module unprepared, and nothing is handed on to the lookups or the
  // data calls.
  g_openAnswer = 3;
  EXPECT_EQ(Start(), 0);
  EXPECT_FALSE(g_state.prepared);
  EXPECT_EQ(verbomage::Siblings().BdFLwO, nullptr);
  EXPECT_EQ(verbomage::Data().read, nullptr);
  EXPECT_EQ(verbomage::Data().open, nullptr);
}

}  // namespace
