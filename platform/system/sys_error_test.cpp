/*
 * Pins each conversion table with raw numbers rather than constant names, so the tests also catch
 * a changed constant value. Each test walks an array of inputs and expected results, including
 * inputs outside the table that must give the fallback. A final test checks SYS_ErrorFromSystem
 * against the results the Windows path gives.
 */
#include "platform/system/sys_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

// The empty-text cases sit at the edges of each range (-8, 100, 109, 200) and just past OK (1).
TEST(SysErrorText, EveryCodeHasItsTextAndOthersAreEmpty) {
  struct Case {
    int32_t code;
    const char* text;
  };
  const Case cases[] = {
      {0, "OK"},
      {-1, "Unknown error"},
      {-2, "Out of memory"},
      {-3, "Buffer too small"},
      {-4, "Illegal argument"},
      {-5, "Incompatible version"},
      {-6, "Limit reached"},
      {-7, "Unsupported operation"},
      {101, "Invalid path"},
      {102, "File not found"},
      {103, "Access denied"},
      {104, "Path too long"},
      {105, "Invalid file type"},
      {106, "No space left"},
      {107, "I/O error"},
      {108, "File already exists"},
      {201, "Invalid date"},
      // codes without a text
      {-8, ""},
      {109, ""},
      {100, ""},
      {200, ""},
      {1, ""},
  };
  for (const auto& c : cases) EXPECT_STREQ(SYS_ErrorText(c.code), c.text) << c.code;
}

// Every listed Windows code is paired with its result, and the second group shows that neighbours
// and the all-ones value fall back to -1.
TEST(SysErrorFromWin32, MapsTheTableAndNothingElse) {
  struct Case {
    uint32_t code;
    int32_t expected;
  };
  const Case cases[] = {
      {0, 0},
      {2, 102},
      {3, 102},
      {15, 102},
      {4, -6},
      {36, -6},
      {5, 103},
      {16, 103},
      {19, 103},
      {32, 103},
      {33, 103},
      {6, -4},
      {131, -4},
      {8, -2},
      {14, -2},
      {21, 107},
      {23, 107},
      {25, 107},
      {26, 107},
      {27, 107},
      {29, 107},
      {30, 107},
      {31, 107},
      {39, 106},
      {50, -7},
      {80, 108},
      {183, 108},
      // not in the table
      {1, -1},
      {17, -1},
      {22, -1},
      {87, -1},
      {112, -1},
      {0xFFFFFFFF, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(SYS_ErrorFromWin32(c.code), c.expected) << c.code;
}

// Inputs use the symbolic names because their numbers depend on the C library.
TEST(SysErrorFromErrno, MapsBySymbolicNames) {
  struct Case {
    int number;
    int32_t expected;
  };
  const Case cases[] = {
      {0, 0},
      {ENOENT, 102},
      {EIO, 107},
      {EBADF, -4},
      {EINVAL, -4},
      {ENOMEM, -2},
      {EACCES, 103},
      {EROFS, 103},
      {EEXIST, 108},
      {ENOTDIR, 105},
      {EISDIR, 105},
      {ENFILE, -6},
      {EMFILE, -6},
      {EFBIG, -6},
      {ENOSPC, 106},
      {ENAMETOOLONG, 101},
      // not in the table
      {EPERM, -1},
      {ENOTEMPTY, -1},
      {ELOOP, -1},
      {EXDEV, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(SYS_ErrorFromErrno(c.number), c.expected) << c.number;
}

// The assertion stops the test if the premise fails, because the second check is only meaningful
// when 38 is some other error.
TEST(SysErrorFromErrno, NumberThirtyEightIsNotTheNameTooLong) {
  // Another C library numbers ENAMETOOLONG 38; here 38 is a different error.
  ASSERT_NE(ENAMETOOLONG, 38);
  EXPECT_EQ(SYS_ErrorFromErrno(ENAMETOOLONG), kSysInvalidPath);
  EXPECT_EQ(SYS_ErrorFromErrno(38), kSysUnknown);
}

// Compared with SYS_ErrorFromErrno, EPERM is now mapped and ENOTDIR gives file not found instead
// of wrong file type.
TEST(SysErrorFromSystem, GivesWhatTheWindowsCallWouldGive) {
  EXPECT_EQ(SYS_ErrorFromSystem(0), 0);
  EXPECT_EQ(SYS_ErrorFromSystem(ENOENT), kSysFileNotFound);
  EXPECT_EQ(SYS_ErrorFromSystem(ENOTDIR), kSysFileNotFound);  // a missing parent folder
  EXPECT_EQ(SYS_ErrorFromSystem(EACCES), kSysAccessDenied);
  EXPECT_EQ(SYS_ErrorFromSystem(EPERM), kSysAccessDenied);
  EXPECT_EQ(SYS_ErrorFromSystem(EEXIST), kSysFileExists);
  EXPECT_EQ(SYS_ErrorFromSystem(ENOSPC), kSysNoSpace);
  EXPECT_EQ(SYS_ErrorFromSystem(EMFILE), kSysLimitReached);
  EXPECT_EQ(SYS_ErrorFromSystem(ENOMEM), kSysNoMemory);
  EXPECT_EQ(SYS_ErrorFromSystem(ENOTSUP), kSysUnsupported);
  // ELOOP has no case, so it reaches the unknown result through the default branch.
  EXPECT_EQ(SYS_ErrorFromSystem(ELOOP), kSysUnknown);
}

}  // namespace
