// Carries the dictionary module's resource description for the tests, which read it back
// from this file as the engine reads a module's resources.
extern "C" int dico_resources_fixture() { return 0; }
