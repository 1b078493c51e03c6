#include "app/sha1.h"

#include "scratch.h"
#include "unprivileged.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
	// The digest of the system's own sha1sum.
	std::string SystemDigest(const fs::path& file)
	{
		qetest::CommandResult result = qetest::RunCommand("sha1sum < '" + file.string() + "'", "");
		EXPECT_EQ(result.status, 0);
		return result.output.substr(0, 40);
	}

	std::string RandomBytes(size_t size, uint32_t seed)
	{
		std::mt19937 generator(seed);
		std::string bytes(size, '\0');
		for (char& c : bytes)
			c = (char)(generator() & 0xFF);
		return bytes;
	}

	void WriteFile(const fs::path& path, const std::string& bytes)
	{
		std::ofstream file(path, std::ios::binary);
		file.write(bytes.data(), (std::streamsize)bytes.size());
	}

	TEST(SHA1File, EqualsSha1sumAtEveryBlockBoundary)
	{
		qetest::ScratchFolder scratch("qe-sha1");
		// Around the places where the length field fits the last block or needs
		// one more, and a file large enough to be read in several pieces.
		for (size_t size : { 0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1 << 20, (1 << 20) + 13 })
		{
			SCOPED_TRACE(size);
			fs::path file = scratch / ("f" + std::to_string(size));
			WriteFile(file, RandomBytes(size, (uint32_t)size));
			std::string digest = SHA1File(file.string());
			EXPECT_EQ(digest.size(), 40u);
			EXPECT_EQ(digest, SystemDigest(file));
		}
	}

	TEST(SHA1File, KnownDigests)
	{
		qetest::ScratchFolder scratch("qe-sha1");
		WriteFile(scratch / "empty", "");
		WriteFile(scratch / "abc", "abc");
		// FIPS 180 examples; the first has a leading zero digit in no word, the
		// second checks the two-block message.
		EXPECT_EQ(SHA1File((scratch / "empty").string()), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
		EXPECT_EQ(SHA1File((scratch / "abc").string()), "a9993e364706816aba3e25717850c26c9cd0d89d");
		WriteFile(scratch / "two", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq");
		EXPECT_EQ(SHA1File((scratch / "two").string()), "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
	}

	TEST(SHA1File, ByteByByteAndInPiecesAgree)
	{
		std::string bytes = RandomBytes(1000, 7);
		sha1::SHA1 whole, single;
		whole.Add(bytes.data(), 3);
		whole.Add(bytes.data() + 3, 200);
		whole.Add(bytes.data() + 203, bytes.size() - 203);
		for (char c : bytes)
			single.AddByte((uint8_t)c);
		uint8_t a[20], b[20];
		whole.Final(a);
		single.Final(b);
		EXPECT_EQ(sha1::ToHex(a), sha1::ToHex(b));
	}

	TEST(SHA1File, WhatIsNoReadableFileGivesTheEmptyText)
	{
		qetest::ScratchFolder scratch("qe-sha1");
		fs::create_directory(scratch / "folder");
		ASSERT_EQ(mkfifo((scratch / "pipe").c_str(), 0600), 0);
		fs::create_symlink(scratch / "nowhere", scratch / "dangling");
		EXPECT_EQ(SHA1File((scratch / "missing").string()), "");
		EXPECT_EQ(SHA1File((scratch / "folder").string()), "");
		EXPECT_EQ(SHA1File((scratch / "dangling").string()), "");
		// A named pipe would wait for a writer forever if it were opened.
		EXPECT_EQ(SHA1File((scratch / "pipe").string()), "");
		EXPECT_EQ(SHA1File(""), "");

		// A file we may not read (root reads anything: the case runs as "nobody").
		qetest::RunUnprivileged([] {
			qetest::ScratchFolder own("qe-sha1-locked");
			WriteFile(own / "locked", "x");
			fs::permissions(own / "locked", fs::perms::none);
			EXPECT_EQ(SHA1File((own / "locked").string()), "");
		});

		// A link to a file is that file.
		WriteFile(scratch / "target", "abc");
		fs::create_symlink(scratch / "target", scratch / "link");
		EXPECT_EQ(SHA1File((scratch / "link").string()), "a9993e364706816aba3e25717850c26c9cd0d89d");
	}
}
