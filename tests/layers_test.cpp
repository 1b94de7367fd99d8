// The layer order of src/ (docs/modules.md): a file includes only from its own
// subsystem or from an earlier layer. Reads the #include lines of every source
// file and names each include against the order.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

// Layer of each subsystem; subsystems of one layer do not include each other.
const std::map<std::string, int> LAYERS = {
    {"core", 0},    {"platform", 1},  {"world", 2},     {"sound", 2}, {"simulation", 3},
    {"network", 4}, {"rendering", 5}, {"interface", 6}, {"ping", 6},  {"app", 7},
};

struct Include {
	std::string file, target;
};

// The header of an #include "a/b.h" line (a project header: one folder
// deep), else empty.
std::string quoted_include(const std::string& line) {
	const std::string directive = "#include \"";
	if(line.compare(0, directive.size(), directive) != 0)
		return "";
	size_t end = line.find('"', directive.size());
	if(end == std::string::npos)
		return "";
	std::string target = line.substr(directive.size(), end - directive.size());
	return target.find('/') == std::string::npos ? "" : target;
}

std::vector<Include> project_includes(const std::filesystem::path& src) {
	std::vector<Include> out;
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
			std::string target = quoted_include(text);
			if(!target.empty())
				out.push_back({file, target});
		}
	}
	return out;
}

std::string subsystem(const std::string& path) {
	return path.substr(0, path.find('/'));
}

// Empty when the include keeps the order, else what is wrong with it.
std::string layer_fault(const Include& inc) {
	std::string from = subsystem(inc.file), to = subsystem(inc.target);
	auto a = LAYERS.find(from), b = LAYERS.find(to);
	if(a == LAYERS.end())
		return inc.file + ": subsystem " + from + " has no layer";
	if(b == LAYERS.end())
		return inc.file + " includes " + inc.target + " from no layer";
	if(from == to || b->second < a->second)
		return "";
	return inc.file + " includes " + inc.target + ": " + to + " is not below " + from;
}

} // namespace

TEST(Layers, CheckTellsEachKindOfInclude) {
	const struct {
		Include inc;
		bool fault;
	} cases[] = {
	    {{"world/map.cpp", "world/chunk.h"}, false},   // own subsystem
	    {{"rendering/font.cpp", "core/log.h"}, false}, // lower layer
	    {{"app/main.cpp", "interface/hud.h"}, false},  // top reaches everything
	    {{"core/config.cpp", "sound/sound.h"}, true},  // upward
	    {{"world/map.cpp", "sound/sound.h"}, true},    // same layer, other subsystem
	    {{"interface/hud.cpp", "ping/ping.h"}, true},  // same layer, other subsystem
	    {{"network/network.cpp", "app/main.h"}, true}, // into the top
	    {{"extra/thing.cpp", "core/log.h"}, true},     // a folder with no layer
	    {{"core/log.cpp", "extra/thing.h"}, true},     // an include from no layer
	};
	for(const auto& c : cases)
		EXPECT_EQ(!layer_fault(c.inc).empty(), c.fault) << c.inc.file << " -> " << c.inc.target;
}

TEST(Layers, IncludesFollowTheOrder) {
	std::filesystem::path src = std::filesystem::path(TELLURIN_SOURCE_DIR) / "src";
	std::vector<Include> includes = project_includes(src);
	ASSERT_FALSE(includes.empty());
	for(const Include& inc : includes) {
		std::string fault = layer_fault(inc);
		EXPECT_TRUE(fault.empty()) << fault;
	}
}
