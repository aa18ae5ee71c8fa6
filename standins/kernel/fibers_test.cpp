// Fibers through their own entries: conversion, start, switches both ways, data, deletion.
#include "standins/kernel/fibers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// main is the thread's own fiber that Body switches back to; trail records whose turn came in what
// order.
struct Shared {
  void* main = nullptr;
  std::string trail;
  void* seenFiber = nullptr;
  void* seenData = nullptr;
};

// Never returns; each turn adds 'f' and hands control back, so the next switch to this fiber
// resumes inside the loop.
void Body(void* data) {
  auto* shared = static_cast<Shared*>(data);
  shared->seenFiber = GetCurrentFiber();
  shared->seenData = GetFiberData();
  for (;;) {
    shared->trail += 'f';
    SwitchToFiber(shared->main);
  }
}

TEST(FibersTest, AThreadFiberAndAFiberTakeTurns) {
  EXPECT_EQ(GetCurrentFiber(), nullptr);
  EXPECT_FALSE(ConvertFiberToThread()) << "not a fiber thread yet";
  int tag = 0;
  Shared shared;
  shared.main = ConvertThreadToFiber(&tag);
  ASSERT_NE(shared.main, nullptr);
  EXPECT_EQ(ConvertThreadToFiber(nullptr), nullptr) << "converted twice";
  EXPECT_EQ(GetFiberData(), &tag);

  EXPECT_EQ(CreateFiber(0, nullptr, &shared), nullptr);
  void* fiber = CreateFiber(0, &Body, &shared);
  ASSERT_NE(fiber, nullptr);
  // The first switch starts Body, later ones resume it; each round adds 'f' then 'm', so three
  // rounds give "fmfmfm".
  for (int i = 0; i < 3; ++i) {
    SwitchToFiber(fiber);
    shared.trail += 'm';
  }
  EXPECT_EQ(shared.trail, "fmfmfm");
  EXPECT_EQ(shared.seenFiber, fiber);
  EXPECT_EQ(shared.seenData, &shared);
  EXPECT_EQ(GetCurrentFiber(), shared.main);
  SwitchToFiber(shared.main);  // to itself: nothing happens
  // Body's fiber is not the running one, so it is freed; ConvertFiberToThread then succeeds
  // because the thread's own fiber is current.
  DeleteFiber(fiber);
  EXPECT_TRUE(ConvertFiberToThread());
  EXPECT_EQ(GetCurrentFiber(), nullptr);
  EXPECT_EQ(GetFiberData(), nullptr);
}

}  // namespace
