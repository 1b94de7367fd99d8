#include "core/file.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "log_capture.h"
#include "test_util.h"

namespace {

TEST(File, LoadOfEmptyFileIsOneZeroByte) {
	TempDir dir;
	fclose(fopen("empty.bin", "wb"));
	size_t length = 99;
	unsigned char* data = (unsigned char*)file_load("empty.bin", &length);
	ASSERT_NE(data, nullptr);
	EXPECT_EQ(data[0], 0);
	EXPECT_EQ(length, 0u);
	free(data);
}

TEST(File, LoadTerminatesTheContents) {
	TempDir dir;
	FILE* fp = fopen("text.txt", "wb");
	fputs("abc", fp);
	fclose(fp);
	size_t length = 0;
	char* data = (char*)file_load("text.txt", &length);
	EXPECT_STREQ(data, "abc");
	EXPECT_EQ(length, 3u);
	free(data);
}

// What cannot be loaded is null and one line naming the path and the reason;
// the program goes on.
TEST(File, LoadOfWhatIsNoFileIsNullAndLogged) {
	TempDir dir;
	file_mkdir("cache.vxl");
	const struct {
		const char* path;
		const char* logged;
	} cases[] = {
	    {"missing.vxl", "Cannot load 'missing.vxl': No such file or directory"},
	    {"cache.vxl", "Cannot load 'cache.vxl': not a regular file"},
	};
	for(const auto& c : cases) {
		LogCapture log;
		size_t length = 99;
		EXPECT_EQ(file_load(c.path, &length), nullptr) << c.path;
		EXPECT_EQ(log.count(c.logged), 1) << log.text();
		EXPECT_EQ(length, 99u) << "untouched";
	}
}

TEST(FileDeathTest, LoadOrExitOfMissingFileEndsTheProgram) {
	TempDir dir;
	EXPECT_EXIT(file_load_or_exit("missing.kv6"), testing::ExitedWithCode(1),
	            "failed to open 'missing.kv6' \\(No such file or directory\\), exiting");
}

// The names in the working directory.
std::vector<std::string> entries(void) {
	std::vector<std::string> names;
	for(const auto& e : std::filesystem::directory_iterator("."))
		names.push_back(e.path().filename().string());
	std::sort(names.begin(), names.end());
	return names;
}

void write_text(const char* path, const std::string& text) {
	FILE* fp = fopen(path, "wb");
	fwrite(text.data(), 1, text.size(), fp);
	fclose(fp);
}

mode_t mode_of(const char* path) {
	struct stat st;
	return stat(path, &st) == 0 ? st.st_mode & 07777 : 0;
}

// A replaced file holds the new text with the old one's permissions, and
// nothing is left beside it; through a link, the file linked to is replaced.
TEST(File, ReplaceLeavesOnlyTheNewFile) {
	TempDir dir;
	write_text("saved.txt", "old text, longer than the new one\n");
	chmod("saved.txt", 0640);
	ASSERT_TRUE(file_replace("saved.txt", "new\n", 4));
	EXPECT_EQ(file_text("saved.txt"), "new\n");
	EXPECT_EQ(mode_of("saved.txt"), 0640u);

	ASSERT_TRUE(file_replace("fresh.txt", "", 0));
	EXPECT_EQ(file_text("fresh.txt"), "");
	EXPECT_EQ(mode_of("fresh.txt"), 0644u);

	write_text("real.txt", "old");
	symlink("real.txt", "link.txt");
	ASSERT_TRUE(file_replace("link.txt", "through the link", 16));
	EXPECT_EQ(file_text("real.txt"), "through the link");
	struct stat st;
	ASSERT_EQ(lstat("link.txt", &st), 0);
	EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";

	EXPECT_EQ(entries(), (std::vector<std::string>{"fresh.txt", "link.txt", "real.txt", "saved.txt"}));
}

// Where the file cannot be replaced nothing changes and nothing is left.
TEST(File, ReplaceThatCannotFinishChangesNothing) {
	TempDir dir;
	file_mkdir("taken"); // a directory with something in it: no rename over it
	write_text("taken/inside", "x");
	EXPECT_FALSE(file_replace("taken", "new", 3));
	EXPECT_FALSE(file_replace("missing/saved.txt", "new", 3)) << "no directory to write in";
	EXPECT_EQ(entries(), (std::vector<std::string>{"taken"}));
	EXPECT_EQ(file_text("taken/inside"), "x");
}

// A write that stops part-way (here the file size limit; a full disk or a
// crash alike) leaves the old file whole and no partial one beside it. The
// limit is set in the child process only.
TEST(FileDeathTest, ReplaceCutShortKeepsTheOldFile) {
	TempDir dir;
	const std::string old_text = "the old favourites\n";
	write_text("saved.txt", old_text);
	const std::string new_text(4096, 'n');
	EXPECT_EXIT(
	    {
		    signal(SIGXFSZ, SIG_IGN); // the write fails instead of ending the process
		    struct rlimit limit;
		    limit.rlim_cur = limit.rlim_max = 1024;
		    setrlimit(RLIMIT_FSIZE, &limit);
		    exit(file_replace("saved.txt", new_text.data(), new_text.size()) ? 0 : 3);
	    },
	    testing::ExitedWithCode(3), "");
	EXPECT_EQ(file_text("saved.txt"), old_text);
	EXPECT_EQ(entries(), (std::vector<std::string>{"saved.txt"}));
}

TEST(File, ExistenceAndDirectories) {
	TempDir dir;
	EXPECT_FALSE(file_exists("logs"));
	file_mkdir("logs");
	EXPECT_TRUE(file_exists("logs"));
	EXPECT_TRUE(file_dir_exists("logs"));
	fclose(fopen("plain", "wb"));
	EXPECT_TRUE(file_exists("plain"));
	EXPECT_FALSE(file_dir_exists("plain"));

	// What file_load is expected to load.
	EXPECT_TRUE(file_readable("plain"));
	EXPECT_FALSE(file_readable("logs")) << "a directory";
	EXPECT_FALSE(file_readable("missing"));
	fclose(fopen("locked", "wb"));
	chmod("locked", 0);
	// Root reads any file.
	EXPECT_EQ(file_readable("locked"), geteuid() == 0);
}

TEST(File, LittleEndianReadsAtAnyOffset) {
	const unsigned char bytes[] = {0xAA, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x3F};
	EXPECT_EQ(mem_read_u8(bytes, 0), 0xAA);
	EXPECT_EQ(mem_read_u16(bytes, 1), 0x1234);
	EXPECT_EQ(mem_read_i32(bytes, 3), -2);
	EXPECT_FLOAT_EQ(mem_read_f32(bytes, 7), 1.0f);
}

TEST(Random, FixedSequenceFromTheStart) {
	random_reset();
	// x = x * 214013 + 2531011 from x = 1, taking bits 16 … 30.
	const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
	for(int value : expected)
		EXPECT_EQ(random_next(), value);
	random_reset();
	EXPECT_EQ(random_next(), 41);
}

} // namespace
