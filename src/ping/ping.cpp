// The ping thread and its pending probes. Lock order: the thread never calls
// a callback or the resolver while it holds the state's lock, so callbacks
// may take the browser's lock and the browser may call in here from anywhere.
//
// The main thread never waits for a lookup: a lookup can take seconds, and
// ping_begin and ping_shutdown come from the frame. So a thread is never
// joined. Everything a thread touches lives in a PingState that the thread
// holds a share of; a restart gives the state a new generation, and a thread
// of an older one (or of a closed state) ends at its next look at the state
// without reading a socket, calling back or logging. ping_shutdown waits
// only for threads that are not inside a lookup, which end within a round.
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <enet/enet.h>
#include <memory>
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
	bool resolved; // a name was looked up: host and port say to what
	uint32_t host;
	uint16_t port;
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

std::atomic<PingResolver> ping_resolver{resolve_with_enet};

// What the threads share with the main thread, from ping_init until the
// last thread that holds it has ended.
struct PingState {
	std::mutex lock; // guards everything below
	std::condition_variable changed;
	std::vector<PingEntry> pending;
	uint64_t serial;
	ENetSocket socket = ENET_SOCKET_NULL;
	ENetSocket lan_socket = ENET_SOCKET_NULL;
	uint64_t generation; // of the thread started last; older ones end
	bool stop;           // the current thread ends after its round (ping_end)
	bool closed;         // ping_shutdown: the sockets are gone
	int working;         // threads of any generation outside a lookup
};

// For the run: from ping_init to ping_shutdown.
static std::shared_ptr<PingState> ping_state;
// Threads still running, handed-off ones included; tests wait on it.
static std::atomic<int> ping_alive;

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

static PingEntry* find_serial(PingState* st, uint64_t serial) {
	for(PingEntry& e : st->pending)
		if(e.serial == serial)
			return &e;
	return nullptr;
}

// Whether a thread of this generation may go on; with the lock held.
static bool current(const PingState* st, uint64_t generation) {
	return !st->closed && st->generation == generation;
}

// Names are resolved one at a time with the lock released, so neither the
// main thread nor the thread's own rounds wait on the system's resolver
// while holding it. False when the thread has been handed off meanwhile: it
// then no longer counts as working and must end without touching anything.
static bool resolve_names(PingState* st, uint64_t generation, std::vector<PingResult>& results) {
	for(;;) {
		char name[64];
		uint64_t serial = 0;
		{
			std::lock_guard<std::mutex> guard(st->lock);
			if(!current(st, generation))
				return true; // the round that follows sees it and ends
			PingEntry* waiting = nullptr;
			if(!st->stop)
				for(PingEntry& e : st->pending)
					if(!e.resolved) {
						waiting = &e;
						break;
					}
			if(!waiting)
				return true;
			memcpy(name, waiting->host_text, sizeof(name));
			serial = waiting->serial;
			st->working--;
			st->changed.notify_all();
		}
		uint32_t host = 0;
		bool ok = ping_resolver.load()(name, &host);
		std::lock_guard<std::mutex> guard(st->lock);
		if(!current(st, generation))
			return false;
		st->working++;
		PingEntry* e = find_serial(st, serial);
		if(!e)
			continue; // dropped meanwhile by ping_end
		if(ok) {
			e->host = host;
			e->resolved = true;
			PingResult r{};
			r.resolved = true;
			r.host = host;
			r.port = e->port;
			memcpy(r.identifier, e->identifier, sizeof(r.identifier));
			results.push_back(r);
		} else {
			log_warn("Ping: cannot resolve %s", log_server_string(name).text);
			st->pending.erase(st->pending.begin() + (e - st->pending.data()));
		}
	}
}

// The steps of one round, each with the state's lock held.

static void send_first_probes(PingState* st, double now) {
	for(PingEntry& e : st->pending) {
		if(e.resolved && !e.sent) {
			send_text(st->socket, e.host, e.port, "HELLO");
			e.sent = true;
			e.time_start = now;
		}
	}
}

// Any answer from a probed address ends its probe; only "HI" gives a time.
static void drain_pings(PingState* st, double now, std::vector<PingResult>& results) {
	for(int handled = 0; handled < PING_DATAGRAMS_PER_ROUND; handled++) {
		char data[PING_REPLY_MAX + 1];
		ENetAddress from{};
		int length = receive(st->socket, data, &from);
		if(length == 0)
			return;
		if(length < 0)
			continue;
		for(size_t i = st->pending.size(); i-- > 0;) {
			PingEntry& e = st->pending[i];
			if(!e.sent || e.host != from.host || e.port != from.port)
				continue;
			if(is_hi(data, length)) {
				PingResult r{};
				r.seconds = (float)(now - e.time_start);
				memcpy(r.identifier, e.identifier, sizeof(r.identifier));
				results.push_back(r);
			}
			st->pending.erase(st->pending.begin() + (ptrdiff_t)i);
			break;
		}
	}
}

static void retry_or_drop(PingState* st, double now) {
	bool resent = false;
	for(size_t i = st->pending.size(); i-- > 0;) {
		PingEntry& e = st->pending[i];
		if(!e.sent || now - e.time_start <= PING_TIMEOUT)
			continue;
		if(e.tries < PING_RETRIES) {
			send_text(st->socket, e.host, e.port, "HELLO");
			e.time_start = now;
			e.tries++;
			resent = true;
		} else {
			st->pending.erase(st->pending.begin() + (ptrdiff_t)i);
		}
	}
	if(resent)
		log_warn("Ping timeout on some server(s), retrying");
}

static void read_lan(PingState* st, double now, double start, std::vector<PingResult>& results) {
	for(int handled = 0; handled < PING_DATAGRAMS_PER_ROUND; handled++) {
		char data[PING_REPLY_MAX + 1];
		ENetAddress from{};
		int length = receive(st->lan_socket, data, &from);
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

static void report(std::vector<PingResult>& results, PingResultCallback result, PingResolvedCallback resolved) {
	for(const PingResult& r : results) {
		if(r.resolved) {
			if(resolved)
				resolved(r.identifier, r.host, r.port);
		} else if(result) {
			result(r.lan ? &r.server : nullptr, r.seconds, r.identifier);
		}
	}
	results.clear();
}

// One thread's life. It counts as working from ping_begin on (outside its
// lookups) and says so when it ends, whichever way.
static void ping_run(std::shared_ptr<PingState> state, uint64_t generation, PingFinishedCallback finished,
                     PingResultCallback result, PingResolvedCallback resolved, uint32_t broadcast) {
	PingState* st = state.get();
	bool handed_off = false;
	{
		std::lock_guard<std::mutex> guard(st->lock);
		handed_off = !current(st, generation);
		if(!handed_off)
			for(int port = PING_LAN_PORT_FIRST; port <= PING_LAN_PORT_LAST; port++)
				send_text(st->lan_socket, broadcast, (uint16_t)port, "HELLOLAN");
	}
	double start = now_seconds();
	std::vector<PingResult> results;
	bool more = !handed_off;
	while(more) {
		if(!resolve_names(st, generation, results)) {
			ping_alive--; // not working since the lookup began
			return;
		}
		{
			std::lock_guard<std::mutex> guard(st->lock);
			if(!current(st, generation)) {
				handed_off = true;
				break;
			}
			double now = now_seconds();
			send_first_probes(st, now);
			drain_pings(st, now, results);
			retry_or_drop(st, now);
			read_lan(st, now, start, results);
			// LAN servers are heard for a while even when no listed server
			// is probed (the public list may be unreachable).
			more = (!st->pending.empty() || now - start < PING_LAN_WINDOW) && !st->stop;
		}
		report(results, result, resolved);
		if(more)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	if(!handed_off) {
		if(finished)
			finished();
		log_info("Ping thread stopped");
	}
	{
		std::lock_guard<std::mutex> guard(st->lock);
		st->working--;
		st->changed.notify_all();
	}
	ping_alive--;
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

// ---- public -----------------------------------------------------------------

void ping_init(void) {
	if(ping_state)
		return;
	enet_initialize();
	ping_state = std::make_shared<PingState>();
	ping_state->socket = open_socket(false);
	ping_state->lan_socket = open_socket(true);
}

void ping_shutdown(void) {
	if(!ping_state)
		return;
	PingState* st = ping_state.get();
	{
		std::unique_lock<std::mutex> guard(st->lock);
		st->pending.clear();
		st->stop = true;
		// A thread in a lookup is not waited for: it finds the state closed
		// when the lookup returns. Every other one ends within its round.
		st->changed.wait(guard, [st] { return st->working == 0; });
		st->closed = true;
		if(st->socket != ENET_SOCKET_NULL)
			enet_socket_destroy(st->socket);
		if(st->lan_socket != ENET_SOCKET_NULL)
			enet_socket_destroy(st->lan_socket);
		st->socket = st->lan_socket = ENET_SOCKET_NULL;
	}
	ping_state.reset();
}

void ping_poll(const char* host, int port, const char* identifier) {
	if(!ping_state)
		return;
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
	PingState* st = ping_state.get();
	std::lock_guard<std::mutex> guard(st->lock);
	e.serial = ++st->serial;
	st->pending.push_back(e);
}

void ping_begin(PingFinishedCallback finished, PingResultCallback result, PingResolvedCallback resolved) {
	if(!ping_state || ping_state->socket == ENET_SOCKET_NULL || ping_state->lan_socket == ENET_SOCKET_NULL)
		return;
	uint32_t broadcast = 0;
	in_addr address{};
	if(inet_pton(AF_INET, settings.lan_broadcast, &address) == 1) {
		broadcast = address.s_addr;
	} else {
		log_warn("Ping: lan_broadcast \"%s\" is not an IPv4 address; using 127.255.255.255", settings.lan_broadcast);
		broadcast = htonl(0x7FFFFFFF);
	}
	uint64_t generation;
	{
		// Two threads on the same sockets would steal each other's answers:
		// the running one, of an older generation, ends at its next round.
		std::lock_guard<std::mutex> guard(ping_state->lock);
		generation = ++ping_state->generation;
		ping_state->stop = false;
		ping_state->working++;
	}
	ping_alive++;
	std::thread(ping_run, ping_state, generation, finished, result, resolved, broadcast).detach();
}

void ping_end(void) {
	if(!ping_state)
		return;
	std::lock_guard<std::mutex> guard(ping_state->lock);
	ping_state->pending.clear();
	ping_state->stop = true;
}

int ping_threads_alive(void) {
	return ping_alive;
}
