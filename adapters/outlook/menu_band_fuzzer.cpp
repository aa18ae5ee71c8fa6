// The search for Outlook Express's menu band over rebars and toolbars built from the input:
// toolbar styles and sizes, buttons with any style and texts of any length given by string
// index (in range or not) or by pointer. The search never fails on them, and what it finds is
// a band of the rebar whose toolbar has the list style, is not adjustable and has an area.
//
// Input: a sequence of bands. Per band: a style byte (bit 0 list, bit 1 adjustable, bit 2 no
// area), a button count byte (low 3 bits), then per button a style byte, a text kind byte
// (0 string index in range, 1 index out of range, 2 pointer) and a length byte followed by
// that many text bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "adapters/outlook/oe_toolbar.h"
#include "standins/commctl/commctl.h"
#include "standins/winsys/winsys.h"

namespace {

using namespace commctl;

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool more() const { return at < size; }
  uint8_t byte() { return at < size ? data[at++] : 0; }
};

winsys::Window Frame() {
  static const winsys::Window frame = [] {
    CommctlVersionInfo version{sizeof version, 0, 0, 0, 0};
    DllGetVersion(&version);  // the controls are loaded
    winsys::WndClass wc;
    wc.proc = &winsys::DefWindowProc;
    wc.className = "MenuBandFuzzFrame";
    winsys::RegisterClass(wc);
    return winsys::CreateWindow(0, "MenuBandFuzzFrame", "", winsys::WS_OVERLAPPEDWINDOW, 0, 0, 600,
                                400, 0, 0, nullptr, nullptr);
  }();
  return frame;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const winsys::Window parent = Frame();
  const winsys::Window rebar =
      winsys::CreateWindow(0, kRebarClass, "", winsys::WS_CHILD | winsys::WS_VISIBLE, 0, 0, 600, 30,
                           parent, 0, nullptr, nullptr);
  Reader in{data, size};
  std::vector<std::string> pointerTexts;
  pointerTexts.reserve(64);
  int32_t bands = 0;
  while (in.more() && bands < 8) {
    const uint8_t style = in.byte();
    uint32_t windowStyle = winsys::WS_CHILD | winsys::WS_VISIBLE;
    if (style & 1) windowStyle |= TBSTYLE_LIST;
    if (style & 2) windowStyle |= CCS_ADJUSTABLE;
    const int cx = (style & 4) ? 0 : 200;
    const winsys::Window toolbar = winsys::CreateWindow(0, kToolbarClass, "", windowStyle, 0, 0, cx,
                                                        24, parent, 0, nullptr, nullptr);
    const int buttons = in.byte() & 7;
    for (int i = 0; i < buttons; ++i) {
      TbButton button;
      button.command = 100 + i;
      button.style = in.byte();
      button.state = TBSTATE_ENABLED;
      const uint8_t kind = in.byte() % 3;
      std::string text;
      for (uint8_t n = in.byte(); n > 0 && in.more(); --n)
        text.push_back(static_cast<char>(in.byte()));
      if (kind == 0) {
        button.string = winsys::SendMessage(toolbar, TB_ADDSTRING, 0,
                                            reinterpret_cast<winsys::LParam>(text.c_str()));
      } else if (kind == 1) {
        button.string = 0x7000 + static_cast<intptr_t>(text.size());
      } else {
        pointerTexts.push_back(text);
        button.string = reinterpret_cast<intptr_t>(pointerTexts.back().c_str());
      }
      winsys::SendMessage(toolbar, TB_ADDBUTTONS, 1, reinterpret_cast<winsys::LParam>(&button));
    }
    RebarBandInfo band;
    band.mask = RBBIM_CHILD | RBBIM_SIZE;
    band.child = toolbar;
    band.cx = 100;
    winsys::SendMessage(rebar, RB_INSERTBAND, static_cast<winsys::WParam>(-1),
                        reinterpret_cast<winsys::LParam>(&band));
    ++bands;
  }
  MenuBandFinding finding;
  winsys::EnumChildWindows(parent, &OE_FindMenuBand, reinterpret_cast<winsys::LParam>(&finding));
  if (finding.rebar != 0) {
    if (finding.rebar != rebar || finding.band < 0 || finding.band >= bands) std::abort();
    const auto style =
        static_cast<uint32_t>(winsys::GetWindowLongPtr(finding.toolbar, winsys::GWL_STYLE));
    winsys::Rect client{};
    winsys::GetClientRect(finding.toolbar, &client);
    if ((style & TBSTYLE_LIST) == 0 || (style & CCS_ADJUSTABLE) != 0 || client.right <= 0)
      std::abort();
  }
  winsys::DestroyWindow(rebar);  // its toolbars with it
  return 0;
}
