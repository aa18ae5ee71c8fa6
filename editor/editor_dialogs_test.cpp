// What document windows ask through the system's dialogs: open, save as (with the type
// change of the hook), font and colour; the end of the session; the default font and the
// wait cursor.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "editor/document_dialogs.h"
#include "editor/document_files.h"
#include "editor/document_window.h"
#include "editor/editor_app.h"
#include "editor/editor_bundle.h"
#include "standins/richedit/richedit.h"
#include "standins/richedit/richedit_test.h"
#include "standins/testenv/access_acls.h"
#include "standins/testenv/system_faults.h"
#include "standins/winsys/winsys_dialogs.h"
#include "standins/winsys/winsys_test_support.h"

using namespace winsys;
using namespace winsys_testing;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int CountDocuments() {
  int n = 0;
  while (ED_FindDocumentWindow(n + 1, false) != 0) ++n;
  return n;
}

class EditorDialogsTest : public WinsysTest {
 protected:
  static void SetUpTestSuite() {
    if (!ED_BundleReady()) {
      ASSERT_EQ(ED_StartBundleAt(EDITOR_TEST_BUNDLE, editor_bundle::kRequestFormat,
                                 sizeof(editor_bundle::BundleRequest), 0, 0, ED_AppHostCallback),
                kBundleReady);
    }
    ED_CreateDefaultFont();
  }
  void SetUp() override {
    WinsysTest::SetUp();
    char tmpl[] = "/tmp/editor-dialogs-XXXXXX";
    dir_ = mkdtemp(tmpl);
    test::ClearRecords();
  }
  void TearDown() override {
    test::SetDialogAnswerer(nullptr);
    while (Window w = ED_FindDocumentWindow(1, false)) {
      if (w == ED_ClipboardWindow()) break;
      DestroyWindow(w);
    }
    std::filesystem::remove_all(dir_);
  }
  Window NewModified(const char16_t* text) {
    Window w = 0;
    EXPECT_EQ(ED_OpenDocumentWindow("", kOpenShow, &w), kOpenDone);
    AppDocument* d = ED_Document(w);
    SendMessage(d->visibleEditor, WM_SETTEXT, 0, reinterpret_cast<LParam>(text));
    SendMessage(d->visibleEditor, richedit::EM_SETMODIFY, 1, 0);
    return w;
  }
  std::string dir_;
};

TEST_F(EditorDialogsTest, SaveAsProposesTheTitleAndTheTypeChangesTheExtension) {
  Window w = NewModified(u"caf\u00E9 \u0436");
  const std::string title = WindowTextOf(w);
  std::vector<std::string> seen;
  test::SetDialogAnswerer([&](Window d) {
    seen.push_back(test::FieldText(d, kFileNameField));
    test::ChooseFileType(d, 2);
    seen.push_back(test::FieldText(d, kFileNameField));
    test::TypeFileName(d, dir_ + "/lettre");
    test::ClickButton(d, IDOK);
  });
  // Save of a document without a file is Save as.
  EXPECT_EQ(ED_SaveDocument(w), kSaveDone);
  EXPECT_EQ(seen, (std::vector<std::string>{title + ".rtf", title + ".txt"}));
  // The chosen type's extension; text outside Windows-1252 is written as UTF-8.
  EXPECT_EQ(ReadAll(dir_ + "/lettre.txt"), "caf\xC3\xA9 \xD0\xB6");
  EXPECT_EQ(WindowTextOf(w), "lettre.txt");
  AppDocument* d = ED_Document(w);
  EXPECT_EQ(d->format, kFormatText);
  EXPECT_EQ(SendMessage(d->visibleEditor, richedit::EM_GETMODIFY, 0, 0), 0);

  // Save as RTF over an existing file: the dialog proposes the full path and asks first.
  std::ofstream(dir_ + "/autre.rtf") << "old";
  test::QueueMessageBoxAnswer(IDYES);
  seen.clear();
  test::SetDialogAnswerer([&](Window dlg) {
    seen.push_back(test::FieldText(dlg, kFileNameField));
    test::ChooseFileType(dlg, 1);
    test::TypeFileName(dlg, dir_ + "/autre.rtf");
    test::ClickButton(dlg, IDOK);
  });
  SendMessage(w, WM_COMMAND, 4, 0);
  EXPECT_EQ(seen, (std::vector<std::string>{dir_ + "/lettre.txt"}));
  EXPECT_EQ(d->saveStatus, kSaveDone);
  EXPECT_EQ(ReadAll(dir_ + "/autre.rtf").rfind("{\\rtf1", 0), 0u);
  EXPECT_EQ(WindowTextOf(w), "autre.rtf");
  EXPECT_EQ(ReadAll(dir_ + "/lettre.txt"), "caf\xC3\xA9 \xD0\xB6");  // the old file stays
  // Asked before creating the first file, before replacing the second.
  auto boxes = test::ShownMessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[0].text.find("cr\xE9\x65r"), std::string::npos);
  EXPECT_NE(boxes[1].text.find("remplacer"), std::string::npos);
}

TEST_F(EditorDialogsTest, ACancelledSaveOnCloseKeepsTheDocument) {
  Window w = NewModified(u"texte");
  test::QueueMessageBoxAnswer(IDYES);
  test::SetDialogAnswerer([](Window d) { test::ClickButton(d, IDCANCEL); });
  EXPECT_EQ(SendMessage(w, WM_CLOSE, 0, 0), 1);
  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_EQ(ED_Document(w)->saveStatus, kSaveCancelled);
  EXPECT_EQ(test::ShownDialogs().size(), 1u);
  // A save that cannot write its file is a failure, not a cancel: the error box says so.
  test::QueueMessageBoxAnswer(IDYES);
  test::SetDialogAnswerer([&](Window d) {
    test::TypeFileName(d, dir_ + "/no/such/folder/x.rtf");
    test::ClickButton(d, IDOK);
  });
  EXPECT_EQ(SendMessage(w, WM_CLOSE, 0, 0), 1);
  EXPECT_EQ(ED_Document(w)->saveStatus, kSaveFailed);
  auto boxes = test::ShownMessageBoxes();  // the question, the creation, the error
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[3].text, "Une erreur inconnue est survenue.");
}

// Save and Save as from the menu that cannot write (disk full, an I/O error, a folder that
// refuses the new name) keep the text modified with the status at -1, the file as it was,
// and tell the user once; a refusal already said so, a success says nothing.
TEST_F(EditorDialogsTest, AFailedSaveTellsTheUserOnce) {
  const std::string doc = dir_ + "/doc.txt";
  std::ofstream(doc) << "avant";
  Window w = 0;
  ASSERT_EQ(ED_OpenDocumentWindow(doc, kOpenShow, &w), kOpenDone);
  AppDocument* d = ED_Document(w);
  SendMessage(d->visibleEditor, WM_SETTEXT, 0, reinterpret_cast<LParam>(u"apr\u00E8s"));
  SendMessage(d->visibleEditor, richedit::EM_SETMODIFY, 1, 0);
  const std::string error = "Une erreur inconnue est survenue.";
  auto errorBoxes = [&] {
    int n = 0;
    for (const auto& box : test::ShownMessageBoxes()) n += box.text == error;
    return n;
  };
  struct Case {
    const char* name;
    const char* call;
    std::string watched;
    int error;
  } cases[] = {
      {"the disk is full", "write", ".brevtmp", ENOSPC},
      {"the data cannot be put on disk", "fsync", ".brevtmp", EIO},
      {"the folder refuses the new name", "rename", "/doc.txt", EROFS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ClearRecords();
    system_faults::Arm(c.call, c.watched, c.error);
    SendMessage(w, WM_COMMAND, 3, 0);
    EXPECT_TRUE(system_faults::AllStruck());
    system_faults::Disarm();
    EXPECT_EQ(d->saveStatus, kSaveFailed);
    EXPECT_NE(SendMessage(d->visibleEditor, richedit::EM_GETMODIFY, 0, 0), 0);
    EXPECT_EQ(ReadAll(doc), "avant");
    auto boxes = test::ShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, error);
  }

  // Save as over an existing file (asked first) that cannot be written: one error box too.
  const std::string copy = dir_ + "/copie.txt";
  std::ofstream(copy) << "copie";
  test::SetDialogAnswerer([&](Window dlg) {
    test::TypeFileName(dlg, copy);
    test::ClickButton(dlg, IDOK);
  });
  test::ClearRecords();
  test::QueueMessageBoxAnswer(IDYES);
  system_faults::Arm("write", ".brevtmp", ENOSPC);
  SendMessage(w, WM_COMMAND, 4, 0);
  EXPECT_TRUE(system_faults::AllStruck());
  system_faults::Disarm();
  EXPECT_EQ(d->saveStatus, kSaveFailed);
  EXPECT_EQ(ReadAll(copy), "copie");
  EXPECT_EQ(test::ShownMessageBoxes().size(), 2u);
  EXPECT_EQ(errorBoxes(), 1);

  // A Save refused because another file took the document's place shows its own box only;
  // a failed Save as after it still shows the error.
  std::ofstream(doc + ".other") << "autre";
  ASSERT_EQ(rename((doc + ".other").c_str(), doc.c_str()), 0);
  test::ClearRecords();
  SendMessage(w, WM_COMMAND, 3, 0);
  EXPECT_EQ(d->saveStatus, kSaveFailed);
  EXPECT_EQ(test::ShownMessageBoxes().size(), 1u);
  EXPECT_EQ(errorBoxes(), 0);
  test::ClearRecords();
  test::QueueMessageBoxAnswer(IDYES);
  system_faults::Arm("rename", "/copie.txt", EIO);
  SendMessage(w, WM_COMMAND, 4, 0);
  system_faults::Disarm();
  EXPECT_EQ(d->saveStatus, kSaveFailed);
  EXPECT_EQ(errorBoxes(), 1);

  // Saved at last: no box.
  test::ClearRecords();
  test::QueueMessageBoxAnswer(IDYES);
  SendMessage(w, WM_COMMAND, 4, 0);
  EXPECT_EQ(d->saveStatus, kSaveDone);
  EXPECT_EQ(ReadAll(copy), "apr\xC3\xA8s");  // the document came as UTF-8
  EXPECT_EQ(errorBoxes(), 0);
  test::ClearRecords();
  SendMessage(d->visibleEditor, richedit::EM_SETMODIFY, 1, 0);
  SendMessage(w, WM_COMMAND, 3, 0);
  EXPECT_EQ(d->saveStatus, kSaveDone);
  EXPECT_TRUE(test::ShownMessageBoxes().empty());
}

// Save as over a file under an access ACL that the new file cannot take: saved, without an
// error, and the box says the ACL was lost.
TEST_F(EditorDialogsTest, SaveAsOverAFileWhoseAclIsLostSaysSo) {
  if (!brev_testing::KeepsAcls(dir_)) GTEST_SKIP() << "the file system keeps no ACLs";
  const std::string other = dir_ + "/autre.txt";
  std::ofstream(other) << "autre";
  ASSERT_EQ(chmod(other.c_str(), 0600), 0);
  ASSERT_EQ(brev_testing::SetAcl(other, "u::rw,u:4242:r,g::---,m::r,o::---"), 0);
  Window w = NewModified(u"texte");
  test::SetDialogAnswerer([&](Window dlg) {
    test::ChooseFileType(dlg, 2);
    test::TypeFileName(dlg, other);
    test::ClickButton(dlg, IDOK);
  });
  test::QueueMessageBoxAnswer(IDYES);
  test::QueueMessageBoxAnswer(IDOK);
  system_faults::Arm("fsetxattr", ".brevtmp", ENOTSUP);
  SendMessage(w, WM_COMMAND, 4, 0);
  EXPECT_TRUE(system_faults::AllStruck());
  system_faults::Disarm();
  EXPECT_EQ(ED_Document(w)->saveStatus, kSaveDone);
  EXPECT_EQ(ReadAll(other), "texte");
  struct stat st;
  ASSERT_EQ(stat(other.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  const auto boxes = test::ShownMessageBoxes();  // the question, then the notice
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text.rfind("Le document\n'autre.txt'\na \xE9t\xE9 enregistr\xE9 sans sa "
                                "liste de contr\xF4le d'acc\xE8s (ACL)",
                                0),
            0u);
}

TEST_F(EditorDialogsTest, OpenCommandOpensOnceAndCancelOpensNothing) {
  const std::string path = dir_ + "/\xC3\xA9t\xC3\xA9.txt";
  std::ofstream(path) << "bonjour";
  Window w = NewModified(u"");
  test::SetDialogAnswerer([&](Window d) {
    test::TypeFileName(d, path);
    test::ClickButton(d, IDOK);
  });
  SendMessage(w, WM_COMMAND, 2, 0);
  Window opened = ED_FindDocumentForFile(path);
  ASSERT_NE(opened, 0u);
  const int windows = CountDocuments();
  EXPECT_EQ(WindowTextOf(opened), "\xE9t\xE9.txt");
  EXPECT_EQ(richedit::test::Text(ED_Document(opened)->visibleEditor), u"bonjour");
  // The same file again: that window comes forward, no second one.
  SendMessage(w, WM_COMMAND, 2, 0);
  EXPECT_EQ(ED_FindDocumentWindow(1, true), opened);
  EXPECT_EQ(CountDocuments(), windows);
  // Cancelled: nothing opens.
  test::SetDialogAnswerer([](Window d) { test::ClickButton(d, IDCANCEL); });
  SendMessage(w, WM_COMMAND, 2, 0);
  EXPECT_EQ(CountDocuments(), windows);
  // The open dialog's title and filters come from the program's strings.
  auto dialogs = test::ShownDialogs();
  ASSERT_EQ(dialogs.size(), 3u);
  EXPECT_EQ(dialogs[0].caption, "Choisissez le fichier \xE0 ouvrir");
}

TEST_F(EditorDialogsTest, FontAndColourApplyToTheSelection) {
  Window w = NewModified(u"un mot");
  AppDocument* d = ED_Document(w);
  SendMessage(d->visibleEditor, richedit::EM_SETSEL, 3, 6);
  std::vector<std::string> shown;
  test::SetDialogAnswerer([&](Window dlg) {
    shown = {test::FieldText(dlg, kFontFaceField), test::FieldText(dlg, kFontSizeField)};
    SetDlgItemText(dlg, kFontFaceField, "Arial");
    SetDlgItemText(dlg, kFontSizeField, "14");
    SendDlgItemMessage(dlg, kFontBoldBox, BM_SETCHECK, 1, 0);
    test::ClickButton(dlg, IDOK);
  });
  SendMessage(w, WM_COMMAND, 20, 0);
  // The default font: Times New Roman, 12 points.
  EXPECT_EQ(shown, (std::vector<std::string>{"Times New Roman", "12"}));
  richedit::CharFormat2W cf;
  SendMessage(d->visibleEditor, richedit::EM_GETCHARFORMAT, richedit::SCF_SELECTION,
              reinterpret_cast<LParam>(&cf));
  EXPECT_EQ(std::u16string(cf.szFaceName), u"Arial");
  EXPECT_EQ(cf.yHeight, 280);
  EXPECT_TRUE(cf.dwEffects & richedit::CFE_BOLD);
  EXPECT_EQ(GetFocus(), d->visibleEditor);

  test::SetDialogAnswerer([](Window dlg) {
    SetDlgItemText(dlg, kColorRedField, "200");
    SetDlgItemText(dlg, kColorGreenField, "0");
    SetDlgItemText(dlg, kColorBlueField, "10");
    test::ClickButton(dlg, IDOK);
  });
  SendMessage(w, WM_COMMAND, 21, 0);
  SendMessage(d->visibleEditor, richedit::EM_GETCHARFORMAT, richedit::SCF_SELECTION,
              reinterpret_cast<LParam>(&cf));
  EXPECT_EQ(cf.crTextColor, 0x000A00C8u);
  // The first word keeps its font.
  SendMessage(d->visibleEditor, richedit::EM_SETSEL, 0, 2);
  SendMessage(d->visibleEditor, richedit::EM_GETCHARFORMAT, richedit::SCF_SELECTION,
              reinterpret_cast<LParam>(&cf));
  EXPECT_EQ(std::u16string(cf.szFaceName), u"Times New Roman");
  EXPECT_EQ(cf.yHeight, 240);
}

TEST_F(EditorDialogsTest, TheSessionEndsOnlyWhenTheWindowsLetIt) {
  Window kept = NewModified(u"garder");
  // Yes, then the save dialog is cancelled: the window stays and refuses.
  test::QueueMessageBoxAnswer(IDYES);
  test::SetDialogAnswerer([](Window d) { test::ClickButton(d, IDCANCEL); });
  EXPECT_EQ(SendMessage(kept, WM_QUERYENDSESSION, 0, 0), 0);
  EXPECT_TRUE(IsWindow(kept));
  // No: the window goes and the session may end.
  test::QueueMessageBoxAnswer(IDNO);
  EXPECT_EQ(SendMessage(kept, WM_QUERYENDSESSION, 0, 0), 1);
  EXPECT_FALSE(IsWindow(kept));
  // The clipboard window is only hidden.
  ASSERT_TRUE(ED_InitClipboardWindow());
  Window clip = ED_ClipboardWindow();
  ShowWindow(clip, SW_SHOW);
  EXPECT_EQ(SendMessage(clip, WM_QUERYENDSESSION, 0, 0), 1);
  EXPECT_TRUE(IsWindow(clip));
  EXPECT_FALSE(IsWindowVisible(clip));
  ED_ReleaseClipboardWindow();
}

TEST_F(EditorDialogsTest, LoadingAVisibleWindowShowsTheWaitCursor) {
  const std::string path = dir_ + "/doc.txt";
  std::ofstream(path) << "texte";
  Cursor before = SetCursor(LoadCursor(nullptr, IDC_ARROW));
  size_t from = test::CursorHistory().size();
  ASSERT_EQ(ED_OpenDocumentWindow(path, kOpenShow, nullptr), kOpenDone);
  auto history = test::CursorHistory();
  ASSERT_EQ(history.size(), from + 2);
  EXPECT_EQ(history[from], LoadCursor(nullptr, IDC_WAIT));
  EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_ARROW));
  // A hidden window loads without it.
  const std::string other = dir_ + "/autre.txt";
  std::ofstream(other) << "x";
  ASSERT_EQ(ED_OpenDocumentWindow(other, 0, nullptr), kOpenDone);
  EXPECT_EQ(test::CursorHistory().size(), from + 2);
  SetCursor(before);
}

}  // namespace
