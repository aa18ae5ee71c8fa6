/*
 * Makes a deep copy of an EngineRecord. It copies the record by value and then points each pointer
 * field at storage owned by the copy: the integrator record, the installation table, every string
 * (kept in a deque) and a fixed-size adapters-folder buffer. The copy is freed through
 * EngineRecordCopyDeleter, and ADAPT_CopiedRecord hands out the inner record.
 */
#include "adapters/framework/engine_record_copy.h"

#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <vector>

struct EngineRecordCopy {
  EngineRecord record{};
  IntegratorRecord integrator{};
  std::vector<InstallationInfo> table;
  std::vector<char> adaptersFolder;
  std::deque<std::string> strings;  // a deque never moves what it holds

  // A null text stays null. Otherwise the text is copied into a new element at the back, and
  // growing the deque there leaves earlier texts, and the pointers to them, in place.
  char* Keep(const char* text) {
    if (text == nullptr) return nullptr;
    strings.emplace_back(text);
    return strings.back().data();
  }
};

void EngineRecordCopyDeleter::operator()(EngineRecordCopy* copy) const { delete copy; }

EngineRecord* ADAPT_CopiedRecord(EngineRecordCopy* copy) {
  return copy != nullptr ? &copy->record : nullptr;
}

EngineRecordCopyPtr ADAPT_CopyEngineRecord(const EngineRecord* record) {
  if (record == nullptr) return nullptr;
  try {
    EngineRecordCopyPtr copy(new EngineRecordCopy);
    // The copy starts with the original pointers, and each pointer field below is replaced. Counts
    // and indexes stay as copied.
    copy->record = *record;
    if (record->integrator != nullptr) {
      copy->integrator = *record->integrator;
      copy->integrator.configPath = copy->Keep(record->integrator->configPath);
      copy->integrator.text24 = copy->Keep(record->integrator->text24);
      copy->integrator.text28 = copy->Keep(record->integrator->text28);
      copy->record.integrator = &copy->integrator;
    }
    // A null table or a count of 0 or less leaves installations null, while installCount keeps its
    // copied value.
    if (record->installations != nullptr && record->installCount > 0) {
      copy->table.assign(record->installations, record->installations + record->installCount);
      for (InstallationInfo& info : copy->table) {
        info.folder = copy->Keep(info.folder);
        info.adaptersFolder = copy->Keep(info.adaptersFolder);
        info.productName = copy->Keep(info.productName);
        info.productName2 = copy->Keep(info.productName2);
        info.reserved24 = copy->Keep(info.reserved24);
      }
      copy->record.installations = copy->table.data();
    } else {
      copy->record.installations = nullptr;
    }
    if (record->adaptersFolder != nullptr) {
      // The folder buffer keeps its size: the engine may write into it.
      copy->adaptersFolder.assign(kEngineFolderBufferSize, '\0');
      std::strncpy(copy->adaptersFolder.data(), record->adaptersFolder,
                   kEngineFolderBufferSize - 1);
      copy->record.adaptersFolder = copy->adaptersFolder.data();
    }
    return copy;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
