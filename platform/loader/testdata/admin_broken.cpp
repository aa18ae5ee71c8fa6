// Refers to data no library defines, so that loading it fails.
extern int brev_fixture_missing_data;
extern "C" __attribute__((visibility("default"))) int FixtureModule() {
  return brev_fixture_missing_data;
}
