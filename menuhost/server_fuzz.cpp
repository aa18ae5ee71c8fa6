// The menu server's handlers, both modes, on arbitrary request bytes; and the command-line
// splitting, which must give back what the quoting wrote and never write past the text.
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "menuhost/host_registry.h"
#include "menuhost/menu_server.h"
#include "platform/system/sys_command_line.h"
#include "standins/shellops/shellops.h"
#include "standins/winsys/winsys_test.h"
#include "standins/winsys/winsys_types.h"

namespace {

void SplitRoundTrip(const uint8_t* data, size_t size) {
  // The bytes as arguments separated by zero bytes, quoted into one line, split back.
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back().push_back(static_cast<char>(data[i]));
    }
  }
  std::string line;
  for (const auto& a : args) SYS_AppendArgument(&line, a);
  std::vector<char> text(line.begin(), line.end());
  text.push_back('\0');
  int32_t count = 0;
  char** parts = SYS_SplitCommandLine(text.data(), &count);
  if (parts == nullptr) std::abort();
  if (count != static_cast<int32_t>(args.size())) std::abort();
  for (int32_t i = 0; i < count; ++i)
    if (args[i] != parts[i]) std::abort();
  std::free(parts);
  // The raw bytes as a line: only the splitting's own bounds matter here.
  std::vector<char> raw(data, data + size);
  raw.push_back('\0');
  parts = SYS_SplitCommandLine(raw.data(), &count);
  std::free(parts);
}

}  // namespace

// A private runtime folder: "exit" and "loadBA" look for an editor, which must never be one of
// the user's own.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static char folder[] = "/tmp/brev-server-fuzz-XXXXXX";
  if (mkdtemp(folder) == nullptr) std::abort();
  setenv("XDG_RUNTIME_DIR", folder, 1);
  setenv("TMPDIR", folder, 1);
  setenv("XDG_DATA_HOME", folder, 1);
  // "copyWithElevation" must never touch a file: every consent box and prompt is declined.
  winsys::test::SetMessageBoxAnswerer(
      [](const winsys::test::MessageBoxShown&) { return winsys::IDCANCEL; });
  shellops::test::SetPromptAnswer(shellops::test::PromptAnswer::kCancel);
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SplitRoundTrip(data, size);
  int32_t replySize = 0;
  void* reply = nullptr;
  MENU_HandleServerRequest(nullptr, static_cast<int32_t>(size), data, &replySize, &reply);
  std::free(reply);
  reply = nullptr;
  MENU_HandleServerRequestReduced(nullptr, static_cast<int32_t>(size), data, &replySize, &reply);
  std::free(reply);
  HOST_FreeAll();
  return 0;
}
