// The key filter of the host's document windows: finds the engine's key code of a key
// message (the engine's shortcuts first, then the engine's own reading of the key), marks a
// second press of the same key within the double-click time, and asks the adapter side
// (adapter request 13) whether it takes the key. A key the adapter side takes stays pending
// until the next message, hook call or focus change hands it back (adapter request 14).
// The last key record is process-global behind its own lock: with framework option 0x4000
// document windows run on any thread.
#pragma once
#include <cstdint>

#include "standins/winsys/winsys_types.h"

// What adapter requests 13 and 14 point at.
struct KeyEvent {
  winsys::Window document;  // the document window
  winsys::Window window;    // the window of the message
  uint32_t code;            // the engine's key code
  winsys::Msg msg;
  int32_t keyUps;  // key-up messages since this key
};

struct KeyEventRecord {
  int32_t pending;  // taken by the adapter side, not yet handed back
  KeyEvent event;
};

// Bit of a key code: the same key pressed again within the double-click time.
inline constexpr uint32_t kKeyDoublePress = 0x40000000;
// Bits that do not make two key codes differ for a double press.
inline constexpr uint32_t kKeyCodeVariant = 0x4000;
// A key code that is a double press whatever window the last key had.
inline constexpr uint32_t kKeyAnyWindow = 0x1000000;

// Answers of adapter request 13.
enum KeyDownAnswer : intptr_t {
  kKeySwallow = -1,
  kKeyTaken = 1,
};

// Answers 1 to let the message through, 0 to swallow it. May change the message's repeat
// count (a taken key reaches the host once). The second stage (typing notice, the engine's
// look at the message) is the caller's.
int32_t ADAPT_FilterKeyEvent(winsys::Window document, winsys::Msg* msg);
// Hands a pending key record back to the adapter side (adapter request 14), once.
void ADAPT_SendPendingKey();
// The focus moved: the next key is no double press of the last one.
void ADAPT_ForgetLastKeyWindow();
// A copy of the last key record (tests and the close).
KeyEventRecord ADAPT_LastKeyRecord();
// Forgets the last key record (the close).
void ADAPT_ResetKeyFilter();
