// The layer order of src/ (docs/modules.md): a file includes only from its own
// subsystem or from an earlier layer. Reads the #include lines of every source
// file and names each include against the order.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// Layer of each subsystem; subsystems of one layer do not include each other.
const std::map<std::string, int> LAYERS = {
    {"core", 0},    {"platform", 1},  {"world", 2},     {"sound", 2}, {"simulation", 3},
    {"network", 4}, {"rendering", 5}, {"interface", 6}, {"ping", 6},  {"app", 7},
};

// Includes against the order that the refactor has not removed yet, as
// "file -> include". Each must still exist, so the list only shrinks.
const std::set<std::string> PENDING = {
    "core/config.cpp -> platform/window.h",
    "core/config.cpp -> rendering/model.h",
    "core/config.cpp -> sound/sound.h",
};

struct Include {
	std::string file, target;
};

std::vector<Include> project_includes(const std::filesystem::path& src) {
	std::vector<Include> out;
	const std::regex line(R"(^\s*#\s*include\s*"([a-z_]+/[A-Za-z0-9_]+\.h)\")");
	for(const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
		if(!entry.is_regular_file())
			continue;
		std::string ext = entry.path().extension().string();
		if(ext != ".cpp" && ext != ".h")
			continue;
		std::ifstream in(entry.path());
		std::string text;
		std::string file = std::filesystem::relative(entry.path(), src).generic_string();
		while(std::getline(in, text)) {
			std::smatch m;
			if(std::regex_search(text, m, line))
				out.push_back({file, m[1]});
		}
	}
	return out;
}

std::string subsystem(const std::string& path) {
	return path.substr(0, path.find('/'));
}

} // namespace

TEST(Layers, IncludesFollowTheOrder) {
	std::filesystem::path src = std::filesystem::path(TELLURIN_SOURCE_DIR) / "src";
	std::vector<Include> includes = project_includes(src);
	ASSERT_FALSE(includes.empty());
	std::set<std::string> seen_pending;
	for(const Include& inc : includes) {
		std::string from = subsystem(inc.file), to = subsystem(inc.target);
		auto a = LAYERS.find(from), b = LAYERS.find(to);
		ASSERT_NE(a, LAYERS.end()) << inc.file << ": subsystem " << from << " has no layer";
		ASSERT_NE(b, LAYERS.end()) << inc.file << ": includes " << inc.target << " from no layer";
		if(from == to || b->second < a->second)
			continue;
		std::string key = inc.file + " -> " + inc.target;
		if(PENDING.count(key)) {
			seen_pending.insert(key);
			continue;
		}
		ADD_FAILURE() << inc.file << " includes " << inc.target << ": " << to << " is not below " << from;
	}
	for(const std::string& key : PENDING)
		EXPECT_TRUE(seen_pending.count(key)) << "no longer included, drop it from the list: " << key;
}
