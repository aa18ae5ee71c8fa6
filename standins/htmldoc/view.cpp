// The view window of a document, the control class the library serves while loaded, and the
// test functions.
#include <map>

#include "standins/htmldoc/document.h"
#include "standins/objects/control_host.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_codepage.h"

namespace htmldoc {
namespace {

// Posted to the view once per load step; ViewProc turns each such message into one
// Document::LoadStep call.
constexpr uint32_t kLoadMessage = winsys::WM_USER + 0x1A1;

// Test settings: MakeDocument reads loadMessages from them, CurrentKnobs returns them and SetKnobs
// replaces them whole.
test::Knobs gKnobs;

// Allocated once and never destroyed, so the map stays usable while static objects such as gServed
// are being torn down.
std::map<winsys::Window, Document*>& Views() {
  static auto* views = new std::map<winsys::Window, Document*>;
  return *views;
}

// Null for a window that was never mapped or whose entry was erased at WM_NCDESTROY or by
// ForgetView.
Document* ViewDocument(winsys::Window w) {
  auto it = Views().find(w);
  return it != Views().end() ? it->second : nullptr;
}

// A non-negative key state means Control is up, so plain keys return false and reach
// DefWindowProc; Ctrl+C, for example, runs "Copy".
bool KeyDown(Document* document, winsys::WParam key) {
  if (winsys::GetKeyState(winsys::VK_CONTROL) >= 0) return false;
  switch (key) {
    case 'A': document->RunCommand(u"SelectAll"); return true;
    case 'C': document->RunCommand(u"Copy"); return true;
    case 'X': document->RunCommand(u"Cut"); return true;
    case 'V': document->RunCommand(u"Paste"); return true;
    default: return false;
  }
}

winsys::LResult ViewProc(winsys::Window w, uint32_t msg, winsys::WParam wp, winsys::LParam lp) {
  Document* document = ViewDocument(w);
  switch (msg) {
    case kLoadMessage:
      if (document != nullptr) document->LoadStep();
      return 0;
    case winsys::WM_KEYDOWN:
      if (document != nullptr && KeyDown(document, wp)) return 0;
      break;
    case winsys::WM_CHAR:
      // While Control is down only backspace (0x08) is typed, since Control shortcuts are handled
      // at WM_KEYDOWN; each byte is read as code page 1252, so 0xE9 types U+00E9.
      if (document != nullptr && (winsys::GetKeyState(winsys::VK_CONTROL) >= 0 || wp == 0x08)) {
        document->TypeCharacter(winsys::Cp1252ToUnicode(static_cast<uint8_t>(wp)));
        return 0;
      }
      break;
    case winsys::WM_LBUTTONDOWN: winsys::SetFocus(w); return 0;
    // The last message a window gets: the document drops its view, then the entry is erased so
    // later lookups for this handle yield null.
    case winsys::WM_NCDESTROY:
      if (document != nullptr) document->ViewGone();
      Views().erase(w);
      break;
    default: break;
  }
  return winsys::DefWindowProc(w, msg, wp, lp);
}

// Registration happens once; a second MakeDocument finds the class already there and succeeds
// without registering again.
bool RegisterView() {
  winsys::WndClass existing{};
  if (winsys::GetClassInfo(nullptr, kViewClass, &existing)) return true;
  winsys::WndClass wc{};
  wc.proc = &ViewProc;
  wc.className = kViewClass;
  return winsys::RegisterClass(wc) != 0;
}

// The view is a visible child window sized to the host's client area, and the new document is
// returned through out as its IHTMLDocument2 pointer.
HResult MakeDocument(winsys::Window host, Unknown** out) {
  if (!RegisterView()) return objects::kFail;
  winsys::Rect client{};
  winsys::GetClientRect(host, &client);
  const winsys::Window view =
      winsys::CreateWindow(0, kViewClass, "", winsys::WS_CHILD | winsys::WS_VISIBLE, 0, 0,
                           client.right, client.bottom, host, 0, nullptr, nullptr);
  if (view == 0) return objects::kFail;
  auto* document = new Document;
  document->AttachView(view);
  Views()[view] = document;
  // A non-positive knob means no posted steps; with 3, StartLoading(3) is followed by three posts,
  // each one LoadStep.
  const int messages = gKnobs.loadMessages > 0 ? gKnobs.loadMessages : 0;
  document->StartLoading(messages);
  for (int i = 0; i < messages; ++i) winsys::PostMessage(view, kLoadMessage, 0, 0);
  *out = static_cast<IHTMLDocument2*>(document);
  return objects::kOk;
}

// The library serves its control class while it is loaded.
struct Served {
  // Registered during static initialization and revoked during static destruction, so the control
  // class is served exactly while this library is loaded.
  Served() { objects::RegisterControlClass(kControlClass, &MakeDocument); }
  ~Served() { objects::RevokeControlClass(kControlClass); }
} gServed;

// The unit-th unit's token span, or false.
bool UnitSpan(Document* d, int32_t unit, Unit* out) {
  const std::vector<Unit>& units = d->units();
  if (unit < 0 || static_cast<size_t>(unit) >= units.size()) return false;
  *out = units[static_cast<size_t>(unit)];
  return true;
}

// The position after `units` units from the start.
size_t UnitPosition(Document* d, int32_t units) {
  size_t p = 0;
  // Zero or negative counts leave the position at 0; MoveByUnits stops at the last unit, so counts
  // past the end stop there too.
  if (units > 0) MoveByUnits(d->units(), &p, units);
  return p;
}

}  // namespace

void ForgetView(winsys::Window view) { Views().erase(view); }

const test::Knobs& CurrentKnobs() { return gKnobs; }

namespace test {

void SetKnobs(const Knobs& knobs) { gKnobs = knobs; }

bool SetHtml(objects::Unknown* document, const std::string& html) {
  Document* d = DocumentOf(document);
  if (d == nullptr) return false;
  d->SetContent(ParseHtml(html));
  return true;
}

std::string Html(objects::Unknown* document) {
  Document* d = DocumentOf(document);
  return d != nullptr ? WriteHtml(d->tokens(), 0, d->tokens().size()) : std::string();
}

std::string Text(objects::Unknown* document) {
  Document* d = DocumentOf(document);
  if (d == nullptr) return {};
  return Utf16ToUtf8(UnitText(d->tokens(), d->units(), 0, d->tokens().size()));
}

bool SelectUnits(objects::Unknown* document, int32_t start, int32_t end) {
  Document* d = DocumentOf(document);
  if (d == nullptr || start < 0 || end < start) return false;
  // Positions sit after start and after end units; in "<p>ab</p><p>c</p>", SelectUnits(1, 3) spans
  // token positions 2 to 5, which covers "b" and the break.
  d->selection() = {false, UnitPosition(d, start), UnitPosition(d, end)};
  if (start == end) d->selection().end = d->selection().start;
  return true;
}

bool SelectObject(objects::Unknown* document, int32_t unit) {
  Document* d = DocumentOf(document);
  Unit span{};
  if (d == nullptr || !UnitSpan(d, unit, &span) || span.kind != UnitKind::kObject) return false;
  // A control selection covers exactly one object unit's tokens; Selection then answers false for
  // it.
  d->selection() = {true, span.begin, span.end};
  return true;
}

bool Selection(objects::Unknown* document, int32_t* start, int32_t* end) {
  Document* d = DocumentOf(document);
  if (d == nullptr || d->selection().control) return false;
  const std::vector<Unit>& units = d->units();
  // Counts the units that end at or before a position; in "<p>ab</p><p>c</p>", position 3 (after
  // "b") gives 2.
  auto count = [&](size_t position) {
    int32_t n = 0;
    for (const Unit& u : units) n += u.end <= position ? 1 : 0;
    return n;
  };
  *start = count(d->selection().start);
  *end = count(d->selection().end);
  return true;
}

winsys::Window View(objects::Unknown* document) {
  Document* d = DocumentOf(document);
  return d != nullptr ? d->view() : 0;
}

}  // namespace test
}  // namespace htmldoc
