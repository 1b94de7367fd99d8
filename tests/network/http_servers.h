// HTTP servers for the HTTP client's tests, on 127.0.0.1 and a free port:
// a cpp-httplib server for well-formed replies (chunked, redirects, large
// bodies), and a raw TCP server that records the exact request bytes and
// answers with a scripted byte string, optionally never closing.
#pragma once

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <httplib.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "network/http.h"

// Polls like the frame loop does, once a millisecond, until the request is
// no longer pending (or a generous safety limit passes).
inline int http_wait(HttpRequest* request, double limit_seconds = 20.0) {
	auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit_seconds);
	int status;
	while((status = http_update(request)) == HTTP_PENDING && std::chrono::steady_clock::now() < until)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	return status;
}

// cpp-httplib on a free loopback port, listening on its own thread.
struct LibHttpServer {
	httplib::Server server;
	std::thread thread;
	int port = 0;

	// Routes are added by the test before start().
	void start() {
		port = server.bind_to_any_port("127.0.0.1");
		// Bound means listening: connections wait in the backlog until the
		// thread accepts them.
		thread = std::thread([this] { server.listen_after_bind(); });
	}
	std::string url(const std::string& path) const {
		return "http://127.0.0.1:" + std::to_string(port) + path;
	}
	~LibHttpServer() {
		server.stop();
		if(thread.joinable())
			thread.join();
	}
};

// Accepts connections one after another; for each it reads the request (the
// header block and a body of its Content-Length), keeps its bytes, sends the
// scripted reply, and closes unless told to hold the connection open.
struct RawHttpServer {
	int listener = -1;
	int port = 0;
	enum Mode {
		CLOSE,  // send the reply, close the connection
		HOLD,   // send the reply, never close: the client has to time out
		SILENT, // send nothing, never close
	};
	const std::string reply;
	const Mode mode;
	std::atomic<bool> stopping{false};
	std::atomic<int> served{0}; // requests read in full
	std::mutex lock;
	std::string request_bytes; // of the last request
	std::thread thread;

	explicit RawHttpServer(std::string reply_bytes, Mode how = CLOSE) : reply(std::move(reply_bytes)), mode(how) {
		listener = socket(AF_INET, SOCK_STREAM, 0);
		sockaddr_in addr{};
		addr.sin_family = AF_INET;
		addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		addr.sin_port = 0;
		bind(listener, (sockaddr*)&addr, sizeof(addr));
		listen(listener, 8);
		socklen_t length = sizeof(addr);
		getsockname(listener, (sockaddr*)&addr, &length);
		port = ntohs(addr.sin_port);
		thread = std::thread([this] { run(); });
	}
	std::string url(const std::string& path) const {
		return "http://127.0.0.1:" + std::to_string(port) + path;
	}
	std::string request() {
		std::lock_guard<std::mutex> guard(lock);
		return request_bytes;
	}
	~RawHttpServer() {
		stopping = true;
		thread.join();
		close(listener);
	}

  private:
	// Waits for data on fd in short steps so that stopping is noticed.
	bool readable(int fd) {
		pollfd p{fd, POLLIN, 0};
		while(!stopping) {
			if(poll(&p, 1, 20) > 0)
				return true;
		}
		return false;
	}
	static size_t content_length(const std::string& head) {
		size_t at = head.find("Content-Length: ");
		return at == std::string::npos ? 0 : (size_t)atol(head.c_str() + at + 16);
	}
	void run() {
		while(readable(listener)) {
			int fd = accept(listener, nullptr, nullptr);
			if(fd < 0)
				continue;
			std::string got;
			char buffer[4096];
			size_t end = std::string::npos;
			while(readable(fd)) {
				ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
				if(n <= 0)
					break;
				got.append(buffer, (size_t)n);
				end = got.find("\r\n\r\n");
				if(end != std::string::npos && got.size() >= end + 4 + content_length(got.substr(0, end)))
					break;
			}
			{
				std::lock_guard<std::mutex> guard(lock);
				request_bytes = got;
			}
			served++;
			if(mode != SILENT)
				send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
			if(mode != CLOSE) {
				// Wait until the client gives up (closes) or the test ends.
				while(readable(fd) && recv(fd, buffer, sizeof(buffer), 0) > 0) {
				}
			}
			close(fd);
		}
	}
};
