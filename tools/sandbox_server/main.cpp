// sandbox_server: runs the sandbox game server on 127.0.0.1 until
// interrupted; --help prints the options and the game's figures.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "core/file.h"
#include "core/log.h"
#include "network/network.h"
#include "server.h"

// Turns the command line into a configuration, starts the server with it, reports the ports
// actually in use and then waits for SIGINT or SIGTERM. The signal handler only sets this flag;
// the main thread polls it and does the shutdown itself. Bad usage, an unreadable map or a failed
// start ends the program with status 1 before any port is printed.
static volatile sig_atomic_t stop_requested = 0;

// Only stores to a sig_atomic_t, one of the few things a signal handler may do; stopping the
// server from here could interrupt code that holds a lock.
static void on_signal(int) {
	stop_requested = 1;
}

// The defaults named in this text are set elsewhere, the HTTP port in main for one, so both places
// must change together.
static const char USAGE[] = "usage: sandbox_server [options]\n"
                            "  --port N            game port (default 32887; 0: any free port)\n"
                            "  --map FILE.vxl      the map (default: a flat one)\n"
                            "  --mode ctf|tc       capture the intel or territory control\n"
                            "  --bots N            bots on both teams that walk, jump, change tools and shoot\n"
                            "  --respawn SECONDS   from death to respawn (default 5)\n"
                            "  --name TEXT         the server's name in the list and LAN answers\n"
                            "  --http-port N       server list and version text over HTTP (default 32886;\n"
                            "                      0: any free port; off: none)\n"
                            "  --version-text TEXT the newest client version served (default v0.1.3)\n"
                            "  --list orq://127.0.0.1:PORT  also list another sandbox (repeatable)\n"
                            "  --no-lan            do not answer LAN discovery\n"
                            "  --crc-le --short-start --refuse-version V   protocol variants for tests\n"
                            "Prints \"listening on 127.0.0.1:PORT\" and \"http on 127.0.0.1:PORT\".\n"
                            "\n"
                            "The game: damage by hit\n"
                            "             torso  head  arms  legs\n"
                            "  rifle         49   100    33    33\n"
                            "  SMG           29    75    18    18\n"
                            "  shotgun       27    37    16    16   per pellet, 8 to a shot\n"
                            "  spade 80 (within 6 blocks); grenade 100 within 2 blocks, falling to 0 at 8.\n"
                            "  No friendly fire; a grenade hurts its thrower. Reloads: rifle and SMG\n"
                            "  2.5 s, shotgun 0.5 s a shell. Health 100; the dead respawn after the\n"
                            "  respawn time on their team's side.\n";

int main(int argc, char** argv) {
	// Its maps, clients and bots live in containers: running out of memory
	// ends it with one line, as it ends the client.
	log_catch_failed_new();
	// Line by line, so that a script reading the output sees the port at once.
	setvbuf(stdout, nullptr, _IOLBF, 0);
	SandboxConfig config;
	config.port = DEFAULT_PORT;
	config.http_port = 32886;
	config.lan = true;
	config.log_events = true;
	for(int i = 1; i < argc; i++) {
		const char* arg = argv[i];
		// Null for the last argument. An option that needs a value then matches no branch and ends
		// in the usage text.
		const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
		bool takes_value = true;
		if(!strcmp(arg, "--help")) {
			fputs(USAGE, stdout);
			return 0;
		} else if(!strcmp(arg, "--port") && value) {
			// atoi turns text that is not a number into 0, which here means any free port.
			config.port = atoi(value);
		} else if(!strcmp(arg, "--map") && value) {
			if(!file_exists(value)) {
				fprintf(stderr, "no such map: %s\n", value);
				return 1;
			}
			size_t length = 0;
			uint8_t* data = (uint8_t*)file_load(value, &length);
			if(!data)
				return 1; // file_load said why
			// The configuration keeps its own copy, so the loaded buffer can be released at once.
			config.map.assign(data, data + length);
			free(data);
			std::string name = value;
			// Without a slash find_last_of gives npos, and adding 1 wraps to 0, which keeps the
			// whole name. maps/hill.vxl becomes hill; a name without .vxl stays as it is.
			name = name.substr(name.find_last_of('/') + 1);
			config.map_name = name.substr(0, name.rfind(".vxl"));
		} else if(!strcmp(arg, "--mode") && value) {
			// Any value other than tc selects capture the intel.
			config.gamemode = !strcmp(value, "tc") ? 1 : 0;
		} else if(!strcmp(arg, "--bots") && value) {
			config.bots = atoi(value);
		} else if(!strcmp(arg, "--respawn") && value) {
			config.respawn_seconds = atof(value);
		} else if(!strcmp(arg, "--name") && value) {
			config.name = value;
		} else if(!strcmp(arg, "--http-port") && value) {
			// -1 stands for no HTTP at all, because 0 already asks for any free port.
			config.http_port = !strcmp(value, "off") ? -1 : atoi(value);
		} else if(!strcmp(arg, "--version-text") && value) {
			config.version_text = value;
		} else if(!strcmp(arg, "--list") && value) {
			char host[64];
			int port;
			// The host is compared only after parsing succeeded, since the buffer is not
			// initialised before that.
			if(!network_parse_address(value, host, sizeof(host), &port) || strncmp(host, "127.", 4) != 0) {
				fprintf(stderr, "--list takes a loopback address, orq://127.x.y.z:port: %s\n", value);
				return 1;
			}
			config.listed.push_back(value);
		} else {
			// The options below stand alone, except --refuse-version, which sets the flag again so
			// that its value is skipped too.
			takes_value = false;
			if(!strcmp(arg, "--no-lan")) {
				config.lan = false;
			} else if(!strcmp(arg, "--crc-le")) {
				config.crc_big_endian = false;
			} else if(!strcmp(arg, "--short-start")) {
				config.short_map_start = true;
			} else if(!strcmp(arg, "--refuse-version") && value) {
				config.refuse_version = atoi(value);
				takes_value = true;
			} else {
				fputs(USAGE, stderr);
				return 1;
			}
		}
		// Steps over the value, so it is never read as an option: --name --help names the server
		// --help.
		if(takes_value)
			i++;
	}

	SandboxServer* server = sandbox_start(config);
	if(!server) {
		fprintf(stderr, "could not listen on 127.0.0.1:%i\n", config.port);
		return 1;
	}
	// Asks the server for its port instead of printing config.port, which is 0 when any free port
	// was requested.
	printf("listening on 127.0.0.1:%i\n", sandbox_port(server));
	if(sandbox_http_port(server) > 0)
		printf("http on 127.0.0.1:%i\n", sandbox_http_port(server));
	fflush(stdout);
	// Installed only once the server runs; until then an interrupt ends the program in the default
	// way.
	signal(SIGINT, on_signal);
	signal(SIGTERM, on_signal);
	// The flag is looked at every 50 ms, so shutdown begins at most about that long after the
	// signal.
	while(!stop_requested)
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	sandbox_stop(server);
	return 0;
}
