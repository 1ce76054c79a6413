// Start and end of the Selvane process: no window and no message loop of
// its own, one selection run, its exit code as the process exit code.
#include <new>

#include "win/winlayer.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    try {
        return run_selvane(executable_path(), command_line_tail(process_command_line()),
                           windows_platform());
    } catch (const std::bad_alloc&) {
        show_message(out_of_memory_text);
        return 1;
    }
}
