#include "app/main.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <gtest/gtest.h>
#include <new>
#include <sstream>
#include <thread>
#include <vector>

#include "core/file.h"
#include "core/log.h"
#include "process_util.h"
#include "test_util.h"

namespace {

// The shortest frame each combination allows, and what is left to sleep.
TEST(FrameCap, LimitsFollowTheSettingsTheScreenAndTheFocus) {
	const struct {
		int vsync, fps_limit;
		bool menu, idle, background;
		float period;
	} cases[] = {
	    {0, 0, false, false, false, 0.0f},         // nothing limits the game
	    {0, 120, false, false, false, 1.0f / 120}, // the built-in limit
	    {1, 120, false, false, false, 0.0f},       // the swap interval paces the game instead
	    {60, 120, false, false, false, 1.0f / 60}, // V-Sync's own cap wins over fps_limit
	    {2, 0, false, false, false, 0.5f},         //
	    {0, 120, false, true, false, 1.0f / 120},  // an idle game is still a game
	    {0, 0, true, false, false, 1.0f / 60},     // menus rest at 60 whatever the settings
	    {0, 240, true, false, false, 1.0f / 60},   //
	    {0, 30, true, false, false, 1.0f / 30},    // a lower limit still holds there
	    {1, 0, true, false, false, 1.0f / 60},     //
	    {0, 120, true, true, false, 1.0f / 15},    // a menu nobody touches: 15
	    {0, 120, false, false, true, 1.0f / 10},   // unfocused or minimised: 10 at most
	    {240, 0, true, false, true, 1.0f / 10},    //
	    {2, 0, false, false, true, 0.5f},          //
	};
	for(const auto& c : cases)
		EXPECT_NEAR(main_frame_period(c.vsync, c.fps_limit, c.menu, c.idle, c.background), c.period, 1e-6f)
		    << c.vsync << " " << c.fps_limit << " " << c.menu << " " << c.idle << " " << c.background;

	const struct {
		float period, spent, rest;
	} rests[] = {{0.0f, 0.001f, 0.0f}, {1.0f / 60, 0.004f, 1.0f / 60 - 0.004f}, {0.5f, 0.6f, 0.0f}, {0.5f, 0.5f, 0.0f}};
	for(const auto& r : rests)
		EXPECT_NEAR(main_frame_rest(r.period, r.spent), r.rest, 1e-6f) << r.period << " " << r.spent;
}

// A frame's time becomes equal steps of at most 1/60 s, and a hitch counts
// as a quarter of a second at most.
TEST(FrameSteps, FrameTimeIsCutAndSplitIntoBoundedSteps) {
	const struct {
		float frame;
		int count;
		float step;
	} cases[] = {
	    {0.001f, 1, 0.001f},       {1.0f / 60, 1, 1.0f / 60}, {1.0f / 144, 1, 1.0f / 144},
	    {0.02f, 2, 0.01f},         {0.05f, 3, 0.05f / 3},     {0.25f, 15, 1.0f / 60},
	    {0.5f, 15, 1.0f / 60},     {2.0f, 15, 1.0f / 60},     {1e9f, 15, 1.0f / 60},
	    {0.0f, 0, 0.0f},           {-0.1f, 0, 0.0f},          {NAN, 0, 0.0f},
	    {INFINITY, 15, 1.0f / 60},
	};
	for(const auto& c : cases) {
		float step = -1.0f;
		EXPECT_EQ(main_frame_steps(c.frame, &step), c.count) << c.frame;
		EXPECT_NEAR(step, c.step, 1e-7f) << c.frame;
		EXPECT_LE(step, FRAME_STEP_MAX * 1.0001f) << c.frame;
	}
}

// The real program, started in a private directory with the assets beside it
// and the news page switched off.
struct CommandLine : testing::Test {
	TempDir dir{true};
	void SetUp() override {
		REQUIRE_DISPLAY();
		std::ofstream("config.ini") << "[client]\nshow_news = 0\n";
	}
	std::string today_log() {
		time_t now = time(nullptr);
		struct tm local;
		localtime_r(&now, &local);
		char name[32];
		strftime(name, sizeof(name), "logs/%m-%d-%Y.log", &local);
		return file_text(name);
	}
};

TEST(CommandLineHelp, IsAnsweredWithoutADisplayAssetsOrFiles) {
	// An empty directory and no X server: the usage needs neither.
	TempDir dir;
	const char* display = getenv("DISPLAY");
	std::string saved = display ? display : "";
	unsetenv("DISPLAY");
	ProcessResult r = run_process({client_path(), "--help"});
	if(display)
		setenv("DISPLAY", saved.c_str(), 1);
	EXPECT_EQ(r.status, 0) << r.output;
	for(const char* line :
	    {"Usage: client                     [server browser]", "       client -orq://<ip>:<port>  [custom address]",
	     "       client <file.vxl>          [look at a map file]"})
		EXPECT_NE(r.output.find(line), std::string::npos) << r.output;
	EXPECT_EQ(r.output.find("Game started!"), std::string::npos) << r.output;
	EXPECT_EQ(r.output.find("GLFW"), std::string::npos) << r.output;
	EXPECT_FALSE(file_dir_exists("logs")) << "nothing written";
}

// Memory that operator new cannot get (a vector, a string, the JSON reader)
// ends the program as a failed malloc does: one FATAL line, status 1, from
// the start of the program on.
TEST(MainDeathTest, FailedNewEndsTheProgramWithTheFatalLine) {
	TempDir dir;
	char program[] = "client", help[] = "--help";
	char* argv[] = {program, help, nullptr};
	EXPECT_EXIT(
	    {
		    main_run(2, argv);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
		    // The sanitizers' operator new reports the failure itself and never
		    // asks the handler; ask it as the library's operator new would.
		    std::new_handler handler = std::get_new_handler();
		    if(handler)
			    handler();
#else
		    volatile size_t too_much = (size_t)1 << 62;
		    std::vector<char> v;
		    v.reserve(too_much);
#endif
		    exit(0);
	    },
	    testing::ExitedWithCode(1), "FATAL .*Critical error: memory allocation failed \\(operator new:0\\)");
}

// A worker that finds no memory ends the program the same way, although the
// exit handlers join the workers and a thread cannot join itself.
TEST(MainDeathTest, FailedAllocationOnAWorkerEndsTheProgramWithStatus1) {
	EXPECT_EXIT(
	    {
		    log_catch_failed_new();
		    static std::thread worker;
		    atexit([] {
			    if(worker.joinable())
				    worker.join();
		    });
		    worker = std::thread([] { log_allocation_failed("worker", 7); });
		    worker.join();
		    exit(0);
	    },
	    testing::ExitedWithCode(1), "FATAL .*Critical error: memory allocation failed \\(worker:7\\)");
}

TEST_F(CommandLine, AnythingElseIsAnAddressThatMustConnect) {
	// Only the exact "--help" asks for the usage; these are all taken as
	// addresses (without their first character) and fail.
	for(const char* arg : {"-help", "--helpme", "x", "-orq://"}) {
		ProcessResult r = run_process({client_path(), arg});
		EXPECT_EQ(r.status, 1) << arg << "\n" << r.output;
		EXPECT_NE(r.output.find("Error: Connection failed (use --help for instructions)"), std::string::npos)
		    << arg << "\n"
		    << r.output;
		EXPECT_EQ(r.output.find("Usage: client"), std::string::npos) << arg;
	}
}

} // namespace
