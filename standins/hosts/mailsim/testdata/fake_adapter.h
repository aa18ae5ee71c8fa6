// What the integration tests' adapter saw of the record IA was given.
#pragma once
#include <string>

#include "interfaces/engine_records.h"

struct FakeSeen {
  int calls = 0;
  EngineRecord record{};
  IntegratorRecord integrator{};
  std::string adaptersFolder;
  std::string folder, installationAdapters, productName;
};
