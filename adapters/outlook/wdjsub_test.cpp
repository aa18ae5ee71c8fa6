// Subclass chains on windows of the test's own: order of placement and removal, counts,
// foreign procedures, the window's end and the atom that names the chain.
#include "adapters/outlook/wdjsub.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standins/debugout/debugout_test.h"
#include "standins/testenv/private_folders.h"
#include "standins/winsys/atom_table.h"
#include "standins/winsys/winsys.h"

namespace {

const auto* const kFolders = brev_testing::InstallPrivateFolders();

// A private message that only the test's procedures react to.
constexpr uint32_t kProbe = winsys::WM_USER + 7;
std::string gTrail;  // one letter per procedure that saw kProbe, in order

// The class procedure: 'w' closes the trail, and its answer of 100 lets Probe check that the
// message reached the bottom.
winsys::LResult BaseProc(winsys::Window w, uint32_t msg, winsys::WParam wp, winsys::LParam lp) {
  if (msg == kProbe) {
    gTrail += 'w';
    return 100;
  }
  return winsys::DefWindowProc(w, msg, wp, lp);
}

// Each letter is a distinct function, hence a distinct procedure address, which is how wdjsub
// tells subclasses apart.
template <char kLetter>
winsys::LResult Letter(winsys::Window w, uint32_t msg, winsys::WParam wp, winsys::LParam lp) {
  if (msg == kProbe) gTrail += kLetter;
  return WDJ_CallNext(&Letter<kLetter>, w, msg, wp, lp);
}
constexpr winsys::WindowProc A = &Letter<'a'>;
constexpr winsys::WindowProc B = &Letter<'b'>;
constexpr winsys::WindowProc C = &Letter<'c'>;

// Someone else's subclass placed with plain SetWindowLongPtr.
winsys::WindowProc gForeignNext = nullptr;
// Forwards with CallWindowProc to whatever procedure it replaced, bypassing the chain.
winsys::LResult ForeignProc(winsys::Window w, uint32_t msg, winsys::WParam wp, winsys::LParam lp) {
  if (msg == kProbe) gTrail += 'f';
  return winsys::CallWindowProc(gForeignNext, w, msg, wp, lp);
}

// Each placement adds a reference to the atom and each freed record deletes one, so the atom is
// gone only when no record is left.
bool AtomExists() { return winsys::GlobalFindAtom(kWdjRootAtomName) != 0; }

class WdjsubTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    winsys::WndClass wc;
    wc.proc = &BaseProc;
    wc.className = "WdjsubTestWindow";
    winsys::RegisterClass(wc);
  }
  void SetUp() override {
    gTrail.clear();
    window_ = winsys::CreateWindow(0, "WdjsubTestWindow", "", winsys::WS_POPUP, 0, 0, 10, 10, 0, 0,
                                   nullptr, nullptr);
    ASSERT_NE(window_, 0u);
  }
  // Destroying the window runs WM_DESTROY through the chain, which must free every record.
  void TearDown() override {
    if (winsys::IsWindow(window_)) winsys::DestroyWindow(window_);
    EXPECT_FALSE(AtomExists()) << "a record outlived its window";
  }
  // Letters come out newest subclass first, since each procedure records before passing on.
  std::string Probe() {
    gTrail.clear();
    EXPECT_EQ(winsys::SendMessage(window_, kProbe, 0, 0), 100);
    return gTrail;
  }
  winsys::WindowProc Current() const {
    return reinterpret_cast<winsys::WindowProc>(
        winsys::GetWindowLongPtr(window_, winsys::GWLP_WNDPROC));
  }
  winsys::Window window_ = 0;
};

TEST_F(WdjsubTest, RecordsLeaveInAnyOrderAndTheChainStaysWhole) {
  int data = 0;
  ASSERT_EQ(WDJ_Subclass(A, window_, &data), 1);
  ASSERT_EQ(WDJ_Subclass(B, window_, nullptr), 1);
  ASSERT_EQ(WDJ_Subclass(C, window_, nullptr), 1);
  // C, placed last, is the window's procedure and passes to B, then A, then the class procedure.
  EXPECT_EQ(Probe(), "cbaw");
  EXPECT_EQ(WDJ_GetData(A, window_), &data);

  // The middle one, then the first placed: the newest stays the window's procedure.
  EXPECT_EQ(WDJ_Unsubclass(B, window_), 1);
  // Removing B sets C's previous procedure to A, bypassing B.
  EXPECT_EQ(Probe(), "caw");
  // A is bypassed the same way; C stays the window's procedure with the class procedure below it.
  EXPECT_EQ(WDJ_Unsubclass(A, window_), 1);
  EXPECT_EQ(Current(), C);
  EXPECT_EQ(Probe(), "cw");
  EXPECT_TRUE(AtomExists());
  EXPECT_EQ(WDJ_Unsubclass(C, window_), 1);
  // The last record restores the class procedure and removes the property.
  EXPECT_EQ(Current(), &BaseProc);
  EXPECT_EQ(Probe(), "w");
  EXPECT_FALSE(AtomExists());
  EXPECT_EQ(WDJ_Unsubclass(C, window_), 0);
}

TEST_F(WdjsubTest, APlacementTwiceNeedsTwoRemovals) {
  int data = 0;
  ASSERT_EQ(WDJ_Subclass(A, window_, &data), 1);
  // Same procedure and same data: the count goes to 2.
  ASSERT_EQ(WDJ_Subclass(A, window_, &data), 1);
  EXPECT_EQ(Probe(), "aw");  // one record, not two
  // The first removal only lowers the count to 1.
  EXPECT_EQ(WDJ_Unsubclass(A, window_), 1);
  EXPECT_TRUE(WDJ_IsSubclassed(A, window_));
  EXPECT_EQ(WDJ_Unsubclass(A, window_), 1);
  EXPECT_FALSE(WDJ_IsSubclassed(A, window_));
  EXPECT_EQ(Current(), &BaseProc);
}

TEST_F(WdjsubTest, AForeignProcedureOverARecordKeepsItUntilTheWindowEnds) {
  ASSERT_EQ(WDJ_Subclass(A, window_, nullptr), 1);
  // ForeignProc goes over A outside the chain and forwards to A.
  gForeignNext = reinterpret_cast<winsys::WindowProc>(winsys::SetWindowLongPtr(
      window_, winsys::GWLP_WNDPROC, reinterpret_cast<intptr_t>(&ForeignProc)));
  ASSERT_EQ(gForeignNext, A);
  // A is the head but not the window's procedure, so removal is refused and the count restored.
  EXPECT_EQ(WDJ_Unsubclass(A, window_), 0);
  EXPECT_EQ(Probe(), "faw");
  EXPECT_TRUE(AtomExists());
  winsys::DestroyWindow(window_);  // TearDown checks that the record went with it
}

TEST_F(WdjsubTest, AForeignProcedureBetweenTwoRecordsBlocksOnlyTheLowerOne) {
  ASSERT_EQ(WDJ_Subclass(A, window_, nullptr), 1);
  gForeignNext = reinterpret_cast<winsys::WindowProc>(winsys::SetWindowLongPtr(
      window_, winsys::GWLP_WNDPROC, reinterpret_cast<intptr_t>(&ForeignProc)));
  // B goes over the foreign procedure, so B's record keeps ForeignProc as its previous one.
  ASSERT_EQ(WDJ_Subclass(B, window_, nullptr), 1);
  EXPECT_EQ(Probe(), "bfaw");
  // B's record passes to ForeignProc, not to A, so A cannot be cut out.
  EXPECT_EQ(WDJ_Unsubclass(A, window_), 0);
  // B is on top, so the foreign procedure becomes the window's procedure again.
  EXPECT_EQ(WDJ_Unsubclass(B, window_), 1);
  EXPECT_EQ(Current(), &ForeignProc);
  EXPECT_EQ(Probe(), "faw");
}

TEST_F(WdjsubTest, TheWindowsEndTakesEveryRecordAndRestoresTheFirstProcedure) {
  ASSERT_EQ(WDJ_Subclass(A, window_, nullptr), 1);
  ASSERT_EQ(WDJ_Subclass(A, window_, nullptr), 1);  // counted twice, still taken out
  ASSERT_EQ(WDJ_Subclass(B, window_, nullptr), 1);
  const uint16_t atom = winsys::GlobalFindAtom(kWdjRootAtomName);
  ASSERT_NE(atom, 0);
  // The property written under the atom's string is found by the atom as well.
  EXPECT_NE(winsys::GetPropAtom(window_, atom), 0u);
  // Sent directly so the window survives: B's record goes first, then A's, each restoring the
  // procedure below it, down to the class procedure.
  winsys::SendMessage(window_, winsys::WM_DESTROY, 0, 0);
  EXPECT_FALSE(WDJ_IsSubclassed(A, window_));
  EXPECT_FALSE(WDJ_IsSubclassed(B, window_));
  EXPECT_EQ(Current(), &BaseProc);
  EXPECT_EQ(winsys::GetPropAtom(window_, atom), 0u);
  EXPECT_FALSE(AtomExists());
}

TEST_F(WdjsubTest, CallsWithoutARecordAnswerNothing) {
  EXPECT_EQ(WDJ_GetData(A, window_), nullptr);
  EXPECT_EQ(WDJ_SetData(A, window_, &gTrail), 0);
  EXPECT_EQ(WDJ_CallNext(A, window_, kProbe, 0, 0), 0);
  EXPECT_EQ(WDJ_Unsubclass(A, window_), 0);
  EXPECT_FALSE(WDJ_IsSubclassed(A, window_));
  EXPECT_EQ(WDJ_Subclass(A, 0x7FFF0001, nullptr), 0);
  // The window's own procedure placed without a record.
  EXPECT_EQ(WDJ_Subclass(&BaseProc, window_, nullptr), 0);
  EXPECT_EQ(gTrail, "");
}

TEST_F(WdjsubTest, BrokenExpectationsAreReportedAndAnswerZero) {
  int first = 0, second = 0;
  ASSERT_EQ(WDJ_Subclass(A, window_, &first), 1);
  // With one placement any pointer may replace the data.
  EXPECT_EQ(WDJ_SetData(A, window_, &second), 1);  // one placement: any pointer
  debugout::test::StartCapture();
  // Placed again with a different pointer: reported and refused.
  EXPECT_EQ(WDJ_Subclass(A, window_, &first), 0);  // placed again with other data
  // The current pointer is accepted and the count goes to 2.
  ASSERT_EQ(WDJ_Subclass(A, window_, &second), 1);
  EXPECT_EQ(WDJ_SetData(A, window_, &first), 0);  // two placements: only the same pointer
  const std::vector<std::string> lines = debugout::test::StopCapture();
  // One line for each broken expectation, each starting with the module's prefix.
  ASSERT_EQ(lines.size(), 2u);
  for (const std::string& line : lines) EXPECT_EQ(line.rfind("wdjsub(", 0), 0u) << line;
  EXPECT_NE(lines[0].find("pData"), std::string::npos);
  // The refused calls left the data as it was.
  EXPECT_EQ(WDJ_GetData(A, window_), &second);
}

}  // namespace
