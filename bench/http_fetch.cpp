// The HTTP client on loopback: a 1 MiB server list fetched by polling
// http_update as the frame loop does (without the frame's sleep), against
// the same download with cpp-httplib's blocking client; and one http_update
// on a request whose server never answers (the price of a frame's poll),
// against a single zero-timeout poll() of a socket.
// Usage: bench_http_fetch [benchmark options]
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "core/log.h"
#include "network/http.h"

static httplib::Server server;
static int server_port;
// Listens but never accepts: connections wait in the backlog, unanswered.
static int silent_socket = -1;
static int silent_port;
static const std::string list_body(1 << 20, 'x');

static std::string url(int port, const char* path) {
	return "http://127.0.0.1:" + std::to_string(port) + path;
}

static void BM_Reference_HttplibGet(benchmark::State& state) {
	httplib::Client client("127.0.0.1", server_port);
	for(auto _ : state) {
		auto reply = client.Get("/serverlist.json");
		if(!reply || reply->body.size() != list_body.size())
			state.SkipWithError("download failed");
	}
	state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)list_body.size());
}
BENCHMARK(BM_Reference_HttplibGet)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_HttpGetPolled(benchmark::State& state) {
	std::string list = url(server_port, "/serverlist.json");
	for(auto _ : state) {
		HttpRequest* r = http_get(list.c_str());
		while(http_update(r) == HTTP_PENDING) {
		}
		if(r->status != HTTP_COMPLETED || r->response_size != list_body.size())
			state.SkipWithError("download failed");
		http_free(r);
	}
	state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)list_body.size());
}
BENCHMARK(BM_HttpGetPolled)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_Reference_PollZero(benchmark::State& state) {
	pollfd p{silent_socket, POLLIN, 0};
	for(auto _ : state)
		benchmark::DoNotOptimize(poll(&p, 1, 0));
}
BENCHMARK(BM_Reference_PollZero);

static void BM_HttpUpdatePending(benchmark::State& state) {
	std::string silent = url(silent_port, "/serverlist.json");
	HttpRequest* r = http_get(silent.c_str());
	for(auto _ : state)
		benchmark::DoNotOptimize(http_update(r));
	if(r->status != HTTP_PENDING)
		state.SkipWithError("the silent server's request ended");
	http_free(r);
}
BENCHMARK(BM_HttpUpdatePending);

int main(int argc, char** argv) {
	log_set_quiet(true);
	server.Get("/serverlist.json",
	           [](const httplib::Request&, httplib::Response& res) { res.set_content(list_body, "application/json"); });
	server_port = server.bind_to_any_port("127.0.0.1");
	std::thread listener([] { server.listen_after_bind(); });

	silent_socket = socket(AF_INET, SOCK_STREAM, 0);
	sockaddr_in a{};
	a.sin_family = AF_INET;
	a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	bind(silent_socket, (sockaddr*)&a, sizeof(a));
	listen(silent_socket, 64);
	socklen_t length = sizeof(a);
	getsockname(silent_socket, (sockaddr*)&a, &length);
	silent_port = ntohs(a.sin_port);

	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();

	server.stop();
	listener.join();
	close(silent_socket);
	return 0;
}
