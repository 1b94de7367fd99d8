// The curl glue of the HTTP client: one multi handle drives every request;
// curl hands header lines and body pieces to http_response_*.
#include <cstdlib>
#include <cstring>
#include <curl/curl.h>

#include "core/log.h"
#include "network/http.h"

// ---- module state -----------------------------------------------------------

long http_timeout_ms = HTTP_TIMEOUT_DEFAULT_MS;

// Created with the first request, cleaned up when the last one is freed.
static CURLM* http_multi;
static int http_live_requests;
// Set once for the run: curl's global set-up is not undone while threads of
// its resolver may still end.
static bool http_curl_ready;

// ---- internal ---------------------------------------------------------------

static size_t on_header(char* data, size_t size, size_t count, void* user) {
	HttpRequest* request = (HttpRequest*)user;
	size_t length = size * count;
	return http_response_header(&request->response, data, length) ? length : 0;
}

static size_t on_body(char* data, size_t size, size_t count, void* user) {
	HttpRequest* request = (HttpRequest*)user;
	size_t length = size * count;
	return http_response_body(&request->response, data, length) ? length : 0;
}

// Only http:// and https:// URLs that curl can parse are taken.
static bool url_acceptable(const char* url) {
	CURLU* parsed = curl_url();
	CHECK_ALLOCATION_ERROR(parsed);
	bool ok = false;
	char* scheme = nullptr;
	if(curl_url_set(parsed, CURLUPART_URL, url, 0) == CURLUE_OK &&
	   curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK)
		ok = !strcmp(scheme, "http") || !strcmp(scheme, "https");
	curl_free(scheme);
	curl_url_cleanup(parsed);
	return ok;
}

static void set_common_options(HttpRequest* request, CURL* easy, const char* url) {
	curl_easy_setopt(easy, CURLOPT_URL, url);
	// A redirect may lead to another http or https address, never to a file
	// or any other protocol curl knows.
	curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
	curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
	curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
	curl_easy_setopt(easy, CURLOPT_MAXREDIRS, (long)HTTP_MAX_REDIRECTS);
	curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, http_timeout_ms);
	// Header names keep their case only in HTTP/1.x, and Content-Type is
	// matched with its exact case.
	curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, (long)CURL_HTTP_VERSION_1_1);
	// The endpoints are settings; proxy variables of the environment do not
	// redirect them.
	curl_easy_setopt(easy, CURLOPT_PROXY, "");
	curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
	// Freeing a request whose name is still being resolved leaves the
	// resolver thread to finish alone instead of waiting for it.
	curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
	curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t)HTTP_BODY_LIMIT);
	curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
	curl_easy_setopt(easy, CURLOPT_HEADERDATA, request);
	curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
	curl_easy_setopt(easy, CURLOPT_WRITEDATA, request);
	curl_easy_setopt(easy, CURLOPT_PRIVATE, request);
}

static HttpRequest* http_start(const char* url, const void* data, size_t size, bool post) {
	if(!url || !url_acceptable(url)) {
		log_warn("Not an http or https address: %s", url ? url : "(none)");
		return nullptr;
	}
	if(!http_curl_ready) {
		curl_global_init(CURL_GLOBAL_DEFAULT);
		http_curl_ready = true;
	}
	if(!http_multi) {
		http_multi = curl_multi_init();
		CHECK_ALLOCATION_ERROR(http_multi);
	}
	HttpRequest* request = (HttpRequest*)calloc(1, sizeof(HttpRequest));
	CHECK_ALLOCATION_ERROR(request);
	CURL* easy = curl_easy_init();
	CHECK_ALLOCATION_ERROR(easy);
	http_response_init(&request->response);
	request->status = HTTP_PENDING;
	request->reason_phrase = request->response.reason;
	request->content_type = request->response.content_type;
	request->response_data = request->response.body;
	request->easy = easy;
	set_common_options(request, easy, url);
	if(post) {
		curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t)size);
		curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, size ? data : "");
		// The body goes as it is, without a form content type or a wait for
		// "100 Continue".
		struct curl_slist* headers = curl_slist_append(nullptr, "Content-Type:");
		CHECK_ALLOCATION_ERROR(headers);
		struct curl_slist* more = curl_slist_append(headers, "Expect:");
		CHECK_ALLOCATION_ERROR(more);
		request->headers = more;
		curl_easy_setopt(easy, CURLOPT_HTTPHEADER, more);
	}
	curl_multi_add_handle(http_multi, easy);
	http_live_requests++;
	return request;
}

static void http_finish(HttpRequest* request, CURLcode result) {
	CURL* easy = (CURL*)request->easy;
	const HttpResponse* r = &request->response;
	request->status_code = r->status_code;
	request->response_data = r->body;
	request->response_size = r->body_size;
	request->status = result == CURLE_OK ? http_response_finish(r) : HTTP_FAILED;
	if(request->status == HTTP_FAILED) {
		char* where = nullptr;
		curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &where);
		if(result != CURLE_OK)
			log_warn("HTTP request to %s failed: %s", where ? where : "?", curl_easy_strerror(result));
		else
			log_warn("HTTP request to %s failed: %d %s", where ? where : "?", r->status_code,
			         log_server_string(r->reason).text);
	}
	curl_multi_remove_handle(http_multi, easy);
}

// ---- public -----------------------------------------------------------------

HttpRequest* http_get(const char* url) {
	return http_start(url, nullptr, 0, false);
}

HttpRequest* http_post(const char* url, const void* data, size_t size) {
	return http_start(url, data, size, true);
}

int http_update(HttpRequest* request) {
	if(request->status != HTTP_PENDING)
		return request->status;
	int running = 0;
	curl_multi_perform(http_multi, &running);
	CURLMsg* message;
	int left = 0;
	while((message = curl_multi_info_read(http_multi, &left))) {
		if(message->msg != CURLMSG_DONE)
			continue;
		HttpRequest* done = nullptr;
		curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, (char**)&done);
		if(done)
			http_finish(done, message->data.result);
	}
	return request->status;
}

void http_free(HttpRequest* request) {
	if(!request)
		return;
	CURL* easy = (CURL*)request->easy;
	if(request->status == HTTP_PENDING)
		curl_multi_remove_handle(http_multi, easy);
	curl_easy_cleanup(easy);
	curl_slist_free_all((struct curl_slist*)request->headers);
	http_response_release(&request->response);
	free(request);
	if(--http_live_requests == 0) {
		curl_multi_cleanup(http_multi);
		http_multi = nullptr;
	}
}
