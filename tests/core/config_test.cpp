/*
 * Writes small configuration texts to config.ini, loads them and checks what reaches the global
 * settings, binding_table and config_lines. Many tests then call config_save and load again with
 * null, so that the saved file is what gets read, and expect the same values and no new warning.
 * The globals outlive a single load, so the fixture's load puts the built-in settings back first.
 * The order is therefore load, change or check, save, load(nullptr), check.
 */
#include "core/config.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

#include "core/log.h"
#include "log_capture.h"
#include "test_util.h"

namespace {

// The temporary stream closes at the end of the statement, so the text is complete on disk before
// config_load reads it. Binary mode keeps line ends and odd bytes exactly as the test spells them.
void write_file(const char* path, const std::string& text) {
	std::ofstream(path, std::ios::binary) << text;
}

// A private working directory with a fresh configuration loaded from text
// (no file at all when text is null).
struct ConfigFixture : testing::Test {
	// The config.ini the tests name is a relative path, so it lands in this directory.
	TempDir dir;
	// Null writes nothing but also removes nothing: as a test's first call it means no file, after
	// config_save it means the file just saved.
	void load(const char* text) {
		if(text)
			write_file("config.ini", text);
		// A key the file does not mention leaves its setting alone, so without this a value from
		// the previous case in a loop would still be there.
		settings_defaults(&settings);
		config_load();
	}
	// Looks the binding up by name, so a test does not depend on its place in the table. The -1
	// for an unknown name differs from 0, which is what an unreadable key value gives.
	int key_of(const char* name) {
		for(int i = 0; i < list_size(&binding_table); i++) {
			KeyBinding* b = (KeyBinding*)list_get(&binding_table, i);
			if(!strcmp(b->name, name))
				return b->key;
		}
		return -1;
	}
};

TEST_F(ConfigFixture, BindingTableHas43EntriesInOrder) {
	load(nullptr);
	ASSERT_EQ(list_size(&binding_table), 43);
	KeyBinding* first = (KeyBinding*)list_get(&binding_table, 0);
	// Entry 41 is the last but one; the save binding follows it at 42.
	KeyBinding* last = (KeyBinding*)list_get(&binding_table, 41);
	EXPECT_STREQ(first->name, "move_forward");
	EXPECT_EQ(first->key, 87);
	EXPECT_STREQ(last->name, "network_stats");
	EXPECT_EQ(last->toggle, 1);
	// Ours: saving an edited map, on a key no other binding uses (F10).
	KeyBinding* save = (KeyBinding*)list_get(&binding_table, 42);
	EXPECT_STREQ(save->name, "save_map");
	EXPECT_EQ(save->key, 299);
	// Stops before entry 42, which is the save binding itself and does hold 299.
	for(int i = 0; i < 42; i++)
		EXPECT_NE(((KeyBinding*)list_get(&binding_table, i))->key, 299) << i;
	EXPECT_EQ(list_size(&settings_rows), 15);
}

TEST_F(ConfigFixture, SharedKeyYieldsTheFirstBinding) {
	load(nullptr);
	// With 0 the call goes from a key to its action, with 1 from an action to its key. Actions 5
	// and 35 share key 86: the key gives 5, the earlier one, while asking for 35 still gives 86.
	// What is not found gives -1 in both directions.
	EXPECT_EQ(binding_translate(86, 0), 5) << "V is sneak before paste";
	EXPECT_EQ(binding_translate(35, 1), 86);
	EXPECT_EQ(binding_translate(12345, 0), -1);
	EXPECT_EQ(binding_translate(63, 1), -1);
}

// One line of the [client] section and the integer setting it should affect. The member pointer
// lets a single table check different fields, including one the line does not name.
struct ClientCase {
	const char* line;
	int Settings::*field;
	int expected;
};

TEST_F(ConfigFixture, ClientValuesAreReadAsTheFileSays) {
	// windowed is stored inverted as fullscreen. The volume is held to 0 to 10, so 25 becomes 10
	// and -3 becomes 0. A number is read up to the first character that does not fit: "1024px"
	// gives 1024 and "abc" gives 0.
	const ClientCase cases[] = {
	    {"windowed=0", &Settings::fullscreen, 1}, {"windowed=1", &Settings::fullscreen, 0},
	    {"vol=25", &Settings::volume, 10},        {"vol=10", &Settings::volume, 10},
	    {"vol=9", &Settings::volume, 9},          {"vol=-3", &Settings::volume, 0},
	    {"vol=loud", &Settings::volume, 0},       {"xres=1024px", &Settings::window_width, 1024},
	    {"vsync=abc", &Settings::vsync, 0},       {"fps_limit=30", &Settings::fps_limit, 30},
	    {"name=x", &Settings::fps_limit, 120},    {"hit_marker=0", &Settings::hit_marker, 0},
	    {"vol=3", &Settings::hit_marker, 1}, // on unless the file turns it off
	};
	for(const ClientCase& c : cases) {
		load((std::string("[client]\n") + c.line + "\n").c_str());
		EXPECT_EQ(settings.*c.field, c.expected) << c.line;
	}
}

// Values the program cannot use keep the built-in setting, with one warning;
// the limits themselves are taken.
TEST_F(ConfigFixture, ValuesOutOfRangeAreRefused) {
	// Sizes are taken from 1 to 16384. The largest sensitivity is 2147483647, which as a float is
	// 2^31; floats just below that are 128 apart, so 2147483600 rounds to 2^31 as well and must
	// still be taken.
	const struct {
		const char* line;
		bool refused;
		float sensitivity;
		int width, height;
	} cases[] = {
	    {"mouse_sensitivity = inf", true, 5.0f, 800, 600},
	    {"mouse_sensitivity = nan", true, 5.0f, 800, 600},
	    {"mouse_sensitivity = -inf", true, 5.0f, 800, 600},
	    {"mouse_sensitivity = 1e39", true, 5.0f, 800, 600},
	    {"mouse_sensitivity = 3e9", true, 5.0f, 800, 600},
	    {"mouse_sensitivity = -0.5", true, 5.0f, 800, 600},
	    {"xres = 0", true, 5.0f, 800, 600},
	    {"xres = -1024", true, 5.0f, 800, 600},
	    {"xres = 99999999999", true, 5.0f, 800, 600},
	    {"xres = wide", true, 5.0f, 800, 600},
	    {"yres = 0", true, 5.0f, 800, 600},
	    {"yres = 16385", true, 5.0f, 800, 600},
	    {"mouse_sensitivity = 0", false, 0.0f, 800, 600},
	    {"mouse_sensitivity = 2147483647", false, 2147483647.0f, 800, 600},
	    {"mouse_sensitivity = 2147483600", false, 2147483600.0f, 800, 600}, // a float of 2^31
	    {"xres = 1\nyres = 16384", false, 5.0f, 1, 16384},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.line);
		// Run after the first read and again after the save, so both reads are held to the same
		// values.
		auto expect_settings = [&] {
			EXPECT_EQ(settings.mouse_sensitivity, c.sensitivity);
			EXPECT_EQ(settings.window_width, c.width);
			EXPECT_EQ(settings.window_height, c.height);
		};
		// A new capture for each case starts the warning count at zero. It then spans both reads,
		// so a count still at 1 after the second shows that the saved file gave no warning.
		LogCapture log;
		load((std::string("[client]\n") + c.line + "\n").c_str());
		expect_settings();
		EXPECT_EQ(log.count("WARN"), c.refused ? 1 : 0) << log.text();
		if(c.refused) {
			EXPECT_EQ(log.count(c.line), 1) << "the warning names the line\n" << log.text();
		}
		// What was taken (or kept) is read again from the file the save
		// wrote, without a warning.
		config_save();
		// Reads the saved file: a refused line must have been written back with the value that was
		// kept, or it would be refused again here.
		load(nullptr);
		expect_settings();
		EXPECT_EQ(log.count("WARN"), c.refused ? 1 : 0) << "after a save\n" << log.text();
	}
}

// The team palette is one of the two the program draws; any other number
// keeps what the setting had, with one warning, and what was taken reads back
// the same from the saved file.
TEST_F(ConfigFixture, TeamPaletteIsZeroOrOne) {
	// The last row shows that a refusal keeps the value read so far, not the built-in one: 1 is
	// taken, 7 is refused, 1 stays. Both of its lines must be saved as 1 for the second read to be
	// without a warning.
	const struct {
		const char* lines;
		bool refused;
		int palette;
	} cases[] = {
	    {"team_palette = 1", false, 1},          {"team_palette = 0", false, 0},
	    {"team_palette = 2", true, 0},           {"team_palette = -1", true, 0},
	    {"team_palette = 99999999999", true, 0}, {"team_palette = 1\nteam_palette = 7", true, 1},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.lines);
		LogCapture log;
		load((std::string("[client]\n") + c.lines + "\n").c_str());
		EXPECT_EQ(settings.team_palette, c.palette);
		EXPECT_EQ(log.count("WARN"), c.refused ? 1 : 0) << log.text();
		config_save();
		char saved[64];
		// Saved keys are padded to 30 columns before " = ", and lines end in \r\n.
		snprintf(saved, sizeof(saved), "team_palette                   = %i\r\n", c.palette);
		EXPECT_NE(file_text("config.ini").find(saved), std::string::npos) << file_text("config.ini");
		load(nullptr);
		EXPECT_EQ(settings.team_palette, c.palette);
		EXPECT_EQ(log.count("WARN"), c.refused ? 1 : 0) << "after a save\n" << log.text();
	}
	// Without this the null load would read the last case's saved file instead of falling back to
	// the built-in palette.
	std::remove("config.ini");
	load(nullptr);
	EXPECT_EQ(settings.team_palette, 0) << "the server's colours unless chosen";
}

TEST_F(ConfigFixture, NameAndSensitivity) {
	load("[client]\nname = AVeryLongPlayerNameIndeed\nmouse_sensitivity = 0.5\n");
	// The name is cut to its first 15 characters.
	EXPECT_STREQ(settings.name, "AVeryLongPlayer");
	EXPECT_FLOAT_EQ(settings.mouse_sensitivity, 0.5f);
}

TEST_F(ConfigFixture, ControlsReadCIntegerLiterals) {
	const struct {
		const char* value;
		int key;
	} cases[] = {{"0x20", 32}, {"040", 32}, {"32", 32}, {"junk", 0}};
	for(const auto& c : cases) {
		load((std::string("[controls]\njump = ") + c.value + "\n").c_str());
		EXPECT_EQ(key_of("jump"), c.key) << c.value;
	}
}

TEST_F(ConfigFixture, OverrideMessageShowsTheDecimalReading) {
	LogCapture log(LOG_DEBUG);
	load("[controls]\njump = 0x20\ncrouch = 040\n");
	std::string text = log.text();
	// The message reads the value as plain decimal, unlike the binding: 0x20 stops at the x and
	// shows 0, 040 shows 40, though the key bound is 32 in both cases.
	EXPECT_NE(text.find("found override for jump, from 32 to 0"), std::string::npos) << text;
	EXPECT_NE(text.find("found override for crouch, from 341 to 40"), std::string::npos) << text;
}

TEST_F(ConfigFixture, SaveKeepsUnknownLinesAndCutsLongValues) {
	load("[client]\nwindowed = 0\nfavourite = 0123456789012345678901234567890123456789\n"
	     "[extra]\nwindowed = 1\nthing=x\n");
	config_save();
	std::string saved = file_text("config.ini");

	// The first "windowed" gets the value, the one under [extra] keeps its own.
	EXPECT_NE(saved.find("\r\n[client]\r\nwindowed                       = 0\r\n"), std::string::npos) << saved;
	// The value of a key the program does not know is cut to 31 characters, here from 40 digits.
	EXPECT_NE(saved.find("favourite                      = 0123456789012345678901234567890\r\n"), std::string::npos);
	EXPECT_NE(saved.find("\r\n[extra]\r\nwindowed                       = 1\r\nthing"), std::string::npos) << saved;
	EXPECT_EQ(saved.find("0123456789012345678901234567890123456789"), std::string::npos);
	// Searching backwards from position 0 can only match at the very start, which makes this a
	// test of the file's first two bytes.
	EXPECT_EQ(saved.rfind("\r\n", 0), 0u) << "the file starts with an empty line";
}

// A long key cut where it has white space would come back as a shorter key:
// it is kept whole instead, even one that fills the reader's longest line.
TEST_F(ConfigFixture, SaveKeepsLongKeysThatAreCutAtWhiteSpace) {
	// This key has 4 + 27 + 1 = 32 characters. Cut to 31 it would end in blanks, and a reader that
	// trims them would see plain xres.
	const std::string spaced = "xres" + std::string(27, ' ') + "1";
	const std::string longest = "k" + std::string(30, ' ') + std::string(166, 'x'); // "=v" makes 199
	// A continued line of a key this long gets the key from the reader cut
	// again, after its 49th byte: here where it has white space.
	const std::string continued = "xres" + std::string(45, ' ') + "2";
	const struct {
		const char* section;
		std::string key;
		const char* value;
	} lines[] = {{"client", "xres", "1024"},   {"client", spaced, "280"}, {"client", continued, "281"},
	             {"client", continued, "640"}, {"mine", longest, "v"},    {"mine", "after", "1"}};
	// Each line must be present exactly once, both after the first read and after the save, so a
	// lost, merged or doubled line fails.
	auto expect_lines = [&] {
		for(const auto& l : lines) {
			int found = 0;
			for(int i = 0; i < list_size(&config_lines); i++) {
				ConfigLine* line = (ConfigLine*)list_get(&config_lines, i);
				if(!strcmp(line->section, l.section) && line->key == l.key && !strcmp(line->value, l.value))
					found++;
			}
			EXPECT_EQ(found, 1) << "[" << l.section << "] " << l.key << " = " << l.value;
		}
		// Had any of the long keys shrunk to xres, its 280, 281 or 640 would have replaced this
		// width.
		EXPECT_EQ(settings.window_width, 1024);
	};
	load(("[client]\nxres = 1024\n" + spaced + " = 280\n" + continued + " = 281\n  640\n[mine]\n" + longest +
	      "=v\nafter = 1\n")
	         .c_str());
	expect_lines();
	config_save();
	std::string saved = file_text("config.ini");
	// A key kept whole is written without padding or blanks around the equals sign. The longest
	// one needs that: its line already has 199 characters.
	EXPECT_NE(saved.find("\r\n" + spaced + "=280\r\n"), std::string::npos) << saved;
	EXPECT_NE(saved.find("\r\n" + longest + "=v\r\n"), std::string::npos) << saved;
	load(nullptr); // the file as saved
	expect_lines();
}

TEST_F(ConfigFixture, SaveWithoutAFileWritesEverySetting) {
	load(nullptr);
	// These differ from what a load without a file gives, so finding them after the next load
	// shows they came from the saved file.
	settings.volume = 3;
	settings.fullscreen = 1;
	settings.hit_marker = 0;
	KeyBinding* jump = (KeyBinding*)list_get(&binding_table, 4);
	jump->key = 74;
	config_save();

	// What was saved comes back on the next start.
	load(nullptr);
	EXPECT_EQ(settings.volume, 3);
	EXPECT_EQ(settings.fullscreen, 1);
	EXPECT_EQ(settings.hit_marker, 0);
	EXPECT_EQ(key_of("jump"), 74);
	EXPECT_EQ(key_of("sneak"), 86);

	std::string saved = file_text("config.ini");
	EXPECT_NE(saved.find("[client]\r\nname                           = DEV_CLIENT\r\n"), std::string::npos) << saved;
	EXPECT_NE(saved.find("mouse_sensitivity              = 5.000000\r\n"), std::string::npos);
	EXPECT_NE(saved.find("hit_marker                     = 0\r\n"), std::string::npos) << saved;
	EXPECT_NE(saved.find("\r\n[controls]\r\nmove_forward                   = 87\r\n"), std::string::npos);
}

TEST_F(ConfigFixture, SavingWritesEachKeyOnlyInItsOwnSection) {
	// Same-named keys in other sections come first in the file: they keep
	// their values, and the settings still reach [client] and [controls].
	load("[mine]\nname = Other\nvol = 2\njump = 1\n[client]\nname = Me\nvol = 4\n[controls]\njump = 32\n");
	// The new values match neither section's old ones, so the checks after the reload can tell a
	// saved setting from one picked up in [mine] or left over in [client].
	snprintf(settings.name, sizeof(settings.name), "%s", "Changed");
	settings.volume = 7;
	((KeyBinding*)list_get(&binding_table, 4))->key = 74; // jump
	config_save();
	std::string saved = file_text("config.ini");
	EXPECT_NE(saved.find("[mine]\r\nname                           = Other\r\n"
	                     "vol                            = 2\r\njump                           = 1\r\n"),
	          std::string::npos)
	    << saved;

	load(nullptr); // the file as saved
	EXPECT_STREQ(settings.name, "Changed");
	EXPECT_EQ(settings.volume, 7);
	EXPECT_EQ(key_of("jump"), 74);
}

TEST_F(ConfigFixture, MissingKeysGoToTheEndOfTheirSection) {
	load("[client]\nvol = 5\n[mine]\nkeep = me\n[controls]\njump = 32\n");
	config_save();
	std::string saved = file_text("config.ini");
	size_t client = saved.find("[client]");
	size_t mine = saved.find("[mine]");
	size_t controls = saved.find("[controls]");
	// These end the test at once, because the comparisons below need real positions: npos + 1
	// wraps to 0 and would search from the start of the file.
	ASSERT_NE(client, std::string::npos);
	ASSERT_NE(mine, std::string::npos);
	ASSERT_NE(controls, std::string::npos);
	EXPECT_LT(client, mine);
	EXPECT_LT(mine, controls);
	EXPECT_EQ(saved.find("[client]", client + 1), std::string::npos) << "one [client] section";
	size_t name = saved.find("name ");
	EXPECT_GT(name, client);
	EXPECT_LT(name, mine) << "new [client] keys join the existing section";
	EXPECT_GT(saved.find("move_forward"), controls);
	EXPECT_LT(saved.find("jump "), saved.find("move_forward")) << "existing entries keep their place";
}

TEST_F(ConfigFixture, LongEndpointValuesSurviveASave) {
	load("[client]\nserver_list_url = http://127.0.0.1:40000/a/long/path/serverlist.json\n");
	// At 50 characters this is longer than the 31 that an unknown key's value is cut to, so the
	// setting must be saved in full.
	EXPECT_STREQ(settings.server_list_url, "http://127.0.0.1:40000/a/long/path/serverlist.json");
	config_save();
	load(nullptr);
	EXPECT_STREQ(settings.server_list_url, "http://127.0.0.1:40000/a/long/path/serverlist.json");
}

TEST_F(ConfigFixture, CommentsAndMalformedLinesAreSkipped) {
	// The file opens with a UTF-8 byte order mark, which must not hide that the first line is a
	// comment. Of the four lines after the comments and header are dropped, only vol assigns
	// something, and its trailing comment is not part of the value.
	load("\xEF\xBB\xBF; comment\n# other\n[client]\nthis line has no assignment\nvol = 4 ; quiet\n");
	EXPECT_EQ(settings.volume, 4);
	EXPECT_EQ(list_size(&config_lines), 1);
}

// Files whose settings changed when the program wrote them back: each must
// read the same after a save, and read as the player would expect.
struct RoundTripCase {
	const char* file;
	const char* what;
	// A plain function pointer, so the lambdas capture nothing and look only at global state.
	void (*expect)(); // checked after the first read and after the save
};

TEST_F(ConfigFixture, SavedFileReadsBackAsTheSameSettings) {
	// The sensitivities show why six decimals are not always enough: 1.50000024 would be saved as
	// 1.500000 and 0.0000001 as 0.000000, both different floats when read again. The long name is
	// cut to 15 characters, the last of them a blank, which is then dropped.
	const RoundTripCase cases[] = {
	    {"[controls]\n= 1\n", "an empty key rebinds no key without a name",
	     [] { EXPECT_EQ(binding_translate(259, 0), 31) << "backspace stays on its key"; }},
	    {"[client]\nname = Ada\n= x\n", "an empty key is not written as a continued line",
	     [] { EXPECT_STREQ(settings.name, "Ada"); }},
	    {"[client]\nxres = 1024\nxres                           1 = 280\n",
	     "a long key cut at white space does not come back as a setting",
	     [] { EXPECT_EQ(settings.window_width, 1024); }},
	    {"[client]\nname = abcdefghijklmn opq\n", "a name cut to its field loses its trailing blank",
	     [] { EXPECT_STREQ(settings.name, "abcdefghijklmn"); }},
	    {"[client]\nname = a\n  b ; c\n", "a continued line's comment is not part of the name",
	     [] { EXPECT_STREQ(settings.name, "b"); }},
	    {"[client]\nname =;x\n", "a name that would be written as a comment", [] { EXPECT_STREQ(settings.name, ""); }},
	    {"[client]\nname = \xff\xfe  Ada\n", "a name that starts with bytes no UTF-8 has does not start with blanks",
	     [] { EXPECT_STREQ(settings.name, "Ada"); }},
	    {"[client]\nmouse_sensitivity = 1.50000024\n", "a sensitivity six decimals cannot hold",
	     [] { EXPECT_EQ(settings.mouse_sensitivity, 1.50000024f); }},
	    {"[client]\nmouse_sensitivity = 1\nmouse_sensitivity = 0.0000000000000000000000000000012\n",
	     "a key given twice takes the saved value in both places",
	     [] { EXPECT_EQ(settings.mouse_sensitivity, 1.2e-30f); }},
	    {"[client]\nmouse_sensitivity = 0.0000001\n", "a sensitivity below six decimals",
	     [] { EXPECT_EQ(settings.mouse_sensitivity, 0.0000001f); }},
	};
	for(const RoundTripCase& c : cases) {
		SCOPED_TRACE(c.what);
		load(c.file);
		c.expect();
		config_save();
		load(nullptr);
		// The same check as before the save, now on what the program itself wrote.
		c.expect();
	}
}

TEST_F(ConfigFixture, UsualSensitivityKeepsSixDecimals) {
	load("[client]\nmouse_sensitivity = 0.002\n");
	config_save();
	std::ifstream in("config.ini", std::ios::binary);
	std::stringstream saved;
	saved << in.rdbuf();
	// 0.002 reads back as the same float from six decimals, so it keeps the short form; longer
	// forms are for values that would change.
	EXPECT_NE(saved.str().find("= 0.002000\r\n"), std::string::npos) << saved.str();
}

} // namespace
