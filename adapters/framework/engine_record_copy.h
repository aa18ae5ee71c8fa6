// The framework's own copy of the EngineRecord it opens the engine with. The engine keeps
// the record for the life of the session, while the adapter side frees its installation
// table and integrator strings once the open returns: so the copy owns copies of all of
// them (the integrator record, the installation table and every string they point at) and
// lives until the close. User-interface thread.
#pragma once
#include <memory>

#include "interfaces/engine_records.h"

struct EngineRecordCopy;

struct EngineRecordCopyDeleter {
  void operator()(EngineRecordCopy* copy) const;
};
using EngineRecordCopyPtr = std::unique_ptr<EngineRecordCopy, EngineRecordCopyDeleter>;

// A deep copy; empty when the record is NULL or memory fails.
EngineRecordCopyPtr ADAPT_CopyEngineRecord(const EngineRecord* record);
// The copied record, whose pointers all lead into the copy.
EngineRecord* ADAPT_CopiedRecord(EngineRecordCopy* copy);
