// The mail adapter's exceptions and how each is shown. Every failure inside the adapter is
// raised as one of these and caught at the export that the engine called; the export reports
// it (a message or a yes/no question through the engine's alert) and gives a neutral answer.
// Message texts come from the engine's string lists through the global adapter; without one
// a report shows nothing and answers true. Host user-interface thread only.
#pragma once
#include <cstdint>
#include <string>

// Codes of AdInternetErr (below 0x10000: items of string list 512; N * 0x10000 + 1: item 1
// showing the number N).
enum NetErrorCode : int32_t {
  kNetErrConversion = 1,
  kNetErrNoMemoryHostItems = 2,
  kNetErrNoTimerOrClipboard = 3,
  kNetErrNoUtilityWindow = 4,
  kNetErrNoDocumentWindow = 6,
  kNetErrCopyUnchanged = 7,
  kNetErrCom = 9,
  kNetErrHtmlTextRun = 10,
  kNetErrHostItems = 11,
  kNetErrNoApplication = 13,
  kNetErrPasteCopyUnchanged = 14,
  kNetErrHostTextChanged = 15,
  kNetErrNoSmileys = 16,
  kNetErrCheckUnderWay = 17,
  kNetErrNotForeground = 19,
  kNetErrUnknownRecord = 0x10001,
  kNetErrDocumentKind0 = 0x40001,
  kNetErrNoWindow = 0x50001,
  kNetErrViewerWindow = 0x60001,
  kNetErrStory = 0x70001,
  kNetErrMissingInterface = 0x80001,
  kNetErrClassName = 0x90001,
  kNetErrNotBody = 0xA0001,
  kNetErrWindowClasses = 0xC0001,
  kNetErrControlHost = 0xD0001,
  kNetErrNoTextRange = 0x3EA0001,
  kNetErrCommandDisabled = 0x3EB0001,
};

// Codes of AdaptLib::AdaptLibErr raised or reported by the adapter itself.
enum LibErrorCode : int32_t {
  kLibErrUnknown = 1,
  kLibErrNoMemory = 5,
  kLibErrWrongDocument = 9,
  kLibErrStandard = 10,
};

// Report flags.
enum ReportFlag : int32_t {
  kReportMessage = 0,
  kReportQuestion = 1,
  kReportOther = 2,
};

// String lists of the engine's resource module.
enum NetStringList : int16_t {
  kErrorFormatList = 256,
  kScanNameList = 257,
  kNetErrorList = 512,
  kUtilityTitleList = 513,
};

// Fills a message format: integer conversions (%d, %i, %u, %x, %X, with flags, width and
// 'l') take the number, %s takes the text, %% is one '%'; any other '%' is kept as it is.
// The result is cut at 511 bytes.
std::string OL_FormatMessage(const std::string& format, int64_t number, const std::string& text);

namespace AdaptHost {

class AdapterErr {
 public:
  explicit AdapterErr(int32_t code, const char* message = nullptr);
  virtual ~AdapterErr() = default;
  virtual AdapterErr* Clone() const = 0;
  // Flag 0 asks for a message, 1 for a yes/no question; answers whether to go on.
  virtual bool Report(int32_t flag) const;
  int32_t code() const { return code_; }
  bool hasMessage() const { return hasMessage_; }
  const std::string& message() const { return message_; }

 private:
  int32_t code_;
  bool hasMessage_;
  std::string message_;
};

class AdaptHostErr : public AdapterErr {
 public:
  using AdapterErr::AdapterErr;
};

}  // namespace AdaptHost

class AdInternetErr : public AdaptHost::AdaptHostErr {
 public:
  explicit AdInternetErr(int32_t code, const char* message = nullptr, int32_t value = 0)
      : AdaptHostErr(code, message), value_(value) {}
  // A failed COM call: code 9 with the HRESULT as the value.
  static AdInternetErr FromHresult(int32_t hresult) {
    return AdInternetErr(kNetErrCom, nullptr, hresult);
  }
  AdapterErr* Clone() const override { return new AdInternetErr(*this); }
  bool Report(int32_t flag) const override;
  int32_t value() const { return value_; }

 private:
  int32_t value_;
};

namespace AdaptLib {

class AdaptLibErr : public AdaptHost::AdapterErr {
 public:
  using AdapterErr::AdapterErr;
  AdapterErr* Clone() const override { return new AdaptLibErr(*this); }
  bool Report(int32_t flag) const override;
};

class VerifyXRErr : public AdaptHost::AdapterErr {
 public:
  using AdapterErr::AdapterErr;
  AdapterErr* Clone() const override { return new VerifyXRErr(*this); }
};

class ScanBoxesEmptyListErr : public AdaptHost::AdapterErr {
 public:
  using AdapterErr::AdapterErr;
  AdapterErr* Clone() const override { return new ScanBoxesEmptyListErr(*this); }
};

}  // namespace AdaptLib

// Where the reports find their texts and show them: the global adapter installs itself; NULL
// makes every report silent (answer true).
struct ReportSink {
  virtual ~ReportSink() = default;
  virtual std::string ListItem(int16_t list, int16_t item) = 0;
  virtual int16_t ErrorFormatList() const = 0;
  virtual bool Alert(const std::string& text, int32_t flag) = 0;
};
void OL_SetReportSink(ReportSink* sink);
ReportSink* OL_ReportSink();
