#include "app/main.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "core/file.h"
#include "core/log.h"
#include "process_util.h"
#include "test_util.h"

namespace {

TEST(FrameCap, SleepsAwayTheRestOfTheFrameOnlyWhenCapping) {
	const struct {
		int vsync;
		float spent;
		float rest;
	} cases[] = {
	    {0, 0.001f, 0.0f}, {1, 0.001f, 0.0f}, {60, 0.004f, 1.0f / 60 - 0.004f},
	    {2, 0.6f, 0.0f},   {2, 0.5f, 0.0f},   {120, 0.0f, 1.0f / 120},
	};
	for(const auto& c : cases)
		EXPECT_NEAR(main_frame_rest(c.vsync, c.spent), c.rest, 1e-6f) << c.vsync << " " << c.spent;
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
