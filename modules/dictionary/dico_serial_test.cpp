// Every call into the spelling module goes through the call semaphore: eight threads looking
// words up and queueing deferred calls never make the spelling module stand-in see two calls
// at once. The stand-in's counter is checked first on unserialised calls, which do meet.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "modules/dictionary/brev_dictionary_bindings/bound_functions.h"
#include "modules/dictionary/dico_protocol.h"
#include "modules/dictionary/dico_state.h"

namespace {

using dico::g_state;
using MostAtOnceFn = int32_t (*)();
using ResetFn = void (*)();

// The grammar module is a fake handle: GetProc answers only wTiP for it, with NoWord, and hands
// every other handle to dlsym as a dlopen handle.
constexpr intptr_t kGrammar = 2;
constexpr int kThreads = 8;
constexpr int kRounds = 60;

void* g_orth = nullptr;

int16_t NoWord(int32_t, SelectionRecord*) { return 0; }
void* GetProc(intptr_t module, const char* name) {
  if (module == kGrammar)
    return std::strcmp(name, "wTiP") == 0 ? reinterpret_cast<void*>(&NoWord) : nullptr;
  return ::dlsym(reinterpret_cast<void*>(module), name);
}
intptr_t IfXR(int32_t, int32_t, int32_t) { return 0; }

// A host semaphore over a mutex: taken by one thread, given back by the same.
struct Lock {
  std::mutex m;
};
intptr_t NewSem(int32_t) { return reinterpret_cast<intptr_t>(new Lock); }
// The timeout is ignored, so kSemaphoreForever and any other wait block until the same lock is
// given back.
int32_t WaitSem(intptr_t s, int32_t) {
  reinterpret_cast<Lock*>(s)->m.lock();
  return 0;
}
int32_t SignalSem(intptr_t s) {
  reinterpret_cast<Lock*>(s)->m.unlock();
  return 0;
}
int32_t DeleteSem(intptr_t s) {
  delete reinterpret_cast<Lock*>(s);
  return 0;
}

class DictionarySerial : public ::testing::Test {
 protected:
  void SetUp() override {
    g_orth = ::dlopen(ORTH_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(g_orth, nullptr) << ::dlerror();
    reinterpret_cast<ResetFn>(::dlsym(g_orth, "OrthTest_Reset"))();
    mostAtOnce_ = reinterpret_cast<MostAtOnceFn>(::dlsym(g_orth, "OrthTest_MostAtOnce"));
    g_state = dico::ModuleState{};
    bound::myGetProcAddress = &GetProc;
    bound::myNewSemaphore = &NewSem;
    bound::myWaitSemaphore = &WaitSem;
    bound::mySignalSemaphore = &SignalSem;
    bound::myDeleteSemaphore = &DeleteSem;
    bound::ifXR = &IfXR;
    g_state.spelling = reinterpret_cast<intptr_t>(g_orth);
    g_state.grammar = kGrammar;
    // Once a call semaphore is set, every g_sibling function bound with serialisation waits on it,
    // while g_raw calls do not.
    g_state.callSemaphore = NewSem(1);
    g_state.idleSemaphore = NewSem(1);
    ASSERT_TRUE(dico::BindSiblingFunctions());
    // A store with a few entries, opened as the module opens it.
    char folder[] = "/tmp/dico-serial-XXXXXX";
    // mkdtemp replaces the Xs in place, so folder holds the real directory name afterwards.
    ASSERT_NE(::mkdtemp(folder), nullptr);
    folder_ = folder;
    store_ = folder_ + "/store";
    std::ofstream(store_) << "[orth]\nmaison\tnf\t0x12\tmaison\nbeau\taj\t0x20\tbeau\n";
    DictServiceRecord add{};
    std::memcpy(add.tag, "iDLL", 4);
    // The store is added and then opened through the serialised DiSv, as the module opens it, and
    // add.index becomes the session for every lookup.
    ASSERT_EQ(dico::g_sibling.DiSv(0, kDicoServiceAdd, &add), 0);
    session_ = add.index;
    DictServiceRecord open{};
    std::memcpy(open.tag, "iDLL", 4);
    open.bits = kDicoServiceUseNames;
    open.mainName = open.secondName = store_.c_str();
    ASSERT_EQ(dico::g_sibling.DiSv(session_, kDicoServiceOpen, &open), 0);
  }
  void TearDown() override {
    // The queue still holding deferred calls is freed before the idle semaphore that guards it is
    // deleted.
    dico::FreeIdleQueue();
    dico::ClearSiblingFunctions();
    DeleteSem(g_state.callSemaphore);
    DeleteSem(g_state.idleSemaphore);
    g_state = dico::ModuleState{};
    std::remove(store_.c_str());
    ::rmdir(folder_.c_str());
    if (g_orth != nullptr) ::dlclose(g_orth);
  }
  MostAtOnceFn mostAtOnce_ = nullptr;
  std::string folder_, store_;
  int16_t session_ = -1;
};

// One deferred call: a lookup through the wrapper, as a queued lookup would make it.
void DeferredLookup(void* session) {
  char word[] = "beau";
  // The session arrives through the void* argument as an integer and is narrowed back to int16_t.
  dico::g_sibling.BdFLwO(int16_t(reinterpret_cast<intptr_t>(session)), word, 0, nullptr, 0, 0);
}

TEST_F(DictionarySerial, UnserialisedCallsMeetInTheStandIn) {
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this] {
      char word[] = "maison";
      for (int i = 0; i < kRounds; ++i) dico::g_raw.BdFLwO(session_, word, 0, nullptr, 0, 0);
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_GT(mostAtOnce_(), 1);
}

TEST_F(DictionarySerial, LookupsAndDeferredCallsNeverOverlap) {
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < kRounds; ++i) {
        char word[] = "maison";
        EXPECT_EQ(dico::g_sibling.BdFLwO(session_, word, 0, nullptr, 0, 0), 1);
        char letter = 0;
        dico::g_sibling.SyEE(session_, 0, "maison\tnf\t0x12\tmaison", 1, nullptr, &letter, 1);
        EXPECT_EQ(dico::g_sibling.SMfFL("0x12", 0), 0x12);
        // Half of the rounds, by the parity of i + t, queue a DeferredLookup with no delay; the
        // other half only give the queue an Idle tick.
        if ((i + t) % 2 == 0) {
          dico::Idle(-1, &DeferredLookup, reinterpret_cast<void*>(intptr_t(session_)));
        } else {
          dico::Idle(0, nullptr, nullptr);
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  while (dico::IdleQueueLength() > 0) dico::Idle(0, nullptr, nullptr);
  // 1 means no two spelling calls ever overlapped, whether they came from lookups, queued calls or
  // the store setup.
  EXPECT_EQ(mostAtOnce_(), 1);
}

}  // namespace
