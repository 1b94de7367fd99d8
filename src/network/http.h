// HTTP(S) requests that never block the frame: started with http_get or
// http_post, polled once per frame with http_update until they complete or
// fail, then released with http_free. Built on libcurl's multi interface, so
// names are resolved on curl's resolver threads, redirects are followed and
// chunked replies decoded. Main thread only (the server browser).
#pragma once

#include <cstddef>

enum {
	HTTP_PENDING = 0,
	HTTP_COMPLETED = 1,
	HTTP_FAILED = 2,
};

enum {
	HTTP_BODY_LIMIT = 4 << 20,          // a longer body fails the request
	HTTP_BODY_INITIAL_CAPACITY = 65536, // the body buffer doubles from here
	HTTP_REASON_SIZE = 1024,            // reason phrase, at most 1023 characters
	HTTP_CONTENT_TYPE_SIZE = 256,       // content type, at most 255 characters
	HTTP_TIMEOUT_DEFAULT_MS = 15000,    // whole request, from start to last byte
	HTTP_MAX_REDIRECTS = 5,
};

// The reply as it is assembled from the header lines and body pieces that
// curl hands over. Only the last response of a redirect chain is kept: every
// status line starts a fresh one.
typedef struct {
	int status_code;      // 0 until a status line is read
	bool header_complete; // the blank line after the last status line was seen
	char reason[HTTP_REASON_SIZE];
	char content_type[HTTP_CONTENT_TYPE_SIZE]; // from the first "Content-Type: " line (exact case)
	bool content_type_seen;                    // that line has been read
	char* body;                                // always followed by a zero byte
	size_t body_size;
	size_t body_capacity;
} HttpResponse;

// Gives r an empty body buffer; http_response_release frees it.
void http_response_init(HttpResponse* r);
void http_response_release(HttpResponse* r);
// One header line as received, with its line end ("HTTP/1.1 200 OK\r\n",
// "Content-Type: text/plain\r\n", "\r\n"). False rejects the reply: a line
// before any status line, or a status line without a three-digit code.
bool http_response_header(HttpResponse* r, const char* line, size_t length);
// One piece of the body. False rejects the reply: a body before the header
// block ended, or one that would pass HTTP_BODY_LIMIT.
bool http_response_body(HttpResponse* r, const char* data, size_t length);
// After the transfer ended cleanly: HTTP_COMPLETED for a complete header with
// a status from 200 to 299, otherwise HTTP_FAILED (an interim 1xx is no reply).
int http_response_finish(const HttpResponse* r);

// One request. The owner reads the first six fields; the rest are private.
typedef struct {
	int status;                // HTTP_PENDING, HTTP_COMPLETED or HTTP_FAILED
	int status_code;           // from the final status line; 0 until it arrived
	const char* reason_phrase; // empty until parsed
	const char* content_type;  // empty unless the reply had "Content-Type: "
	size_t response_size;      // body bytes
	const char* response_data; // the body; response_data[response_size] is 0
	// Private.
	HttpResponse response;
	void* easy;    // the curl easy handle
	void* headers; // request header list (curl_slist), may be null
} HttpRequest;

// Every request started afterwards gives up after this many milliseconds
// (tests shorten it); HTTP_TIMEOUT_DEFAULT_MS until changed.
extern long http_timeout_ms;

// A new request, or null when the URL is not an http:// or https:// URL.
// Resolving and connecting happen later, inside http_update.
HttpRequest* http_get(const char* url);
// The same as http_get, sending a POST with size bytes copied from data.
HttpRequest* http_post(const char* url, const void* data, size_t size);
// Advances every running request as far as it can without waiting; returns
// request's status.
int http_update(HttpRequest* request);
// Ends the request wherever it is and frees it; null is allowed.
void http_free(HttpRequest* request);
