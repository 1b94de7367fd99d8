#include "core/file.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
