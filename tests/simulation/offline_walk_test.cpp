// The real program opening a generated map without a server, driven from the
// keyboard under the test command's X server: standing still keeps the
// picture, walking forward changes it.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <lodepng.h>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "process_util.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;

void sleep_seconds(double s) {
	std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

std::set<std::string> screenshot_files(void) {
	std::set<std::string> names;
	if(fs::exists("screenshots"))
		for(const auto& e : fs::directory_iterator("screenshots"))
			names.insert(e.path().string());
	return names;
}

// Presses the screenshot key until a new picture appears; returns its path.
// Pictures are named by the second, so the call first lets a second pass.
std::string screenshot(void) {
	sleep_seconds(1.1);
	std::set<std::string> before = screenshot_files();
	for(int attempt = 0; attempt < 5; attempt++) {
		xdotool({"key", "F5"});
		for(int i = 0; i < 40; i++) {
			sleep_seconds(0.05);
			for(const std::string& name : screenshot_files())
				if(!before.count(name)) {
					sleep_seconds(0.2); // let the encoder finish the file
					return name;
				}
		}
	}
	return "";
}

struct Picture {
	std::vector<unsigned char> rgba;
	unsigned width = 0, height = 0;
};

Picture load(const std::string& path) {
	Picture p;
	unsigned char* data = nullptr;
	if(lodepng_decode32_file(&data, &p.width, &p.height, path.c_str()) == 0)
		p.rgba.assign(data, data + (size_t)p.width * p.height * 4);
	free(data);
	return p;
}

// Share of the pixels in the middle half of the picture (away from any text
// drawn along the edges) whose colour differs clearly.
double changed_share(const Picture& a, const Picture& b) {
	if(a.width != b.width || a.height != b.height || a.rgba.empty())
		return 1.0;
	size_t changed = 0, total = 0;
	for(unsigned y = a.height / 4; y < a.height * 3 / 4; y++)
		for(unsigned x = a.width / 4; x < a.width * 3 / 4; x++) {
			size_t i = ((size_t)y * a.width + x) * 4;
			bool differs = false;
			for(int c = 0; c < 3; c++)
				differs |= abs(a.rgba[i + c] - b.rgba[i + c]) > 16;
			changed += differs;
			total++;
		}
	return (double)changed / (double)total;
}

size_t distinct_colours(const Picture& p) {
	std::set<unsigned> colours;
	for(size_t i = 0; i + 3 < p.rgba.size(); i += 4 * 7)
		colours.insert(p.rgba[i] | p.rgba[i + 1] << 8 | p.rgba[i + 2] << 16);
	return colours.size();
}

TEST(OfflineWalk, HoldingForwardMovesTheView) {
	REQUIRE_DISPLAY();
	PrivateDisplay x;
	ASSERT_TRUE(x.ok()) << "could not start a private X server";
	TempDir dir(true);
	std::ofstream("config.ini") << "[client]\nshow_news = 0\n";
	ProcessResult generated = run_process({TELLURIN_BUILD_DIR "/tools/mapgen", "map.vxl"});
	ASSERT_EQ(generated.status, 0) << generated.output;

	BackgroundProcess client = start_process({client_path(), "map.vxl"}, "client.out");
	std::string window = wait_for_client_window();
	ASSERT_FALSE(window.empty()) << file_text("client.out");
	xdotool({"windowfocus", window});
	sleep_seconds(5.0); // the player drops onto the ground, the chunks are meshed

	std::string standing = screenshot();
	std::string still = screenshot();
	xdotool({"keydown", "w"});
	sleep_seconds(1.0);
	xdotool({"keyup", "w"});
	sleep_seconds(0.3);
	std::string walked = screenshot();

	stop_process(client, 10.0);

	ASSERT_FALSE(standing.empty() || still.empty() || walked.empty()) << file_text("client.out");
	Picture a = load(standing), b = load(still), c = load(walked);
	ASSERT_FALSE(a.rgba.empty() || b.rgba.empty() || c.rgba.empty());
	EXPECT_GT(distinct_colours(a), 20u) << "the map is not drawn";
	EXPECT_LT(changed_share(a, b), 0.02) << "the view moves without input";
	EXPECT_GT(changed_share(b, c), 0.05) << "walking forward did not change the view";
}

} // namespace
