// Favourite servers and the servers joined recently, each in a small text
// file beside config.ini: "favourites.txt" one identifier per line, and
// "recent.txt" one server per line as tab-separated identifier, name, map,
// game mode and country, in UTF-8 (the names, kept as the game's code page
// 437 text, are converted both ways). Both are read at each browser init and rewritten on
// every change. The sort on the ping thread asks for favourites, so the set
// has its own lock (never held while taking browser_lock).
//
// An identifier is kept as it was given. A server found on the local network
// names its host as one number, lowest byte first, written signed (10.0.0.200
// is "orq://-939524086:32887"); files from earlier versions have the number
// unsigned ("orq://3355443210:32887"). Both forms, and the dotted address,
// are read as the same server; so is a host name once the ping thread has
// looked it up ("orq://localhost:32887" is "orq://127.0.0.1:32887").
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "core/config.h"
#include "core/cp437.h"
#include "core/file.h"
#include "core/log.h"
#include "interface/browser.h"
#include "network/network.h"

namespace {

std::mutex saved_lock;
// The identifiers as saved; guarded by saved_lock.
std::vector<std::string> favourites;
std::vector<BrowserRow> recent; // main thread only

// Host names the ping thread has looked up ("name:port" → "address:port"),
// for the run. The innermost lock: taken under saved_lock and browser_lock,
// never the other way round.
std::mutex names_lock;
std::map<std::string, std::string> looked_up;

// What names a server whatever form its identifier takes: host and port as
// the address parser reads them, a looked-up name as its address. Text that
// is no address is its own key.
std::string server_key(const char* identifier) {
	char host[256];
	int port = 0;
	if(!network_parse_address(identifier, host, sizeof(host), &port))
		return identifier;
	std::string key = std::string(host) + ":" + std::to_string(port);
	std::lock_guard<std::mutex> hold(names_lock);
	auto it = looked_up.find(key);
	return it == looked_up.end() ? key : it->second;
}

// The saved favourite naming this server, or the end; with saved_lock held.
std::vector<std::string>::iterator find_favourite(const std::string& key) {
	return std::find_if(favourites.begin(), favourites.end(),
	                    [&](const std::string& saved) { return server_key(saved.c_str()) == key; });
}

std::string beside_config(const char* name) {
	std::string path = config_get_path();
	size_t slash = path.rfind('/');
	return slash == std::string::npos ? std::string(name) : path.substr(0, slash + 1) + name;
}

// The file's lines, none when it is missing, not a regular file or unreadable.
std::vector<std::string> read_lines(const std::string& path) {
	std::vector<std::string> lines;
	if(!file_readable(path.c_str()))
		return lines;
	size_t length = 0;
	char* data = (char*)file_load(path.c_str(), &length);
	if(!data)
		return lines; // gone since the check; file_load said why
	std::string text(data, length);
	free(data);
	size_t at = 0;
	while(at < text.size()) {
		size_t end = text.find('\n', at);
		if(end == std::string::npos)
			end = text.size();
		std::string line = text.substr(at, end - at);
		if(!line.empty() && line.back() == '\r')
			line.pop_back();
		if(!line.empty())
			lines.push_back(line);
		at = end + 1;
	}
	return lines;
}

// The whole file in one step: a crash while it is written leaves the old one.
void write_lines(const std::string& path, const std::vector<std::string>& lines) {
	std::string text;
	for(const std::string& line : lines)
		text += line + "\n";
	if(!file_replace(path.c_str(), text.data(), text.size()))
		log_warn("Could not write %s", path.c_str());
}

void copy_field(char* field, size_t size, const std::string& text) {
	snprintf(field, size, "%s", text.c_str());
}

// A text kept in a tab-separated line holds no tabs or line breaks.
std::string clean(const char* text) {
	std::string s = text;
	std::replace_if(
	    s.begin(), s.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
	return s;
}

// The game's text (code page 437) as the file has it, in UTF-8.
std::string utf8(const char* text) {
	char out[4 * sizeof(BrowserRow::name)];
	cp437_to_utf8(text, out, sizeof(out));
	return out;
}

void write_recent(void) {
	std::vector<std::string> lines;
	for(const BrowserRow& row : recent)
		lines.push_back(clean(row.identifier) + "\t" + clean(utf8(row.name).c_str()) + "\t" +
		                clean(utf8(row.map).c_str()) + "\t" + clean(utf8(row.game_mode).c_str()) + "\t" +
		                clean(strcmp(row.country, "LAN") ? row.country : ""));
	write_lines(beside_config("recent.txt"), lines);
}

} // namespace

void browser_saved_load(void) {
	std::vector<std::string> lines = read_lines(beside_config("favourites.txt"));
	{
		std::lock_guard<std::mutex> hold(saved_lock);
		favourites.clear();
		for(const std::string& line : lines)
			if(line.size() < sizeof(BrowserRow::identifier) &&
			   find_favourite(server_key(line.c_str())) == favourites.end())
				favourites.push_back(line);
	}

	recent.clear();
	for(const std::string& line : read_lines(beside_config("recent.txt"))) {
		if((int)recent.size() >= BROWSER_RECENT_MAX)
			break;
		std::string fields[5];
		size_t at = 0;
		for(int f = 0; f < 5 && at <= line.size(); f++) {
			size_t end = line.find('\t', at);
			if(end == std::string::npos)
				end = line.size();
			fields[f] = line.substr(at, end - at);
			at = end + 1;
		}
		if(fields[0].empty())
			continue;
		BrowserRow row = {};
		row.players_current = -1;
		row.ping = -1;
		copy_field(row.identifier, sizeof(row.identifier), fields[0]);
		cp437_from_utf8(fields[1].c_str(), row.name, sizeof(row.name));
		cp437_from_utf8(fields[2].c_str(), row.map, sizeof(row.map));
		cp437_from_utf8(fields[3].c_str(), row.game_mode, 8);
		// How a server was found last time is not how it is found now: a
		// remembered row is tagged LAN only once a LAN answer comes.
		if(fields[4] != "LAN")
			copy_field(row.country, sizeof(row.country), fields[4]);
		recent.push_back(row);
	}
}

bool browser_is_favourite(const char* identifier) {
	if(!identifier[0])
		return false;
	std::string key = server_key(identifier);
	std::lock_guard<std::mutex> hold(saved_lock);
	return find_favourite(key) != favourites.end();
}

void browser_toggle_favourite(const char* identifier) {
	if(!identifier[0])
		return;
	std::string key = server_key(identifier);
	std::vector<std::string> lines;
	{
		std::lock_guard<std::mutex> hold(saved_lock);
		auto it = find_favourite(key);
		if(it != favourites.end())
			favourites.erase(it);
		else
			favourites.push_back(identifier);
		lines = favourites;
	}
	write_lines(beside_config("favourites.txt"), lines);
}

void browser_remember(const BrowserRow* row) {
	if(!row->identifier[0])
		return;
	BrowserRow kept = *row;
	// What is true of a server now (players, round trip) is not kept.
	kept.players_current = -1;
	kept.players_max = 0;
	kept.ping = -1;
	// One entry per server, whichever form of its address was joined.
	recent.erase(
	    std::remove_if(recent.begin(), recent.end(),
	                   [&](const BrowserRow& r) { return browser_same_server(r.identifier, row->identifier); }),
	    recent.end());
	recent.insert(recent.begin(), kept);
	if((int)recent.size() > BROWSER_RECENT_MAX)
		recent.resize(BROWSER_RECENT_MAX);
	write_recent();
}

const std::vector<BrowserRow>& browser_recent(void) {
	return recent;
}

bool browser_same_server(const char* a, const char* b) {
	return !strcmp(a, b) || server_key(a) == server_key(b);
}

void browser_learn_address(const char* identifier, const char* address) {
	char host[256];
	int port = 0;
	if(!network_parse_address(identifier, host, sizeof(host), &port))
		return;
	std::string name = std::string(host) + ":" + std::to_string(port);
	std::string found = std::string(address) + ":" + std::to_string(port);
	std::lock_guard<std::mutex> hold(names_lock);
	if(name != found)
		looked_up[name] = found;
}

void browser_forget_addresses(void) {
	std::lock_guard<std::mutex> hold(names_lock);
	looked_up.clear();
}
