// The downloaded server list into table rows, and the table's order and
// filter. The list comes from a server we do not control: every field is
// checked for its type, every text cut to its field and every number limited
// before it becomes an integer.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

#include "core/cp437.h"
#include "interface/browser.h"

using nlohmann::json;

namespace {

// A JSON number as an int32: out-of-range values (1e300, -1e300) stop at the
// limits instead of being converted, which would be undefined; NaN cannot
// occur in parsed JSON. Anything that is not a number counts as 0.
int32_t json_int(const json& object, const char* key) {
	auto it = object.find(key);
	if(it == object.end() || !it->is_number())
		return 0;
	if(it->is_number_integer()) {
		if(it->is_number_unsigned()) {
			uint64_t u = it->get<uint64_t>();
			return u > (uint64_t)INT32_MAX ? INT32_MAX : (int32_t)u;
		}
		int64_t v = it->get<int64_t>();
		return (int32_t)std::clamp<int64_t>(v, INT32_MIN, INT32_MAX);
	}
	double d = it->get<double>();
	if(!(d < (double)INT32_MAX))
		return INT32_MAX;
	if(!(d > (double)INT32_MIN))
		return INT32_MIN;
	return (int32_t)d; // truncation toward zero
}

// Copies a JSON string into a field, cut to max characters; anything else
// leaves the field empty.
void json_text(const json& object, const char* key, char* field, size_t max) {
	auto it = object.find(key);
	if(it == object.end() || !it->is_string())
		return;
	const std::string& s = it->get_ref<const std::string&>();
	size_t n = std::min(s.size(), max);
	memcpy(field, s.data(), n);
	field[n] = 0;
	// A text holding a zero byte ends there, like every other C string.
}

// A text the browser draws: the list's UTF-8 as code page 437, the game's
// text encoding (what has no place there is left out), at most max bytes.
void json_shown_text(const json& object, const char* key, char* field, size_t max) {
	auto it = object.find(key);
	if(it == object.end() || !it->is_string())
		return;
	cp437_from_utf8(it->get_ref<const std::string&>().c_str(), field, max + 1);
}

void row_from_object(const json& object, BrowserRow* row) {
	memset(row, 0, sizeof(*row));
	row->ping = -1;
	if(!object.is_object())
		return;
	row->players_current = json_int(object, "players_current");
	row->players_max = json_int(object, "players_max");
	json_shown_text(object, "name", row->name, 31);
	json_shown_text(object, "map", row->map, 20);
	json_shown_text(object, "game_mode", row->game_mode, 7);
	json_text(object, "identifier", row->identifier, 31);
	json_text(object, "country", row->country, 3);
}

} // namespace

bool browser_row_is_lan(const BrowserRow& row) {
	return !strcmp(row.country, "LAN");
}

bool browser_list_read(const char* body, size_t size, std::vector<BrowserRow>* rows, int* player_total) {
	rows->clear();
	*player_total = 0;
	json document = json::parse(body, body + size, nullptr, false);
	if(document.is_discarded() || !document.is_array())
		return false;
	size_t count = std::min(document.size(), (size_t)BROWSER_LIST_MAX);
	rows->resize(count);
	int64_t total = 0;
	for(size_t i = 0; i < count; i++) {
		BrowserRow* row = &(*rows)[i];
		row_from_object(document[i], row);
		// An unknown count (negative) says nothing about how many play.
		if(row->players_current > 0)
			total = std::min<int64_t>(total + row->players_current, INT_MAX);
	}
	*player_total = (int)total;
	return true;
}

void browser_sort(std::vector<BrowserRow>* rows) {
	// The favourite flag is looked up once per row, not once per comparison.
	std::vector<std::pair<bool, BrowserRow>> keyed;
	keyed.reserve(rows->size());
	for(const BrowserRow& row : *rows)
		keyed.emplace_back(browser_is_favourite(row.identifier), row);
	std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
		if(a.first != b.first)
			return a.first;
		bool lan_a = browser_row_is_lan(a.second), lan_b = browser_row_is_lan(b.second);
		if(lan_a != lan_b)
			return lan_a;
		if(a.second.players_current != b.second.players_current)
			return a.second.players_current > b.second.players_current;
		if(a.second.ping != b.second.ping)
			return a.second.ping < b.second.ping;
		return strcmp(a.second.name, b.second.name) < 0;
	});
	for(size_t i = 0; i < keyed.size(); i++)
		(*rows)[i] = keyed[i].second;
}

static bool contains_folded(const char* text, const char* part) {
	size_t n = strlen(part);
	for(const char* at = text; *at; at++) {
		size_t k = 0;
		while(k < n && at[k] && tolower((unsigned char)at[k]) == tolower((unsigned char)part[k]))
			k++;
		if(k == n)
			return true;
	}
	return n == 0;
}

bool browser_row_matches(const BrowserRow* row, const char* filter) {
	return !filter[0] || contains_folded(row->name, filter) || contains_folded(row->map, filter);
}
