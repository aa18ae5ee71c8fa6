// The integration component of the simulated mail clients: what puts the suite into a mail
// client's process. It reads the integration data block the menu host publishes in
// "BrevIntegData" (through the layout of interfaces/integration_layout.h), finds the host
// entry that matches this program (file name, identity and version from its own version
// block), loads the matched adapter from the selected installation's adapters folder (its
// module entry runs at the load), fills the EngineRecord as the suite's integrator fills it,
// and calls the adapter's IA. One Integration per client; the client's user-interface thread
// only. The records it hands to IA live as long as the Integration.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "interfaces/engine_records.h"
#include "standins/winsys/winsys_types.h"

namespace mailsim {

// What the matching knows of a program.
struct ProgramDescription {
  std::string path;      // POSIX path of the program file
  uint32_t version = 0;  // file version: major << 16 | minor; 0 without a version block
  std::string identity;  // InternalName of the version block, else ProductName, else empty
};
// Reads the program file's version block; false when the file cannot be read.
bool DescribeProgram(const std::string& path, ProgramDescription* out);

// One installation entry and one adapter choice read from a block.
struct BlockInstallation {
  int32_t kind = 0;
  int32_t version = 0;
  std::string folder;          // UTF-8, Windows path model
  std::string engineFile;      // last component of the engine library
  std::string adaptersFolder;  // last component, empty for none
  std::string productName;
};
struct AdapterChoice {
  std::string fileName;
  uint32_t adapterFlags = 0;
  uint32_t hostFlags = 0;  // the matched host entry's value (the EngineRecord's host kind)
};

// A block read from its bytes: every count, size and array checked before use.
class IntegrationBlock {
 public:
  // False for bytes that do not form a sound block (nothing is kept then).
  bool Read(const uint8_t* bytes, size_t size);
  const std::vector<BlockInstallation>& installations() const { return installations_; }
  int32_t selected() const { return selected_; }
  // The adapter of the best host entry for the program: the pattern (with '*' wildcards,
  // without regard to case) on its file name, the qualifier on its identity, the version
  // within the entry's range; of several, the narrowest range. False when none matches.
  bool Match(const ProgramDescription& program, AdapterChoice* out) const;

 private:
  struct Host {
    int32_t adapter;
    uint32_t lowest, highest, flags;
    std::string pattern, qualifier;
  };
  std::vector<BlockInstallation> installations_;
  int32_t selected_ = -1;
  std::vector<AdapterChoice> adapters_;
  std::vector<Host> hosts_;
};

// '*' matches any run of characters.
bool MatchWildcard(const std::string& text, const std::string& pattern, bool ignoreCase);
// A Windows-model path of this machine ("Z:\a\b", or already "/a/b") as a POSIX path.
std::string PosixPath(const std::string& windowsPath);
// UTF-8 as Windows-1252; false for a character it lacks.
bool Utf8ToCp1252(const std::string& utf8, std::string* out);

// Maps the block the menu host published in this runtime folder: false when there is none,
// it is not this user's alone, or its bytes are no sound block.
bool ReadPublishedBlock(IntegrationBlock* out);

enum IntegrationResult : int32_t {
  kIntegrated = 0,        // IA was called (see iaAnswer)
  kNoPublishedBlock = 1,  // no menu host, or a block that does not check out
  kNoAdapterMatch = 2,    // no host entry names this program
  kNoInstallation = 3,    // no selected installation with an adapters folder
  kAdapterNotLoaded = 4,  // the adapter library cannot be loaded
  kNoIaEntry = 5,         // the library has no IA
};
// The result's name for transcripts ("integrated", "no-block", ...).
const char* IntegrationResultName(int32_t result);

inline constexpr char kMenuInvisibleWindowClass[] = "_BrevMenuInvisibleWindowClass_";

class Integration {
 public:
  Integration() = default;
  Integration(const Integration&) = delete;
  Integration& operator=(const Integration&) = delete;
  // Unloads the adapter when it is still loaded.
  ~Integration();

  // Integrates the suite into this process for the program and its host window (the
  // window IA is told of; a visible top-level window of the client).
  IntegrationResult Start(const ProgramDescription& program, winsys::Window hostWindow);
  // The same from an already read block.
  IntegrationResult StartWith(const IntegrationBlock& block, const ProgramDescription& program,
                              winsys::Window hostWindow);
  int16_t iaAnswer() const { return iaAnswer_; }
  void* module() const { return module_; }
  const std::string& adapterPath() const { return adapterPath_; }
  const EngineRecord& record() const { return record_; }
  // Unloads the adapter: its module exit closes it.
  void Unload();

 private:
  void* module_ = nullptr;
  int16_t iaAnswer_ = 0;
  std::string adapterPath_;
  std::deque<std::string> texts_;  // the installation table's texts (Windows-1252)
  std::vector<InstallationInfo> installations_;
  char adaptersBuffer_[kEngineFolderBufferSize] = {};
  IntegratorRecord integrator_{};
  EngineRecord record_{};
};

}  // namespace mailsim
