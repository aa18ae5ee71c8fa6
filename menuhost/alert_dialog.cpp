// The menu host's alert: dialog 30000, modal and without owner, with an icon by kind, the
// program's alert title and one "Ok" button.
#include <cstring>

#include "menuhost/elevation.h"
#include "menuhost/menu_startup.h"
#include "menuhost/program_file.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_menu.h"
#include "standins/winsys/winsys_shell.h"

namespace {

// Styles of the template (the platform's values).
constexpr uint32_t kDsModalFrame = 0x80, kDsSetFont = 0x40, kDsCenter = 0x800;
// Static styles for the icon and text controls and the default-button style; Control ORs them with
// WS_CHILD | WS_VISIBLE.
constexpr uint32_t kSsIcon = 0x3, kSsLeft = 0x0, kBsDefPushButton = 0x1;
// The wParam of WM_SETICON: 0 selects the small icon, 1 the big one; AlertProc sets both to the
// same icon.
constexpr uint32_t kIconSmall = 0, kIconBig = 1;
// Bytes, terminator included, of the text loaded by string id when MENU_ShowAlert gets no text.
constexpr int32_t kAlertTextSize = 512;

// Reaches AlertProc by address as the dialog's LParam and is read only in WM_INITDIALOG; it lives
// on MENU_ShowAlert's stack.
struct AlertParam {
  int16_t iconKind;
  const char* text;
};

intptr_t AlertProc(winsys::Window dialog, uint32_t message, winsys::WParam wp, winsys::LParam lp) {
  switch (message) {
    // The close item is greyed in the system menu, yet a WM_SYSCOMMAND SC_CLOSE is still handled
    // below as Ok.
    case winsys::WM_INITDIALOG: {
      const auto* param = reinterpret_cast<const AlertParam*>(lp);
      winsys::Icon icon = winsys::LoadIcon(MENU_ProgramInstance(), kAlertIcon);
      winsys::SendMessage(dialog, winsys::WM_SETICON, kIconSmall, icon);
      winsys::SendMessage(dialog, winsys::WM_SETICON, kIconBig, icon);
      winsys::EnableMenuItem(winsys::GetSystemMenu(dialog, false), winsys::SC_CLOSE,
                             winsys::MF_GRAYED);
      // Kind 1 shows the warning icon and kind 2 the question icon; any other value, 0 included,
      // shows the error icon.
      uint32_t shown = param->iconKind == 1   ? winsys::IDI_WARNING
                       : param->iconKind == 2 ? winsys::IDI_QUESTION
                                              : winsys::IDI_ERROR;
      winsys::SendDlgItemMessage(dialog, kAlertIconControl, winsys::STM_SETICON,
                                 winsys::LoadIcon(nullptr, shown), 0);
      char caption[256] = "";
      MENU_LoadString(kStrAlertTitle, sizeof caption, caption);
      winsys::SetWindowText(dialog, caption);
      winsys::SetDlgItemText(dialog, kAlertTextControl, param->text);
      return 1;
    }
    case winsys::WM_COMMAND:
      // The low word of wParam is the control id and the high word the notification; only a click
      // on Ok ends the dialog, with IDOK as its result.
      if ((wp & 0xFFFF) == static_cast<uint32_t>(winsys::IDOK) &&
          ((wp >> 16) & 0xFFFF) == winsys::BN_CLICKED) {
        winsys::EndDialog(dialog, winsys::IDOK);
        return 1;
      }
      return 0;
    case winsys::WM_SYSCOMMAND:
      // The low four bits of the system command are masked off before the comparison; closing
      // through the system menu also ends with IDOK.
      if ((wp & 0xFFF0) == winsys::SC_CLOSE) {
        winsys::EndDialog(dialog, winsys::IDOK);
        return 1;
      }
      return 0;
    default: return 0;
  }
}

winsys::DialogControl Control(const char* cls, const char* text, uint32_t id, uint32_t style,
                              int16_t x, int16_t y, int16_t cx, int16_t cy) {
  winsys::DialogControl c;
  c.className = cls;
  c.text = text;
  c.id = id;
  c.style = winsys::WS_CHILD | winsys::WS_VISIBLE | style;
  c.x = x;
  c.y = y;
  c.cx = cx;
  c.cy = cy;
  return c;
}

}  // namespace

void MENU_RegisterAlertDialog() {
  winsys::DialogTemplate tpl;
  tpl.style = kDsModalFrame | kDsSetFont | kDsCenter | winsys::WS_POPUP | winsys::WS_CAPTION |
              winsys::WS_SYSMENU;
  tpl.font = "MS Shell Dlg";
  tpl.pointSize = 8;
  tpl.cx = 300;
  tpl.cy = 80;
  tpl.controls = {
      Control("Static", "", kAlertIconControl, kSsIcon, 7, 10, 32, 32),
      Control("Static", "", kAlertTextControl, kSsLeft, 40, 7, 253, 50),
      Control("Button", "Ok", winsys::IDOK, kBsDefPushButton | winsys::WS_TABSTOP, 230, 60, 60, 14),
  };
  winsys::AddDialogTemplate(MENU_ProgramInstance(), kAlertDialogId, tpl);
}

intptr_t MENU_ShowAlert(uint32_t stringId, const char* text, int16_t iconKind) {
  char loaded[kAlertTextSize] = "";
  // A null text means the message comes from the string table by stringId; otherwise stringId is
  // ignored.
  if (text == nullptr) {
    MENU_LoadString(stringId, sizeof loaded, loaded);
    text = loaded;
  }
  // The template is added again on every alert, before DialogBoxParam looks it up by
  // kAlertDialogId.
  MENU_RegisterAlertDialog();
  AlertParam param{iconKind, text};
  return winsys::DialogBoxParam(MENU_ProgramInstance(), kAlertDialogId, 0, AlertProc,
                                reinterpret_cast<winsys::LParam>(&param));
}
