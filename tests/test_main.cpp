// Test entry point: wires the modules' hooks as the client does. Mesa's software rasteriser is kept loaded for the
// whole run: once it is unloaded, LeakSanitizer can no longer see who owns the memory it allocated and reports it as
// leaked.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "app/main.h"
#include "core/config.h"
#include "interface/browser.h"
#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

int main(int argc, char** argv) {
	const char* drivers[] = {
	    "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
	    "/usr/lib/aarch64-linux-gnu/dri/swrast_dri.so",
	    "swrast_dri.so",
	};
	for(const char* path : drivers)
		if(dlopen(path, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE))
			break;

	// The modules are wired as the client wires them at start-up.
	main_hook_window();
	main_hook_network();
	main_hook_sound();
	config_on_apply = main_apply_settings;
	// Of the browser's hooks only the reset: the system's web browser and the
	// ping thread are each test's own to give.
	browser_hooks.new_map = main_reset_map;

	testing::InitGoogleTest(&argc, argv);
	int result = RUN_ALL_TESTS();
#ifdef __SANITIZE_ADDRESS__
	// Look for leaks now, while every thread (the driver's, the workers') is
	// parked: the check at exit stops threads that may be tearing themselves
	// down, and its tracer then crashes now and then.
	__lsan_do_leak_check();
#endif
	return result;
}
