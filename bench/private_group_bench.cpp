// The private-group rule's look at a folder its group may write into, as the accounts grow: a
// look that lists the user database (a fixture of N accounts, each with a group of its own, and
// a few shared groups), against a look answered from what the process kept while the database
// stays as it was (its files' status looked at each time).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "interfaces/private_group.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kFirstUser = 10000;

// A database of `accounts` users in a fresh folder under TMPDIR, removed with it.
class Fixture {
 public:
  explicit Fixture(int accounts) {
    const char* tmp = std::getenv("TMPDIR");
    folder_ = fs::path(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") /
              ("private-group-bench-" + std::to_string(getpid()) + "-" + std::to_string(accounts));
    fs::create_directories(folder_);
    std::ofstream passwd(folder_ / "passwd"), group(folder_ / "group");
    passwd << "root:x:0:0:root:/root:/bin/sh\n";
    group << "root:x:0:\n";
    std::string staff = "staff:x:50:";
    for (int i = 0; i < accounts; ++i) {
      const std::string name = "user" + std::to_string(i), id = std::to_string(kFirstUser + i);
      passwd << name << ":x:" << id << ":" << id << ":" << name << ":/home/" << name
             << ":/bin/bash\n";
      group << name << ":x:" << id << ":\n";
      if (i % 10 == 0) staff += (i == 0 ? "" : ",") + name;
    }
    group << staff << "\n";
    std::ofstream(folder_ / "nsswitch.conf") << "passwd: files\ngroup: files\n";
    db_.passwd = (folder_ / "passwd").string();
    db_.group = (folder_ / "group").string();
    db_.nsswitch = (folder_ / "nsswitch.conf").string();
    db_.system = false;
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  const private_group::Database& db() const { return db_; }

 private:
  fs::path folder_;
  private_group::Database db_;
};

// The last user's own group, which the whole database must be read to be sure of.
constexpr uid_t LastUser(int accounts) { return kFirstUser + static_cast<uid_t>(accounts) - 1; }

void BM_LookListingTheDatabase(benchmark::State& state) {
  const int accounts = static_cast<int>(state.range(0));
  const Fixture fixture(accounts);
  const uid_t user = LastUser(accounts);
  if (!private_group::Uncached(fixture.db(), user, user))
    return state.SkipWithError("the fixture's group is not its user's alone");
  for (auto _ : state) benchmark::DoNotOptimize(private_group::Uncached(fixture.db(), user, user));
  state.SetComplexityN(accounts);
}
BENCHMARK(BM_LookListingTheDatabase)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(5000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

void BM_LookKeptWhileTheDatabaseStays(benchmark::State& state) {
  const int accounts = static_cast<int>(state.range(0));
  const Fixture fixture(accounts);
  const uid_t user = LastUser(accounts);
  private_group::Rule rule(fixture.db());
  if (!rule.IsOwnersAlone(user, user))
    return state.SkipWithError("the fixture's group is not its user's alone");
  for (auto _ : state) benchmark::DoNotOptimize(rule.IsOwnersAlone(user, user));
  if (rule.Looks() != 1) state.SkipWithError("the database was listed again");
}
BENCHMARK(BM_LookKeptWhileTheDatabaseStays)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(5000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
