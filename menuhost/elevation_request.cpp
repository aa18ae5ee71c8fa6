// "copyWithElevation" of the menu server: the request's paths and names, then one of the
// two elevated modes; the outcome travels in "ipError", never in the handler's result.
#include <memory>
#include <vector>

#include "menuhost/elevation.h"
#include "platform/ipc/bser_message.h"
#include "platform/system/sys_path.h"

namespace {

// Both paths are read into a buffer of this size, so a longer "dstPath" or "srcPath" makes MSG_Get
// fail and the request answers kElevBadRequest; the server test's 600-character destination checks
// this.
constexpr int32_t kRequestPathSize = 512;

struct PathDeleter {
  void operator()(SysPath* p) const { PATH_Free(p); }
};
using PathHolder = std::unique_ptr<SysPath, PathDeleter>;

// Reads "dstPath" before "srcPath" and stops at the first failure. The mere presence of
// "directoryCopy" chooses the folder mode, whatever its value. Otherwise the list mode runs, with
// an empty list and a count of 0 when no usable "parameter" came.
int32_t Run(const IpcMessageReader* reader) {
  char text[kRequestPathSize];
  if (MSG_Get(reader, "dstPath", BSER_STRING, text, kRequestPathSize) != 0) return kElevBadRequest;
  PathHolder destination(PATH_FromUtf8(text));
  if (!destination) return kElevNoMemory;
  if (MSG_Get(reader, "srcPath", BSER_STRING, text, kRequestPathSize) != 0) return kElevBadRequest;
  PathHolder source(PATH_FromUtf8(text));
  if (!source) return kElevNoMemory;
  int32_t kind = 0, size = 0;
  if (MSG_GetInfo(reader, "directoryCopy", &kind, &size) == 0)
    return ELEV_CopyIntoFolder(source.get(), destination.get());
  std::vector<char> list;
  int32_t count = 0;
  // Only a binary "parameter" with a positive size is read. Once it is there, "size" (the count of
  // names) is required, and a list without it answers kElevBadRequest.
  if (MSG_GetInfo(reader, "parameter", &kind, &size) == 0 && kind == BSER_BINARY && size > 0) {
    try {
      list.resize(static_cast<size_t>(size));
    } catch (...) {
      return kElevNoMemory;
    }
    int32_t got = size;
    if (MSG_Get(reader, "parameter", BSER_BINARY, list.data(), &got) != 0) return kElevNoMemory;
    // MSG_Get updates `got` to the bytes it actually copied, so the list shrinks to them before
    // its size is passed on.
    list.resize(static_cast<size_t>(got));
    if (MSG_Get(reader, "size", BSER_INT32, &count) != 0) return kElevBadRequest;
  }
  return ELEV_CopyFileAndDelete(source.get(), destination.get(), count, list.data(),
                                static_cast<int32_t>(list.size()));
}

}  // namespace

int32_t MENU_HandleCopyWithElevation(const IpcMessageReader* reader, IpcMessage* reply) {
  // Every outcome of Run, including bad requests and declines, travels in "ipError"; the handler
  // itself answers 0.
  MSG_Put(reply, "ipError", BSER_INT32, Run(reader));
  return 0;
}
