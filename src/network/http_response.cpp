// Turns the header lines and body pieces of a reply into an HttpResponse.
// Kept apart from the curl glue so the fuzzer can feed it any bytes.
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "network/http.h"

// ---- internal ---------------------------------------------------------------

static const char CONTENT_TYPE_PREFIX[] = "Content-Type: ";

// Length of the text before the line end (CR or LF) or the end of the data.
static size_t line_text_length(const char* line, size_t length) {
	size_t n = 0;
	while(n < length && line[n] != '\r' && line[n] != '\n')
		n++;
	return n;
}

static void copy_cut(char* out, size_t out_size, const char* text, size_t length) {
	size_t n = length < out_size - 1 ? length : out_size - 1;
	memcpy(out, text, n);
	out[n] = 0;
}

static bool is_digit(char c) {
	return c >= '0' && c <= '9';
}

// "HTTP/1.1 200 OK": the code is exactly three digits after the first blank,
// 100 to 999;
// the reason phrase (possibly empty) follows the next blank.
static bool read_status_line(HttpResponse* r, const char* line, size_t length) {
	size_t text = line_text_length(line, length);
	const char* blank = (const char*)memchr(line, ' ', text);
	if(!blank)
		return false;
	size_t at = (size_t)(blank - line) + 1;
	if(at + 3 > text || line[at] < '1' || line[at] > '9' || !is_digit(line[at + 1]) || !is_digit(line[at + 2]))
		return false;
	if(at + 3 < text && line[at + 3] != ' ')
		return false;
	r->status_code = (line[at] - '0') * 100 + (line[at + 1] - '0') * 10 + (line[at + 2] - '0');
	size_t reason_at = at + 4 <= text ? at + 4 : text;
	copy_cut(r->reason, sizeof(r->reason), line + reason_at, text - reason_at);
	return true;
}

static void grow_body(HttpResponse* r, size_t needed) {
	if(needed <= r->body_capacity)
		return;
	size_t capacity = r->body_capacity * 2;
	if(capacity < needed)
		capacity = needed;
	char* body = (char*)realloc(r->body, capacity);
	CHECK_ALLOCATION_ERROR(body);
	r->body = body;
	r->body_capacity = capacity;
}

// ---- public -----------------------------------------------------------------

void http_response_init(HttpResponse* r) {
	memset(r, 0, sizeof(*r));
	r->body = (char*)malloc(HTTP_BODY_INITIAL_CAPACITY);
	CHECK_ALLOCATION_ERROR(r->body);
	r->body_capacity = HTTP_BODY_INITIAL_CAPACITY;
	r->body[0] = 0;
}

void http_response_release(HttpResponse* r) {
	free(r->body);
	r->body = nullptr;
	r->body_size = 0;
	r->body_capacity = 0;
}

bool http_response_header(HttpResponse* r, const char* line, size_t length) {
	if(length >= 5 && !memcmp(line, "HTTP/", 5)) {
		// A new response of the chain (after a redirect or an interim 1xx):
		// nothing of the previous one carries over.
		r->status_code = 0;
		r->header_complete = false;
		r->reason[0] = 0;
		r->content_type[0] = 0;
		r->content_type_seen = false;
		r->body_size = 0;
		r->body[0] = 0;
		return read_status_line(r, line, length);
	}
	if(r->status_code == 0)
		return false;
	if(r->header_complete)
		return true; // trailers of a chunked body
	size_t text = line_text_length(line, length);
	if(text == 0) {
		r->header_complete = true;
		return true;
	}
	size_t prefix = sizeof(CONTENT_TYPE_PREFIX) - 1;
	// The first such line is the type; a later one changes nothing.
	if(!r->content_type_seen && text >= prefix && !memcmp(line, CONTENT_TYPE_PREFIX, prefix)) {
		copy_cut(r->content_type, sizeof(r->content_type), line + prefix, text - prefix);
		r->content_type_seen = true;
	}
	return true;
}

bool http_response_body(HttpResponse* r, const char* data, size_t length) {
	if(!r->header_complete)
		return false;
	if(length > (size_t)HTTP_BODY_LIMIT - r->body_size)
		return false;
	if(length == 0)
		return true;
	grow_body(r, r->body_size + length + 1);
	memcpy(r->body + r->body_size, data, length);
	r->body_size += length;
	r->body[r->body_size] = 0;
	return true;
}

int http_response_finish(const HttpResponse* r) {
	if(!r->header_complete || r->status_code < 200 || r->status_code >= 300)
		return HTTP_FAILED;
	return HTTP_COMPLETED;
}
