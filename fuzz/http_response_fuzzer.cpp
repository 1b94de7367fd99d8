// libFuzzer target for the HTTP reply assembler: every input is a sequence
// of header lines and body pieces, handed to http_response_header and
// http_response_body the way curl's callbacks hand them over, then
// http_response_finish. A rejected piece ends the input, as curl then aborts
// the transfer. With --write-corpus=DIR it writes the starting corpus and
// exits.
//
// Input framing, repeated until the input ends:
//   u8 kind, u16 little-endian length L, then L bytes (fewer at the end).
//   kind % 3 == 0: a header line; 1: a body piece; 2: a body piece sent
//   (u8 after it + 1) × 256 times, which reaches the body bound cheaply.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "network/http.h"

namespace {

// --- Seed corpus: replies in the framing above. ---

struct Reply {
	std::vector<uint8_t> bytes;

	Reply& piece(uint8_t kind, const std::string& data) {
		bytes.push_back(kind);
		bytes.push_back((uint8_t)(data.size() & 0xFF));
		bytes.push_back((uint8_t)(data.size() >> 8));
		bytes.insert(bytes.end(), data.begin(), data.end());
		return *this;
	}
	Reply& line(const std::string& text) {
		return piece(0, text + "\r\n");
	}
	Reply& body(const std::string& data) {
		return piece(1, data);
	}
	Reply& repeated(const std::string& data, uint8_t hundreds) {
		piece(2, data);
		bytes.push_back(hundreds);
		return *this;
	}
};

int write_corpus(const char* dir) {
	const std::string list = "[{\"name\":\"Sandbox\",\"identifier\":\"orq://127.0.0.1:32887\"}]";
	struct Seed {
		const char* name;
		Reply reply;
	};
	const Seed seeds[] = {
	    {"list", Reply().line("HTTP/1.1 200 OK").line("Content-Type: application/json").line("").body(list)},
	    {"version", Reply().line("HTTP/1.0 200 OK").line("").body("v0.1.3\n")},
	    {"not_found", Reply().line("HTTP/1.1 404 Not Found").line("Content-Length: 0").line("")},
	    {"redirect_chain", Reply()
	                           .line("HTTP/1.1 301 Moved Permanently")
	                           .line("Location: /serverlist.json")
	                           .line("Content-Type: text/html")
	                           .line("")
	                           .line("HTTP/1.1 200 OK")
	                           .line("Content-Type: application/json")
	                           .line("")
	                           .body(list)},
	    {"interim", Reply().line("HTTP/1.1 100 Continue").line("").line("HTTP/1.1 204 No Content").line("")},
	    {"chunked_trailer", Reply()
	                            .line("HTTP/1.1 200 OK")
	                            .line("Transfer-Encoding: chunked")
	                            .line("")
	                            .body("[")
	                            .body("]")
	                            .line("Content-Type: late")},
	    {"huge_body", Reply().line("HTTP/1.1 200 OK").line("").repeated(std::string(4096, 'x'), 4)},
	};
	for(const Seed& s : seeds)
		if(!fuzz_write_input(dir, s.name, s.reply.bytes))
			return 1;
	return 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
	fuzz_corpus_flag(*argc, *argv, write_corpus);
	fuzz_quiet_log();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	HttpResponse r;
	http_response_init(&r);
	size_t at = 0;
	bool accepted = true;
	while(accepted && size - at >= 3) {
		uint8_t kind = data[at] % 3;
		size_t length = (size_t)data[at + 1] | (size_t)data[at + 2] << 8;
		at += 3;
		if(length > size - at)
			length = size - at;
		// A copy of exactly the piece, so that reading past it is caught.
		std::vector<char> piece(data + at, data + at + length);
		at += length;
		if(kind == 0) {
			accepted = http_response_header(&r, piece.data(), piece.size());
		} else if(kind == 1) {
			accepted = http_response_body(&r, piece.data(), piece.size());
		} else {
			int times = (at < size ? data[at++] + 1 : 1) * 256;
			for(int i = 0; i < times && accepted; i++)
				accepted = http_response_body(&r, piece.data(), piece.size());
		}
	}
	int status = accepted ? http_response_finish(&r) : HTTP_FAILED;
	fuzz_require(r.body_size <= HTTP_BODY_LIMIT && r.body_size < r.body_capacity, "body past its bound");
	fuzz_require(r.body[r.body_size] == 0, "body not terminated");
	fuzz_require(memchr(r.reason, 0, sizeof(r.reason)) != nullptr, "reason not terminated");
	fuzz_require(memchr(r.content_type, 0, sizeof(r.content_type)) != nullptr, "content type not terminated");
	fuzz_require(r.status_code == 0 || (r.status_code >= 100 && r.status_code <= 999), "status code out of range");
	fuzz_require(status != HTTP_COMPLETED || (r.header_complete && r.status_code >= 200 && r.status_code < 300),
	             "completed without a good reply");
	http_response_release(&r);
	return 0;
}
