// The private-group rule's look at a folder its group may write into, as the accounts grow: a
// look that lists the user database (a fixture of N accounts, each with a group of its own, and
// a few shared groups), against a look answered from what the process kept while the database
// stays as it was (its files' status looked at each time).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_scratch.h"
#include "interfaces/private_group.h"

namespace {

constexpr uid_t kFirstUser = 10000;

// A database of `accounts` users in a fresh folder of the run's own (bench/bench_scratch.h),
// removed with it; ok() false, with why(), when it could not be made.
class Fixture {
 public:
  explicit Fixture(int accounts) {
    std::string passwd = "root:x:0:0:root:/root:/bin/sh\n", group = "root:x:0:\n";
    std::string staff = "staff:x:50:";
    for (int i = 0; i < accounts; ++i) {
      const std::string name = "user" + std::to_string(i), id = std::to_string(kFirstUser + i);
      passwd += name + ":x:" + id + ":" + id + ":" + name + ":/home/" + name + ":/bin/bash\n";
      group += name + ":x:" + id + ":\n";
      if (i % 10 == 0) staff += (i == 0 ? "" : ",") + name;
    }
    group += staff + "\n";
    ok_ = scratch_.Make("private-group-bench-", &why_);
    if (ok_) db_.passwd = scratch_.Write("passwd", passwd, &why_);
    if (ok_ && !db_.passwd.empty()) db_.group = scratch_.Write("group", group, &why_);
    if (ok_ && !db_.group.empty())
      db_.nsswitch = scratch_.Write("nsswitch.conf", "passwd: files\ngroup: files\n", &why_);
    ok_ = ok_ && !db_.nsswitch.empty();
    db_.system = false;
  }
  bool ok() const { return ok_; }
  const std::string& why() const { return why_; }
  const private_group::Database& db() const { return db_; }

 private:
  brev_bench::Scratch scratch_;
  bool ok_ = false;
  std::string why_;
  private_group::Database db_;
};

// The last user's own group, which the whole database must be read to be sure of.
constexpr uid_t LastUser(int accounts) { return kFirstUser + static_cast<uid_t>(accounts) - 1; }

void BM_LookListingTheDatabase(benchmark::State& state) {
  const int accounts = static_cast<int>(state.range(0));
  const Fixture fixture(accounts);
  if (!fixture.ok()) return state.SkipWithError(fixture.why().c_str());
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
  if (!fixture.ok()) return state.SkipWithError(fixture.why().c_str());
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
