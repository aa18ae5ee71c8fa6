// The toolbox and engine services the dictionary module calls (interfaces/engine_toolbox.h):
// counting semaphores, a tick count the test drives, the current folder as a value of the
// engine (the process's working folder never changes) with module loading by absolute path,
// window placements kept in memory, menu entries, links opened in
// a browser and the engine's own show-in-dictionary handling, the last three recorded in the
// call log and answered from the script. Any thread.
//
// Test API (exports of the engine library):
//   void     EngineTest_SetTicks(uint32_t ticks)    the value myTickCount answers from now on
//   int32_t  EngineTest_Semaphores()                semaphores made and not deleted
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>

#include "interfaces/engine_toolbox.h"
#include "standins/engine/engine_english.h"
#include "standins/engine/offered_names.h"
#include "standins/engine/sibling_args.h"
#include "standins/engine/standin_script.h"
#include "standins/standin_export.h"

namespace engine_standin {
namespace {

// Returned on success by the semaphore, folder, library and placement calls.
constexpr int32_t kDone = 0;
// Returned for a null argument, an unknown semaphore handle or a folder text too long for
// kVolumeSize.
constexpr int32_t kBadArgument = -1;
// Returned when a bare name has no current folder to lie in, when a path is not absolute, or when
// LoadModule fails.
constexpr int32_t kNotLoaded = 1;

// count is guarded by the semaphore's own lock, not g_lock. Waiters sleep on changed until count
// is above 0.
struct Semaphore {
  std::mutex lock;
  std::condition_variable changed;
  int32_t count = 0;
};

// Guards the semaphore set, ticks, current folder and placements. It is released before
// myWaitSemaphore blocks, because Find returns before s->lock is taken.
std::mutex g_lock;
// Handles are checked by membership, so a deleted or unknown handle gives kBadArgument instead of
// being dereferenced.
std::set<Semaphore*> g_semaphores;
uint32_t g_ticks = 0;
// The folder text as mySetVol last stored it, unconverted; it is empty until the first mySetVol.
std::string g_volume;
// Keyed by (key text, window id, part), each entry holds the 32-bit and 16-bit values WwOz last
// stored.
std::map<std::tuple<std::string, int32_t, int32_t>, std::pair<int32_t, int16_t>> g_placements;

// A folder as the system names it ("Z:\\dir\\") in the native form ("/dir/").
std::string NativeFolder(const std::string& name) {
  // Example: "Z:\dict\fr\" gives "/dict/fr/". A name without a Z: or z: drive, such as "C:\x" or
  // "dir", is returned unchanged.
  if (name.size() < 2 || (name[0] != 'Z' && name[0] != 'z') || name[1] != ':') return name;
  std::string path = name.substr(2);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

Semaphore* Find(intptr_t handle) {
  std::lock_guard<std::mutex> hold(g_lock);
  auto* s = reinterpret_cast<Semaphore*>(handle);
  return g_semaphores.count(s) != 0 ? s : nullptr;
}

}  // namespace
}  // namespace engine_standin

using engine_standin::Args;
using engine_standin::Call;
using engine_standin::LogCall;

// The length of the engine's pseudo-character sequence at a position: the stand-in's texts
// hold none.
extern "C" STANDIN_API int32_t GBaI(const char*, int32_t, int32_t) { return 0; }

// A negative initial count or a failed allocation gives handle 0.
extern "C" STANDIN_API intptr_t myNewSemaphore(int32_t count) {
  if (count < 0) return 0;
  auto* s = new (std::nothrow) engine_standin::Semaphore;
  if (s == nullptr) return 0;
  s->count = count;
  std::lock_guard<std::mutex> hold(engine_standin::g_lock);
  engine_standin::g_semaphores.insert(s);
  return reinterpret_cast<intptr_t>(s);
}

extern "C" STANDIN_API int32_t myWaitSemaphore(intptr_t handle, int32_t timeout) {
  engine_standin::Semaphore* s = engine_standin::Find(handle);
  if (s == nullptr) return engine_standin::kBadArgument;
  std::unique_lock<std::mutex> hold(s->lock);
  auto ready = [s] { return s->count > 0; };
  // Any other negative timeout is treated as 0, a single check. The predicate form also absorbs
  // spurious wakeups.
  if (timeout == kSemaphoreForever) {
    s->changed.wait(hold, ready);
  } else if (!s->changed.wait_for(hold, std::chrono::milliseconds(timeout < 0 ? 0 : timeout),
                                  ready)) {
    return kSemaphoreTimedOut;
  }
  // Taken under s->lock, so two waiters woken together cannot both take the last unit.
  --s->count;
  return kSemaphoreTaken;
}

extern "C" STANDIN_API int32_t mySignalSemaphore(intptr_t handle) {
  engine_standin::Semaphore* s = engine_standin::Find(handle);
  if (s == nullptr) return engine_standin::kBadArgument;
  {
    std::lock_guard<std::mutex> hold(s->lock);
    ++s->count;
  }
  // Notified after the lock is released. One waiter is woken per signal, matching the one unit
  // added.
  s->changed.notify_one();
  return engine_standin::kDone;
}

extern "C" STANDIN_API int32_t myDeleteSemaphore(intptr_t handle) {
  auto* s = reinterpret_cast<engine_standin::Semaphore*>(handle);
  {
    std::lock_guard<std::mutex> hold(engine_standin::g_lock);
    // Removed from the set before it is freed, so deleting the same handle twice gives
    // kBadArgument the second time.
    if (engine_standin::g_semaphores.erase(s) == 0) return engine_standin::kBadArgument;
  }
  delete s;
  return engine_standin::kDone;
}

// Not real time: it holds the last EngineTest_SetTicks value, starting at 0.
extern "C" STANDIN_API uint32_t myTickCount() {
  std::lock_guard<std::mutex> hold(engine_standin::g_lock);
  return engine_standin::g_ticks;
}

extern "C" STANDIN_API int32_t myGetVol(char* folder) {
  if (folder == nullptr) return engine_standin::kBadArgument;
  std::lock_guard<std::mutex> hold(engine_standin::g_lock);
  const std::string& v = engine_standin::g_volume;
  // Copies the text with its zero byte; before any mySetVol this is an empty string.
  if (v.size() >= size_t(kVolumeSize)) return engine_standin::kBadArgument;
  std::memcpy(folder, v.c_str(), v.size() + 1);
  return engine_standin::kDone;
}

extern "C" STANDIN_API int32_t mySetVol(const char* folder) {
  // Logged before the checks, so refused calls also appear in the call log.
  LogCall(std::string("mySetVol ") + (folder != nullptr ? folder : "null"));
  if (folder == nullptr || std::strlen(folder) >= size_t(kVolumeSize))
    return engine_standin::kBadArgument;
  std::lock_guard<std::mutex> hold(engine_standin::g_lock);
  engine_standin::g_volume = folder;
  return engine_standin::kDone;
}

// A name with a folder is taken as it is; a bare name lies in the current folder. Only
// absolute paths are loaded, so the process's working folder never decides.
extern "C" STANDIN_API int32_t myOuvrirDLL(const char* name, intptr_t* handle, int32_t flags) {
  LogCall(std::string("myOuvrirDLL ") + (name != nullptr ? name : "null") + Args({flags}));
  // Cleared first, so every failure after this point leaves the handle at 0.
  if (handle != nullptr) *handle = 0;
  if (name == nullptr || handle == nullptr || *name == 0) return engine_standin::kBadArgument;
  std::string path = engine_standin::NativeFolder(name);
  // A bare name is joined to the current folder. Example: with folder "Z:\mods\", "lists.so"
  // becomes "/mods/lists.so". "Z:\mods\x.so" already has a slash and is taken as "/mods/x.so".
  if (path.find('/') == std::string::npos) {
    std::lock_guard<std::mutex> hold(engine_standin::g_lock);
    const std::string v = engine_standin::NativeFolder(engine_standin::g_volume);
    if (v.empty()) return engine_standin::kNotLoaded;
    path = v + (v.back() == '/' ? "" : "/") + path;
  }
  // A relative name with a folder, such as "sub/x.so", is refused here instead of being resolved
  // against the working folder.
  if (path[0] != '/') return engine_standin::kNotLoaded;
  *handle = engine_standin::LoadModule(path);
  return *handle != 0 ? engine_standin::kDone : engine_standin::kNotLoaded;
}

extern "C" STANDIN_API int32_t myFermerDLL(intptr_t handle) {
  // Answers kDone whatever the handle is.
  LogCall("myFermerDLL");
  engine_standin::UnloadModule(handle);
  return engine_standin::kDone;
}

extern "C" STANDIN_API int32_t RwOz(int32_t, const char* key, int32_t windowId, int16_t* value16,
                                    int32_t part) {
  LogCall(std::string("RwOz ") + (key != nullptr ? key : "null") + Args({windowId, part}));
  // An unknown placement answers the kNoPlacement pattern p as p times 0x10001, p in both 16-bit
  // halves, and p in *value16.
  int32_t value32 = int32_t(uint32_t(uint16_t(kNoPlacement)) * 0x10001u);
  int16_t small = kNoPlacement;
  if (key != nullptr) {
    std::lock_guard<std::mutex> hold(engine_standin::g_lock);
    auto it = engine_standin::g_placements.find({key, windowId, part});
    if (it != engine_standin::g_placements.end()) std::tie(value32, small) = it->second;
  }
  if (value16 != nullptr) *value16 = small;
  return value32;
}

extern "C" STANDIN_API int32_t WwOz(int32_t, const char* key, int32_t windowId, int32_t value32,
                                    int16_t value16, int32_t part) {
  LogCall(std::string("WwOz ") + (key != nullptr ? key : "null") +
          Args({windowId, value32, value16, part}));
  // Refused only after logging. An existing entry for the same key, window and part is
  // overwritten; the first argument is ignored.
  if (key == nullptr) return engine_standin::kBadArgument;
  std::lock_guard<std::mutex> hold(engine_standin::g_lock);
  engine_standin::g_placements[{key, windowId, part}] = {value32, value16};
  return engine_standin::kDone;
}

extern "C" STANDIN_API int32_t iMeL(int32_t kind, const char* text, int32_t position,
                                    int32_t commandWord) {
  // The text is quoted in the log line, and a null text is logged as an empty pair of quotes.
  return Call("iMeL", "iMeL" + Args({kind}) + " \"" + (text != nullptr ? text : "") + "\"" +
                          Args({position, commandWord}))
      .value;
}

extern "C" STANDIN_API int32_t nMID(int32_t zero) {
  return Call("nMID", "nMID" + Args({zero})).value;
}

extern "C" STANDIN_API int32_t myOpenLinkInBrowser(const char* address) {
  return Call("myOpenLinkInBrowser",
              std::string("myOpenLinkInBrowser ") + (address != nullptr ? address : "null"))
      .value;
}

extern "C" STANDIN_API int16_t ipSiDi(intptr_t, int32_t context, int16_t flags, const char* word,
                                      int16_t options, int32_t extra) {
  // The script's answer is truncated to 16 bits.
  return int16_t(Call("ipSiDi", "ipSiDi" + Args({context, flags}) + " \"" +
                                    (word != nullptr ? word : "") + "\"" + Args({options, extra}))
                     .value);
}

// Each export must have exactly the type the interface header declares, so a signature change
// fails at compile time, not at the module's call.
static_assert(std::is_same_v<decltype(myNewSemaphore), EngineNewSemaphoreFn>);
static_assert(std::is_same_v<decltype(myWaitSemaphore), EngineWaitSemaphoreFn>);
static_assert(std::is_same_v<decltype(mySignalSemaphore), EngineSignalSemaphoreFn>);
static_assert(std::is_same_v<decltype(myDeleteSemaphore), EngineDeleteSemaphoreFn>);
static_assert(std::is_same_v<decltype(myTickCount), EngineTickCountFn>);
static_assert(std::is_same_v<decltype(myGetVol), EngineGetVolFn>);
static_assert(std::is_same_v<decltype(mySetVol), EngineSetVolFn>);
static_assert(std::is_same_v<decltype(myOuvrirDLL), EngineOpenLibraryFn>);
static_assert(std::is_same_v<decltype(myFermerDLL), EngineCloseLibraryFn>);
static_assert(std::is_same_v<decltype(RwOz), EngineReadPlacementFn>);
static_assert(std::is_same_v<decltype(WwOz), EngineWritePlacementFn>);
static_assert(std::is_same_v<decltype(iMeL), EngineMenuEntryFn>);
static_assert(std::is_same_v<decltype(nMID), EngineMenuIdFn>);
static_assert(std::is_same_v<decltype(myOpenLinkInBrowser), EngineOpenLinkFn>);
static_assert(std::is_same_v<decltype(ipSiDi), EngineShowInDictionaryFn>);

namespace {

const engine_standin::OfferNames kDicoToolboxNames{
    {"GBaI", &GBaI},
    {"myNewSemaphore", &myNewSemaphore},
    {"myWaitSemaphore", &myWaitSemaphore},
    {"mySignalSemaphore", &mySignalSemaphore},
    {"myDeleteSemaphore", &myDeleteSemaphore},
    {"myTickCount", &myTickCount},
    {"myGetVol", &myGetVol},
    {"mySetVol", &mySetVol},
    {"myOuvrirDLL", &myOuvrirDLL},
    {"myFermerDLL", &myFermerDLL},
    {"RwOz", &RwOz},
    {"WwOz", &WwOz},
    {"iMeL", &iMeL},
    {"nMID", &nMID},
    {"myOpenLinkInBrowser", &myOpenLinkInBrowser},
    {"ipSiDi", &ipSiDi},
};

}  // namespace

// myTickCount answers exactly this value until the next call.
extern "C" STANDIN_API void EngineTest_SetTicks(uint32_t ticks) {
  std::lock_guard<std::mutex> hold(engine_standin::g_lock);
  engine_standin::g_ticks = ticks;
}

// Lets a test check that every semaphore a module made was also deleted.
extern "C" STANDIN_API int32_t EngineTest_Semaphores() {
  std::lock_guard<std::mutex> hold(engine_standin::g_lock);
  return int32_t(engine_standin::g_semaphores.size());
}
