// sandbox_server [--port N] [--map FILE.vxl] [--mode ctf|tc] [--crc-le]
//                [--short-start] [--refuse-version V]
// Runs the sandbox game server on 127.0.0.1 until interrupted.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/file.h"
#include "server.h"

static volatile sig_atomic_t stop_requested = 0;

static void on_signal(int) {
	stop_requested = 1;
}

static const char USAGE[] =
    "usage: sandbox_server [--port N] [--map FILE.vxl] [--mode ctf|tc] [--crc-le] [--short-start] "
    "[--refuse-version V]\n";

int main(int argc, char** argv) {
	SandboxConfig config;
	config.port = 32887;
	for(int i = 1; i < argc; i++) {
		const char* arg = argv[i];
		const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
		if(!strcmp(arg, "--help")) {
			fputs(USAGE, stdout);
			return 0;
		} else if(!strcmp(arg, "--port") && value) {
			config.port = atoi(value), i++;
		} else if(!strcmp(arg, "--map") && value) {
			if(!file_exists(value)) {
				fprintf(stderr, "no such map: %s\n", value);
				return 1;
			}
			size_t length = 0;
			uint8_t* data = (uint8_t*)file_load(value, &length);
			config.map.assign(data, data + length);
			free(data);
			i++;
		} else if(!strcmp(arg, "--mode") && value) {
			config.gamemode = !strcmp(value, "tc") ? 1 : 0, i++;
		} else if(!strcmp(arg, "--crc-le")) {
			config.crc_big_endian = false;
		} else if(!strcmp(arg, "--short-start")) {
			config.short_map_start = true;
		} else if(!strcmp(arg, "--refuse-version") && value) {
			config.refuse_version = atoi(value), i++;
		} else {
			fputs(USAGE, stderr);
			return 1;
		}
	}

	SandboxServer* server = sandbox_start(config);
	if(!server) {
		fprintf(stderr, "could not listen on 127.0.0.1:%i\n", config.port);
		return 1;
	}
	printf("listening on 127.0.0.1:%i\n", sandbox_port(server));
	fflush(stdout);
	signal(SIGINT, on_signal);
	signal(SIGTERM, on_signal);
	while(!stop_requested)
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	sandbox_stop(server);
	return 0;
}
