// The ping thread and its pending probes. Lock order: the thread never calls
// a callback or the resolver while it holds ping_lock, so callbacks may take
// the browser's lock and the browser may call in here from anywhere.
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <enet/enet.h>
#include <mutex>
#include <thread>
#include <vector>

#include "core/config.h"
#include "core/log.h"
#include "ping/ping.h"

// ---- types ------------------------------------------------------------------

typedef struct {
	uint32_t host; // network order; valid once resolved
	uint16_t port;
	bool resolved; // false while host_text waits for the resolver
	bool sent;     // the first probe went out
	int tries;     // probes re-sent so far
	double time_start;
	uint64_t serial; // finds the entry again after the unlocked resolve
	char host_text[64];
	char identifier[32];
} PingEntry;

// A result noted under the lock, reported after it is released.
typedef struct {
	bool lan;
	PingLanServer server;
	float seconds;
	char identifier[32];
} PingResult;

// ---- module state -----------------------------------------------------------

static bool resolve_with_enet(const char* name, uint32_t* host) {
	ENetAddress address{};
	if(enet_address_set_host(&address, name) != 0)
		return false;
	*host = address.host;
	return true;
}

PingResolver ping_resolver = resolve_with_enet;

// For the run: from ping_init to ping_shutdown.
static std::mutex ping_lock; // guards ping_pending and ping_serial
static std::vector<PingEntry> ping_pending;
static uint64_t ping_serial;
static ENetSocket ping_socket = ENET_SOCKET_NULL;
static ENetSocket ping_lan_socket = ENET_SOCKET_NULL;

// For one thread: started by ping_begin, which hands it the callbacks and the
// broadcast address; ping_stop is cleared before each start.
static std::thread ping_thread;
static std::atomic<bool> ping_stop;

// ---- internal ---------------------------------------------------------------

static double now_seconds(void) {
	using namespace std::chrono;
	return duration<double>(steady_clock::now().time_since_epoch()).count();
}

static void send_text(ENetSocket socket, uint32_t host, uint16_t port, const char* text) {
	ENetAddress address{};
	address.host = host;
	address.port = port;
	ENetBuffer buffer;
	buffer.data = (void*)text;
	buffer.dataLength = strlen(text);
	enet_socket_send(socket, &address, &buffer, 1); // send errors are ignored
}

// One datagram into a zeroed buffer of PING_REPLY_MAX + 1 bytes, so the
// text is always terminated. Returns its length, 0 when none is waiting, −1
// for an error or a datagram longer than PING_REPLY_MAX (it is dropped).
static int receive(ENetSocket socket, char (&data)[PING_REPLY_MAX + 1], ENetAddress* from) {
	memset(data, 0, sizeof(data));
	ENetBuffer buffer;
	buffer.data = data;
	buffer.dataLength = PING_REPLY_MAX;
	return enet_socket_receive(socket, from, &buffer, 1);
}

static bool is_hi(const char* data, int length) {
	return (length == 2 || (length > 2 && data[2] == 0)) && data[0] == 'H' && data[1] == 'I';
}

static PingEntry* find_serial(uint64_t serial) {
	for(PingEntry& e : ping_pending)
		if(e.serial == serial)
			return &e;
	return nullptr;
}

// Names are resolved one at a time with the lock released, so neither the
// main thread nor the thread's own rounds wait on the system's resolver
// while holding it.
static void resolve_names(void) {
	while(!ping_stop) {
		char name[64];
		uint64_t serial = 0;
		{
			std::lock_guard<std::mutex> guard(ping_lock);
			PingEntry* waiting = nullptr;
			for(PingEntry& e : ping_pending)
				if(!e.resolved) {
					waiting = &e;
					break;
				}
			if(!waiting)
				return;
			memcpy(name, waiting->host_text, sizeof(name));
			serial = waiting->serial;
		}
		uint32_t host = 0;
		bool ok = ping_resolver(name, &host);
		std::lock_guard<std::mutex> guard(ping_lock);
		PingEntry* e = find_serial(serial);
		if(!e)
			continue; // dropped meanwhile by ping_end
		if(ok) {
			e->host = host;
			e->resolved = true;
		} else {
			log_warn("Ping: cannot resolve %s", name);
			ping_pending.erase(ping_pending.begin() + (e - ping_pending.data()));
		}
	}
}

// The steps of one round, each with ping_lock held.

static void send_first_probes(double now) {
	for(PingEntry& e : ping_pending) {
		if(e.resolved && !e.sent) {
			send_text(ping_socket, e.host, e.port, "HELLO");
			e.sent = true;
			e.time_start = now;
		}
	}
}

// Any answer from a probed address ends its probe; only "HI" gives a time.
static void drain_pings(double now, std::vector<PingResult>& results) {
	for(int handled = 0; handled < PING_DATAGRAMS_PER_ROUND; handled++) {
		char data[PING_REPLY_MAX + 1];
		ENetAddress from{};
		int length = receive(ping_socket, data, &from);
		if(length == 0)
			return;
		if(length < 0)
			continue;
		for(size_t i = ping_pending.size(); i-- > 0;) {
			PingEntry& e = ping_pending[i];
			if(!e.sent || e.host != from.host || e.port != from.port)
				continue;
			if(is_hi(data, length)) {
				PingResult r{};
				r.seconds = (float)(now - e.time_start);
				memcpy(r.identifier, e.identifier, sizeof(r.identifier));
				results.push_back(r);
			}
			ping_pending.erase(ping_pending.begin() + (ptrdiff_t)i);
			break;
		}
	}
}

static void retry_or_drop(double now) {
	bool resent = false;
	for(size_t i = ping_pending.size(); i-- > 0;) {
		PingEntry& e = ping_pending[i];
		if(!e.sent || now - e.time_start <= PING_TIMEOUT)
			continue;
		if(e.tries < PING_RETRIES) {
			send_text(ping_socket, e.host, e.port, "HELLO");
			e.time_start = now;
			e.tries++;
			resent = true;
		} else {
			ping_pending.erase(ping_pending.begin() + (ptrdiff_t)i);
		}
	}
	if(resent)
		log_warn("Ping timeout on some server(s), retrying");
}

static void read_lan(double now, double start, std::vector<PingResult>& results) {
	for(int handled = 0; handled < PING_DATAGRAMS_PER_ROUND; handled++) {
		char data[PING_REPLY_MAX + 1];
		ENetAddress from{};
		int length = receive(ping_lan_socket, data, &from);
		if(length == 0)
			return;
		PingResult r{};
		if(length < 0 || !ping_lan_reply_read(data, (size_t)length, from.host, from.port, &r.server))
			continue;
		r.lan = true;
		r.seconds = (float)(now - start);
		r.server.ping = (int)std::ceil((now - start) * 1000.0);
		memcpy(r.identifier, r.server.identifier, sizeof(r.identifier));
		results.push_back(r);
	}
}

static void report(std::vector<PingResult>& results, PingResultCallback result) {
	if(result)
		for(const PingResult& r : results)
			result(r.lan ? &r.server : nullptr, r.seconds, r.identifier);
	results.clear();
}

static void ping_run(PingFinishedCallback finished, PingResultCallback result, uint32_t broadcast) {
	for(int port = PING_LAN_PORT_FIRST; port <= PING_LAN_PORT_LAST; port++)
		send_text(ping_lan_socket, broadcast, (uint16_t)port, "HELLOLAN");
	double start = now_seconds();
	std::vector<PingResult> results;
	bool more = true;
	while(more) {
		resolve_names();
		{
			std::lock_guard<std::mutex> guard(ping_lock);
			double now = now_seconds();
			send_first_probes(now);
			drain_pings(now, results);
			retry_or_drop(now);
			read_lan(now, start, results);
			// LAN servers are heard for a while even when no listed server
			// is probed (the public list may be unreachable).
			more = (!ping_pending.empty() || now - start < PING_LAN_WINDOW) && !ping_stop;
		}
		report(results, result);
		if(more)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	if(finished)
		finished();
	log_info("Ping thread stopped");
}

static ENetSocket open_socket(bool broadcast) {
	ENetSocket socket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
	if(socket == ENET_SOCKET_NULL) {
		log_error("Ping: cannot create a UDP socket");
		return socket;
	}
	enet_socket_set_option(socket, ENET_SOCKOPT_NONBLOCK, 1);
	if(broadcast)
		enet_socket_set_option(socket, ENET_SOCKOPT_BROADCAST, 1);
	return socket;
}

static void stop_thread(void) {
	if(!ping_thread.joinable())
		return;
	ping_stop = true;
	ping_thread.join();
}

// ---- public -----------------------------------------------------------------

void ping_init(void) {
	if(ping_socket != ENET_SOCKET_NULL)
		return;
	enet_initialize();
	ping_socket = open_socket(false);
	ping_lan_socket = open_socket(true);
}

void ping_shutdown(void) {
	stop_thread();
	{
		std::lock_guard<std::mutex> guard(ping_lock);
		ping_pending.clear();
	}
	if(ping_socket != ENET_SOCKET_NULL)
		enet_socket_destroy(ping_socket);
	if(ping_lan_socket != ENET_SOCKET_NULL)
		enet_socket_destroy(ping_lan_socket);
	ping_socket = ENET_SOCKET_NULL;
	ping_lan_socket = ENET_SOCKET_NULL;
}

void ping_poll(const char* host, int port, const char* identifier) {
	PingEntry e{};
	snprintf(e.host_text, sizeof(e.host_text), "%s", host);
	snprintf(e.identifier, sizeof(e.identifier), "%s", identifier);
	e.port = (uint16_t)port;
	// A dotted address needs no resolver and can be probed at once.
	in_addr numeric{};
	if(inet_pton(AF_INET, e.host_text, &numeric) == 1) {
		e.host = numeric.s_addr;
		e.resolved = true;
	}
	std::lock_guard<std::mutex> guard(ping_lock);
	e.serial = ++ping_serial;
	ping_pending.push_back(e);
}

void ping_begin(PingFinishedCallback finished, PingResultCallback result) {
	if(ping_socket == ENET_SOCKET_NULL || ping_lan_socket == ENET_SOCKET_NULL)
		return;
	// Two threads on the same sockets would steal each other's answers.
	stop_thread();
	ping_stop = false;
	uint32_t broadcast = 0;
	in_addr address{};
	if(inet_pton(AF_INET, settings.lan_broadcast, &address) == 1) {
		broadcast = address.s_addr;
	} else {
		log_warn("Ping: lan_broadcast \"%s\" is not an IPv4 address; using 127.255.255.255", settings.lan_broadcast);
		broadcast = htonl(0x7FFFFFFF);
	}
	ping_thread = std::thread(ping_run, finished, result, broadcast);
}

void ping_end(void) {
	std::lock_guard<std::mutex> guard(ping_lock);
	ping_pending.clear();
	ping_stop = true;
}
