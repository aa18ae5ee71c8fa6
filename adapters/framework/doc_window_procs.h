// What the framework does around the host's document windows: the subclass procedures of a
// document window, its focus child and the document container; the document operations the
// adapter side and the engine ask for (register, release, post a command, run the engine
// window procedure); the registration of the documents that exist at open; and the second
// stage of the key filter (typing notice, the engine's look at the message). Procedures run
// on the windows' threads (any thread with framework option 0x4000); engine work is done on
// the user-interface thread and posted from others.
#pragma once
#include <cstdint>

#include "standins/winsys/winsys_types.h"

inline constexpr char16_t kActiveWndProp[] = u"BrevActiveWndProp";

// ADAPT_DocWindowOp operations.
enum DocWindowOperation : int32_t {
  kDocOpRegister = 0,
  kDocOpRelease = 1,
  kDocOpPostCommand = 2,
  kDocOpRunEngineProc = 3,
};

// The engine's typing notice (ifXR selector).
inline constexpr int32_t kQueryTyping = 22;

// The argument of adapter request 8.
struct ExistingDocRequest {
  int32_t index;
  int32_t reserved[2];
  winsys::Window window;  // out
};

intptr_t ADAPT_DocWindowOp(int32_t op, intptr_t windowOrCommand, intptr_t value);
// Calls callback for each document that exists (adapter request 8, else a walk of the
// container's children or the top-level windows); 0 as soon as a callback fails.
int32_t ADAPT_RegisterExistingDocs(int32_t (*callback)(winsys::Window window, void* data),
                                   void* data);
// The typing notice and, on the user-interface thread, the engine's look at the message;
// answers 1 to let the message through, 0 when the engine took it.
int32_t ADAPT_KeySecondStage(winsys::Window document, winsys::Msg* msg);
// Messages the key filter reads (keys, the wheel, the private message).
bool ADAPT_IsKeyFilterMessage(uint32_t message);

winsys::LResult ADAPT_ContainerWndProc(winsys::Window w, uint32_t msg, winsys::WParam wp,
                                       winsys::LParam lp);
// Subclasses the container (kept in FW().container); 1 when done.
int32_t ADAPT_SubclassContainer(winsys::Window container);
// Puts its procedure back when still ours; 1 when done or nothing to do.
int32_t ADAPT_UnsubclassContainer();
// The window of the process at the top of the container (visible), 0 when none.
winsys::Window ADAPT_ContainerTopDocument();
