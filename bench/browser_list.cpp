// Reading a downloaded server list of 1000 rows into the browser's rows, and
// sorting them as a ping result does (under the lock the ping thread shares
// with the frame). The reference is the JSON parse alone, in the same run:
// the reader should cost little beyond it.
// Usage: bench_browser_list [benchmark options]
#include <benchmark/benchmark.h>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "interface/browser.h"

static std::string list_body(int rows) {
	std::string body = "[";
	for(int i = 0; i < rows; i++) {
		char row[256];
		snprintf(row, sizeof(row),
		         R"(%s{"players_current":%d,"players_max":32,"name":"Server number %d of the list",)"
		         R"("map":"map_%d","game_mode":"ctf","identifier":"orq://127.0.0.%d:%d","country":"DE"})",
		         i ? "," : "", (i * 7) % 33, i, i % 50, i % 250, 32000 + i);
		body += row;
	}
	return body + "]";
}

static void BM_Reference_JsonParseOnly(benchmark::State& state) {
	std::string body = list_body(1000);
	for(auto _ : state) {
		nlohmann::json document = nlohmann::json::parse(body, nullptr, false);
		benchmark::DoNotOptimize(document.size());
	}
	state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)body.size());
}
BENCHMARK(BM_Reference_JsonParseOnly)->Unit(benchmark::kMicrosecond);

static void BM_BrowserListRead_1000Rows(benchmark::State& state) {
	std::string body = list_body(1000);
	std::vector<BrowserRow> rows;
	int total = 0;
	for(auto _ : state) {
		browser_list_read(body.data(), body.size(), &rows, &total);
		benchmark::DoNotOptimize(rows.data());
	}
	state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)body.size());
}
BENCHMARK(BM_BrowserListRead_1000Rows)->Unit(benchmark::kMicrosecond);

static void BM_BrowserSort_1000Rows(benchmark::State& state) {
	std::string body = list_body(1000);
	std::vector<BrowserRow> rows;
	int total = 0;
	browser_list_read(body.data(), body.size(), &rows, &total);
	int round = 0;
	for(auto _ : state) {
		// One ping result changes a row, then everything is sorted again.
		rows[(size_t)(round * 37) % rows.size()].ping = round % 300;
		round++;
		browser_sort(&rows);
		benchmark::DoNotOptimize(rows.data());
	}
}
BENCHMARK(BM_BrowserSort_1000Rows)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
