// The clipboard transfer's reads with another process on the same clipboard: while that
// process holds the clipboard the fingerprint cannot be taken (AdInternetErr 3); what it sets
// is what the fingerprint sums; the probe text this process puts is what the other reads.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "adapters/outlook/clipboard_transfer.h"
#include "adapters/outlook/mail_masking.h"
#include "adapters/outlook/net_errors.h"
#include "standins/testenv/private_folders.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_clipboard.h"

extern char** environ;

namespace {

[[maybe_unused]] auto* const gFolders = brev_testing::InstallPrivateFolders();

// The peer's requests (its window procedure): hold, let go, set its text.
constexpr uint32_t kHold = winsys::WM_USER + 10, kLetGo = winsys::WM_USER + 11,
                   kSetText = winsys::WM_USER + 12;

TEST(ClipboardProcess, AnotherProcessHoldsSetsAndReads) {
  const std::string out = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/net-peer.txt";
  const char* args[] = {WINSYS_PEER_PATH, out.c_str(), "NetClipPeer", nullptr};
  pid_t child = 0;
  ASSERT_EQ(
      posix_spawn(&child, WINSYS_PEER_PATH, nullptr, nullptr, const_cast<char**>(args), environ),
      0);
  winsys::Window peer = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (peer == 0 && std::chrono::steady_clock::now() < deadline) {
    peer = winsys::FindWindow("NetClipPeer", "ready");
    if (peer == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_NE(peer, 0u);

  EXPECT_EQ(winsys::SendMessage(peer, kHold, 0, 0), 1);
  try {
    OL_TakeFingerprint(true);
    ADD_FAILURE() << "the fingerprint was taken from a held clipboard";
  } catch (const AdInternetErr& e) {
    EXPECT_EQ(e.code(), kNetErrNoTimerOrClipboard);
  }
  EXPECT_EQ(OL_ClipboardChangedSinceProbe(), 0);  // cannot look: no change is claimed
  EXPECT_EQ(winsys::SendMessage(peer, kLetGo, 0, 0), 1);

  // The peer's text, as this process reads it in the code page.
  EXPECT_EQ(winsys::SendMessage(peer, kSetText, 0, 0), 1);
  const ClipboardFingerprint print = OL_TakeFingerprint(true);
  const std::string text = "peer \xE9\x92\x9C ?";
  bool summed = false;
  for (const auto& [format, sum] : print) {
    if (format != winsys::CF_TEXT) continue;
    summed = true;
    EXPECT_EQ(sum, OL_ComputeCrc(reinterpret_cast<const uint8_t*>(text.data()),
                                 static_cast<uint32_t>(text.size())));
  }
  EXPECT_TRUE(summed);
  EXPECT_EQ(OL_ClipboardChangedSinceProbe(), 1);
  OL_PutProbeText();
  EXPECT_EQ(OL_ClipboardChangedSinceProbe(), 0);

  winsys::PostMessage(peer, winsys::WM_CLOSE, 0, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
