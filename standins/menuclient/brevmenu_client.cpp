// brevmenu-client: sends one message to the menu host's server "_BrevMenuServer_" and prints
// the reply's entries, one a line ("name: value"), with values as a person reads them (a
// version as its dotted text, host ids by what they stand for, lists by their entries). For
// people and scripts driving a running menu host without its user interface.
// Exit status: 0 answered; 1 no menu host in the runtime folder, no answer within the
// time-out, or the server refused the request; 2 a usage error, which names the argument at
// fault. The usage text below lists the commands. What the user typed and what the server
// answered are shown escaped for the terminal (interfaces/terminal_text.h): a backslash of a
// path is shown doubled.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "interfaces/backslash_name.h"
#include "interfaces/terminal_text.h"
#include "standins/ipcpeer/ipc_peer.h"
#include "standins/private_folder.h"
#include "standins/rpc/rpc_test.h"

namespace {

using ipc_peer::Record;

constexpr char kUsage[] =
    "usage: brevmenu-client [--timeout S] COMMAND [ARGUMENTS]\n"
    "Sends one message to the menu host's server \"_BrevMenuServer_\" in this user's runtime\n"
    "folder ($XDG_RUNTIME_DIR) and prints the reply's entries, one a line.\n"
    "  --timeout S             give up when the menu host has not answered after S seconds\n"
    "                          (default 30; for copy, which waits for the user, none; 0 none)\n"
    "  version                 the menu host's version (\"getVersion\")\n"
    "  bm-path                 the menu host's program file (\"getBMPath\")\n"
    "  hook-path               the loaded copy of the hook library (\"getHookPath\")\n"
    "  hosts                   the registered host processes (\"getRegisteredHosts\")\n"
    "  load-ba [O [ID]]        \"loadBA\": ID -2 (the default) starts the editor unless it runs,\n"
    "                          waiting up to 10 s for its server when O is not 0; ID -1 quits\n"
    "                          and restarts the menu host through the reloader\n"
    "  register ID             \"registerHost\": the process ID runs an adapter (-2: the editor)\n"
    "  unregister ID           \"unregisterHost\": the same, when it leaves\n"
    "  exit [O]                \"exit\": O 0 (the default) quits once the editor has ended;\n"
    "                          otherwise the editor is asked to exit with its option 1 (O has\n"
    "                          bit 0) or 2 (bit 1) and the menu host quits at once\n"
    "  hotkey-change K O...    \"hotKeyChange\": each pair of a key word K and an owner value O\n"
    "                          (the command the owner gets). K: a virtual key in bits 0-7, or a\n"
    "                          character with 0x100; 0x1000000 Alt, 0x2000000 Shift,\n"
    "                          0x4000000 Ctrl. Example: 0x6000056 0x10000 is Ctrl+Shift+V\n"
    "  hotkey-remove K O...    \"hotKeyRemove\": the same pairs\n"
    "  copy DST SRC --dir      \"copyWithElevation\": the file or folder SRC into the folder DST\n"
    "  copy DST SRC [NAME...]  the file SRC into the folder DST, deleting the NAMEs there;\n"
    "                          DST and SRC are POSIX paths, or Windows-style ones with a drive\n"
    "Numbers are decimal or 0x hexadecimal. Exit status: 0 answered, 1 no menu host, no\n"
    "answer in time or the request refused, 2 usage error.\n";

constexpr unsigned kDefaultTimeoutSeconds = 30;

int Usage(FILE* out, int status) {
  std::fputs(kUsage, out);
  return status;
}

// A usage error: what is wrong, naming the argument, then the usage.
int UsageError(const std::string& what) {
  std::fprintf(stderr, "brevmenu-client: %s\n", what.c_str());
  return Usage(stderr, 2);
}

// What the user typed or the server answered, as the terminal shows it.
std::string Shown(const std::string& text) { return terminal_text::Escaped(text); }
std::string Quoted(const char* text) { return "\"" + Shown(text) + "\""; }

// A whole number written in decimal or 0x hexadecimal (a leading '-' allowed).
bool Number(const char* text, long long* out) {
  char* end = nullptr;
  errno = 0;
  *out = std::strtoll(text, &end, 0);
  if (*text == '\0' || *end != '\0' || errno != 0) {
    // Values such as 0xFFFFFFFF read as unsigned.
    errno = 0;
    const unsigned long long u = std::strtoull(text, &end, 0);
    if (*text == '\0' || *end != '\0' || errno != 0 || text[0] == '-') return false;
    *out = static_cast<long long>(u);
  }
  return true;
}

// Host ids travel as 64-bit values: -1 (in both halves) the menu host itself, -2 in the low
// half with -1 in the high half (the 64-bit -2) the editor; any other value a process id.
std::string HostName(int64_t id) {
  if (id == -1) return "the menu host";
  if (id == -2) return "the editor";
  return "process " + std::to_string(id);
}

uint32_t Le32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return v;
}

std::string Le32Bytes(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

// Windows-1252 (the server's paths) as UTF-8 for the terminal.
std::string Utf8From1252(const std::string& text) {
  static const uint16_t kHigh[32] = {
      0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
  std::string out;
  for (unsigned char c : text) {
    const uint32_t u = (c >= 0x80 && c < 0xA0) ? kHigh[c - 0x80] : c;
    if (u < 0x80) {
      out.push_back(static_cast<char>(u));
    } else if (u < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (u >> 6)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (u >> 12)));
      out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
  }
  return out;
}

std::string Joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& i : items) out += (out.empty() ? "" : ", ") + i;
  return out.empty() ? "(none)" : out;
}

// "ipError" of "copyWithElevation".
std::string CopyOutcome(int64_t code) {
  switch (code) {
    case 0: return "0 (done)";
    case 16: return "16 (a path could not be used)";
    case 18: return "18 (failed, or not possible on this system)";
    case 19: return "19 (declined or cancelled)";
    case 20: return "20 (a path is missing or too long)";
    case 26: return "26 (the source cannot be reached)";
    case -2: return "-2 (out of memory)";
    default: return std::to_string(code);
  }
}

std::string ValueText(const std::string& name, const ipc_peer::Value& v) {
  const bool number = v.kind == ipc_peer::kInt32 || v.kind == ipc_peer::kInt64;
  if (name == "version" && number) {
    // Major number in the high 16 bits, minor in the low 16.
    const uint32_t value = static_cast<uint32_t>(v.number);
    return std::to_string(value >> 16) + "." + std::to_string(value & 0xFFFF);
  }
  if (name == "ipError" && number) return CopyOutcome(v.number);
  if (number) return std::to_string(v.number);
  if (v.kind == ipc_peer::kString) return Shown(Utf8From1252(v.bytes));
  if (name == "hostList") {
    std::vector<std::string> hosts;
    for (size_t at = 0; at + 8 <= v.bytes.size(); at += 8)
      hosts.push_back(HostName(static_cast<int64_t>(uint64_t(Le32(v.bytes, at)) |
                                                    uint64_t(Le32(v.bytes, at + 4)) << 32)));
    return Joined(hosts);
  }
  if (name == "hotKeyChanged") {
    std::vector<std::string> done;
    for (size_t at = 0; at + 4 <= v.bytes.size(); at += 4)
      done.push_back(Le32(v.bytes, at) == 1 ? "changed" : "refused");
    return Joined(done);
  }
  std::string hex;
  for (unsigned char c : v.bytes) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", c);
    hex += two;
  }
  return hex;
}

// Builds the request for the command line's COMMAND [ARGUMENTS] (argv[0] the command); a
// usage error gives what is wrong, naming the argument.
std::string Request(int argc, char** argv, Record* request) {
  const std::string command = argv[0];
  std::vector<long long> n(static_cast<size_t>(argc));
  std::string error;
  // The arguments from `from` on as numbers.
  auto numbers = [&](int from) {
    for (int i = from; i < argc; ++i) {
      if (!Number(argv[i], &n[static_cast<size_t>(i)])) {
        error = Quoted(argv[i]) + " is not a number (decimal, or hexadecimal after 0x)";
        return false;
      }
    }
    return true;
  };
  // At most `most` arguments after the command.
  auto atMost = [&](int most) {
    if (argc - 1 <= most) return true;
    error = Quoted(argv[0]) +
            (most == 0 ? " takes no arguments"
                       : " takes at most " + std::to_string(most) +
                             (most == 1 ? " argument" : " arguments")) +
            "; " + Quoted(argv[most + 1]) + " is one too many";
    return false;
  };
  if (command == "version" || command == "bm-path" || command == "hook-path" ||
      command == "hosts") {
    if (!atMost(0)) return error;
    request->Text("_msgName", command == "version"     ? "getVersion"
                              : command == "bm-path"   ? "getBMPath"
                              : command == "hook-path" ? "getHookPath"
                                                       : "getRegisteredHosts");
  } else if (command == "load-ba") {
    if (!atMost(2) || !numbers(1)) return error;
    request->Text("_msgName", "loadBA");
    request->Int32("options", argc > 1 ? static_cast<int32_t>(n[1]) : 0);
    if (argc > 2) request->Int64("parameter", n[2]);
  } else if (command == "register" || command == "unregister") {
    if (argc < 2) return Quoted(argv[0]) + " needs the process ID";
    if (!atMost(1) || !numbers(1)) return error;
    request->Text("_msgName", command == "register" ? "registerHost" : "unregisterHost");
    request->Int64("fromProcess", n[1]);
  } else if (command == "exit") {
    if (!atMost(1) || !numbers(1)) return error;
    request->Text("_msgName", "exit");
    request->Int32("options", argc > 1 ? static_cast<int32_t>(n[1]) : 0);
  } else if (command == "hotkey-change" || command == "hotkey-remove") {
    if (argc < 2)
      return Quoted(argv[0]) + " needs at least one pair of a key word K and an owner value O";
    if (argc % 2 == 0)
      return Quoted(argv[0]) + " needs pairs of K and O; the key word " + Quoted(argv[argc - 1]) +
             " has no owner value";
    if (!numbers(1)) return error;
    request->Text("_msgName", command == "hotkey-change" ? "hotKeyChange" : "hotKeyRemove");
    std::string pairs;
    for (int i = 1; i + 1 < argc; i += 2)
      pairs += Le32Bytes(static_cast<uint32_t>(n[i])) + Le32Bytes(static_cast<uint32_t>(n[i + 1]));
    request->Bytes("parameter", pairs);
  } else if (command == "copy") {
    if (argc < 3) return Quoted(argv[0]) + " needs the folder DST and the file or folder SRC";
    // The menu host reads its paths in the Windows model, where a backslash separates names: a
    // POSIX path (any but one with a drive or a leading backslash) keeps each name whole, so
    // one whose name holds a backslash, which would lead to the folder at the split path, is
    // refused.
    for (int i : {1, 2}) {
      const char* path = argv[i];
      const bool windows = path[0] == '\\' || (path[0] != '\0' && path[1] == ':');
      if (const std::string why = windows ? "" : backslash_name::Refusal(path); !why.empty())
        return std::string(i == 1 ? "DST " : "SRC ") + Quoted(path) + " is refused: " + Shown(why);
    }
    request->Text("_msgName", "copyWithElevation");
    request->Text("dstPath", argv[1]);
    request->Text("srcPath", argv[2]);
    if (argc > 3 && std::string(argv[3]) == "--dir") {
      if (argc != 4)
        return "\"copy DST SRC --dir\" takes nothing more; " + Quoted(argv[4]) + " is one too many";
      request->Int32("directoryCopy", 1);
    } else {
      std::string names;
      for (int i = 3; i < argc; ++i) names += std::string(argv[i]) + std::string(1, '\0');
      request->Bytes("parameter", names);
      request->Int32("size", argc - 3);
    }
  } else {
    return "unknown command " + Quoted(argv[0]);
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
    return Usage(stdout, 0);
  int first = 1;
  bool timeoutGiven = false;
  unsigned timeoutSeconds = kDefaultTimeoutSeconds;
  if (first < argc && std::strcmp(argv[first], "--timeout") == 0) {
    if (first + 1 >= argc) return UsageError("--timeout needs a number of seconds");
    if (!ipc_peer::ParseSeconds(argv[first + 1], &timeoutSeconds))
      return UsageError("--timeout: " + Quoted(argv[first + 1]) +
                        " is not a number of seconds from 0 to 86400");
    timeoutGiven = true;
    first += 2;
  }
  if (first >= argc) return UsageError("no command given");
  if (argv[first][0] == '-') return UsageError("unknown option " + Quoted(argv[first]));
  Record request;
  const std::string error = Request(argc - first, argv + first, &request);
  if (!error.empty()) return UsageError(error);
  // An elevated copy waits for the user's answer: no limit unless one is asked for.
  if (!timeoutGiven && std::strcmp(argv[first], "copy") == 0) timeoutSeconds = 0;
  Record reply;
  const int32_t result =
      ipc_peer::Call("_BrevMenuServer_", request, &reply, timeoutSeconds * 1000u);
  if (result == ipc_peer::kNobodyServes) {
    if (const std::string why = standin_folder::WhyNoSessionFolder(); !why.empty()) {
      std::fprintf(stderr, "brevmenu-client: no menu host can be reached: %s\n",
                   Shown(why).c_str());
    } else {
      std::fprintf(stderr, "brevmenu-client: no menu host answers in the runtime folder %s\n",
                   Shown(rpc::test::SocketFolder()).c_str());
    }
    return 1;
  }
  if (result == ipc_peer::kNoAnswerInTime) {
    std::fprintf(stderr,
                 "brevmenu-client: the menu host gave no answer to \"%s\" within %u s "
                 "(--timeout); it may be busy or stuck\n",
                 request.Name().c_str(), timeoutSeconds);
    return 1;
  }
  if (result != 0) {
    // A handler's own result reaches the caller as 0x10000 plus that result.
    if (result >= 0x10000) {
      std::fprintf(stderr, "brevmenu-client: the menu host refused \"%s\" (result %d)\n",
                   request.Name().c_str(), static_cast<int>(result - 0x10000));
    } else {
      std::fprintf(stderr, "brevmenu-client: the call of \"%s\" failed (result %d)\n",
                   request.Name().c_str(), static_cast<int>(result));
    }
    return 1;
  }
  for (const auto& [name, v] : reply.entries)
    std::printf("%s: %s\n", Shown(name).c_str(), ValueText(name, v).c_str());
  return 0;
}
