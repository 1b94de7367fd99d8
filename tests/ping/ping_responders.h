// UDP peers for the ping tests, all on loopback: a listed server that
// answers probes (or stays silent) and records when they came, and a LAN
// server on one of the fixed LAN ports that answers the broadcast with
// scripted datagrams. Each runs on its own thread until destroyed.
#pragma once

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

inline double test_seconds() {
	using namespace std::chrono;
	return duration<double>(steady_clock::now().time_since_epoch()).count();
}

inline int udp_socket_bound(const char* address, int port) {
	int fd = socket(AF_INET, SOCK_DGRAM, 0);
	sockaddr_in a{};
	a.sin_family = AF_INET;
	a.sin_port = htons((uint16_t)port);
	inet_pton(AF_INET, address, &a.sin_addr);
	if(bind(fd, (sockaddr*)&a, sizeof(a)) != 0) {
		close(fd);
		return -1;
	}
	return fd;
}

inline int udp_port_of(int fd) {
	sockaddr_in a{};
	socklen_t length = sizeof(a);
	getsockname(fd, (sockaddr*)&a, &length);
	return ntohs(a.sin_port);
}

// Reads datagrams on fd until stopped; handle gets each with its sender.
struct UdpLoop {
	std::atomic<bool> stopping{false};
	std::thread thread;

	template <typename F> void start(int fd, F handle) {
		thread = std::thread([this, fd, handle] {
			pollfd p{fd, POLLIN, 0};
			while(!stopping) {
				if(poll(&p, 1, 10) <= 0)
					continue;
				char data[2048];
				sockaddr_in from{};
				socklen_t length = sizeof(from);
				ssize_t n = recvfrom(fd, data, sizeof(data), 0, (sockaddr*)&from, &length);
				if(n >= 0)
					handle(std::string(data, (size_t)n), from);
			}
		});
	}
	void stop() {
		stopping = true;
		if(thread.joinable())
			thread.join();
	}
};

// A listed server on 127.0.0.1 and a free port. Answers each "HELLO" with
// reply after delay seconds; an empty reply means silence.
struct PingResponder {
	int fd = udp_socket_bound("127.0.0.1", 0);
	int port = udp_port_of(fd);
	const std::string reply;
	const double delay;
	std::mutex lock;
	std::vector<double> probe_times; // when each "HELLO" arrived
	sockaddr_in client{};            // where the last probe came from
	UdpLoop loop;

	explicit PingResponder(std::string answer = "HI", double delay_seconds = 0.0)
	    : reply(std::move(answer)), delay(delay_seconds) {
		loop.start(fd, [this](const std::string& data, const sockaddr_in& from) {
			if(data != "HELLO")
				return;
			{
				std::lock_guard<std::mutex> guard(lock);
				probe_times.push_back(test_seconds());
				client = from;
			}
			if(reply.empty())
				return;
			if(delay > 0)
				std::this_thread::sleep_for(std::chrono::duration<double>(delay));
			sendto(fd, reply.data(), reply.size(), 0, (const sockaddr*)&from, sizeof(from));
		});
	}
	std::vector<double> probes() {
		std::lock_guard<std::mutex> guard(lock);
		return probe_times;
	}
	sockaddr_in client_address() {
		std::lock_guard<std::mutex> guard(lock);
		return client;
	}
	std::string identifier() const {
		return "orq://127.0.0.1:" + std::to_string(port);
	}
	~PingResponder() {
		loop.stop();
		close(fd);
	}
};

// A LAN server on a fixed LAN port. Broadcasts to 127.255.255.255 reach a
// socket bound to that address; the answers go out from 127.0.0.1 on the
// same port, so the client sees the server's real address.
struct LanResponder {
	const int port;
	int listen_fd;
	int send_fd;
	const std::vector<std::string> replies; // sent in order on each "HELLOLAN"
	const double delay;
	std::atomic<int> broadcasts{0};
	UdpLoop loop;

	LanResponder(int lan_port, std::vector<std::string> answers, double delay_seconds = 0.0)
	    : port(lan_port), listen_fd(udp_socket_bound("127.255.255.255", lan_port)),
	      send_fd(udp_socket_bound("127.0.0.1", lan_port)), replies(std::move(answers)), delay(delay_seconds) {
		loop.start(listen_fd, [this](const std::string& data, const sockaddr_in& from) {
			if(data != "HELLOLAN")
				return;
			broadcasts++;
			if(delay > 0)
				std::this_thread::sleep_for(std::chrono::duration<double>(delay));
			for(const std::string& r : replies)
				sendto(send_fd, r.data(), r.size(), 0, (const sockaddr*)&from, sizeof(from));
		});
	}
	bool ready() const {
		return listen_fd >= 0 && send_fd >= 0;
	}
	~LanResponder() {
		loop.stop();
		if(listen_fd >= 0)
			close(listen_fd);
		if(send_fd >= 0)
			close(send_fd);
	}
};
