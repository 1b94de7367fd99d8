// What the benchmarks share: the map they run on (a .vxl file named first on
// the command line, or one made by the map generator beside them,
// ../tools/mapgen), packet dispatch from raw bytes, and a private working
// directory for the code that writes the map cache. Main thread only.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/main.h"
#include "core/file.h"
#include "core/log.h"
#include "network/network.h"
#include "world/map.h"

static inline bool bench_read_file(const char* path, std::vector<uint8_t>* out) {
	if(!file_exists(path))
		return false;
	size_t length = 0;
	uint8_t* data = (uint8_t*)file_load(path, &length);
	if(!data)
		return false;
	out->assign(data, data + length);
	free(data);
	return true;
}

static inline bool bench_generate_image(std::vector<uint8_t>* out) {
	char exe[PATH_MAX];
	ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
	if(n <= 0)
		return false;
	exe[n] = 0;
	std::string dir(exe);
	dir = dir.substr(0, dir.rfind('/'));
	char path[] = "/tmp/bench-map-XXXXXX";
	int fd = mkstemp(path);
	if(fd < 0)
		return false;
	close(fd);
	std::string command = dir + "/../tools/mapgen " + path + " >/dev/null";
	bool ok = system(command.c_str()) == 0 && bench_read_file(path, out);
	unlink(path);
	return ok;
}

// The map image: the file named by argv[1] (taken out of the arguments, so
// that the benchmark library never sees it) or, without one, a generated map.
// Says why on stderr and returns false when there is none.
static inline bool bench_map_image(int* argc, char** argv, std::vector<uint8_t>* out) {
	const char* program = strrchr(argv[0], '/') ? strrchr(argv[0], '/') + 1 : argv[0];
	bool ok;
	if(*argc > 1 && argv[1][0] != '-') {
		ok = bench_read_file(argv[1], out);
		for(int i = 1; i < *argc; i++)
			argv[i] = argv[i + 1];
		--*argc;
	} else {
		ok = bench_generate_image(out);
	}
	if(!ok || out->empty()) {
		fprintf(stderr, "%s: no map (give a .vxl file or build tools/mapgen)\n", program);
		return false;
	}
	return true;
}

// The same map decoded into the live cell array; the image is freed again so
// that it does not count towards the resident memory.
static inline bool bench_load_map(int* argc, char** argv) {
	std::vector<uint8_t> image;
	if(!bench_map_image(argc, argv, &image))
		return false;
	map_alloc();
	vxl_decode(image.data(), image.size(), map_voxels);
	return true;
}

// The height of the highest solid cell of a column, 0 for an empty one.
static inline int bench_top_solid(int x, int z) {
	for(int y = map_extent_y - 1; y >= 0; y--)
		if(!map_is_empty(x, y, z))
			return y;
	return 0;
}

// Keeps the mean real time of every run that did not fail, by name, so that
// main can print figures against a reference measured in the same run.
class BenchRatioReporter : public benchmark::ConsoleReporter {
  public:
	std::map<std::string, double> seconds;
	void ReportRuns(const std::vector<Run>& runs) override {
		for(const Run& run : runs)
			if(run.run_type == Run::RT_Iteration && run.iterations > 0 && !run.error_occurred)
				seconds[run.benchmark_name()] = run.real_accumulated_time / (double)run.iterations;
		ConsoleReporter::ReportRuns(runs);
	}
};

// One packet as it comes off the wire: the id byte, then the payload.
static inline void bench_dispatch(uint8_t id, const uint8_t* payload, size_t length) {
	std::vector<uint8_t> packet(length + 1);
	packet[0] = id;
	if(length)
		memcpy(packet.data() + 1, payload, length);
	network_dispatch(packet.data(), packet.size());
}

// A map transfer up to its last byte: PacketMapStart with the size of the
// compressed stream, then the stream in 8 KiB pieces.
static inline void bench_send_map(const std::vector<uint8_t>& stream) {
	uint32_t size = (uint32_t)stream.size();
	uint8_t start[4];
	memcpy(start, &size, 4);
	bench_dispatch(PacketMapStart::id, start, sizeof(start));
	for(size_t at = 0; at < stream.size(); at += 8192)
		bench_dispatch(PACKET_ID_MAP_CHUNK, stream.data() + at, std::min<size_t>(8192, stream.size() - at));
}

// A fresh working directory with a cache folder for the map transfer, which
// writes its cache beside the program; removed again on destruction.
struct BenchCacheDir {
	char path[32] = "/tmp/tellurin-bench-XXXXXX";
	bool ok = false;
	BenchCacheDir() {
		if(!mkdtemp(path))
			return;
		std::filesystem::current_path(path);
		std::filesystem::create_directory("cache");
		ok = true;
	}
	~BenchCacheDir() {
		if(!ok)
			return;
		std::filesystem::current_path("/");
		std::filesystem::remove_all(path);
	}
	BenchCacheDir(const BenchCacheDir&) = delete;
	BenchCacheDir& operator=(const BenchCacheDir&) = delete;
};

// Runs the registered benchmarks of a network benchmark: the network layer and
// the map started as the client has them, in a private cache directory.
static inline int bench_run_network(int* argc, char** argv) {
	log_set_level(LOG_ERROR);
	BenchCacheDir dir;
	if(!dir.ok)
		return 1;
	main_hook_network();
	network_init();
	map_alloc();

	benchmark::Initialize(argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
