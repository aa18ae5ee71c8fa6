// Common dialogs, screen fonts and cursors.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "standins/winsys/winsys_desk.h"
#include "standins/winsys/winsys_dialogs.h"
#include "standins/winsys/winsys_test_support.h"

using namespace winsys;
using namespace winsys_testing;

namespace {

// Two description-and-pattern pairs: filter index 1 is the RTF type, 2 the text type. The
// literal's own terminating zero after the last explicit one gives the second zero that ends the
// list.
constexpr char16_t kFilters[] = u"Fichier RTF (*.rtf)\0*.rtf\0Fichier texte (*.txt)\0*.txt\0";

// Hook calls in the order they arrive. SetUp clears it, so each test sees only its own dialogs.
std::vector<std::string> g_hookEvents;

// The save hook of a document editor: a type change rewrites the name's extension.
intptr_t RenamingHook(Window d, uint32_t msg, WParam, LParam lp) {
  if (msg == WM_INITDIALOG) {
    // With WM_INITDIALOG the lParam is the caller's OpenFileName, so custData shows up here; the
    // save test sets 2 and expects "init 2".
    auto* ofn = reinterpret_cast<OpenFileName*>(lp);
    g_hookEvents.push_back("init " + std::to_string(ofn->custData));
  } else if (msg == WM_NOTIFY) {
    auto* n = reinterpret_cast<FileDialogNotify*>(lp);
    if (n->hdr.code == CDN_TYPECHANGE) {
      char16_t name[256];
      // CDM_GETSPEC answers the units needed including the zero, so len - 1 is the text length:
      // "notes.rtf" answers 10 and keeps 9 units.
      LResult len = SendMessage(d, CDM_GETSPEC, 256, reinterpret_cast<LParam>(name));
      std::u16string s(name, static_cast<size_t>(len - 1));
      // Only the part after the last dot is replaced: "notes.rtf" with index 2 becomes
      // "notes.txt". A name without a dot gives npos to substr, so the whole name is kept and the
      // extension appended.
      s = s.substr(0, s.rfind(u'.')) + (n->ofn->filterIndex == 2 ? u".txt" : u".rtf");
      SendMessage(d, CDM_SETCONTROLTEXT, kFileNameField, reinterpret_cast<LParam>(s.c_str()));
      g_hookEvents.push_back("type " + std::to_string(n->ofn->filterIndex));
    } else if (n->hdr.code == CDN_INITDONE) {
      g_hookEvents.push_back("initdone");
    }
  }
  return 0;
}

// Each UTF-16 unit is encoded on its own as one to three bytes. For example, é (0xE9) gives 0xC3
// 0xA9, the bytes the tests write into their expected paths.
std::string Utf8(const char16_t* s) {
  std::string out;
  for (; *s; ++s) {
    char16_t c = *s;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

class DialogsTest : public WinsysTest {
 protected:
  void SetUp() override {
    WinsysTest::SetUp();
    char tmpl[] = "/tmp/winsys-dialogs-XXXXXX";
    // mkdtemp fills in the Xs of tmpl in place and returns it; dir_ keeps a copy, so the stack
    // buffer may go.
    dir_ = mkdtemp(tmpl);
    g_hookEvents.clear();
    test::ClearRecords();
  }
  void TearDown() override {
    // The answerer lambdas capture locals by reference. Clearing them keeps a later dialog from
    // calling into a finished test.
    test::SetDialogAnswerer(nullptr);
    test::SetMessageBoxAnswerer(nullptr);
    std::filesystem::remove_all(dir_);
  }
  // A shared start: both filters, RTF shown first, and the caller's buffer with its size in
  // char16_t units.
  OpenFileName Record(char16_t* buffer, uint32_t size) {
    OpenFileName ofn;
    ofn.filter = kFilters;
    ofn.filterIndex = 1;
    ofn.file = buffer;
    ofn.maxFile = size;
    return ofn;
  }
  std::string dir_;
};

TEST_F(DialogsTest, SaveDialogRunsTheHookAndAsksBeforeOverwriting) {
  // An existing notes.txt makes the renamed choice collide, so OFN_OVERWRITEPROMPT shows a box on
  // each OK.
  std::ofstream(dir_ + "/notes.txt") << "old";
  char16_t name[512] = u"notes.rtf";
  OpenFileName ofn = Record(name, 512);
  std::u16string folder(dir_.begin(), dir_.end());
  ofn.initialDir = folder.c_str();
  ofn.flags = OFN_OVERWRITEPROMPT | OFN_ENABLEHOOK | OFN_EXPLORER;
  ofn.hook = RenamingHook;
  ofn.custData = 2;
  // First OK: the box is answered No and the dialog stays; the second OK replaces.
  test::QueueMessageBoxAnswer(IDNO);
  test::QueueMessageBoxAnswer(IDYES);
  int turn = 0;
  std::vector<std::string> fieldSeen;
  test::SetDialogAnswerer([&](Window d) {
    // Only the first turn changes the type. The hook's rename stays in the field, so both turns
    // read "notes.txt" and "type 2" is logged once.
    if (turn++ == 0) test::ChooseFileType(d, 2);
    fieldSeen.push_back(test::FieldText(d, kFileNameField));
    test::ClickButton(d, IDOK);
  });
  ASSERT_TRUE(GetSaveFileName(&ofn));
  EXPECT_EQ(turn, 2);
  EXPECT_EQ(fieldSeen, (std::vector<std::string>{"notes.txt", "notes.txt"}));
  EXPECT_EQ(g_hookEvents, (std::vector<std::string>{"init 2", "initdone", "type 2"}));
  EXPECT_EQ(Utf8(name), dir_ + "/notes.txt");
  EXPECT_EQ(ofn.filterIndex, 2u);
  // The path is dir_ + "/notes.txt". With the 26-character temp folder, the name starts at 27 and
  // the extension at 33, just after "notes.".
  EXPECT_EQ(ofn.fileOffset, dir_.size() + 1);
  EXPECT_EQ(ofn.fileExtension, dir_.size() + 7);
  auto boxes = test::ShownMessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[0].text.find("notes.txt"), std::string::npos);
}

TEST_F(DialogsTest, OpenDialogChecksTheNameAndTellsCancelFromFailure) {
  std::ofstream(dir_ + "/\xC3\xA9t\xC3\xA9.txt") << "x";
  struct Case {
    const char* label;
    std::string typed;
    uint32_t flags;
    uint32_t bufferSize;
    bool chosen;
    uint32_t error;
    std::string path;
  };
  // A refused OK leaves the dialog open, so the answerer's second turn cancels. Those cases end
  // false with error 0. Only the 8-unit buffer fails with a real error.
  const Case cases[] = {
      {"existing name outside Windows-1252", dir_ + "/\xC3\xA9t\xC3\xA9.txt", OFN_FILEMUSTEXIST,
       512, true, 0, dir_ + "/\xC3\xA9t\xC3\xA9.txt"},
      {"missing file refused, then cancelled", dir_ + "/absent.txt", OFN_FILEMUSTEXIST, 512, false,
       0, ""},
      {"missing folder refused", dir_ + "/no/such.txt", OFN_PATHMUSTEXIST, 512, false, 0, ""},
      {"buffer too small", dir_ + "/\xC3\xA9t\xC3\xA9.txt", 0, 8, false, FNERR_BUFFERTOOSMALL, ""},
      {"blank name stays", "   ", 0, 512, false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    char16_t name[512] = {};
    // bufferSize can be smaller than the array; the dialog is told only maxFile units, so 8 is too
    // short for the full path.
    OpenFileName ofn = Record(name, c.bufferSize);
    ofn.flags = c.flags;
    int turn = 0;
    test::SetDialogAnswerer([&](Window d) {
      if (turn++ == 0) {
        test::TypeFileName(d, c.typed);
        test::ClickButton(d, IDOK);
      } else {
        test::ClickButton(d, IDCANCEL);
      }
    });
    EXPECT_EQ(GetOpenFileName(&ofn), c.chosen);
    EXPECT_EQ(CommDlgExtendedError(), c.error);
    if (c.chosen) {
      EXPECT_EQ(Utf8(name), c.path);
    }
  }
  // A relative name is taken from the initial folder.
  char16_t name[512] = {};
  OpenFileName ofn = Record(name, 512);
  std::u16string folder(dir_.begin(), dir_.end());
  ofn.initialDir = folder.c_str();
  // The typed name has no folder, so initialDir supplies it.
  test::SetDialogAnswerer([](Window d) {
    test::TypeFileName(d, "relative.rtf");
    test::ClickButton(d, IDOK);
  });
  ASSERT_TRUE(GetSaveFileName(&ofn));
  EXPECT_EQ(Utf8(name), dir_ + "/relative.rtf");
  // No record at all is a failure, not a cancel.
  EXPECT_FALSE(GetOpenFileName(nullptr));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
}

TEST_F(DialogsTest, QueuedDesktopAnswersChooseAndNobodyCancels) {
  char16_t name[512] = u"proposed.rtf";
  OpenFileName ofn = Record(name, 512);
  ofn.flags = OFN_ENABLEHOOK;
  ofn.hook = RenamingHook;
  // Nobody answers: the dialog is closed, nothing is chosen and it is no error.
  EXPECT_FALSE(GetSaveFileName(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  // An answer queued on the desktop picks the type (the hook runs) and the name.
  ASSERT_TRUE(desk::QueueAnswer(0, desk::AnswerKind::kFile, "2:" + dir_ + "/chosen.txt"));
  ASSERT_TRUE(GetSaveFileName(&ofn));
  EXPECT_EQ(Utf8(name), dir_ + "/chosen.txt");
  EXPECT_EQ(ofn.filterIndex, 2u);
  EXPECT_EQ(g_hookEvents.back(), "type 2");
  // An empty answer cancels.
  ASSERT_TRUE(desk::QueueAnswer(0, desk::AnswerKind::kFile, ""));
  EXPECT_FALSE(GetSaveFileName(&ofn));
}

TEST_F(DialogsTest, FontDialogStartsFromTheFontAndGivesTheChoiceBack) {
  LogFont lf;
  // 12 points × 96 / 72 = 16 pixels; the dialog shows "12".
  lf.height = -16;  // 12 points at 96 dots per inch
  lf.weight = 400;
  std::u16string face = u"Times New Roman";
  std::copy(face.begin(), face.end(), lf.faceName);
  ChooseFontInfo cf;
  cf.logFont = &lf;
  cf.flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_FORCEFONTEXIST;
  std::vector<std::string> shown;
  int turn = 0;
  test::SetDialogAnswerer([&](Window d) {
    if (turn++ == 0) {
      shown = {test::FieldText(d, kFontFaceField), test::FieldText(d, kFontSizeField)};
      // Under CF_FORCEFONTEXIST a face missing from ScreenFontFaces is refused and the dialog
      // stays, giving a second turn.
      SetDlgItemText(d, kFontFaceField, "No Such Face");
    } else {
      // The lowercase face is accepted and comes back spelled "Arial".
      SetDlgItemText(d, kFontFaceField, "arial");
      // 10.5 points gives pointSize 105 tenths and a height of -(10.5 × 96 / 72) = -14.
      SetDlgItemText(d, kFontSizeField, "10.5");
      SendDlgItemMessage(d, kFontBoldBox, BM_SETCHECK, 1, 0);
    }
    test::ClickButton(d, IDOK);
  });
  ASSERT_TRUE(ChooseFont(&cf));
  EXPECT_EQ(shown, (std::vector<std::string>{"Times New Roman", "12"}));
  EXPECT_EQ(turn, 2);  // the unknown face was refused
  EXPECT_EQ(std::u16string(lf.faceName), u"Arial");
  EXPECT_EQ(cf.pointSize, 105);
  EXPECT_EQ(lf.height, -14);
  EXPECT_EQ(lf.weight, 700);
  // From the desktop.
  ASSERT_TRUE(desk::QueueAnswer(0, desk::AnswerKind::kFont, "Verdana,9,italic"));
  test::SetDialogAnswerer(nullptr);
  ASSERT_TRUE(ChooseFont(&cf));
  EXPECT_EQ(std::u16string(lf.faceName), u"Verdana");
  EXPECT_EQ(cf.pointSize, 90);
  EXPECT_EQ(lf.weight, 400);
  EXPECT_EQ(lf.italic, 1);
  EXPECT_FALSE(ChooseFont(&cf));  // nobody answers
}

TEST_F(DialogsTest, ColourDialogKeepsCustomColours) {
  uint32_t custom[16] = {};
  ChooseColorInfo cc;
  // 0x00BBGGRR: red 0x56 = 86, green 0x34 = 52, blue 0x12 = 18, the values the fields show.
  cc.result = 0x00123456;
  cc.customColors = custom;
  cc.flags = CC_RGBINIT | CC_FULLOPEN;
  std::vector<std::string> shown;
  test::SetDialogAnswerer([&](Window d) {
    shown = {test::FieldText(d, kColorRedField), test::FieldText(d, kColorGreenField),
             test::FieldText(d, kColorBlueField)};
    SetDlgItemText(d, kColorRedField, "255");
    // This stores the current colour, red now 255, in the first custom slot: 0x001234FF.
    test::ClickButton(d, kColorAddCustom);
    // 300 is above 255, so the first OK is refused and the dialog stays for the mended value.
    SetDlgItemText(d, kColorGreenField, "300");  // refused, then mended
    test::ClickButton(d, IDOK);
    SetDlgItemText(d, kColorGreenField, "0");
    test::ClickButton(d, IDOK);
  });
  ASSERT_TRUE(ChooseColor(&cc));
  EXPECT_EQ(shown, (std::vector<std::string>{"86", "52", "18"}));
  EXPECT_EQ(custom[0], 0x001234FFu);
  EXPECT_EQ(cc.result, 0x001200FFu);
  test::SetDialogAnswerer(nullptr);
  // The desktop answer reads as RRGGBB and is stored as 0x00BBGGRR: 0x000080FF.
  ASSERT_TRUE(desk::QueueAnswer(0, desk::AnswerKind::kColour, "FF8000"));
  ASSERT_TRUE(ChooseColor(&cc));
  EXPECT_EQ(cc.result, 0x000080FFu);
}

TEST_F(DialogsTest, FontsAndCursors) {
  LogFont lf;
  lf.height = -16;
  std::u16string face = u"Arial";
  std::copy(face.begin(), face.end(), lf.faceName);
  GdiObject font = CreateFontIndirect(&lf);
  ASSERT_NE(font, 0u);
  LogFont back;
  EXPECT_EQ(GetObject(font, sizeof back, &back), static_cast<int>(sizeof back));
  EXPECT_EQ(back.height, -16);
  EXPECT_EQ(std::u16string(back.faceName), u"Arial");
  // A size smaller than the LogFont writes nothing and answers 0.
  EXPECT_EQ(GetObject(font, 4, &back), 0);
  EXPECT_TRUE(DeleteObject(font));
  // The object is already gone, so the second delete fails.
  EXPECT_FALSE(DeleteObject(font));
  Window w = CreateWindow(0, "Static", "", WS_POPUP, 0, 0, 10, 10, 0, 0, nullptr, nullptr);
  Dc dc = GetDC(w);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
  ReleaseDC(w, dc);
  DestroyWindow(w);

  Cursor wait = LoadCursor(nullptr, IDC_WAIT), arrow = LoadCursor(nullptr, IDC_ARROW);
  ASSERT_NE(wait, 0u);
  // Only the system cursor ids are known; 1 gives 0.
  EXPECT_EQ(LoadCursor(nullptr, 1), 0u);
  Cursor before = SetCursor(wait);
  EXPECT_EQ(GetCursor(), wait);
  EXPECT_EQ(SetCursor(arrow), wait);
  SetCursor(before);
  auto history = test::CursorHistory();
  ASSERT_GE(history.size(), 3u);
  // The last three entries are wait, arrow and the restored previous cursor.
  EXPECT_EQ(history[history.size() - 3], wait);
}

}  // namespace
