// The client given a map file instead of an address: it shows the map
// without a server, running until its window is closed.
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

#include "process_util.h"
#include "test_util.h"

namespace {

TEST(CommandLineMap, AnExistingMapFileIsOpenedInsteadOfConnecting) {
	REQUIRE_DISPLAY();
	TempDir dir(true);
	std::ofstream("config.ini") << "[client]\nshow_news = 0\n";
	ProcessResult made = run_process({TELLURIN_BUILD_DIR "/tools/mapgen", "map.vxl"});
	ASSERT_EQ(made.status, 0) << made.output;

	BackgroundProcess client = start_process({client_path(), "map.vxl"}, "client.log");
	// Still running after a few seconds of frames: it neither tried to connect
	// nor fell over drawing the map. Ended here by its PID.
	EXPECT_EQ(wait_process(client, 4.0), -1);
	std::string log = file_text("client.log");
	EXPECT_EQ(log.find("Connection failed"), std::string::npos) << log;
	EXPECT_NE(log.find("cores enabled for chunk generation"), std::string::npos) << log;

	// A directory of that name is not a map: it is taken as an address.
	ProcessResult r = run_process({client_path(), "png"});
	EXPECT_EQ(r.status, 1) << r.output;
}

} // namespace
