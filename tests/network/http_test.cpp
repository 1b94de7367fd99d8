// The HTTP client against servers on loopback: what it sends, what callers
// see of the reply, and every way a reply can go wrong.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "http_servers.h"
#include "log_capture.h"
#include "network/http.h"

namespace {

// The request timeout is a module global: every test starts from the default.
struct HttpTest : ::testing::Test {
	// gtest builds a new fixture object for each test, so the log counts below belong to one test.
	LogCapture log;
	void SetUp() override {
		log.quiet();
		http_timeout_ms = HTTP_TIMEOUT_DEFAULT_MS;
	}
	// Runs even after a failed ASSERT, so a shortened time-out can't leak into tests that don't
	// use this fixture.
	void TearDown() override {
		http_timeout_ms = HTTP_TIMEOUT_DEFAULT_MS;
	}
};

// Built from the size rather than the closing NUL, so zero bytes inside a body survive. The result
// is a copy and outlives http_free().
std::string body_of(const HttpRequest* r) {
	return std::string(r->response_data, r->response_size);
}

} // namespace

TEST_F(HttpTest, GetSendsRequestLineAndHostAndReadsTheReply) {
	RawHttpServer server("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n[]");
	HttpRequest* r = http_get(server.url("/serverlist.json").c_str());
	ASSERT_NE(r, nullptr);
	// No http_update() has run yet: http_get() has to hand the request back before there is an
	// outcome.
	EXPECT_EQ(r->status, HTTP_PENDING);
	ASSERT_EQ(http_wait(r), HTTP_COMPLETED);
	// The server stores the request bytes before it sends its reply, so once the request has
	// completed they are there to read.
	std::string sent = server.request();
	// rfind with position 0 can match only at the very start, which makes this a "begins with"
	// test.
	EXPECT_EQ(sent.rfind("GET /serverlist.json HTTP/1.1\r\n", 0), 0u) << sent;
	EXPECT_NE(sent.find("\r\nHost: 127.0.0.1:" + std::to_string(server.port) + "\r\n"), std::string::npos) << sent;
	EXPECT_EQ(sent.find("Content-Length"), std::string::npos) << sent;
	// A GET has no body, so the blank line that ends the header block is also the end of what was
	// sent.
	EXPECT_EQ(sent.substr(sent.size() - 4), "\r\n\r\n");
	EXPECT_EQ(r->status_code, 200);
	EXPECT_STREQ(r->reason_phrase, "OK");
	EXPECT_STREQ(r->content_type, "application/json");
	EXPECT_EQ(body_of(r), "[]");
	// One NUL lies past the counted bytes, so callers may read the body as a C string;
	// response_size doesn't include it.
	EXPECT_EQ(r->response_data[r->response_size], 0);
	http_free(r);
}

TEST_F(HttpTest, RequestLineCarriesThePathOfTheUrl) {
	struct Case {
		const char* path;
		const char* request_line;
	};
	const Case cases[] = {
	    {"", "GET / HTTP/1.1\r\n"}, // HTTP/1.1 has no empty path
	    {"/qz/version/", "GET /qz/version/ HTTP/1.1\r\n"},
	    {"/serverlist.json?page=2", "GET /serverlist.json?page=2 HTTP/1.1\r\n"},
	};
	for(const Case& c : cases) {
		SCOPED_TRACE(c.path);
		// Without a Content-Length the body runs until the connection closes. The server closes at
		// once, so this is a complete reply with an empty body.
		RawHttpServer server("HTTP/1.0 200 OK\r\n\r\n");
		HttpRequest* r = http_get(server.url(c.path).c_str());
		ASSERT_EQ(http_wait(r), HTTP_COMPLETED);
		EXPECT_EQ(server.request().rfind(c.request_line, 0), 0u) << server.request();
		http_free(r);
	}
}

TEST_F(HttpTest, PostSendsTheBodyAsItIs) {
	// A 204 reply has no body by definition, so the client must finish without being given a
	// length.
	RawHttpServer raw("HTTP/1.1 204 No Content\r\n\r\n");
	// The NUL in the middle catches any use of strlen on the way: that would send 2 bytes instead
	// of 5.
	const char body[] = {'h', 'i', 0, '!', '\n'};
	HttpRequest* r = http_post(raw.url("/report").c_str(), body, sizeof(body));
	ASSERT_NE(r, nullptr);
	ASSERT_EQ(http_wait(r), HTTP_COMPLETED);
	std::string sent = raw.request();
	EXPECT_EQ(sent.rfind("POST /report HTTP/1.1\r\n", 0), 0u) << sent;
	EXPECT_NE(sent.find("\r\nContent-Length: 5\r\n"), std::string::npos) << sent;
	// No form content type and no "Expect: 100-continue" is added.
	EXPECT_EQ(sent.find("Content-Type"), std::string::npos) << sent;
	EXPECT_EQ(sent.find("Expect"), std::string::npos) << sent;
	// The last 9 bytes are the 4 of the header end and the 5 of the body. The expected string
	// needs its length spelled out, or it would stop at the NUL after "hi".
	EXPECT_EQ(sent.substr(sent.size() - 9), std::string("\r\n\r\nhi\0!\n", 9));
	EXPECT_EQ(r->status_code, 204);
	EXPECT_EQ(r->response_size, 0u);
	http_free(r);

	// The same POST again, now to a real HTTP parser, which has to get the same five bytes out of
	// it.
	LibHttpServer lib;
	// Written on the server's thread and read here after the wait; the handler has returned before
	// its reply can complete the request.
	std::string seen;
	lib.server.Post("/report", [&](const httplib::Request& req, httplib::Response& res) {
		seen = req.body;
		res.set_content("ok", "text/plain");
	});
	lib.start();
	r = http_post(lib.url("/report").c_str(), body, sizeof(body));
	ASSERT_EQ(http_wait(r), HTTP_COMPLETED);
	EXPECT_EQ(seen, std::string(body, sizeof(body)));
	EXPECT_EQ(body_of(r), "ok");
	http_free(r);
}

// The reason phrase comes from the server: the failure's log line carries
// its first bytes only, with control characters written out.
TEST_F(HttpTest, ReasonPhraseIsLoggedCutAndEscaped) {
	std::string reason = "Gone\x1b[2J" + std::string(500, 'r');
	RawHttpServer server("HTTP/1.1 410 " + reason + "\r\nContent-Length: 0\r\n\r\n");
	HttpRequest* r = http_get(server.url("/serverlist.json").c_str());
	ASSERT_NE(r, nullptr);
	EXPECT_EQ(http_wait(r), HTTP_FAILED);
	EXPECT_EQ(std::string(r->reason_phrase), reason) << "the caller still gets it whole";
	http_free(r);
	// The cut counts raw bytes, before escaping: "Gone", the escape byte and "[2J" make 4 + 1 + 3
	// = 8, which leaves LOG_SERVER_TEXT_MAX - 8 for the r's. The escape byte takes four characters
	// once written out, but counts as one. The newline at the end proves that nothing follows the
	// cut.
	std::string logged = "failed: 410 Gone\\x1B[2J" + std::string(LOG_SERVER_TEXT_MAX - 8, 'r') + "\n";
	EXPECT_EQ(log.count(logged), 1) << log.text();
	EXPECT_EQ(log.count("\x1b"), 0);
}

// Replies written byte for byte, and what the caller sees of each.
TEST_F(HttpTest, ScriptedRepliesEndAsCallersExpect) {
	struct Case {
		const char* name;
		std::string reply;
		int status;
		int status_code;
		const char* reason;
		const char* content_type;
		std::string body;
	};
	// A failed reply keeps what was parsed before it went wrong: "no header end" still shows 200,
	// "OK" and its type, while a status line that can't be read leaves code 0 and empty strings.
	// An overlong code is refused, not wrapped into some other number. The Content-Type name is
	// matched with its exact case, so the lower-case header gives an empty type, and the first of
	// two counts. Replies without a length or chunking end when the connection closes.
	const Case cases[] = {
	    {"not found", "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot here\n", HTTP_FAILED, 404, "Not Found",
	     "", "not here\n"},
	    {"server error", "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/html\r\nContent-Length: 0\r\n\r\n",
	     HTTP_FAILED, 500, "Internal Server Error", "text/html", ""},
	    {"redirect without a target", "HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\n", HTTP_FAILED, 302, "Found", "",
	     ""},
	    {"no header end", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n", HTTP_FAILED, 200, "OK", "text/plain", ""},
	    {"nothing at all", "", HTTP_FAILED, 0, "", "", ""},
	    {"no status code", "HTTP/1.0 OK\r\n\r\nbody", HTTP_FAILED, 0, "", "", ""},
	    {"status code too long", "HTTP/1.0 2000000000000000000 OK\r\n\r\nbody", HTTP_FAILED, 0, "", "", ""},
	    {"body until close", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nv0.1.3\n", HTTP_COMPLETED, 200, "OK",
	     "text/plain", "v0.1.3\n"},
	    {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nv0.1\r\n2\r\n.3\r\n0\r\n\r\n",
	     HTTP_COMPLETED, 200, "OK", "", "v0.1.3"},
	    {"empty body", "HTTP/1.0 200 OK\r\n\r\n", HTTP_COMPLETED, 200, "OK", "", ""},
	    {"lower-case content type", "HTTP/1.0 200 OK\r\ncontent-type: text/plain\r\n\r\nx", HTTP_COMPLETED, 200, "OK",
	     "", "x"},
	    {"two content types", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Type: text/html\r\n\r\nx",
	     HTTP_COMPLETED, 200, "OK", "text/plain", "x"},
	    {"long reason", "HTTP/1.0 201 All Went Well Here\r\n\r\n", HTTP_COMPLETED, 201, "All Went Well Here", "", ""},
	    {"empty reason", "HTTP/1.1 200 \r\nContent-Length: 1\r\n\r\nz", HTTP_COMPLETED, 200, "", "", "z"},
	};
	for(const Case& c : cases) {
		SCOPED_TRACE(c.name);
		// The scripted reply is fixed at construction, so each row gets a server and a port of its
		// own.
		RawHttpServer server(c.reply);
		HttpRequest* r = http_get(server.url("/qz/version/").c_str());
		ASSERT_NE(r, nullptr);
		// If a request hangs, http_wait() gives up and returns HTTP_PENDING, which no row expects,
		// so the test fails instead of blocking.
		EXPECT_EQ(http_wait(r), c.status);
		EXPECT_EQ(r->status_code, c.status_code);
		EXPECT_STREQ(r->reason_phrase, c.reason);
		EXPECT_STREQ(r->content_type, c.content_type);
		// The body column counts for completed rows; for failed ones just the NUL after the
		// received bytes is checked.
		if(c.status == HTTP_COMPLETED) {
			EXPECT_EQ(body_of(r), c.body);
		}
		EXPECT_EQ(r->response_data[r->response_size], 0);
		// A finished request stays as it is.
		EXPECT_EQ(http_update(r), c.status);
		http_free(r);
	}
}

TEST_F(HttpTest, RedirectsAreFollowedToTheFinalReply) {
	// Two servers on different ports, so following the redirect means connecting to another
	// address. This one is started first because the redirect's target contains its port.
	LibHttpServer target;
	target.server.Get("/serverlist.json", [](const httplib::Request&, httplib::Response& res) {
		res.set_content("[{\"name\":\"x\"}]", "application/json");
	});
	target.start();
	LibHttpServer first;
	first.server.Get("/old", [&](const httplib::Request&, httplib::Response& res) {
		res.set_redirect(target.url("/serverlist.json"), 301);
		// The redirect carries a type of its own, which must not show up as the type of the final
		// reply.
		res.set_header("Content-Type", "text/html");
	});
	first.start();
	HttpRequest* r = http_get(first.url("/old").c_str());
	ASSERT_EQ(http_wait(r), HTTP_COMPLETED);
	EXPECT_EQ(r->status_code, 200);
	EXPECT_STREQ(r->reason_phrase, "OK");
	EXPECT_STREQ(r->content_type, "application/json");
	EXPECT_EQ(body_of(r), "[{\"name\":\"x\"}]");
	http_free(r);
}

TEST_F(HttpTest, RedirectsLeadOnlyToHttpAndEndAfterAFewHops) {
	LibHttpServer server;
	// The first route leads out of HTTP to a local file, the second back to itself, so without a
	// bound on the hops it would go round until the time-out.
	server.server.Get("/file",
	                  [](const httplib::Request&, httplib::Response& res) { res.set_redirect("file:///etc/passwd"); });
	server.server.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
	server.start();
	for(const char* path : {"/file", "/loop"}) {
		SCOPED_TRACE(path);
		HttpRequest* r = http_get(server.url(path).c_str());
		EXPECT_EQ(http_wait(r), HTTP_FAILED);
		// No bytes at all: neither the contents of the local file nor anything from the redirect
		// reply reaches the caller.
		EXPECT_EQ(r->response_size, 0u);
		http_free(r);
	}
}

TEST_F(HttpTest, ChunkedRepliesArriveWhole) {
	LibHttpServer server;
	server.server.Get("/serverlist.json", [](const httplib::Request&, httplib::Response& res) {
		// One chunk per piece.
		auto next = std::make_shared<size_t>(0);
		// The provider runs after the route handler has returned, once per piece. The counter is
		// therefore shared and captured by value; a reference to a local would dangle.
		res.set_chunked_content_provider("application/json", [next](size_t, httplib::DataSink& sink) {
			// The cuts fall inside the JSON, so a client that kept just one chunk, or left chunk
			// sizes in the body, would not produce the expected text.
			static const char* pieces[] = {"[", "{\"name\":", "\"chunked\"}", "]"};
			sink.write(pieces[*next], strlen(pieces[*next]));
			// The end is signalled in the same call as the fourth piece, so the index never
			// reaches 4.
			if(++*next == 4)
				sink.done();
			return true;
		});
	});
	server.start();
	HttpRequest* r = http_get(server.url("/serverlist.json").c_str());
	ASSERT_EQ(http_wait(r), HTTP_COMPLETED);
	EXPECT_STREQ(r->content_type, "application/json");
	EXPECT_EQ(body_of(r), "[{\"name\":\"chunked\"}]");
	http_free(r);
}

// The body bound holds whether the length is announced or not.
TEST_F(HttpTest, BodiesPastTheLimitFail) {
	// The two sides of the boundary: exactly the limit must pass, one byte more must fail. The
	// handlers hold references to both strings, which are declared before the server so that they
	// are destroyed after its thread has been joined.
	const std::string exact(HTTP_BODY_LIMIT, 'a');
	const std::string over(HTTP_BODY_LIMIT + 1, 'b');
	LibHttpServer server;
	server.server.Get("/exact",
	                  [&](const httplib::Request&, httplib::Response& res) { res.set_content(exact, "text/plain"); });
	server.server.Get("/over",
	                  [&](const httplib::Request&, httplib::Response& res) { res.set_content(over, "text/plain"); });
	// No length is announced here, so the client can notice the excess only by counting what
	// arrives.
	server.server.Get("/over-chunked", [&](const httplib::Request&, httplib::Response& res) {
		res.set_chunked_content_provider("text/plain", [&](size_t offset, httplib::DataSink& sink) {
			// The limit is 4 MiB (four pieces of 1 << 20 fill it in the last test), so this sends
			// 64 chunks of 65536 bytes and then one of a single byte.
			size_t n = std::min<size_t>(65536, over.size() - offset);
			sink.write(over.data() + offset, n);
			if(offset + n == over.size())
				sink.done();
			return true;
		});
	});
	server.start();
	HttpRequest* r = http_get(server.url("/exact").c_str());
	ASSERT_EQ(http_wait(r), HTTP_COMPLETED);
	EXPECT_EQ(r->response_size, exact.size());
	// Even a body of the full limit has room for its NUL, so the buffer must be larger than the
	// limit by at least one byte.
	EXPECT_EQ(r->response_data[r->response_size], 0);
	http_free(r);
	for(const char* path : {"/over", "/over-chunked"}) {
		SCOPED_TRACE(path);
		r = http_get(server.url(path).c_str());
		EXPECT_EQ(http_wait(r), HTTP_FAILED);
		// An announced length can be refused before any body is kept, a chunked body only part way
		// through, so just the upper bound is common to both.
		EXPECT_LE(r->response_size, (size_t)HTTP_BODY_LIMIT);
		http_free(r);
	}
}

// A server that never finishes its reply, or never answers, is given up
// after the request's time-out; until then every poll returns at once.
TEST_F(HttpTest, ServersThatNeverFinishTimeOut) {
	// Set before http_get(), and far below the 20 seconds of http_wait(), so it is the request's
	// own time-out that ends the wait.
	http_timeout_ms = 400;
	for(RawHttpServer::Mode mode : {RawHttpServer::HOLD, RawHttpServer::SILENT}) {
		SCOPED_TRACE(mode);
		// In HOLD mode 11 of the 100 announced bytes arrive and the connection stays open; in
		// SILENT mode this text is never sent.
		RawHttpServer server("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly a part", mode);
		HttpRequest* r = http_get(server.url("/serverlist.json").c_str());
		// served goes up once the whole request has been read, so from here on the client is
		// waiting for the reply and nothing else.
		while(server.served == 0)
			EXPECT_EQ(http_update(r), HTTP_PENDING);
		EXPECT_EQ(http_update(r), HTTP_PENDING);
		EXPECT_EQ(http_wait(r), HTTP_FAILED);
		http_free(r);
	}
	// One line for each of the two modes. The text is curl's own for a time-out, so a request that
	// failed for another reason would not be counted.
	EXPECT_EQ(log.count("Timeout was reached"), 2) << log.text();
}

TEST_F(HttpTest, UnreachableServersFailAndBadAddressesGiveNoRequest) {
	int port;
	{
		// Borrows a free port: leaving the block closes the listener, so the connection below
		// should find nobody there.
		RawHttpServer gone("");
		port = gone.port;
	}
	HttpRequest* r = http_get(("http://127.0.0.1:" + std::to_string(port) + "/").c_str());
	// The address is well formed, so a request is returned and the failure comes through polling;
	// the addresses further down are refused at once with nullptr.
	ASSERT_NE(r, nullptr);
	EXPECT_EQ(http_wait(r), HTTP_FAILED);
	EXPECT_EQ(r->status_code, 0);
	http_free(r);

	for(const char* url : {"", "serverlist.json", "ftp://127.0.0.1/x", "file:///etc/passwd", "127.0.0.1:80/x"}) {
		SCOPED_TRACE(url);
		EXPECT_EQ(http_get(url), nullptr);
		EXPECT_EQ(http_post(url, "x", 1), nullptr);
	}
	// https is taken (the public lists are served over it).
	r = http_get("https://127.0.0.1:1/serverlist.json");
	// Just the acceptance of the scheme is checked; the request is freed without waiting for an
	// outcome.
	EXPECT_NE(r, nullptr);
	http_free(r);
}

TEST_F(HttpTest, RequestsFreedWhilePendingLeaveTheOthersRunning) {
	RawHttpServer silent("", RawHttpServer::SILENT);
	RawHttpServer answering("HTTP/1.0 200 OK\r\n\r\nlist");
	HttpRequest* stuck = http_get(silent.url("/").c_str());
	HttpRequest* r = http_get(answering.url("/").c_str());
	// Polled once, so that the request has been worked on before it is freed.
	http_update(stuck);
	http_free(stuck);
	// Freeing one request must not disturb another started alongside it.
	ASSERT_EQ(http_wait(r), HTTP_COMPLETED);
	EXPECT_EQ(body_of(r), "list");
	http_free(r);
	http_free(nullptr);
}

// The reply assembler on its own: header lines and body pieces as curl hands
// them over.
TEST(HttpResponse, HeaderLinesAndBodyPiecesMakeTheReply) {
	struct Case {
		const char* name;
		std::vector<std::string> lines; // "" is a body piece "BODY" after it
		// Whether the last line fed in was taken; feeding stops at the first refusal.
		bool accepted;
		int status;
		int status_code;
		const char* reason;
		const char* content_type;
	};
	// A new status line starts the reply over, so the type of a redirect is gone when the 200
	// after it has none. The first Content-Type wins even when empty, so an empty string can't
	// stand for "not seen yet". Headers that come after the body are accepted but change nothing.
	// A code needs three digits, at least 100, and a blank or the line end after it. An interim
	// 100 is accepted as a line, yet finishing on it alone is a failure.
	const Case cases[] = {
	    {"plain",
	     {"HTTP/1.1 200 OK\r\n", "Content-Type: text/plain\r\n", "\r\n", ""},
	     true,
	     HTTP_COMPLETED,
	     200,
	     "OK",
	     "text/plain"},
	    {"interim reply first",
	     {"HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.1 200 OK\r\n", "\r\n", ""},
	     true,
	     HTTP_COMPLETED,
	     200,
	     "OK",
	     ""},
	    {"redirect chain keeps only the last",
	     {"HTTP/1.1 301 Moved\r\n", "Content-Type: text/html\r\n", "\r\n", "HTTP/1.1 200 OK\r\n", "\r\n", ""},
	     true,
	     HTTP_COMPLETED,
	     200,
	     "OK",
	     ""},
	    {"trailers do not change the type",
	     {"HTTP/1.1 200 OK\r\n", "Content-Type: a\r\n", "\r\n", "", "Content-Type: b\r\n"},
	     true,
	     HTTP_COMPLETED,
	     200,
	     "OK",
	     "a"},
	    {"the first of two types counts",
	     {"HTTP/1.1 200 OK\r\n", "Content-Type: a\r\n", "Content-Type: b\r\n", "\r\n", ""},
	     true,
	     HTTP_COMPLETED,
	     200,
	     "OK",
	     "a"},
	    {"an empty first type counts too",
	     {"HTTP/1.1 200 OK\r\n", "Content-Type: \r\n", "Content-Type: b\r\n", "\r\n", ""},
	     true,
	     HTTP_COMPLETED,
	     200,
	     "OK",
	     ""},
	    {"header before status line", {"Content-Type: a\r\n"}, false, HTTP_FAILED, 0, "", ""},
	    {"body before the header end", {"HTTP/1.1 200 OK\r\n", ""}, false, HTTP_FAILED, 200, "OK", ""},
	    {"code of two digits", {"HTTP/1.1 20 OK\r\n"}, false, HTTP_FAILED, 0, "", ""},
	    {"code below 100", {"HTTP/1.1 099 Odd\r\n"}, false, HTTP_FAILED, 0, "", ""},
	    {"code glued to reason", {"HTTP/1.1 200OK\r\n"}, false, HTTP_FAILED, 0, "", ""},
	    {"no blank at all", {"HTTP/1.1\r\n"}, false, HTTP_FAILED, 0, "", ""},
	    {"code without reason", {"HTTP/2 200\r\n", "\r\n"}, true, HTTP_COMPLETED, 200, "", ""},
	    {"interim only", {"HTTP/1.1 100 Continue\r\n", "\r\n"}, true, HTTP_FAILED, 100, "Continue", ""},
	};
	for(const Case& c : cases) {
		SCOPED_TRACE(c.name);
		HttpResponse r;
		http_response_init(&r);
		bool accepted = true;
		for(const std::string& line : c.lines) {
			if(line.empty())
				accepted = http_response_body(&r, "BODY", 4);
			else
				accepted = http_response_header(&r, line.data(), line.size());
			// Stops here so that a later line can't overwrite the refusal.
			if(!accepted)
				break;
		}
		EXPECT_EQ(accepted, c.accepted);
		// Finishing makes sense only for a reply taken in full, so the status of refused rows is
		// not compared.
		if(accepted) {
			EXPECT_EQ(http_response_finish(&r), c.status);
		}
		EXPECT_EQ(r.status_code, c.status_code);
		EXPECT_STREQ(r.reason, c.reason);
		EXPECT_STREQ(r.content_type, c.content_type);
		// Holds for rows without any body too: the buffer is readable and ends in a NUL from the
		// start.
		EXPECT_EQ(r.body[r.body_size], 0);
		http_response_release(&r);
	}
}

TEST(HttpResponse, LongFieldsAreCutAndTheBodyStopsAtTheLimit) {
	HttpResponse r;
	http_response_init(&r);
	// Far longer than the field: an overlong reason or type must be accepted and shortened, not
	// refused.
	std::string status = "HTTP/1.1 200 " + std::string(3000, 'r') + "\r\n";
	std::string type = "Content-Type: " + std::string(3000, 't') + "\r\n";
	ASSERT_TRUE(http_response_header(&r, status.data(), status.size()));
	ASSERT_TRUE(http_response_header(&r, type.data(), type.size()));
	// Ends the header block; a body piece before it would be refused.
	ASSERT_TRUE(http_response_header(&r, "\r\n", 2));
	// The last place in the field is taken by the NUL.
	EXPECT_EQ(strlen(r.reason), (size_t)HTTP_REASON_SIZE - 1);
	EXPECT_EQ(strlen(r.content_type), (size_t)HTTP_CONTENT_TYPE_SIZE - 1);
	std::string piece(1 << 20, 'x');
	// Four pieces of 1048576 bytes fill the 4194304 of the limit exactly, so the single byte after
	// them is the first one too many.
	for(int i = 0; i < 4; i++)
		ASSERT_TRUE(http_response_body(&r, piece.data(), piece.size()));
	EXPECT_FALSE(http_response_body(&r, "y", 1));
	// The refused byte leaves the size and the closing NUL as they were.
	EXPECT_EQ(r.body_size, (size_t)HTTP_BODY_LIMIT);
	EXPECT_EQ(r.body[r.body_size], 0);
	http_response_release(&r);
}
