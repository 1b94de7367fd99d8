// Connecting the way the frame does: the connect is started, then advanced by
// network_update until it has ended. For tests that need a connection before
// they go on.
#pragma once

#include <chrono>
#include <thread>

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
