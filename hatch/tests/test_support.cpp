// Helpers shared by the unit tests.
#include "test_support.h"

#include <cstdlib>

#include "settings/settings.h"
#include "store/store.h"

void reset_run_state() {
    set_default_settings();
    reset_entity_store();
}

std::filesystem::path test_start_folder() {
    static std::filesystem::path folder;
    if (folder.empty()) {
        const char* inherited = std::getenv("HATCH_TEST_START_FOLDER");
        folder = inherited && *inherited ? std::filesystem::path(inherited) : std::filesystem::current_path();
#ifdef _WIN32
        _putenv_s("HATCH_TEST_START_FOLDER", folder.string().c_str());
#else
        setenv("HATCH_TEST_START_FOLDER", folder.string().c_str(), 1);
#endif
    }
    return folder;
}
