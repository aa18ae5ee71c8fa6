#include "menuhost/engine_control.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "interfaces/engine_records.h"
#include "menuhost/installations.h"
#include "menuhost/integration_data.h"
#include "menuhost/integrator.h"
#include "menuhost/program_file.h"
#include "platform/loader/module_loader.h"
#include "platform/system/sys_library.h"
#include "platform/system/sys_path.h"
#include "platform/text/text_fold.h"

namespace {

// Engine state; start and stop run on the main thread, which also runs the engine's
// window procedure.
SysLibrary* gLibrary = nullptr;
EngineRecord* gEngine = nullptr;
bool gStarting = false;
bool gAdminLoaded = false;
int32_t gLoaderCode = 0;

void FreeEngineRecord() {
  if (gEngine == nullptr) return;
  if (gEngine->integrator != nullptr) {
    INTEG_FreeIntegratorRecord(gEngine->integrator);
    std::free(gEngine->integrator);
  }
  INTEG_FreeInstallationInfo(gEngine->installCount, gEngine->installations);
  std::free(gEngine->installations);
  std::free(gEngine->adaptersFolder);
  std::free(gEngine);
  gEngine = nullptr;
}

bool ItemEqualsFolded(const char* item, size_t len, const char* folder) {
  if (std::strlen(folder) != len) return false;
  for (size_t i = 0; i < len; ++i) {
    if (TXT_FoldByte(static_cast<uint8_t>(item[i])) !=
        TXT_FoldByte(static_cast<uint8_t>(folder[i])))
      return false;
  }
  return true;
}

bool PathHoldsFolder(const std::string& value, const char* folder) {
  size_t start = 0;
  for (;;) {
    size_t end = value.find(';', start);
    size_t len = (end == std::string::npos ? value.size() : end) - start;
    if (ItemEqualsFolded(value.data() + start, len, folder)) return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

template <typename Fn>
Fn Entry(const char* name) {
  return reinterpret_cast<Fn>(DLIB_GetSymbol(gLibrary, name));
}

}  // namespace

int32_t ENG_BuildEngineRecord(const InstallationRecord* records, int32_t count, int32_t selected,
                              EngineRecord* engine, IntegratorRecord* integrator) {
  *engine = EngineRecord{};
  if (count < 0 || count > 0xFFFF || (count > 0 && (selected < 0 || selected >= count))) return -4;
  if (count > 0) {
    engine->installations = static_cast<InstallationInfo*>(
        std::calloc(static_cast<size_t>(count), sizeof(InstallationInfo)));
    if (engine->installations == nullptr) return -2;
    engine->installCount = static_cast<uint16_t>(count);
    int32_t r = INTEG_BuildInstallationInfo(records, count, engine->installations);
    if (r != 0) return r;
    engine->selectedIndex = static_cast<uint16_t>(selected);
    engine->selectedKind = engine->installations[selected].kind;
  }
  engine->adaptersFolder = static_cast<char*>(std::calloc(1, kEngineFolderBufferSize));
  if (engine->adaptersFolder == nullptr) return -2;
  if (count > 0) {
    const char* folder = engine->installations[selected].adaptersFolder;
    // The folder text with its terminator must fit the buffer: refused rather than cut.
    if (std::strlen(folder) >= static_cast<size_t>(kEngineFolderBufferSize)) return -3;
    std::strcpy(engine->adaptersFolder, folder);
  }
  engine->version = kEngineRecordVersion;
  engine->flags = 0;
  engine->integrator = integrator;
  return 0;
}

int16_t ENG_ApplyStagedUpdate(void* /*instance*/, const char* folder, LoaderRecord* record) {
  LDR_FreeScannedModule();
  record->adminModule = nullptr;
  char name[sizeof record->stagedName + 1] = {};
  std::memcpy(name, record->stagedName, sizeof record->stagedName);
  if (LDR_ApplyStagedFile(folder, name, 1) != 0) return 1;
  char* dot = std::strchr(name, '.');
  if (dot != nullptr) *dot = '\0';
  std::string companion = std::string(name) + ".rsm";
  int32_t r = LDR_ApplyStagedFile(folder, companion.c_str(), 1);
  if (r != 0 && r != kLdrFileNotFound) return 1;
  int16_t again = LDR_ScanModules(folder, record, kEngineNameBufferSize);
  if (again == kAdminStagedUpdate) return 1;
  return again != 0 ? 2 : 0;
}

char* ENG_GetSpecialFile(int32_t subSelector) {
  char* buffer = static_cast<char*>(std::calloc(1, kSpecialFileBufferSize));
  if (buffer == nullptr) return nullptr;
  SpecialFileRequest request{1, -1, subSelector, buffer, kSpecialFileBufferSize};
  if (GetIntegratorData(0, kGetSpecialBrevFile, &request, sizeof request) != 0) {
    std::free(buffer);
    return nullptr;
  }
  return buffer;
}

int32_t ENG_AppendToPath(const char* folder) {
  if (folder == nullptr || folder[0] == '\0') return 87;
  const char* current = std::getenv("PATH");
  if (current == nullptr || current[0] == '\0') return 203;
  std::string value;
  try {
    value = current;
    if (PathHoldsFolder(value, folder)) return 0;
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\n' ||
                              value.back() == '\v' || value.back() == '\f' || value.back() == '\r'))
      value.pop_back();
    if (value.empty() || value.back() != ';') value += ';';
    value += folder;
  } catch (const std::bad_alloc&) {
    return 8;
  }
  if (value.size() + 1 > static_cast<size_t>(kEnvironmentValueSize)) return 111;
  if (setenv("PATH", value.c_str(), 1) != 0) return 8;
  return 0;
}

int32_t ENG_AddLibsToPath() {
  char* libs = ENG_GetSpecialFile(kSpecialLibsFolder);
  if (libs == nullptr) return -1;
  int32_t r = ENG_AppendToPath(libs);
  std::free(libs);
  return r;
}

bool ENG_IsStarting() { return gStarting; }

int32_t MENU_StartEngine(const IntegrationData* block) {
  gStarting = true;
  int32_t count = INTEG_GetInstallations(block, nullptr, nullptr);
  InstallationRecord* records = new (std::nothrow) InstallationRecord[count > 0 ? count : 1]();
  gEngine = static_cast<EngineRecord*>(std::calloc(1, sizeof(EngineRecord)));
  IntegratorRecord* integrator =
      static_cast<IntegratorRecord*>(std::calloc(1, sizeof(IntegratorRecord)));
  if (records == nullptr || gEngine == nullptr || integrator == nullptr) {
    delete[] records;
    std::free(gEngine);
    std::free(integrator);
    gEngine = nullptr;
    gStarting = false;
    return kEngineNoMemory;
  }
  INTEG_BuildIntegratorRecord(integrator);
  int32_t selected = -1;
  count = INTEG_GetInstallations(block, records, &selected);

  int32_t result = kEngineStarted;
  bool initFound = false, inxrFound = false;
  if (ENG_BuildEngineRecord(records, count, selected, gEngine, integrator) != 0) {
    // The engine record owns the integrator record from here on, even when incomplete.
    gEngine->integrator = integrator;
    result = kEngineNoMemory;
  }
  if (result == kEngineStarted) {
    ENG_AddLibsToPath();
    if (selected >= 0 && selected < count) gLibrary = DLIB_Load(records[selected].engineLibrary);
    if (gLibrary == nullptr) result = kEngineNotLoaded;
  }
  CFG_FreeRecords(records, count);
  delete[] records;

  LoaderRecord loader{};
  char engineName[kEngineNameBufferSize] = {};
  EngineInitBlock initBlock{};
  if (result == kEngineStarted) {
    gEngine->ownerModule = MENU_ProgramInstance();
    loader.size = sizeof loader;
    loader.kind = kLoaderKindMenuHost;
    loader.hostData = gEngine;
    loader.engineName = engineName;
    const char* folder = gEngine->installations[gEngine->selectedIndex].folder;
    gLoaderCode = LDR_ScanModules(folder, &loader, kEngineNameBufferSize);
    if (gLoaderCode == kAdminStagedUpdate)
      gLoaderCode = ENG_ApplyStagedUpdate(gEngine->ownerModule, folder, &loader);
    if (gLoaderCode != 0) result = kEngineLoaderError;
  }
  if (result == kEngineStarted) {
    InitTB_AdaptEntry init = Entry<InitTB_AdaptEntry>(kEntryInitTB_Adapt);
    initFound = init != nullptr;
    if (!initFound) {
      result = kEngineEntryFailed;
    } else {
      initBlock.version = kEngineInitBlockVersion;
      initBlock.flags = 8;
      initBlock.instance = gEngine->ownerModule;
      initBlock.windowClass = kEngineWindowClass;
      initBlock.windowProc = &ENG_WindowProc;
      initBlock.engineRecord = gEngine;
      EngineInitRecord initRecord{};
      initRecord.version = kEngineInitRecordVersion;
      initRecord.block = &initBlock;
      if ((init(&initRecord) & 0xFFFF) != 0) result = kEngineEntryFailed;
      gEngine->instance = reinterpret_cast<intptr_t>(initBlock.instance);
    }
  }
  if (result == kEngineStarted) {
    IEPCEntry iepc = Entry<IEPCEntry>(kEntryIEPC);
    if (iepc == nullptr) {
      result = kEngineEntryFailed;
    } else {
      gAdminLoaded = loader.adminModule != nullptr;
      IepcRecord record{};
      record.version = kIepcRecordVersion;
      record.engineModule = DLIB_GetHandle(gLibrary);
      record.instance = initBlock.instance;
      record.adminModule = loader.adminModule;
      iepc(&record);
    }
  }
  if (result == kEngineStarted) {
    inXREntry inxr = Entry<inXREntry>(kEntryinXR);
    inxrFound = inxr != nullptr;
    if (!inxrFound) {
      result = kEngineNoSession;
    } else {
      InxrRecord record{kInxrRecordVersion, kInxrRecordFlags, gEngine};
      if ((inxr(kInxrFirstArgument, 0, &record) & 0xFFFF) != 0) result = kEngineEntryFailed;
    }
  }
  if (result != kEngineStarted) MENU_StopEngine(initFound, inxrFound);
  gStarting = false;
  return result;
}

void MENU_StopEngine(bool callEepcFtpc, bool callFixr) {
  if (gLibrary != nullptr) {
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
    DLIB_Unload(gLibrary);
    gLibrary = nullptr;
    gAdminLoaded = false;
    LDR_FreeScannedModule();
  }
  FreeEngineRecord();
}

void MENU_ShutdownEngine() {
  INTEG_FreeInstallTable();
  MENU_StopEngine(true, true);
}

SysLibrary* ENG_GetLibrary() { return gLibrary; }
EngineRecord* ENG_GetEngineRecord() { return gEngine; }
bool ENG_AdminModuleLoaded() { return gAdminLoaded; }
int32_t ENG_LoaderCode() { return gLoaderCode; }

int32_t ENG_SelectedKind() {
  if (gEngine == nullptr || gEngine->installations == nullptr ||
      gEngine->selectedIndex >= gEngine->installCount)
    return -1;
  return gEngine->installations[gEngine->selectedIndex].kind;
}
