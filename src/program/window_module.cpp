// The window's library: what the program opens when it starts without a headless switch.
#include "shell/launch.h"

#ifdef _WIN32
#define MLV_MODULE_EXPORT __declspec(dllexport)
#else
#define MLV_MODULE_EXPORT __attribute__((visibility("default")))
#endif

extern "C" MLV_MODULE_EXPORT int mlv_start_window(char* program_name) {
    return mlv::shell::launch_main_app(program_name);
}
