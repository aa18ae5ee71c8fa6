/*
 * Finds and talks to the integrator. ADAPT_BindIntegrator asks the menu server for the integrator
 * module's path, falling back to an older integrator's window and a global atom. It then loads or
 * reuses that module and looks up its request function. ADAPT_SendToIntegrator routes each coded
 * request to that function or to the integrator window, by WM_COPYDATA or a posted message.
 * ADAPT_FetchIntegrationData binds, stores the function, then builds an EngineRecord from a fixed
 * sequence of requests. gFunction and gWindow are shared by all requests, and modules this file
 * loads are kept in gLoadedModules until static destruction.
 */
#include "adapters/framework/integrator_client.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/ipc/bser_message.h"
#include "platform/ipc/ipc_transport.h"
#include "platform/system/fs_names.h"
#include "platform/system/sys_library.h"
#include "platform/system/sys_module_name.h"
#include "platform/system/sys_path.h"
#include "platform/system/sys_path_native.h"
#include "platform/text/text_convert.h"
#include "standins/kernel/kernel.h"
#include "standins/winsys/atom_table.h"
#include "standins/winsys/winsys.h"

namespace {

// Set by ADAPT_SetIntegratorFunction; read by every request (user-interface thread).
IntegratorRequestFn gFunction = nullptr;
// When 0, the window route looks the integrator window up by class for each request.
winsys::Window gWindow = 0;
// Modules loaded from an answered path stay loaded (and their records reachable) as long as
// the adapter is; they are given back when the adapter itself is unloaded, which would
// otherwise lose their handles.
struct LoadedModules {
  std::vector<SysLibrary*> libraries;
  // Runs at static destruction, so each module loaded here is unloaded only when this module's
  // globals are torn down.
  ~LoadedModules() {
    for (SysLibrary* library : libraries) DLIB_Unload(library);
  }
};
LoadedModules gLoadedModules;

// The size of every path buffer here, terminator included.
constexpr int32_t kPathSize = 260;
constexpr char kMenuServerEndpoint[] = "_BrevMenuServer_";
constexpr char kHookPathMessage[] = "getHookPath";
constexpr char kRequestFunctionName[] = "_GetIntegratorData@16";

// Writes the bytes low first whatever the machine's byte order, matching the little-endian header.
void Put32(uint8_t* at, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
  at[2] = static_cast<uint8_t>(v >> 16);
  at[3] = static_cast<uint8_t>(v >> 24);
}

// The path the menu server names for "getHookPath" into path (kPathSize bytes): true when
// read. The IPC library is started around the call unless the process runs it already. A menu
// host that does not answer (stopped or hung) holds the host's open up for the bound only.
bool AskMenuServer(char* path) {
  // Terminated at the end only when this call started the library; IPC_Init failing is taken as
  // the process running it already.
  const bool started = IPC_Init() == 0;
  bool known = false;
  IpcEndpoint endpoint{};
  IpcConnection* connection = nullptr;
  // Waits at most kMenuServerAnswerWaitMs to connect; on failure path stays untouched and the
  // result is false.
  if (IPC_MakeEndpoint(kMenuServerEndpoint, &endpoint) == 0 &&
      IPC_ConnectWithin(&connection, &endpoint, kMenuServerAnswerWaitMs, nullptr) == 0) {
    IpcMessage* message = MSG_Create(0);
    IpcReply* reply = nullptr;
    int32_t called = -1;
    // The request carries only its name field; the call is made only when the message was built.
    if (message != nullptr && MSG_Put(message, "_msgName", BSER_STRING, kHookPathMessage) == 0)
      called = IPC_Call(connection, MSG_Size(message), MSG_Data(message), &reply);
    MSG_Free(message);
    if (called == 0 && reply != nullptr) {
      IpcMessageReader* reader = MSG_OpenReader(IPC_ReplyData(reply), IPC_ReplySize(reply), 0);
      // Reads the "path" string into the 260-byte buffer; any failure leaves known false.
      if (reader != nullptr) known = MSG_Get(reader, "path", BSER_STRING, path, kPathSize) == 0;
      MSG_CloseReader(reader);
    }
    IPC_FreeReply(reply);
    IPC_Disconnect(connection);
  }
  if (started) IPC_Term();
  // An empty answered path counts as no answer.
  return known && path[0] != '\0';
}

// The path an older integrator's window names through a global atom (request 6), in the
// file functions' form: true when one was answered and could be read.
bool AskIntegratorWindow(winsys::Window window, char* path, bool* reached) {
  // Stores the given window and clears the function, so the request goes through that window, or
  // one found by class when window is 0.
  ADAPT_SetIntegratorFunction(window, nullptr);
  int32_t answer = 0;
  *reached = ADAPT_SendToIntegrator(0, integ_route::kRequestModulePath, nullptr, 0, &answer) == 1;
  // Only 1 to 0xFFFF can be an atom; reached still tells the caller the window answered.
  if (!*reached || answer <= 0 || answer > 0xFFFF) return false;
  char16_t name[kPathSize] = {};
  if (winsys::GlobalGetAtomName(static_cast<winsys::Atom>(answer), name, kPathSize) == 0)
    return false;
  // The atom's UTF-16 name is turned into Windows-1252 text of at most kPathSize bytes, then into
  // the file functions' form in place.
  if (TXT_Utf16ToCp1252Z(name, path, kPathSize) != 0) return false;
  FS_ToFileApi(path, path);
  return path[0] != '\0';
}

// A SysPath for an answered path (Windows-1252 text in the file functions' form).
SysPath* PathOfAnswer(const char* answered) {
  char ansi[kPathSize];
  // Copying and terminating at the last byte keeps an unterminated answer from being read past 260
  // bytes.
  std::memcpy(ansi, answered, kPathSize);
  ansi[kPathSize - 1] = '\0';
  FS_FromFileApi(ansi, ansi);
  // Three UTF-8 bytes per Windows-1252 character is the most the conversion can need.
  char utf8[kPathSize * 3];
  if (TXT_Cp1252ToUtf8(ansi, utf8, sizeof utf8) != 0) return nullptr;
  return PATH_FromUtf8(utf8);
}

// False when either name fails to convert, so such names never match.
bool SameFileName(const char* a, const char* b) {
  char ua[kPathSize * 3], ub[kPathSize * 3];
  return TXT_Cp1252ToUtf8(a, ua, sizeof ua) == 0 && TXT_Cp1252ToUtf8(b, ub, sizeof ub) == 0 &&
         PATH_NamesEqualFolded(ua, ub);
}

// The integrator module of that path: the one loaded from it already, else newly loaded
// (kept for the life of the process). NULL when neither works.
void* IntegratorModule(const char* answered) {
  SysPath* path = PathOfAnswer(answered);
  if (path == nullptr) return nullptr;
  void* module = DLIB_FindLoadedModule(path);
  char loadedName[kPathSize];
  // A module loaded from that path is reused only when its file name equals the answer; otherwise
  // it is loaded again from the path.
  if (module != nullptr && !(DLIB_GetModuleFileName(module, loadedName, kPathSize) > 0 &&
                             SameFileName(loadedName, answered)))
    module = nullptr;
  if (module == nullptr) {
    SysLibrary* library = DLIB_Load(path);
    if (library != nullptr) {
      module = DLIB_GetHandle(library);
      // Kept so the library is unloaded by gLoadedModules at static destruction.
      gLoadedModules.libraries.push_back(library);
    }
  }
  PATH_Free(path);
  return module;
}

int32_t SendThroughWindow(int32_t value, int32_t code, void* buffer, int32_t size,
                          int32_t* answer) {
  // Any failure before the post or send returns 0 with *answer left at the caller's 0.
  winsys::Window window =
      gWindow != 0 ? gWindow : winsys::FindWindow(kIntegratorWindowClass, nullptr);
  if (window == 0) return 0;
  // The older integrator is still starting while its start event exists.
  kernel::Handle starting = kernel::OpenEvent(kIntegratorStartEvent);
  if (starting != 0) {
    kernel::CloseHandle(starting);
    return 0;
  }
  // The route bits stay in plainCode; only kPost is cleared.
  const int32_t plainCode = code & ~integ_route::kPost;
  if ((code & integ_route::kPost) != 0) {
    // A post carries one word at most, so only sizes 0 and 4 are accepted.
    if (size != 0 && size != 4) {
      *answer = kIntegClientBadPostSize;
      return 1;
    }
    // For example, value 5 and code 0x2003 post kIntegPostValue with wParam 3 and lParam 5.
    const winsys::WParam wp = static_cast<uint32_t>(plainCode) & 0xFFFF;
    winsys::LParam lp = value;
    uint32_t message = kIntegPostValue;
    // Value -1 has no room for itself, so lParam carries the 4 data bytes instead, or 0 without
    // data.
    if (value == -1) {
      message = kIntegPostMinusOne;
      int32_t data = 0;
      if (size == 4) std::memcpy(&data, buffer, 4);
      lp = data;
    }
    *answer = winsys::PostMessage(window, message, wp, lp) ? 0 : kIntegClientPostFailed;
    return 1;
  }
  // For 8 data bytes: a 28-byte block with 1, value, code, 8 and 20 in its header, then the data
  // at offset 20.
  const size_t total = integ_copydata::kHeaderSize + static_cast<size_t>(size);
  auto* block = static_cast<uint8_t*>(std::malloc(total));
  if (block == nullptr) {
    *answer = kIntegClientNoMemory;
    return 1;
  }
  Put32(block + integ_copydata::kOne, 1);
  Put32(block + integ_copydata::kValue, value);
  Put32(block + integ_copydata::kCode, plainCode);
  Put32(block + integ_copydata::kSize, size);
  Put32(block + integ_copydata::kOffset, static_cast<int32_t>(integ_copydata::kHeaderSize));
  if (size > 0) std::memcpy(block + integ_copydata::kHeaderSize, buffer, static_cast<size_t>(size));
  winsys::CopyData data{kIntegCopyDataValue, static_cast<uint32_t>(total), block};
  *answer = static_cast<int32_t>(
      winsys::SendMessage(window, winsys::WM_COPYDATA, 0, reinterpret_cast<winsys::LParam>(&data)));
  std::free(block);
  return 1;
}

}  // namespace

void ADAPT_SetIntegratorFunction(winsys::Window window, IntegratorRequestFn function) {
  gWindow = window;
  gFunction = function;
}

int32_t ADAPT_SendToIntegrator(int32_t value, int32_t code, void* buffer, int32_t size,
                               int32_t* answer) {
  int32_t ignored = 0;
  // Lets callers pass NULL; every path still writes *answer.
  if (answer == nullptr) answer = &ignored;
  *answer = 0;
  // The value is taken as the window and the buffer as the function, and nothing is sent.
  if (code == integ_route::kStoreFunction) {
    ADAPT_SetIntegratorFunction(static_cast<winsys::Window>(value),
                                reinterpret_cast<IntegratorRequestFn>(buffer));
    return 1;
  }
  // Negative sizes are also treated as 0, so no bytes are copied or sent.
  if (buffer == nullptr || size < 0) size = 0;
  const int32_t route = code & integ_route::kRouteMask;
  // The only route that fails without trying the window.
  if (route == integ_route::kFunctionOnly && gFunction == nullptr) {
    *answer = kIntegClientNoFunction;
    return 0;
  }
  // Route 0x4000 with a bound function, e.g. code 0x4005, calls it; unbound, the same code goes to
  // the window. Routes 0 and 0x8000 always go to the window.
  if ((route == integ_route::kFunctionOnly || route == integ_route::kFunctionFirst) &&
      gFunction != nullptr) {
    *answer = gFunction(value, code, buffer, size);
    return 1;
  }
  return SendThroughWindow(value, code, buffer, size, answer);
}

int32_t ADAPT_BindIntegrator(winsys::Window window, IntegratorRequestFn* slot) {
  char path[kPathSize] = {};
  // The menu server is asked first; the window is tried only when it gives no path.
  if (!AskMenuServer(path)) {
    bool reached = false;
    if (!AskIntegratorWindow(window, path, &reached))
      return reached ? kIntegratorReached : kIntegratorNotReached;
  }
  void* module = IntegratorModule(path);
  // A path that could not be loaded still counts as reached, with *slot left as it was.
  if (module == nullptr) return kIntegratorReached;
  // A function already in *slot is kept, and a module without the symbol sets it to NULL.
  if (slot != nullptr && *slot == nullptr)
    *slot =
        reinterpret_cast<IntegratorRequestFn>(DLIB_GetModuleSymbol(module, kRequestFunctionName));
  return kIntegratorReached;
}

void ADAPT_FreeEngineRecord(EngineRecord* record) {
  if (record == nullptr) return;
  // The three strings are freed before the IntegratorRecord that points to them; freeing NULL
  // entries is allowed.
  if (record->integrator != nullptr) {
    std::free(record->integrator->configPath);
    std::free(record->integrator->text24);
    std::free(record->integrator->text28);
    std::free(record->integrator);
  }
  std::free(record->installations);
  std::free(record);
}

namespace {

bool Delivered(int32_t code, void* buffer, int32_t size, int32_t* answer) {
  return ADAPT_SendToIntegrator(0, code, buffer, size, answer) == 1;
}

// The installation table into the record (count and entries) and the first kind-2 entry.
int32_t FetchInstallations(EngineRecord* record) {
  int32_t answer = 0;
  int32_t count = 0;
  // The count comes back through a 4-byte buffer; a failed delivery leaves the record without a
  // table.
  if (!Delivered(kGetInstallCount, &count, 4, &answer)) return kIntegFetchRequestFailed;
  // The record holds the count in 16 bits: a larger one cannot be an installation count.
  if (count < 0 || count > 0xFFFF) return kIntegFetchRequestFailed;
  // With a count of 0 no table is made, and the search below finds no kind-2 entry.
  if (count > 0) {
    record->installations = static_cast<InstallationInfo*>(
        std::calloc(static_cast<size_t>(count), sizeof(InstallationInfo)));
    if (record->installations == nullptr) return kIntegFetchNoMemory;
    const auto bytes = static_cast<int32_t>(static_cast<size_t>(count) * sizeof(InstallationInfo));
    // The table must be delivered and answered with 0; the allocated table stays in the record for
    // ADAPT_FreeEngineRecord.
    if (!Delivered(kGetInstallTable, record->installations, bytes, &answer) || answer != 0)
      return kIntegFetchRequestFailed;
  }
  record->installCount = static_cast<uint16_t>(count);
  // The selected kind is set before the search, so it is 2 even when no entry has that kind.
  record->selectedKind = kAdapterInstallationKind;
  for (int32_t i = 0; i < count; ++i) {
    if (record->installations[i].kind == kAdapterInstallationKind) {
      record->selectedIndex = static_cast<uint16_t>(i);
      return kIntegFetchBuilt;
    }
  }
  // The table and count stay in the record, but the caller frees the whole record on this result.
  return kIntegFetchNoKind2;
}

int32_t FetchIntegratorRecord(IntegratorRecord* integrator) {
  // The version is set before the request, so the integrator sees it in the record it fills.
  integrator->version = kIntegratorRecordVersion;
  // All three are allocated zeroed before the request, so the integrator writes into them and an
  // unwritten string reads as empty.
  char** buffers[] = {&integrator->text24, &integrator->configPath, &integrator->text28};
  for (char** buffer : buffers) {
    *buffer = static_cast<char*>(std::calloc(1, kIntegratorStringSize));
    if (*buffer == nullptr) return kIntegFetchNoMemory;
  }
  int32_t answer = 0;
  if (!Delivered(kGetIntegratorRecord, integrator, sizeof(IntegratorRecord), &answer))
    return kIntegFetchRequestFailed;
  // Empty strings at offsets 24 and 28 are dropped to NULL; configPath stays even when empty.
  for (char** buffer : {&integrator->text24, &integrator->text28}) {
    if ((*buffer)[0] == '\0') {
      std::free(*buffer);
      *buffer = nullptr;
    }
  }
  return kIntegFetchBuilt;
}

int32_t BuildEngineRecord(int32_t flags, void* adapterModule, winsys::Window hostWindow,
                          EngineRecord* record) {
  record->integrator = static_cast<IntegratorRecord*>(std::calloc(1, sizeof(IntegratorRecord)));
  if (record->integrator == nullptr) return kIntegFetchNoMemory;
  record->version = kEngineRecordVersion;
  // Bit 0 of the caller's flags is never passed on.
  record->flags = flags & ~1;
  record->ownerModule = adapterModule;
  record->hostWindow = hostWindow;
  // The reserved word: asked for as the integrator expects, but the record's field at that
  // place is the adapters-folder pointer here, which an integer is never made into.
  int32_t reserved = 0;
  int32_t answer = 0;
  if (!Delivered(kGetReserved, &reserved, 4, &answer)) return kIntegFetchRequestFailed;
  // The installations are fetched before the IntegratorRecord; a failure there skips the
  // IntegratorRecord request.
  int32_t result = FetchInstallations(record);
  if (result != kIntegFetchBuilt) return result;
  record->reserved28 = 0;
  return FetchIntegratorRecord(record->integrator);
}

}  // namespace

int32_t ADAPT_FetchIntegrationData(int32_t flags, void* adapterModule, winsys::Window hostWindow,
                                   EngineRecord** out) {
  // Cleared first, so *out is NULL on every failure.
  if (out != nullptr) *out = nullptr;
  IntegratorRequestFn function = nullptr;
  if (ADAPT_BindIntegrator(0, &function) == kIntegratorNotReached) return kIntegFetchNoIntegrator;
  // Reached but without "_GetIntegratorData@16" found counts as a failed request.
  if (function == nullptr) return kIntegFetchRequestFailed;
  // Window 0 with the function: the following requests use the function routes, and window routes
  // look the window up by class.
  ADAPT_SetIntegratorFunction(0, function);
  auto* record = static_cast<EngineRecord*>(std::calloc(1, sizeof(EngineRecord)));
  if (record == nullptr) return kIntegFetchNoMemory;
  int32_t result = BuildEngineRecord(flags, adapterModule, hostWindow, record);
  // With a NULL out the record is still built and then freed, so only the result remains.
  if (result != kIntegFetchBuilt || out == nullptr) {
    ADAPT_FreeEngineRecord(record);
    return result;
  }
  *out = record;
  return kIntegFetchBuilt;
}

int32_t ADAPT_CheckAdapterModule(int32_t value, void* adapterModule) {
  char path[kPathSize];
  if (DLIB_GetModuleFileName(adapterModule, path, kPathSize) == 0) return 0;
  // Only the part after the last backslash is sent; a path without one is sent whole.
  const char* slash = std::strrchr(path, '\\');
  const char* name = slash != nullptr ? slash + 1 : path;
  StandardAdapterRequest request{kAdapterModuleRequestVersion, name, 0, nullptr};
  int32_t answer = 0;
  if (ADAPT_SendToIntegrator(value, kGetStandardAdapter, &request, sizeof request, &answer) != 1)
    return 0;
  // Accepted only when the integrator answered 0 and did not set kAdapterRefused in the request it
  // filled.
  return answer == 0 && (request.adapterFlags & kAdapterRefused) == 0 ? 1 : 0;
}
