// The product popup's Parameters as anyone may leave them: texts from the input, copies of
// other controls' Parameters, other sinks' addresses and strangers' buttons; then clicks and
// the popup's removal. Only live sinks are ever touched (the sanitizers see any other
// address used), and every sink is gone once the host gives up the rest.
//
// Input: a sequence of operations, each an op byte then its operands:
//   0 a n text: control a's Parameter becomes the n bytes of text
//   1 a b:      control b gets control a's Parameter
//   2 a b:      control a's Parameter names control b's sink (as the popup wrote it)
//   3 a:        control a is clicked
//   4 n text:   a stranger's button with that Parameter joins the popup
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "adapters/outlook/outlook_menu.h"
#include "standins/hosts/office/command_bars.h"
#include "standins/winsys/winsys_menu.h"

namespace {

using office_standin::Control;

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool more() const { return at < size; }
  uint8_t byte() { return at < size ? data[at++] : 0; }
};

winsys::Menu ProductMenu() {
  static const winsys::Menu menu = [] {
    const winsys::Menu more = winsys::CreatePopupMenu();
    winsys::AppendMenu(more, winsys::MF_STRING, 0x500, "Aide");
    winsys::AppendMenu(more, winsys::MF_STRING, 0x501, "A propos\tF1");
    const winsys::Menu m = winsys::CreatePopupMenu();
    winsys::AppendMenu(m, winsys::MF_STRING, 0x403, "Verifier\tCtrl+F7");
    winsys::AppendMenu(m, winsys::MF_SEPARATOR, 0, nullptr);
    winsys::AppendMenu(m, winsys::MF_STRING | winsys::MF_GRAYED, 0x404, "Options");
    winsys::AppendMenu(m, winsys::MF_POPUP, static_cast<uintptr_t>(more), "Plus");
    return m;
  }();
  return menu;
}

void Collect(office_standin::Controls* controls, std::vector<Control*>* buttons) {
  for (Control* c : controls->items) {
    if (c->inner != nullptr)
      Collect(c->inner->controls, buttons);
    else
      buttons->push_back(c);
  }
}

void Ignore(uint32_t, bool) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  OL_SetMenuCommandDispatcher(&Ignore);
  auto* bar = new office_standin::Bar;
  ProductMenuSpec spec;
  spec.flags = kSpecImage;
  spec.caption = "Correcteur";
  spec.menu = ProductMenu();
  if (!OL_BuildProductMenu(bar, spec, false)) std::abort();
  Control* popup = bar->controls->items.at(0);
  std::vector<Control*> buttons;
  Collect(popup->inner->controls, &buttons);
  const std::vector<Control*> built = buttons;
  std::vector<std::string> written;
  for (Control* c : built) written.push_back(c->parameter);
  if (OL_LiveMenuSinks() != built.size()) std::abort();

  Reader in{data, size};
  while (in.more()) {
    const uint8_t op = in.byte() % 5;
    auto pick = [&](const std::vector<Control*>& from) { return from[in.byte() % from.size()]; };
    if (op == 0 || op == 4) {
      const size_t n = in.byte();
      std::string text;
      for (size_t i = 0; i < n && in.more(); ++i) text.push_back(static_cast<char>(in.byte()));
      Control* target = nullptr;
      if (op == 0) {
        target = pick(buttons);
      } else {
        auto* inner = popup->inner->controls;
        target = inner->Adopt(new Control(inner, office::kControlButton));
        buttons.push_back(target);
      }
      target->parameter = text;
    } else if (op == 1) {
      Control* from = pick(buttons);
      pick(buttons)->parameter = from->parameter;
    } else if (op == 2) {
      Control* target = pick(buttons);
      target->parameter = written[in.byte() % written.size()];
    } else {
      pick(buttons)->Click();
    }
  }
  OL_RemoveProductMenu(bar);
  if (!bar->controls->items.empty()) std::abort();
  if (OL_LiveMenuSinks() > built.size()) std::abort();
  OL_FreeMenuSinks();
  if (OL_LiveMenuSinks() != 0) std::abort();
  bar->Release();
  return 0;
}
