/*
 * Captures the debugger output around DBG_Print: a formatted message arrives as exactly one line
 * ending in a line feed, and a 300-character message is cut to 254 characters plus the line feed.
 */
#include "platform/system/debug_trace.h"

#include <gtest/gtest.h>

#include <string>

#include "standins/debugout/debugout_test.h"

TEST(DebugTrace, FormatsAndEndsWithLineFeed) {
  debugout::test::StartCapture();
  DBG_Print("[IPC] %s %d", "call", 42);
  auto lines = debugout::test::StopCapture();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "[IPC] call 42\n");
}

TEST(DebugTrace, LongMessageIsCutTo254Characters) {
  std::string message(300, 'x');
  debugout::test::StartCapture();
  DBG_Print("%s", message.c_str());
  auto lines = debugout::test::StopCapture();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], std::string(254, 'x') + "\n");
}
