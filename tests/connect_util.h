// Connecting the way the frame does: the connect is started, then advanced by
// network_update until it has ended, for tests that need a connection before
// they go on; and a server that never answers.
#pragma once

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "network/network.h"

// 1 when the connect to address was made, 0 when it failed or did not end in
// time (a connect gives up by itself within seconds).
inline int connect_now(const char* address, double seconds = 15.0) {
	if(!network_connect(address))
		return 0;
	auto start = std::chrono::steady_clock::now();
	while(network_connect_pending() &&
	      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
		network_update();
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	if(network_connect_pending())
		network_connect_cancel();
	return network_connected;
}

// A UDP port on loopback that takes everything and answers nothing.
struct SilentPort {
	int fd = -1;
	int port = 0;
	SilentPort() {
		fd = socket(AF_INET, SOCK_DGRAM, 0);
		sockaddr_in address = {};
		address.sin_family = AF_INET;
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		bind(fd, (sockaddr*)&address, sizeof(address));
		socklen_t length = sizeof(address);
		getsockname(fd, (sockaddr*)&address, &length);
		port = ntohs(address.sin_port);
	}
	~SilentPort() {
		close(fd);
	}
	// The source ports of everything that arrived so far.
	std::set<int> senders() const {
		std::set<int> ports;
		char buffer[2048];
		sockaddr_in from = {};
		socklen_t length = sizeof(from);
		while(recvfrom(fd, buffer, sizeof(buffer), MSG_DONTWAIT, (sockaddr*)&from, &length) >= 0) {
			ports.insert(ntohs(from.sin_port));
			length = sizeof(from);
		}
		return ports;
	}
	std::string address() const {
		return "orq://127.0.0.1:" + std::to_string(port);
	}
};
