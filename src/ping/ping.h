// Server pinging: round-trip times of listed servers ("HELLO" → "HI") and
// servers found on the local network ("HELLOLAN" → a JSON object), measured
// by one background thread over two UDP sockets. ping_init and ping_shutdown
// run at start-up and exit; ping_poll, ping_begin and ping_end come from the
// server browser on the main thread; the callbacks run on the ping thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

enum {
	PING_LAN_PORT_FIRST = 32880, // LAN servers listen on one of these ports
	PING_LAN_PORT_LAST = 32889,
	PING_REPLY_MAX = 511,          // longest datagram read; a longer one is dropped
	PING_RETRIES = 3,              // probes re-sent before a server is given up
	PING_DATAGRAMS_PER_ROUND = 64, // the ping lock is released after this many
};

constexpr double PING_TIMEOUT = 2.0;    // seconds before a probe is re-sent
constexpr double PING_LAN_WINDOW = 1.0; // seconds LAN answers are awaited at least

// A server that answered on the local network, as the browser lists it.
typedef struct {
	int players_current;
	int players_max;
	char name[32];
	char map[21];
	char game_mode[11];
	int ping;            // milliseconds since the broadcast, rounded up
	char identifier[32]; // "orq://<host as one signed number, lowest byte first>:<port>"
} PingLanServer;

// A listed server answered: entry null, seconds the round trip, identifier as
// given to ping_poll. A LAN server answered: entry its record, seconds since
// the broadcast, identifier the entry's own. A LAN server may answer more
// than once; the row that has its identifier takes the newer answer, and a
// row is added only when none has it.
typedef void (*PingResultCallback)(const PingLanServer* entry, float seconds, const char* identifier);
typedef void (*PingFinishedCallback)(void);
// A host name given to ping_poll was looked up: identifier as given, host in
// network order, port in host order. A server written under two names (or a
// name and its address) is one server once both are known.
typedef void (*PingResolvedCallback)(const char* identifier, uint32_t host, uint16_t port);

// Names are resolved on the ping thread through this; tests replace it.
// Returns false when the name cannot be resolved; host in network order.
typedef bool (*PingResolver)(const char* name, uint32_t* host);
extern std::atomic<PingResolver> ping_resolver;

void ping_init(void);
// Stops the ping thread and closes the sockets. A thread inside a lookup is
// not waited for: it ends by itself when the lookup returns, silently.
void ping_shutdown(void);
// Queues a probe of host (a dotted address or a name) and port; identifier
// (at most 31 characters) comes back with the result.
void ping_poll(const char* host, int port, const char* identifier);
// Stores the callbacks (resolved may be null) and starts the ping thread. A thread still running is
// handed off, not waited for: it ends at its next round, or when its lookup
// returns, without calling back.
void ping_begin(PingFinishedCallback finished, PingResultCallback result, PingResolvedCallback resolved = nullptr);
// Drops every pending probe and ends the thread after its current round.
void ping_end(void);
// Ping threads still running, handed-off ones inside a lookup included.
int ping_threads_alive(void);

// Reads a LAN server's answer (size bytes, not terminated) from host and port
// (host in network order, port in host order) into out, with every text cut
// to its field and terminated and ping 0. False, with out zeroed, when the
// answer is not a JSON object.
bool ping_lan_reply_read(const char* data, size_t size, uint32_t host, uint16_t port, PingLanServer* out);
