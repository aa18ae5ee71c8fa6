// The adapter object behind the mail adapter's exports: every e-export forwards to one
// virtual operation of the single global AdaptHost::Adapter, which works on a document object
// (AdTextDocument). The base keeps what every adapter object shares: the engine handles, the
// current and previous document, the progress display of a scan, the scan errors handed to
// the engine by number, and the two coroutines on which requests that wait for the host run.
// The concrete adapter overrides what differs. Host user-interface thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "adapters/outlook/coroutine.h"
#include "adapters/outlook/doc_interface.h"
#include "adapters/outlook/net_errors.h"
#include "interfaces/adapter_find.h"

namespace AdaptHost {

// A document as the engine named it: the handle, what was done to it, the token the open
// gave, and the selection a scan of a selection started from.
struct DocumentState {
  DocHandle document = 0;
  uint8_t modified = 0;
  void* token = nullptr;
  uint8_t offsetSelection = 0;
  int32_t story = 0;
  int32_t selectionStart = 0;
  int32_t selectionEnd = 0;
};

// Values of RunOnWorker's switches.
enum WorkerSwitch : int32_t {
  kSwitchRun = 2,
  kSwitchDone = 3,
  kSwitchWaiting = 4,
  kSwitchResume = 5,
};

// Flags of the constructor.
inline constexpr uint32_t kAdapterWithCoroutines = 0x1;

// Window placement values of eWwP.
inline constexpr int16_t kUnknownPlacement = static_cast<int16_t>(0xC208);

class Adapter : public ReportSink {
 public:
  // Lists of 0 keep the defaults (256 and 257). With kAdapterWithCoroutines the two
  // coroutines are made (a coroutine failure becomes AdaptLibErr with the message
  // "Coroutines"). The new object becomes the global adapter.
  explicit Adapter(uint32_t flags, int16_t formatList = 0, int16_t scanNameList = 0);
  ~Adapter() override;
  Adapter(const Adapter&) = delete;
  Adapter& operator=(const Adapter&) = delete;

  // Operations of the exports, in their order.
  virtual int32_t ProductMenu(int32_t modeFlags);
  virtual bool ChangeText(DocHandle document, int32_t story, int32_t start, int32_t end,
                          const char* text, int32_t length, int32_t value);
  virtual int32_t FocusDocument(DocHandle document, bool focus);
  virtual int32_t StoryLength(DocHandle document, int32_t story);
  virtual bool FindText(DocHandle document, FindRecord* request);
  virtual void FreeText(char* block);
  virtual intptr_t DocumentWindow(DocHandle document);
  virtual bool ReadSelection(DocHandle* document, int32_t* story, int32_t* start, int32_t* end);
  virtual bool SelectedText(DocHandle document, char** text, int32_t* length);
  virtual char* TextRange(DocHandle document, int32_t story, int32_t start, int32_t end,
                          int32_t* length);
  virtual bool ShowPalettes(bool show);
  virtual void PrintDocument(intptr_t value);
  virtual void RegisterWindow(intptr_t window, int16_t status, int16_t reg);
  virtual void ScanStories(DocHandle document, int32_t mode, int32_t kind, int32_t ignored);
  virtual bool ReportScanError(const AdapterErr& error);
  virtual bool ScanName(int16_t type, char* buffer);
  virtual void WriteSelection(DocHandle document, int32_t story, int32_t start, int32_t end);
  virtual void Update();
  // position: {vertical, horizontal}; size: {height, width}.
  virtual bool WindowPlacement(int32_t code, DocHandle document, intptr_t insertAfter,
                               int16_t* position, int16_t* size, int16_t* show);
  virtual bool ModuleInformation(int16_t selector, intptr_t argument, intptr_t out,
                                 int32_t* answer);
  bool Alert(const std::string& text, int32_t flag) override;
  // Hooks of the scan and of the document's life.
  virtual int32_t ScanBegin(DocHandle document, std::string* text);
  virtual void ScanEnd(DocHandle document, bool pending, bool progress, int32_t scanValue);
  virtual intptr_t OpenEngineSession();
  virtual void CloseEngineSession(intptr_t session);
  virtual void* OpenDocument(DocHandle* document);
  virtual void CloseDocument(DocHandle document, bool pasteBack, void* token);
  virtual intptr_t RegisterEngineWindow(intptr_t window);
  virtual void UnregisterEngineWindow(intptr_t window, intptr_t registered);
  virtual intptr_t BeginReplaceContext();
  virtual void EndReplaceContext(intptr_t out, intptr_t begun);
  virtual void StoryHook(DocHandle document, int32_t story, bool offsetSelection, intptr_t previous,
                         int32_t* flags, std::string* message);

  // The document object: installs one the caller owns; answers the previous one when it was
  // not owned (an owned previous one is deleted). NULL only gives back the current one when
  // it is not owned.
  AdTextDocument* SetDocumentObject(AdTextDocument* object, bool owned = false);
  AdTextDocument* documentObject() const { return document_; }

  // 0 the scan value, 1 the engine session, 2 the current token, 3 the replace context's
  // begin answer, 4 the registered engine window, 5 the replace context value.
  intptr_t GetMember(int32_t index) const;

  // The scan error numbers handed to the engine (1 when none can be given).
  int16_t RegisterScanError(const AdapterErr& error, bool emptyList);
  const AdapterErr* FindScanError(int16_t number) const;

  // Runs function(data) on the worker coroutine with a private copy of length bytes of data
  // (copied back afterwards). Answers 1 while the request waits for the host, else the
  // function's answer. Without a function: resumes a waiting request with the value passed
  // as length (answers 1), or answers 0 when none waits.
  int32_t RunOnWorker(int32_t (*function)(void* data), void* data, int32_t length);
  // On the worker: gives control back to the main coroutine until a resume; answers the
  // resume value (0 when the switch failed).
  int32_t YieldToMain();
  bool WorkerBusy() const { return workerBusy_; }

  // Engine handles, fetched on first use.
  intptr_t ResourceModule();
  intptr_t EngineContext();

  // ReportSink.
  std::string ListItem(int16_t list, int16_t item) override;
  int16_t ErrorFormatList() const override { return formatList_; }

  DocumentState& current() { return current_; }
  DocumentState& previous() { return previous_; }
  int32_t replaceContext() const { return replaceContext_; }
  int32_t progressCount() const { return progressCount_; }

 protected:
  void CloseSessionIfOpen();

  AdTextDocument* document_ = nullptr;
  bool ownsDocument_ = false;
  intptr_t registeredWindow_ = 0;
  bool sessionOpen_ = false;
  intptr_t session_ = 0;

 private:
  class Worker;
  void ScanStoriesBody(DocHandle document, int32_t mode, int32_t kind, bool* openedSession);

  intptr_t resourceModule_ = 0;
  bool resourceModuleFetched_ = false;
  intptr_t engineContext_ = 0;
  bool engineContextFetched_ = false;
  std::vector<std::pair<int16_t, std::unique_ptr<AdapterErr>>> scanErrors_;
  int16_t formatList_ = kErrorFormatList;
  int16_t scanNameList_ = kScanNameList;
  bool progress_ = false;
  int32_t progressCount_ = 0;
  intptr_t progressWindow_ = 0;
  int32_t replaceContext_ = 0;
  DocumentState current_;
  DocumentState previous_;
  int32_t scanValue_ = 0;
  intptr_t replaceBegun_ = 0;
  std::unique_ptr<Coroutine::Routine> main_;
  std::unique_ptr<Worker> worker_;
  bool workerBusy_ = false;
  int32_t runDepth_ = 0;
  int32_t resumeValue_ = 0;
  bool infosRunning_ = false;
  bool windowRunning_ = false;
  friend class AdapterExports;
};

// The global adapter of the exports (NULL before the first and after the last).
Adapter* GlobalAdapter();
// The exports stop reaching the adapter (the shutdown, before it deletes the object).
void ClearGlobalAdapter();

}  // namespace AdaptHost
