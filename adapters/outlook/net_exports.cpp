// The e-exports of the mail adapter and their guards.
#include "adapters/outlook/net_exports.h"

#include <memory>
#include <new>
#include <stdexcept>

#include "adapters/outlook/net_adapter_base.h"

using AdaptHost::Adapter;
using AdaptHost::AdapterErr;
using AdaptHost::GlobalAdapter;

namespace AdaptHost {

// Reads the guard flags of the adapter (recursion of InfosModule and eGDW).
class AdapterExports {
 public:
  // Give the exports read and write access to the adapter's recursion guards.
  static bool& InfosRunning(Adapter* a) { return a->infosRunning_; }
  static bool& WindowRunning(Adapter* a) { return a->windowRunning_; }
};

}  // namespace AdaptHost

namespace {

// The failure of a guarded call, reported once its handler has ended (a report may run a
// modal loop that switches coroutines).
std::unique_ptr<AdapterErr> Caught(bool standardClause = true) {
  // Must be called inside a catch handler, where rethrowing sorts the current exception. Memory
  // gives code 5 and a standard exception gives code 10 with its text, or 1 when standardClause is
  // false. An adapter error gives a copy, and anything else code 1.
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return std::make_unique<AdaptLib::AdaptLibErr>(kLibErrNoMemory);
  } catch (const std::exception& e) {
    if (!standardClause) return std::make_unique<AdaptLib::AdaptLibErr>(kLibErrUnknown);
    return std::make_unique<AdaptLib::AdaptLibErr>(kLibErrStandard, e.what());
  } catch (const AdapterErr& e) {
    return std::unique_ptr<AdapterErr>(e.Clone());
  } catch (...) {
    return std::make_unique<AdaptLib::AdaptLibErr>(kLibErrUnknown);
  }
}

template <typename R, typename F>
R Guarded(R neutral, F call) {
  // Without a global adapter the call is skipped and the neutral value returned. A failure is
  // reported after the handler and also answers neutral.
  Adapter* adapter = GlobalAdapter();
  if (adapter == nullptr) return neutral;
  std::unique_ptr<AdapterErr> failure;
  try {
    return call(adapter);
  } catch (...) {
    failure = Caught();
  }
  failure->Report(kReportMessage);
  return neutral;
}

template <typename F>
void GuardedVoid(F call, bool standardClause = true) {
  Adapter* adapter = GlobalAdapter();
  if (adapter == nullptr) return;
  std::unique_ptr<AdapterErr> failure;
  try {
    call(adapter);
    return;
  } catch (...) {
    failure = Caught(standardClause);
  }
  failure->Report(kReportMessage);
}

// The static error of an unknown scan number.
const AdaptLib::AdaptLibErr& UnknownScanError() {
  // One shared error for scan numbers that were never registered.
  static const AdaptLib::AdaptLibErr error(kLibErrUnknown);
  return error;
}

}  // namespace

extern "C" {

// Folds any nonzero value to 1.
int32_t AuMy(int32_t value) { return value != 0 ? 1 : 0; }

int16_t ExternalRegister(int32_t window, int16_t status, int16_t reg) {
  GuardedVoid([&](Adapter* a) { a->RegisterWindow(static_cast<intptr_t>(window), status, reg); });
  return 0;
}

int32_t InfosModule(int16_t selector, intptr_t argument, intptr_t out) {
  Adapter* adapter = GlobalAdapter();
  // A nested call while one is running answers 0 at once. The flag is cleared only on an adapter
  // that exists after the call, since the global adapter may be gone by then.
  if (adapter == nullptr || AdaptHost::AdapterExports::InfosRunning(adapter)) return 0;
  AdaptHost::AdapterExports::InfosRunning(adapter) = true;
  const int32_t answer = Guarded<int32_t>(0, [&](Adapter* a) {
    int32_t word = 0;
    // The word counts only when ModuleInformation succeeds; otherwise the answer is 0.
    return a->ModuleInformation(selector, argument, out, &word) ? word : 0;
  });
  if (Adapter* still = GlobalAdapter(); still != nullptr)
    AdaptHost::AdapterExports::InfosRunning(still) = false;
  return answer;
}

void eCEd(intptr_t, int32_t value) {
  GuardedVoid(
      [&](Adapter* a) {
        // Acts only on a current document. Value 0 is passed as true, any other value as false.
        if (a->current().document != 0) a->FocusDocument(a->current().document, value == 0);
      },
      false);
}

int32_t eCSC(DocHandle document, int32_t story) {
  return Guarded<int32_t>(0, [&](Adapter* a) { return a->StoryLength(document, story); });
}

int32_t eCUn() { return 0; }
int32_t eCaT() { return 0; }
int32_t eIBm() { return 0; }
int32_t eMjM() { return 0; }
int32_t eCbV() { return 1; }

// Unguarded: any exception answers 0 with no report. The packed argument holds two signed 16-bit
// halves: 0x00020005 gives length 5 and value 2, and a low half of 0xFFFF gives length -1. When
// ChangeText declines, bit 0 of replaceContext is the answer.
int32_t eChT(DocHandle document, int32_t story, int32_t start, int32_t end, const char* text,
             int32_t lengthAndValue) {
  Adapter* adapter = GlobalAdapter();
  if (adapter == nullptr) return 0;
  try {
    const int32_t length = static_cast<int16_t>(lengthAndValue & 0xFFFF);
    const int32_t value = static_cast<int16_t>((lengthAndValue >> 16) & 0xFFFF);
    if (adapter->ChangeText(document, story, start, end, text, length, value)) return 1;
    return adapter->replaceContext() & 1;
  } catch (...) {
    return 0;
  }
}

int32_t eFiT(FindRecord* request) {
  // -3 is the neutral answer, also used when the request has no position slot.
  return Guarded<int32_t>(-3, [&](Adapter* a) {
    a->FindText(a->current().document, request);
    return request != nullptr && request->position != nullptr ? *request->position : -3;
  });
}

void eFrP(char* block) {
  if (Adapter* a = GlobalAdapter(); a != nullptr) a->FreeText(block);
}

// Guarded against recursion like InfosModule, answering window 0 on a nested call.
intptr_t eGDW(DocHandle document) {
  Adapter* adapter = GlobalAdapter();
  if (adapter == nullptr || AdaptHost::AdapterExports::WindowRunning(adapter)) return 0;
  AdaptHost::AdapterExports::WindowRunning(adapter) = true;
  const intptr_t window =
      Guarded<intptr_t>(0, [&](Adapter* a) { return a->DocumentWindow(document); });
  if (Adapter* still = GlobalAdapter(); still != nullptr)
    AdaptHost::AdapterExports::WindowRunning(still) = false;
  return window;
}

int32_t eGSP(DocHandle* document, int32_t* story, int32_t* start, int32_t* end) {
  // 1 means failure and 0 success. The document is read as input and written back only on success.
  return Guarded<int32_t>(1, [&](Adapter* a) {
    DocHandle d = document != nullptr ? *document : 0;
    int32_t s = 0, b = 0, e = 0;
    if (!a->ReadSelection(&d, &s, &b, &e)) return 1;
    if (document != nullptr) *document = d;
    if (story != nullptr) *story = s;
    if (start != nullptr) *start = b;
    if (end != nullptr) *end = e;
    return 0;
  });
}

int32_t eGeT(DocHandle document, char** text, int32_t* length) {
  return Guarded<int32_t>(0, [&](Adapter* a) {
    char* block = nullptr;
    int32_t count = 0;
    // When the caller gives no text slot, the block goes straight back to FreeText; the length is
    // still reported.
    if (!a->SelectedText(document, &block, &count)) return 0;
    if (text != nullptr)
      *text = block;
    else
      a->FreeText(block);
    if (length != nullptr) *length = count;
    return 1;
  });
}

void ePal(intptr_t, int32_t show) {
  GuardedVoid([&](Adapter* a) { a->ShowPalettes(show != 0); });
}

int16_t ePrt(intptr_t value) {
  if (Adapter* a = GlobalAdapter(); a != nullptr) a->PrintDocument(value);
  return 0;
}

int32_t eSSP(DocHandle document, int32_t story, int32_t start, int32_t end) {
  return Guarded<int32_t>(1, [&](Adapter* a) {
    a->WriteSelection(document, story, start, end);
    return 0;
  });
}

// Nothing is reported here. The mode's low 7 bits and its bits 8 to 15 are passed apart, so 0x0305
// gives 5 and 3. The derived scan errors are caught before AdapterErr. A verify error answers its
// code's low 16 bits, other adapter errors go to the adapter's registration, and memory or unknown
// failures answer 1.
int16_t eScB(DocHandle document, int32_t mode, int32_t ignored) {
  Adapter* adapter = GlobalAdapter();
  if (adapter == nullptr) return 1;
  try {
    adapter->ScanStories(document, mode & 0x7F, (mode >> 8) & 0xFF, ignored);
    return 0;
  } catch (const std::bad_alloc&) {
    return 1;
  } catch (const AdaptLib::VerifyXRErr& e) {
    return static_cast<int16_t>(e.code() & 0xFFFF);
  } catch (const AdaptLib::ScanBoxesEmptyListErr& e) {
    return adapter->RegisterScanError(e, true);
  } catch (const AdapterErr& e) {
    return adapter->RegisterScanError(e, false);
  } catch (...) {
    return 1;
  }
}

int32_t eScE(int16_t number) {
  Adapter* adapter = GlobalAdapter();
  if (adapter == nullptr) return 1;
  // An unregistered number is reported as the shared unknown error; 1 means the report said go on.
  const AdapterErr* error = adapter->FindScanError(number);
  return adapter->ReportScanError(error != nullptr ? *error : UnknownScanError()) ? 1 : 0;
}

uint8_t eScN(int16_t type, char* buffer) {
  return Guarded<uint8_t>(0, [&](Adapter* a) -> uint8_t { return a->ScanName(type, buffer); });
}

void eUpd() {
  if (Adapter* a = GlobalAdapter(); a != nullptr) a->Update();
}

int32_t eWwP(int32_t code, DocHandle document, intptr_t insertAfter, int16_t* position,
             int16_t* size, int16_t* show, int16_t* unchanged) {
  // unchanged starts at 1 and becomes 0 only when a placement is applied. Code 10 with an unknown
  // placement and a size of -1,-1 returns at once.
  if (unchanged != nullptr) *unchanged = 1;
  if (code == 10 && show != nullptr && *show == AdaptHost::kUnknownPlacement && size != nullptr &&
      size[0] == -1 && size[1] == -1)
    return 0;
  return Guarded<int32_t>(0, [&](Adapter* a) {
    const bool placed = a->WindowPlacement(code, document, insertAfter, position, size, show);
    // A failed placement with code 0 fills the outputs with the unknown placement, size -1,-1 and
    // position 0,0.
    if (!placed && code == 0) {
      if (show != nullptr) *show = AdaptHost::kUnknownPlacement;
      if (size != nullptr) size[0] = size[1] = -1;
      if (position != nullptr) position[0] = position[1] = 0;
    }
    if (placed && unchanged != nullptr) *unchanged = 0;
    return 0;
  });
}

char* egTR(DocHandle document, int32_t story, int32_t start, int32_t end, intptr_t,
           int32_t* length) {
  int32_t count = 0;
  char* block = Guarded<char*>(
      nullptr, [&](Adapter* a) { return a->TextRange(document, story, start, end, &count); });
  // length becomes 0 whenever no block comes back.
  if (length != nullptr) *length = block != nullptr ? count : 0;
  return block;
}

}  // extern "C"

void OL_KeepExports() {
  // The volatile static array takes the addresses of four exports, so they stay referenced in the
  // module.
  static volatile const void* keep[] = {
      reinterpret_cast<const void*>(&AuMy), reinterpret_cast<const void*>(&eCSC),
      reinterpret_cast<const void*>(&eScB), reinterpret_cast<const void*>(&egTR)};
  (void)keep;
}
