// The mail adapter's host integration: a message through three subclass records of the shared
// chains against the same procedures chained by hand with CallWindowProc; a round trip between
// two coroutines against the same hand-off between two threads on a condition variable. Both
// ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "adapters/outlook/coroutine.h"
#include "adapters/outlook/wdjsub.h"
#include "bench/bench_main.h"
#include "standins/winsys/winsys.h"

namespace {

constexpr uint32_t kProbe = winsys::WM_USER + 1;

winsys::LResult BaseProc(winsys::Window w, uint32_t msg, winsys::WParam wp, winsys::LParam lp) {
  if (msg == kProbe) return static_cast<winsys::LResult>(wp + 1);
  return winsys::DefWindowProc(w, msg, wp, lp);
}

// Three procedures through the shared chain.
template <int kN>
winsys::LResult Chained(winsys::Window w, uint32_t msg, winsys::WParam wp, winsys::LParam lp) {
  return WDJ_CallNext(&Chained<kN>, w, msg, wp + 1, lp);
}

// The same three, each keeping its previous procedure itself.
winsys::WindowProc g_previous[3];
template <int kN>
winsys::LResult ByHand(winsys::Window w, uint32_t msg, winsys::WParam wp, winsys::LParam lp) {
  return winsys::CallWindowProc(g_previous[kN], w, msg, wp + 1, lp);
}

winsys::Window MakeWindow() {
  static const bool registered = [] {
    winsys::WndClass wc;
    wc.proc = &BaseProc;
    wc.className = "MailHostBenchWindow";
    return winsys::RegisterClass(wc);
  }();
  (void)registered;
  return winsys::CreateWindow(0, "MailHostBenchWindow", "", winsys::WS_POPUP, 0, 0, 10, 10, 0, 0,
                              nullptr, nullptr);
}

template <int kN>
void PlaceByHand(winsys::Window w) {
  g_previous[kN] = reinterpret_cast<winsys::WindowProc>(
      winsys::SetWindowLongPtr(w, winsys::GWLP_WNDPROC, reinterpret_cast<intptr_t>(&ByHand<kN>)));
}

void BM_ThreeSubclassRecords(benchmark::State& state) {
  const winsys::Window w = MakeWindow();
  WDJ_Subclass(&Chained<0>, w, nullptr);
  WDJ_Subclass(&Chained<1>, w, nullptr);
  WDJ_Subclass(&Chained<2>, w, nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(winsys::SendMessage(w, kProbe, 0, 0));
  winsys::DestroyWindow(w);
}
BENCHMARK(BM_ThreeSubclassRecords);

void BM_ThreeProceduresByHand(benchmark::State& state) {
  const winsys::Window w = MakeWindow();
  PlaceByHand<0>(w);
  PlaceByHand<1>(w);
  PlaceByHand<2>(w);
  for (auto _ : state) benchmark::DoNotOptimize(winsys::SendMessage(w, kProbe, 0, 0));
  winsys::DestroyWindow(w);
}
BENCHMARK(BM_ThreeProceduresByHand);

// A routine that answers every switch at once.
class Echo : public Coroutine::Routine {
 public:
  explicit Echo(Coroutine::Routine* main) : Routine(false), main_(main) {}
  void Run() override {
    int32_t value = 0;
    for (;;) value = Coroutine::SwitchTo(this, main_, value + 1);
  }

 private:
  Coroutine::Routine* main_;
};

void BM_CoroutineRoundTrip(benchmark::State& state) {
  Coroutine::Routine main(true);
  Echo echo(&main);
  int32_t value = 0;
  for (auto _ : state) value = Coroutine::SwitchTo(&main, &echo, value);
  benchmark::DoNotOptimize(value);
}
BENCHMARK(BM_CoroutineRoundTrip);

// The same hand-over between two threads: each waits for its turn on one condition variable.
struct HandOff {
  std::mutex mutex;
  std::condition_variable turn;
  bool workerTurn = false;
  bool stop = false;
  int32_t value = 0;
};

void BM_ThreadHandOffRoundTrip(benchmark::State& state) {
  HandOff h;
  std::thread worker([&h] {
    std::unique_lock lock(h.mutex);
    for (;;) {
      h.turn.wait(lock, [&h] { return h.workerTurn || h.stop; });
      if (h.stop) return;
      ++h.value;
      h.workerTurn = false;
      h.turn.notify_all();
    }
  });
  for (auto _ : state) {
    std::unique_lock lock(h.mutex);
    h.workerTurn = true;
    h.turn.notify_all();
    h.turn.wait(lock, [&h] { return !h.workerTurn; });
  }
  {
    std::lock_guard lock(h.mutex);
    h.stop = true;
  }
  h.turn.notify_all();
  worker.join();
  benchmark::DoNotOptimize(h.value);
}
BENCHMARK(BM_ThreadHandOffRoundTrip);

}  // namespace

int main(int argc, char** argv) {
  brev_bench::MedianReporter reporter;
  if (!brev_bench::RunAll(argc, argv, &reporter)) return 1;
  const double chain = reporter.Time("BM_ThreeSubclassRecords"),
               byHand = reporter.Time("BM_ThreeProceduresByHand");
  const double coroutine = reporter.Time("BM_CoroutineRoundTrip"),
               threads = reporter.Time("BM_ThreadHandOffRoundTrip");
  if (byHand > 0)
    std::printf("subclass chain, three records / by hand: %.2f (target at most 1.5)\n",
                chain / byHand);
  if (coroutine > 0)
    std::printf("round trip, thread hand-off / coroutine switch: %.1f (target at least 10)\n",
                threads / coroutine);
  return 0;
}
