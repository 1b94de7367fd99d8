// Every tool answers --help with its usage and refuses a flag it does not
// know, instead of taking it for a file name or an address.
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "process_util.h"
#include "test_util.h"

namespace {

const char* const TOOLS[] = {"assetgen", "mapgen", "gallery", "sandbox_server"};

std::string tool_path(const char* name) {
	return std::string(TELLURIN_BUILD_DIR "/tools/") + name;
}

TEST(ToolsCommandLine, HelpPrintsTheUsageAndSucceeds) {
	TempDir dir;
	for(const char* tool : TOOLS) {
		ProcessResult r = run_process({tool_path(tool), "--help"});
		EXPECT_EQ(r.status, 0) << tool << ": " << r.output;
		EXPECT_EQ(r.output.rfind(std::string("usage: ") + tool, 0), 0u) << tool << ": " << r.output;
		EXPECT_TRUE(std::filesystem::is_empty(".")) << tool << " wrote something for --help";
	}
}

TEST(ToolsCommandLine, UnknownFlagIsRefusedWithTheUsage) {
	TempDir dir;
	for(const char* tool : TOOLS) {
		ProcessResult r = run_process({tool_path(tool), "--bogus"});
		EXPECT_NE(r.status, 0) << tool << ": " << r.output;
		EXPECT_NE(r.output.find("usage: "), std::string::npos) << tool << ": " << r.output;
		EXPECT_TRUE(std::filesystem::is_empty(".")) << tool << " wrote something for --bogus";
	}
	// A flag after the file name is no seed either.
	ProcessResult r = run_process({tool_path("mapgen"), "out.vxl", "--bogus"});
	EXPECT_NE(r.status, 0) << r.output;
	EXPECT_FALSE(std::filesystem::exists("out.vxl"));
}

} // namespace
