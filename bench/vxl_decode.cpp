// Decoding a generated map into the live cell array (every column lock taken),
// against writing the 64 MiB cell array twice on one thread: once with memset,
// once with memcpy. The ratio of the two is printed at the end.
// Usage: bench_vxl_decode [map.vxl] [benchmark options]; without a map file the
// map generator beside the benchmarks (../tools/mapgen) makes one.
#include <benchmark/benchmark.h>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_util.h"
#include "world/map.h"

static std::vector<uint8_t> map_image;
static std::vector<uint32_t> copy_source;

static size_t cell_bytes(void) {
	return (size_t)map_extent_x * map_extent_y * map_extent_z * sizeof(uint32_t);
}

static void BM_Reference_WriteCellsTwice(benchmark::State& state) {
	for(auto _ : state) {
		memset(map_voxels, 0xFF, cell_bytes());
		benchmark::ClobberMemory();
		memcpy(map_voxels, copy_source.data(), cell_bytes());
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)cell_bytes() * 2);
}
BENCHMARK(BM_Reference_WriteCellsTwice)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument: decoding threads, 1 for the calling thread alone, 0 for the
// automatic worker count.
static void BM_VxlDecode(benchmark::State& state) {
	vxl_decode_threads = (int)state.range(0);
	for(auto _ : state) {
		vxl_decode(map_image.data(), map_image.size(), map_voxels);
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)map_image.size());
	vxl_decode_threads = 0;
}
BENCHMARK(BM_VxlDecode)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
	benchmark::Initialize(&argc, argv);
	if(!bench_map_image(&argc, argv, &map_image))
		return 1;
	map_alloc();
	copy_source.assign(cell_bytes() / sizeof(uint32_t), 0x00405060);

	BenchRatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	auto reference = reporter.seconds.find("BM_Reference_WriteCellsTwice/real_time");
	if(reference == reporter.seconds.end() || reference->second <= 0)
		return 0;
	printf("map image %zu bytes; reference (memset + memcpy of the cells) %.2f ms\n", map_image.size(),
	       reference->second * 1e3);
	const struct {
		const char* name;
		const char* label;
	} decodes[] = {{"BM_VxlDecode/1/real_time", "one thread"}, {"BM_VxlDecode/0/real_time", "worker pool"}};
	for(const auto& d : decodes) {
		auto it = reporter.seconds.find(d.name);
		if(it != reporter.seconds.end())
			printf("decode, %s: %.2f ms = %.2f x reference\n", d.label, it->second * 1e3,
			       it->second / reference->second);
	}
	benchmark::Shutdown();
	return 0;
}
