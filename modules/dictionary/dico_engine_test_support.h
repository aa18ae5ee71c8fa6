// Tests only: a test that runs Verbomage under the engine stand-in of the sample installation,
// in a private folder (its own runtime, data and temporary folders, the engine's call log and
// script), with the engine's functions and its call log at hand.
#pragma once
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "interfaces/window_library.h"
#include "standins/sample/sample_installation.h"

namespace dicotest {

class EngineTest : public ::testing::Test {
 protected:
  // The engine's calls to start and stop a module and find its names, and the window library's
  // calls the window tests drive.
  using StartFn = intptr_t (*)(const char*, int32_t, int32_t, int32_t*);
  using StopFn = int32_t (*)(intptr_t);
  using ExportFn = void* (*)(intptr_t, const char*);
  using ResolveFn = void* (*)(intptr_t, const char*);
  using SetHandlerFn = void (*)(WlEventFn*);
  using WindowFn = uint32_t (*)(int32_t);
  using ItemTextFn = int32_t (*)(intptr_t, int32_t, char*, int32_t);
  using BoundsFn = int32_t (*)(uint32_t, int32_t*);

  void SetUp() override {
    std::string folder = "/tmp/dico-engine-XXXXXX";
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    root_ = folder;
    for (const char* v : {"XDG_RUNTIME_DIR", "XDG_DATA_HOME", "TMPDIR"}) {
      std::filesystem::create_directories(root_ / v);
      ::setenv(v, (root_ / v).c_str(), 1);
    }
    ::setenv("BREVORAN_ENGINE_LOG", (root_ / "calls.log").c_str(), 1);
    ::setenv("BREVORAN_ENGINE_SCRIPT", (root_ / "script").c_str(), 1);
  }
  // The engine stays loaded to the process's end (each test runs in its own process): its
  // tables would otherwise be reported as lost by an unloaded library.
  void TearDown() override { std::filesystem::remove_all(root_); }

  template <typename Fn>
  Fn Engine(const char* name) {
    if (engine_ == nullptr) {
      engine_ = ::dlopen((sample_installation::Folder() / "BrevMoteur.dll").c_str(),
                         RTLD_NOW | RTLD_LOCAL);
    }
    EXPECT_NE(engine_, nullptr) << ::dlerror();
    return engine_ != nullptr ? reinterpret_cast<Fn>(::dlsym(engine_, name)) : nullptr;
  }
  std::vector<std::string> Log() {
    std::ifstream in(root_ / "calls.log");
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  bool Logged(const std::string& line) {
    for (const std::string& l : Log()) {
      if (l == line) return true;
    }
    return false;
  }
  int Count(const std::string& prefix) {
    int n = 0;
    for (const std::string& l : Log()) n += l.rfind(prefix, 0) == 0;
    return n;
  }

  std::filesystem::path root_;
  void* engine_ = nullptr;
};

}  // namespace dicotest
