// Starting and stopping the engine: the steps of the start and the progress record that the
// stop undoes.
#include "menuhost/engine_control.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "interfaces/engine_records.h"
#include "menuhost/installations.h"
#include "menuhost/integration_data.h"
#include "menuhost/integrator.h"
#include "menuhost/menu_startup.h"
#include "menuhost/program_file.h"
#include "platform/loader/module_loader.h"
#include "platform/system/sys_library.h"
#include "platform/system/sys_path_native.h"

namespace {

// The engine entries succeed with 0 in the low 16 bits of their result.
constexpr int32_t kEntryResultMask = 0xFFFF;
// The flag word of the window block that the menu host hands InitTB_Adapt.
constexpr int32_t kMenuHostInitFlags = 8;
// LDR_ApplyStagedFile's flag that removes the staged copy once it is in place.
constexpr int32_t kDeleteStagedCopy = 1;
constexpr char kCompanionExtension[] = ".rsm";

// Owners. The engine record and its integrator record are zero-filled C-heap blocks (the
// engine reads them, and every opener of the engine frees them the same way).
struct IntegratorRecordFree {
  void operator()(IntegratorRecord* record) const {
    INTEG_FreeIntegratorRecord(record);
    std::free(record);
  }
};
using IntegratorRecordPtr = std::unique_ptr<IntegratorRecord, IntegratorRecordFree>;

// Frees the record with its parts: the integrator record and its strings, the installation
// table and its strings, the folder buffer.
struct EngineRecordFree {
  void operator()(EngineRecord* engine) const {
    IntegratorRecordFree()(engine->integrator);
    INTEG_FreeInstallationInfo(engine->installCount, engine->installations);
    std::free(engine->installations);
    std::free(engine->adaptersFolder);
    std::free(engine);
  }
};
using EngineRecordPtr = std::unique_ptr<EngineRecord, EngineRecordFree>;

struct LibraryUnload {
  void operator()(SysLibrary* library) const { DLIB_Unload(library); }
};
using LibraryPtr = std::unique_ptr<SysLibrary, LibraryUnload>;

// Installation records rebuilt from the block for one start, freed with their paths.
struct InstallationRecordsFree {
  int32_t count;
  void operator()(InstallationRecord* records) const {
    CFG_FreeRecords(records, count);
    delete[] records;
  }
};
using InstallationRecordsPtr = std::unique_ptr<InstallationRecord[], InstallationRecordsFree>;

// What the steps of the start have done, and what each owns. The stop undoes exactly this.
struct EngineProgress {
  EngineRecordPtr engine;       // allocated, then built: handed to the loader and the engine
  LibraryPtr library;           // the engine library is loaded
  bool modulesScanned = false;  // the loader ran: it may hold the administration module
  bool initFound = false;       // InitTB_Adapt found: EEPC and FTPC close the engine
  bool adminLoaded = false;     // IEPC was told of an administration module
  bool inxrFound = false;       // inXR found: fiXR closes the session
};

// Process-wide engine state (main thread). Kept until the process ends without a teardown
// at exit: the shutdown sequence stops the engine.
EngineProgress& Progress() {
  static EngineProgress* const progress = new EngineProgress;
  return *progress;
}
bool gStarting = false;
// The loader's last code outlives the stop: the start error balloon shows it.
int32_t gLoaderCode = 0;

// What the steps of one start hand each other.
struct StartContext {
  const IntegrationData* block = nullptr;
  InstallationRecordsPtr records{nullptr, InstallationRecordsFree{0}};
  int32_t count = 0;
  int32_t selected = -1;
  IntegratorRecordPtr integrator;  // until the engine record takes it
  LoaderRecord loader{};
  char engineName[kEngineNameBufferSize] = {};
  EngineInitBlock initBlock{};
  std::string library;  // the engine library's native path, named when its entries fail
};

template <typename Fn>
Fn Entry(const char* name) {
  return reinterpret_cast<Fn>(DLIB_GetSymbol(Progress().library.get(), name));
}

bool EntrySucceeded(int32_t result) { return (result & kEntryResultMask) == 0; }

// An entry that is missing or refuses: the code, with the engine library named for the start
// error balloon.
EngineStartCode EntryFailed(const StartContext& c, EngineStartCode code, uint32_t defect) {
  if (!c.library.empty()) MENU_SetStartProblem(code, kStartObjectFile, c.library, defect);
  return code;
}

// --- the steps of the start, in their order; each answers kEngineStarted to go on ---

// The installation records, the engine record and the integrator record; all or none.
EngineStartCode AllocateRecords(StartContext& c) {
  int32_t count = INTEG_GetInstallations(c.block, nullptr, nullptr);
  int32_t slots = count > 0 ? count : 1;
  c.records = InstallationRecordsPtr(new (std::nothrow) InstallationRecord[slots](),
                                     InstallationRecordsFree{slots});
  Progress().engine.reset(static_cast<EngineRecord*>(std::calloc(1, sizeof(EngineRecord))));
  c.integrator.reset(static_cast<IntegratorRecord*>(std::calloc(1, sizeof(IntegratorRecord))));
  if (c.records == nullptr || Progress().engine == nullptr || c.integrator == nullptr) {
    c.records.reset();
    c.integrator.reset();
    Progress().engine.reset();
    return kEngineNoMemory;
  }
  return kEngineStarted;
}

// The integrator record, the records and selected index from the block, the engine record.
EngineStartCode BuildEngineRecord(StartContext& c) {
  INTEG_BuildIntegratorRecord(c.integrator.get());
  c.count = INTEG_GetInstallations(c.block, c.records.get(), &c.selected);
  EngineRecord* engine = Progress().engine.get();
  int32_t built =
      ENG_BuildEngineRecord(c.records.get(), c.count, c.selected, engine, c.integrator.get());
  // The engine record owns the integrator record from here on, even when incomplete.
  engine->integrator = c.integrator.release();
  return built == kEngineRecordBuilt ? kEngineStarted : kEngineNoMemory;
}

// The engine's companion libraries are found on the PATH; a failure here shows later.
EngineStartCode ExtendPath(StartContext&) {
  ENG_AddLibsToPath();
  return kEngineStarted;
}

// A library that does not load is named for the start error balloon with what is wrong.
EngineStartCode LoadEngine(StartContext& c) {
  std::string native;
  if (c.selected >= 0 && c.selected < c.count) {
    const SysPath* file = c.records[c.selected].engineLibrary;
    Progress().library.reset(DLIB_Load(file));
    if (PATH_ToNative(file, &native) == kSysOk) c.library = native;
    if (Progress().library == nullptr && !native.empty())
      MENU_SetStartProblem(kStartEngineNotLoaded, kStartObjectFile, native,
                           MENU_DefectOfInstalledEntry(native, false, kStrDefectCannotLoad));
  }
  c.records.reset();  // the records served to find the library
  return Progress().library != nullptr ? kEngineStarted : kEngineNotLoaded;
}

// The module loader scans the selected folder (it may load the administration module and
// ask for a staged update).
EngineStartCode ScanModules(StartContext& c) {
  EngineRecord* engine = Progress().engine.get();
  engine->ownerModule = MENU_ProgramInstance();
  c.loader.size = sizeof c.loader;
  c.loader.kind = kLoaderKindMenuHost;
  c.loader.hostData = engine;
  c.loader.engineName = c.engineName;
  const char* folder = engine->installations[engine->selectedIndex].folder;
  Progress().modulesScanned = true;
  gLoaderCode = LDR_ScanModules(folder, &c.loader, kEngineNameBufferSize);
  if (gLoaderCode == kAdminStagedUpdate)
    gLoaderCode = ENG_ApplyStagedUpdate(engine->ownerModule, folder, &c.loader);
  return gLoaderCode == 0 ? kEngineStarted : kEngineLoaderError;
}

EngineStartCode CallInitTB_Adapt(StartContext& c) {
  InitTB_AdaptEntry init = Entry<InitTB_AdaptEntry>(kEntryInitTB_Adapt);
  if (init == nullptr) return EntryFailed(c, kEngineEntryFailed, kStrDefectEntryMissing);
  Progress().initFound = true;
  EngineRecord* engine = Progress().engine.get();
  EngineInitBlock& block = c.initBlock;
  block.version = kEngineInitBlockVersion;
  block.flags = kMenuHostInitFlags;
  block.instance = engine->ownerModule;
  block.windowClass = kEngineWindowClass;
  block.windowProc = &ENG_WindowProc;
  block.engineRecord = engine;
  EngineInitRecord record{};
  record.version = kEngineInitRecordVersion;
  record.block = &block;
  bool succeeded = EntrySucceeded(init(&record));
  // The engine's instance value is kept whatever the entry answered.
  engine->instance = reinterpret_cast<intptr_t>(block.instance);
  return succeeded ? kEngineStarted : EntryFailed(c, kEngineEntryFailed, kStrDefectEntryRefused);
}

// IEPC's answer is not read.
EngineStartCode CallIepc(StartContext& c) {
  IEPCEntry iepc = Entry<IEPCEntry>(kEntryIEPC);
  if (iepc == nullptr) return EntryFailed(c, kEngineEntryFailed, kStrDefectEntryMissing);
  Progress().adminLoaded = c.loader.adminModule != nullptr;
  IepcRecord record{};
  record.version = kIepcRecordVersion;
  record.engineModule = DLIB_GetHandle(Progress().library.get());
  record.instance = c.initBlock.instance;
  record.adminModule = c.loader.adminModule;
  iepc(&record);
  return kEngineStarted;
}

EngineStartCode CallInxr(StartContext& c) {
  inXREntry inxr = Entry<inXREntry>(kEntryinXR);
  if (inxr == nullptr) return EntryFailed(c, kEngineNoSession, kStrDefectEntryMissing);
  Progress().inxrFound = true;
  InxrRecord record{kInxrRecordVersion, kInxrRecordFlags, Progress().engine.get()};
  return EntrySucceeded(inxr(kInxrFirstArgument, 0, &record))
             ? kEngineStarted
             : EntryFailed(c, kEngineEntryFailed, kStrDefectEntryRefused);
}

using StartStep = EngineStartCode (*)(StartContext&);
constexpr StartStep kStartSteps[] = {
    &AllocateRecords, &BuildEngineRecord, &ExtendPath, &LoadEngine,
    &ScanModules,     &CallInitTB_Adapt,  &CallIepc,   &CallInxr,
};

// Runs the steps until one fails.
EngineStartCode RunStartSteps(StartContext& context) {
  for (StartStep step : kStartSteps) {
    EngineStartCode code = step(context);
    if (code != kEngineStarted) return code;
  }
  return kEngineStarted;
}

// --- the stop, undoing the progress record ---

void CloseEngine(const EngineProgress& progress, bool callEepcFtpc, bool callFixr) {
  if (progress.library == nullptr) return;
  if (callEepcFtpc) {
    FTPCEntry ftpc = Entry<FTPCEntry>(kEntryFTPC);
    EEPCEntry eepc = Entry<EEPCEntry>(kEntryEEPC);
    if (eepc != nullptr) eepc();
    if (ftpc != nullptr) ftpc();
  }
  if (callFixr) {
    fiXREntry fixr = Entry<fiXREntry>(kEntryfiXR);
    if (fixr != nullptr) fixr(0);
  }
}

}  // namespace

int32_t ENG_BuildEngineRecord(const InstallationRecord* records, int32_t count, int32_t selected,
                              EngineRecord* engine, IntegratorRecord* integrator) {
  *engine = EngineRecord{};
  if (count < 0 || count > 0xFFFF || (count > 0 && (selected < 0 || selected >= count)))
    return kEngineRecordBadArguments;
  if (count > 0) {
    engine->installations = static_cast<InstallationInfo*>(
        std::calloc(static_cast<size_t>(count), sizeof(InstallationInfo)));
    if (engine->installations == nullptr) return kEngineRecordNoMemory;
    engine->installCount = static_cast<uint16_t>(count);
    if (INTEG_BuildInstallationInfo(records, count, engine->installations) != kIntegRecordBuilt)
      return kEngineRecordNoMemory;
    engine->selectedIndex = static_cast<uint16_t>(selected);
    engine->selectedKind = engine->installations[selected].kind;
  }
  engine->adaptersFolder = static_cast<char*>(std::calloc(1, kEngineFolderBufferSize));
  if (engine->adaptersFolder == nullptr) return kEngineRecordNoMemory;
  if (count > 0) {
    const char* folder = engine->installations[selected].adaptersFolder;
    // The folder text with its terminator must fit the buffer: refused rather than cut.
    if (std::strlen(folder) >= static_cast<size_t>(kEngineFolderBufferSize))
      return kEngineRecordFolderTooLong;
    std::strcpy(engine->adaptersFolder, folder);
  }
  engine->version = kEngineRecordVersion;
  engine->flags = 0;
  engine->integrator = integrator;
  return kEngineRecordBuilt;
}

int16_t ENG_ApplyStagedUpdate(void* /*instance*/, const char* folder, LoaderRecord* record) {
  LDR_FreeScannedModule();
  record->adminModule = nullptr;
  char name[sizeof record->stagedName + 1] = {};
  std::memcpy(name, record->stagedName, sizeof record->stagedName);
  if (LDR_ApplyStagedFile(folder, name, kDeleteStagedCopy) != kLdrOk) return kStagedUpdateFailed;
  char* dot = std::strchr(name, '.');
  if (dot != nullptr) *dot = '\0';
  std::string companion = std::string(name) + kCompanionExtension;
  // A module without a staged companion is updated all the same.
  int32_t r = LDR_ApplyStagedFile(folder, companion.c_str(), kDeleteStagedCopy);
  if (r != kLdrOk && r != kLdrFileNotFound) return kStagedUpdateFailed;
  int16_t again = LDR_ScanModules(folder, record, kEngineNameBufferSize);
  if (again == kAdminStagedUpdate) return kStagedUpdateFailed;
  return again != 0 ? kStagedUpdateRescanFailed : kStagedUpdateApplied;
}

bool ENG_IsStarting() { return gStarting; }

int32_t MENU_StartEngine(const IntegrationData* block) {
  gStarting = true;
  EngineProgress& progress = Progress();
  // A start over a started engine stops it first: its record must not go while the engine
  // holds it.
  if (progress.engine != nullptr || progress.library != nullptr)
    MENU_StopEngine(progress.initFound, progress.inxrFound);
  // The records handed to the loader and the engine stay until the failed start is stopped.
  StartContext context;
  context.block = block;
  EngineStartCode code = RunStartSteps(context);
  if (code != kEngineStarted) MENU_StopEngine(progress.initFound, progress.inxrFound);
  gStarting = false;
  return code;
}

void MENU_StopEngine(bool callEepcFtpc, bool callFixr) {
  EngineProgress& progress = Progress();
  CloseEngine(progress, callEepcFtpc, callFixr);
  progress.library.reset();
  if (progress.modulesScanned) LDR_FreeScannedModule();
  progress.engine.reset();
  progress = EngineProgress{};
}

void MENU_ShutdownEngine() {
  INTEG_FreeInstallTable();
  MENU_StopEngine(true, true);
}

SysLibrary* ENG_GetLibrary() { return Progress().library.get(); }
EngineRecord* ENG_GetEngineRecord() { return Progress().engine.get(); }
bool ENG_AdminModuleLoaded() { return Progress().adminLoaded; }
int32_t ENG_LoaderCode() { return gLoaderCode; }

int32_t ENG_SelectedKind() {
  const EngineRecord* engine = Progress().engine.get();
  if (engine == nullptr || engine->installations == nullptr ||
      engine->selectedIndex >= engine->installCount)
    return kNoSelectedKind;
  return engine->installations[engine->selectedIndex].kind;
}
