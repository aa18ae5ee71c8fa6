// The conventions every command-line tool of the tree follows (brevmenu-client, brevdesk,
// brevipc-send): --help prints the usage on standard output and ends with 0; a usage error
// says which argument is at fault and prints the usage on standard error, and ends with 2; a
// failure says its cause on standard error (no server: the runtime folder tried; a runtime
// folder that cannot be used: which one and why; no answer in time: the time-out) and ends
// with 1. And what brevmenu-client prints: values as a person reads them.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "standins/ipcpeer/ipc_peer.h"
#include "standins/testenv/other_user.h"
#include "standins/testenv/private_folders.h"
#include "standins/testenv/run_to_end.h"

namespace {

const auto* const kFolders = brev_testing::InstallPrivateFolders();

using brev_testing::RunResult;

// Runs the program with the arguments in this test's runtime folders.
RunResult RunTool(const std::string& program, const std::vector<std::string>& args) {
  return brev_testing::RunToEnd(brev_testing::CommandLine({program}, args),
                                brev_testing::RunIn(kFolders->root()));
}

bool StartsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

std::string RuntimeFolder() { return std::getenv("XDG_RUNTIME_DIR"); }

TEST(ToolConventions, HelpUsageErrorsAndMissingServers) {
  struct Case {
    const char* label;
    const char* program;
    std::vector<std::string> args;
    int status;
    enum { kUsageOut, kUsageErr, kNamesRuntimeFolder } says;
    std::string first = "";  // a usage error's first line, naming the argument at fault
  };
  const Case cases[] = {
      {"brevmenu-client --help", MENU_CLIENT, {"--help"}, 0, Case::kUsageOut},
      {"brevmenu-client without a command",
       MENU_CLIENT,
       {},
       2,
       Case::kUsageErr,
       "brevmenu-client: no command given"},
      {"brevmenu-client, unknown command",
       MENU_CLIENT,
       {"nosuch"},
       2,
       Case::kUsageErr,
       "brevmenu-client: unknown command \"nosuch\""},
      {"brevmenu-client, an argument too many",
       MENU_CLIENT,
       {"version", "1"},
       2,
       Case::kUsageErr,
       "brevmenu-client: \"version\" takes no arguments; \"1\" is one too many"},
      {"brevmenu-client, two too many",
       MENU_CLIENT,
       {"load-ba", "1", "-2", "7"},
       2,
       Case::kUsageErr,
       "brevmenu-client: \"load-ba\" takes at most 2 arguments; \"7\" is one too many"},
      {"brevmenu-client, not a number",
       MENU_CLIENT,
       {"exit", "x"},
       2,
       Case::kUsageErr,
       "brevmenu-client: \"x\" is not a number (decimal, or hexadecimal after 0x)"},
      {"brevmenu-client, no process id",
       MENU_CLIENT,
       {"register"},
       2,
       Case::kUsageErr,
       "brevmenu-client: \"register\" needs the process ID"},
      {"brevmenu-client, a pair cut short",
       MENU_CLIENT,
       {"hotkey-change", "0x6000056"},
       2,
       Case::kUsageErr,
       "brevmenu-client: \"hotkey-change\" needs pairs of K and O; the key word \"0x6000056\" "
       "has no owner value"},
      {"brevmenu-client, copy without a source",
       MENU_CLIENT,
       {"copy", "/a"},
       2,
       Case::kUsageErr,
       "brevmenu-client: \"copy\" needs the folder DST and the file or folder SRC"},
      // The menu host's Windows-style paths would read a backslash of a POSIX name as a
      // separator, and copy from or into the folder at the split path (v\x read as v, x).
      {"brevmenu-client, copy from a folder with a backslash",
       MENU_CLIENT,
       {"copy", "/a", "/tmp/v\\x/file"},
       2,
       Case::kUsageErr,
       "brevmenu-client: SRC \"/tmp/v\\\\x/file\" is refused: the name of /tmp/v\\\\x on its way "
       "holds a backslash"},
      {"brevmenu-client, copy into a folder named so",
       MENU_CLIENT,
       {"copy", "/tmp/v\\x", "/b"},
       2,
       Case::kUsageErr,
       "brevmenu-client: DST \"/tmp/v\\\\x\" is refused: its name holds a backslash"},
      {"brevmenu-client, copy from a relative POSIX path",
       MENU_CLIENT,
       {"copy", "C:\\dst", "v\\x/file", "old"},
       2,
       Case::kUsageErr,
       "brevmenu-client: SRC \"v\\\\x/file\" is refused: the name of v\\\\x on its way holds a "
       "backslash"},
      {"brevmenu-client, a bad time-out",
       MENU_CLIENT,
       {"--timeout", "soon", "version"},
       2,
       Case::kUsageErr,
       "brevmenu-client: --timeout: \"soon\" is not a number of seconds from 0 to 86400"},
      {"brevmenu-client, an unknown option",
       MENU_CLIENT,
       {"--wait", "version"},
       2,
       Case::kUsageErr,
       "brevmenu-client: unknown option \"--wait\""},
      {"brevmenu-client, no menu host", MENU_CLIENT, {"version"}, 1, Case::kNamesRuntimeFolder},
      {"brevdesk --help", DESK, {"--help"}, 0, Case::kUsageOut},
      {"brevdesk without a command", DESK, {}, 2, Case::kUsageErr},
      {"brevdesk, unknown keys", DESK, {"press", "Hyper+Q"}, 2, Case::kUsageErr},
      {"brevdesk, no desktop: icons", DESK, {"icons"}, 1, Case::kNamesRuntimeFolder},
      {"brevdesk, no desktop: press",
       DESK,
       {"press", "Ctrl+Shift+V"},
       1,
       Case::kNamesRuntimeFolder},
      {"brevdesk, no desktop: click", DESK, {"click-icon", "right"}, 1, Case::kNamesRuntimeFolder},
      {"brevipc-send --help", IPC_SEND, {"--help"}, 0, Case::kUsageOut},
      {"brevipc-send without requests",
       IPC_SEND,
       {"BrevAppEngine"},
       2,
       Case::kUsageErr,
       "brevipc-send: no request given for BrevAppEngine"},
      {"brevipc-send, unreadable request",
       IPC_SEND,
       {"BrevAppEngine", ",x=1"},
       2,
       Case::kUsageErr,
       "brevipc-send: cannot read the request \",x=1\""},
      {"brevipc-send, a bad time-out",
       IPC_SEND,
       {"--timeout", "-1", "BrevAppEngine", "x"},
       2,
       Case::kUsageErr,
       "brevipc-send: --timeout: \"-1\" is not a number of seconds from 0 to 86400"},
      {"brevipc-send, nobody serves",
       IPC_SEND,
       {"BrevAppEngine", "getVersion"},
       1,
       Case::kNamesRuntimeFolder},
      // What the user typed is named as the terminal shows it, never acted on by it or read as
      // another text.
      {"brevmenu-client, a command with controls",
       MENU_CLIENT,
       {"\x1b[2J\xE2\x80\xAEv"},
       2,
       Case::kUsageErr,
       "brevmenu-client: unknown command \"\\x1b[2J\\u{202e}v\""},
      {"brevmenu-client, a number with a stray byte",
       MENU_CLIENT,
       {"exit", "1\x9b"},
       2,
       Case::kUsageErr,
       "brevmenu-client: \"1\\x9b\" is not a number (decimal, or hexadecimal after 0x)"},
      {"brevdesk, keys with controls",
       DESK,
       {"press", "Ctrl+\x9b\x07Q"},
       2,
       Case::kUsageErr,
       "brevdesk: unknown keys \"Ctrl+\\x9b\\x07Q\""},
      {"brevdesk, an option with controls",
       DESK,
       {"click-icon", "right", "--\xE2\x80\x8Btip"},
       2,
       Case::kUsageErr,
       "brevdesk: unknown option \"--\\u{200b}tip\" of click-icon"},
      {"brevipc-send, an option with controls",
       IPC_SEND,
       {"-\x1b]0;x\x07", "x"},
       2,
       Case::kUsageErr,
       "brevipc-send: unknown option \"-\\x1b]0;x\\x07\""},
      {"brevipc-send, an endpoint with controls",
       IPC_SEND,
       {"Brev\xC2\x9B_App"},
       2,
       Case::kUsageErr,
       "brevipc-send: no request given for Brev\\u{9b}_App"},
  };
  for (const Case& c : cases) {
    const RunResult ran = RunTool(c.program, c.args);
    const std::string usage = "usage: " + std::string(c.program).substr(
                                              std::string(c.program).rfind('/') + 1);
    EXPECT_EQ(ran.status, c.status) << c.label;
    switch (c.says) {
      case Case::kUsageOut:
        EXPECT_TRUE(StartsWith(ran.out, usage)) << c.label << ": " << ran.out;
        EXPECT_EQ(ran.err, "") << c.label;
        break;
      case Case::kUsageErr:
        EXPECT_NE(ran.err.find(usage), std::string::npos) << c.label << ": " << ran.err;
        EXPECT_EQ(ran.out, "") << c.label;
        if (!c.first.empty()) {
          EXPECT_EQ(ran.err.substr(0, ran.err.find('\n')), c.first) << c.label;
        }
        break;
      case Case::kNamesRuntimeFolder:
        EXPECT_NE(ran.err.find(RuntimeFolder() + "/brevoran-"), std::string::npos)
            << c.label << ": " << ran.err;
        break;
    }
  }
}

// Tools that need the session's runtime folder, and what each says before why it has none.
const struct {
  const char* program;
  std::vector<std::string> args;
  std::string says;  // before the reason
} kNeedRuntimeFolder[] = {
    {MENU_CLIENT, {"version"}, "brevmenu-client: no menu host can be reached: "},
    {DESK, {"icons"}, "brevdesk: no desktop can be reached: "},
    {DESK, {"press", "Ctrl+Shift+V"}, "brevdesk: no desktop can be reached: "},
    {DESK, {"answer-box", "OK"}, "brevdesk: cannot queue the answer: "},
    {IPC_SEND, {"BrevAppEngine", "getVersion"}, "brevipc-send: BrevAppEngine cannot be reached: "},
};

// Without a runtime folder to use, each tool names the folder it was given (or the one it
// could not make a runtime folder in) and what is wrong with it, or, when the way to it stops
// before it, where and why. A folder open to a group with another member says how to close it.
TEST(ToolConventions, AnUnusableRuntimeFolderIsNamedWithWhatIsWrong) {
  namespace fs = std::filesystem;
  const fs::path root = kFolders->root();
  const std::string missing = (root / "no-such-run").string();
  const std::string file = (root / "run-file").string();
  const std::string openToAll = (root / "open-run").string();
  const std::string odd = (root / "no\x1b]0;x\x07\xE2\x80\xAEnur").string();
  const std::string oddShown = (root / "no\\x1b]0;x\\x07\\u{202e}nur").string();
  std::ofstream(file) << "not a folder";
  fs::create_directory(openToAll);
  ASSERT_EQ(chmod(openToAll.c_str(), 0777), 0);
  struct Folder {
    const char* label;
    std::vector<std::string> environment;
    std::string why;
  };
  std::vector<Folder> folders = {
      {"a runtime folder in a folder that does not exist",
       {"XDG_RUNTIME_DIR=" + missing + "/rt"},
       "the runtime folder " + missing + "/rt (XDG_RUNTIME_DIR) cannot be reached: " + missing +
           " does not exist"},
      {"a runtime folder in a file",
       {"XDG_RUNTIME_DIR=" + file + "/rt/"},
       "the runtime folder " + file + "/rt (XDG_RUNTIME_DIR) cannot be reached: " + file +
           " is not a folder"},
      {"a runtime folder in a folder open to all",
       {"XDG_RUNTIME_DIR=" + openToAll + "/rt"},
       "the runtime folder " + openToAll + "/rt (XDG_RUNTIME_DIR) cannot be reached: " + openToAll +
           " may be written into by other users"},
      {"a runtime folder that does not exist",
       {"XDG_RUNTIME_DIR=" + missing},
       "the runtime folder " + missing + " (XDG_RUNTIME_DIR) does not exist"},
      {"a runtime folder named with controls",
       {"XDG_RUNTIME_DIR=" + odd},
       "the runtime folder " + oddShown + " (XDG_RUNTIME_DIR) does not exist"},
      {"a runtime folder that is a file",
       {"XDG_RUNTIME_DIR=" + file},
       "the runtime folder " + file + " (XDG_RUNTIME_DIR) is not a folder"},
      {"a runtime folder open to all",
       {"XDG_RUNTIME_DIR=" + openToAll},
       "the runtime folder " + openToAll + " (XDG_RUNTIME_DIR) may be written into by other users"},
      {"no runtime folder, a data folder open to all",
       {"XDG_RUNTIME_DIR", "XDG_DATA_HOME=" + openToAll},
       "XDG_RUNTIME_DIR is not set, and no runtime folder could be made: " + openToAll +
           " may be written into by other users"},
  };
  const std::string inGroup = (root / "group-run").string();
  if (geteuid() == 0) {  // only the super-user gives a folder another group
    // nogroup has user 65534 besides the super-user that owns the folder.
    fs::create_directory(inGroup);
    ASSERT_EQ(chown(inGroup.c_str(), 0, 65534), 0);
    ASSERT_EQ(chmod(inGroup.c_str(), 0770), 0);
    folders.push_back({"a runtime folder open to a group with another member",
                       {"XDG_RUNTIME_DIR=" + inGroup},
                       "the runtime folder " + inGroup +
                           " (XDG_RUNTIME_DIR) may be written into by others in its group (chmod "
                           "g-w " +
                           inGroup + " mends that)"});
  }
  for (const auto& folder : folders) {
    for (const auto& tool : kNeedRuntimeFolder) {
      const RunResult ran =
          brev_testing::RunToEnd(brev_testing::CommandLine({tool.program}, tool.args),
                                 brev_testing::RunIn(root, folder.environment));
      EXPECT_EQ(ran.status, 1) << folder.label << ": " << tool.args[0];
      EXPECT_EQ(ran.err, tool.says + folder.why + "\n") << folder.label << ": " << tool.args[0];
    }
  }
  chmod(openToAll.c_str(), 0700);
  chmod(inGroup.c_str(), 0700);
}

// Without XDG_RUNTIME_DIR, a runtime folder that could not be made is named with why: the data
// folder, or one on its way, or the temporary folder, that the user may not write into. Run as
// a user whom the folders' modes bind: the super-user's runs take another user.
TEST(ToolConventions, ARuntimeFolderThatCannotBeMadeSaysWhy) {
  namespace fs = std::filesystem;
  const bool root = geteuid() == 0;
  const fs::path base = fs::path(kFolders->root()) / "unwritable";
  const std::string readOnly = (base / "read-only").string(), data = (base / "data").string(),
                    tmp = (base / "tmp").string(), runIn = (base / "run-in").string();
  for (const std::string& folder : {readOnly, data, tmp, runIn}) {
    fs::create_directories(folder);
    if (root) {
      ASSERT_EQ(chown(folder.c_str(), brev_testing::kOtherUser, brev_testing::kOtherGroup), 0);
    }
    ASSERT_EQ(chmod(folder.c_str(), folder == readOnly ? 0555 : 0700), 0);
  }
  const brev_testing::PassageTo passage(base);
  const std::string denied = std::string(" is read-only (") + std::strerror(EACCES) + ")";
  const struct {
    const char* label;
    std::string dataHome, tmp;
    std::string why;
  } cases[] = {
      {"a data folder the user may not write into", readOnly, tmp, readOnly + denied},
      {"a data folder to be made in one", readOnly + "/share", tmp,
       readOnly + "/share does not exist, and cannot be made: " + readOnly + denied},
      {"a temporary folder the user may not write into", data, readOnly, readOnly + denied},
  };
  for (const auto& c : cases) {
    for (const auto& tool : kNeedRuntimeFolder) {
      const std::string said = brev_testing::StepSaying(
          [root](const std::function<bool()>& step) {
            return root ? brev_testing::AsOtherUser(step) : brev_testing::InChild(step);
          },
          [&] {
            const RunResult ran = brev_testing::RunToEnd(
                brev_testing::CommandLine({tool.program}, tool.args),
                brev_testing::RunIn(
                    runIn, {"XDG_RUNTIME_DIR", "XDG_DATA_HOME=" + c.dataHome, "TMPDIR=" + c.tmp}));
            return std::to_string(ran.status) + " " + ran.err;
          });
      if (said == "ended with " + std::to_string(brev_testing::kNoOtherUser))
        GTEST_SKIP() << "this machine does not let a process change its user";
      EXPECT_EQ(said, "1 " + tool.says +
                          "XDG_RUNTIME_DIR is not set, and no runtime folder could be made: " +
                          c.why + "\n")
          << c.label << ": " << tool.args[0];
    }
  }
}

// A user with no home anywhere (XDG_DATA_HOME and HOME unset or not absolute, and no account
// entry: an arbitrary user id in a container) and no XDG_RUNTIME_DIR has nowhere to record a
// runtime folder: each tool says what is missing and ends with 1.
TEST(ToolConventions, WithoutAnyHomeEachToolSaysWhatIsMissing) {
  namespace fs = std::filesystem;
  if (geteuid() != 0) GTEST_SKIP() << "acting as a user without an account entry needs root";
  if (getpwuid(brev_testing::kUnlistedUser) != nullptr)
    GTEST_SKIP() << "user " << brev_testing::kUnlistedUser << " has an account entry here";
  const fs::path runIn = fs::path(kFolders->root()) / "homeless";
  fs::create_directories(runIn);
  ASSERT_EQ(chown(runIn.c_str(), brev_testing::kUnlistedUser, brev_testing::kUnlistedGroup), 0);
  ASSERT_EQ(chmod(runIn.c_str(), 0700), 0);
  const brev_testing::PassageTo passage(runIn);
  const std::string missing =
      "XDG_RUNTIME_DIR is not set, and no runtime folder could be made: no data folder to record "
      "it in (neither XDG_DATA_HOME nor HOME is set to an absolute path, and user " +
      std::to_string(brev_testing::kUnlistedUser) + " has no account entry)\n";
  const std::vector<std::string> homes[] = {
      {"HOME"}, {"HOME="}, {"HOME=home/relative", "XDG_DATA_HOME=data/relative"}};
  for (const auto& home : homes) {
    std::vector<std::string> environment = {"XDG_RUNTIME_DIR", "XDG_DATA_HOME"};
    environment.insert(environment.end(), home.begin(), home.end());
    for (const auto& tool : kNeedRuntimeFolder) {
      const std::string said = brev_testing::StepSaying(
          [](const std::function<bool()>& step) {
            return brev_testing::AsUser(brev_testing::kUnlistedUser, brev_testing::kUnlistedGroup,
                                        step);
          },
          [&] {
            const RunResult ran =
                brev_testing::RunToEnd(brev_testing::CommandLine({tool.program}, tool.args),
                                       brev_testing::RunIn(runIn, environment));
            return std::to_string(ran.status) + " " + ran.err;
          });
      EXPECT_EQ(said, "1 " + tool.says + missing) << home[0] << ": " << tool.args[0];
    }
  }
}

// The build's tools name what they read and write as the terminal shows outside text: a path
// or a word of a source that holds controls or invisible characters is shown escaped.
TEST(ToolConventions, BuildToolsNameWhatTheyReadEscaped) {
  namespace fs = std::filesystem;
  const fs::path root = kFolders->root();
  const std::string odd = (root / "no\x1b]0;x\x07\xE2\x80\xAEodd").string();
  const std::string shown = (root / "no\\x1b]0;x\\x07\\u{202e}odd").string();
  const std::string description = (root / "odd.res").string();
  std::ofstream(description) << "\x1b[2J\xC2\x9Bstatement\n";
  const struct {
    const char* program;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {ENGLISH_LEXICON_BUILDER, {odd, odd + ".lex"}, shown + ".lex: build failed"},
      {XPRS_LEXICON_BUILDER, {odd, odd + ".lex", "FR"}, shown + ".lex: build failed"},
      {GAME_LEXICON_BUILDER,
       {odd, "ascii", odd + ".out"},
       "letterplay_lexicons: cannot read " + shown + "\n"},
      {WORDNET_STORE_BUILDER,
       {odd, odd + ".store"},
       std::string(WORDNET_STORE_BUILDER) + ": cannot read " + shown + "/data.noun\n"},
      {RESOURCE_COMPILER, {odd, odd + ".cpp"}, "rescomp: cannot read " + shown + "\n"},
      {RESOURCE_COMPILER,
       {description, odd + ".cpp"},
       description + ":1: unknown statement '\\x1b[2J\\u{9b}statement'\n"},
  };
  for (const auto& c : cases) {
    const RunResult ran = RunTool(c.program, c.args);
    EXPECT_NE(ran.status, 0) << c.program;
    EXPECT_EQ(ran.err.rfind(c.err, 0), 0u) << c.program << ": " << ran.err;
    for (const char* raw : {"\x1b", "\x07", "\xE2\x80\xAE", "\x9B"})
      EXPECT_EQ(ran.err.find(raw), std::string::npos) << c.program;
  }
}

// The usage of brevmenu-client explains its arguments, not only their letters.
TEST(ToolConventions, MenuClientUsageExplainsItsArguments) {
  const RunResult ran = RunTool(MENU_CLIENT, {"--help"});
  for (const char* explained :
       {"load-ba [O [ID]]", "ID -2", "ID -1", "hotkey-change K O...", "key word K",
        "owner value O", "0x4000000 Ctrl", "exit [O]"})
    EXPECT_NE(ran.out.find(explained), std::string::npos) << explained;
}

// A server of this test stands in for the menu host: the client prints each reply entry with
// its value as a person reads it, and a refused request is a failure.
TEST(ToolConventions, MenuClientPrintsValuesAsTheyAreRead) {
  auto le64 = [](uint64_t v) {
    std::string s(8, '\0');
    for (int i = 0; i < 8; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
  };
  ASSERT_TRUE(ipc_peer::Serve("_BrevMenuServer_", [&](const ipc_peer::Record& request,
                                                      ipc_peer::Record* reply) {
    const std::string name = request.Name();
    if (name == "getVersion") {
      reply->Int32("version", 0x00030002);
    } else if (name == "getRegisteredHosts") {
      reply->Bytes("hostList", le64(0xFFFFFFFFFFFFFFFEull) + le64(~0ull) + le64(4242));
      reply->Int32("size", 3);
    } else if (name == "getBMPath") {
      reply->Text("path", "Z:\\home\\\xC9ric\\BrevoranMenu.exe");
      reply->Text("note", "a\x1b]0;x\x07\xAD");  // Windows-1252: ESC, BEL, a soft hyphen
    } else if (name == "hotKeyChange") {
      std::string changed(8, '\0');
      changed[0] = 1;
      reply->Bytes("hotKeyChanged", changed);
    } else if (name == "copyWithElevation") {
      reply->Int32("ipError", 19);
    } else {
      return 1;
    }
    return 0;
  }));
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  };
  const Case cases[] = {
      {{"version"}, 0, "version: 3.2\n"},
      {{"hosts"}, 0, "hostList: the editor, the menu host, process 4242\nsize: 3\n"},
      // Outside text as the terminal shows it: a backslash doubled, controls and invisible
      // characters escaped.
      {{"bm-path"}, 0,
       "path: Z:\\\\home\\\\\xC3\x89ric\\\\BrevoranMenu.exe\nnote: a\\x1b]0;x\\x07\\u{ad}\n"},
      {{"hotkey-change", "0x6000056", "0x10000", "0x6000044", "2"}, 0,
       "hotKeyChanged: changed, refused\n"},
      {{"copy", "/a", "/b", "--dir"}, 0, "ipError: 19 (declined or cancelled)\n"},
      {{"hook-path"}, 1, ""},
  };
  for (const Case& c : cases) {
    const RunResult ran = RunTool(MENU_CLIENT, c.args);
    EXPECT_EQ(ran.status, c.status) << c.args[0];
    EXPECT_EQ(ran.out, c.out) << c.args[0];
  }
  EXPECT_NE(RunTool(MENU_CLIENT, {"hook-path"}).err.find("refused \"getHookPath\" (result 1)"),
            std::string::npos);
  // brevipc-send shows the bytes as they came: the one of Windows-1252 is not UTF-8.
  const RunResult sent = RunTool(IPC_SEND, {"_BrevMenuServer_", "getBMPath"});
  EXPECT_EQ(sent.status, 0) << sent.err;
  EXPECT_EQ(sent.out,
            "0 result=0 path=Z:\\\\home\\\\\\xc9ric\\\\BrevoranMenu.exe "
            "note=a\\x1b]0;x\\x07\\xad\n");
  ipc_peer::StopServing("_BrevMenuServer_");
}

// A menu host whose server does not answer: both clients give up after their time-out, say
// so, and end with 1.
TEST(ToolConventions, ClientsGiveUpOnAServerThatDoesNotAnswer) {
  std::atomic<bool> release{false};
  ASSERT_TRUE(ipc_peer::Serve("_BrevMenuServer_", [&](const ipc_peer::Record&,
                                                      ipc_peer::Record* reply) {
    for (int i = 0; i < 3000 && !release; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    reply->Int32("version", 0x00030002);
    return 0;
  }));
  struct Case {
    const char* program;
    std::vector<std::string> args;
    std::string out, err;
  };
  const Case cases[] = {
      {MENU_CLIENT,
       {"--timeout", "1", "version"},
       "",
       "brevmenu-client: the menu host gave no answer to \"getVersion\" within 1 s (--timeout); "
       "it may be busy or stuck\n"},
      {IPC_SEND,
       {"--timeout", "1", "_BrevMenuServer_", "getVersion"},
       "0 result=-101\n",
       "brevipc-send: _BrevMenuServer_ gave no answer to request 0 (\"getVersion\") within 1 s\n"},
  };
  for (const Case& c : cases) {
    const RunResult ran = RunTool(c.program, c.args);
    EXPECT_EQ(ran.status, 1) << c.args.back();
    EXPECT_EQ(ran.out, c.out) << c.args.back();
    EXPECT_EQ(ran.err, c.err) << c.args.back();
  }
  release = true;
  // Answered in time, the same call succeeds.
  const RunResult answered = RunTool(MENU_CLIENT, {"--timeout", "20", "version"});
  EXPECT_EQ(answered.status, 0);
  EXPECT_EQ(answered.out, "version: 3.2\n");
  ipc_peer::StopServing("_BrevMenuServer_");
}

}  // namespace
