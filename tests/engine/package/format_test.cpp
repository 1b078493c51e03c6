/*
 * Checks package reading at three levels: the compact index coding, the header and tables of a
 * whole file, and buffered reads through a stream. The index tests run on byte arrays in memory.
 * The table tests build one small valid sample, change a field or cut its bytes, write it to a
 * scratch folder and open it as a package, so a refusal can be traced to the change made. The
 * stream test sets the version on its package between reads, because the version decides which
 * string form is read.
 */
#include "package/package.h"
#include "package/packageformat.h"
#include "package/packagemanager.h"
#include "package/packagestream.h"

#include "core/file.h"
#include "packagefixture.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>

using namespace pkgtest;

namespace
{
	// Reads one index from the front of the bytes and reports through consumed how many it took.
	// Running out of bytes throws, so a decoder that reads too far fails the test instead of
	// reading past the vector.
	int32_t Decode(const Bytes& bytes, size_t* consumed = nullptr)
	{
		size_t pos = 0;
		int32_t value = DecodeCompactIndex([&]() -> uint8_t {
			if (pos >= bytes.size())
				throw std::out_of_range("compact index ran past its bytes");
			return bytes[pos++];
		});
		if (consumed)
			*consumed = pos;
		return value;
	}

	Bytes Encode(int32_t value)
	{
		// Five bytes are enough for 32 bits: the first holds six bits of the magnitude beside the
		// sign and continuation bits, and each later one holds seven, so five give room for 34.
		uint8_t out[5];
		int count = EncodeCompactIndex(value, out);
		return Bytes(out, out + count);
	}

	TEST(PackageFormat, CompactIndexByteForms)
	{
		struct Case
		{
			int32_t value;
			Bytes bytes;
		};
		// The byte forms of the file format, written out by hand.
		const Case cases[] = {
			{ 0, { 0x00 } },
			{ -1, { 0x81 } },
			{ 63, { 0x3F } },
			{ 64, { 0x40, 0x01 } },
			{ 8191, { 0x7F, 0x7F } },
			{ 8192, { 0x40, 0x80, 0x01 } },
			{ INT32_MAX, { 0x7F, 0xFF, 0xFF, 0xFF, 0x0F } },
			{ INT32_MIN + 1, { 0xFF, 0xFF, 0xFF, 0xFF, 0x0F } },
			{ 1048577, { 0x41, 0x80, 0x80, 0x01 } },
			{ -1048577, { 0xC1, 0x80, 0x80, 0x01 } },
		};
		// The groups of bits come lowest first. For 8192 the bytes 0x40 and 0x80 carry only the
		// continuation bit, and 0x01 is shifted by 6 + 7 = 13 places, giving 8192. Comparing with
		// bytes written by hand catches a mistake that encoder and decoder share, which a round
		// trip would let through.
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.value);
			EXPECT_EQ(Encode(c.value), c.bytes);
			EXPECT_EQ(Compact(c.value), c.bytes) << "the test's own encoder disagrees";
			size_t consumed = 0;
			EXPECT_EQ(Decode(c.bytes, &consumed), c.value);
			EXPECT_EQ(consumed, c.bytes.size());
		}
	}

	TEST(PackageFormat, CompactIndexRoundTrip)
	{
		// 63 to 64 and 8191 to 8192 are the steps where the encoding grows by a byte. INT32_MIN is
		// here because its magnitude does not fit in an int32_t.
		for (int32_t v : { 0, 63, 64, -1, 8191, 8192, INT32_MAX, INT32_MIN + 1, INT32_MIN, -64, -63 })
			EXPECT_EQ(Decode(Encode(v)), v) << v;

		std::mt19937 rng(1234);
		std::uniform_int_distribution<int32_t> all(INT32_MIN, INT32_MAX);
		std::uniform_int_distribution<int> bits(0, 31);
		for (int i = 0; i < 1000000; i++)
		{
			// Half of them short, so that every length of the encoding is covered.
			int32_t v = all(rng);
			// Four bytes hold 27 bits, so about 15 of 16 values drawn from the full range need
			// five bytes. Shifting by 0 to 31 places brings in the short lengths and keeps the
			// sign; a shift of 31 leaves 0 or -1.
			if (i & 1)
				v >>= bits(rng);
			uint8_t out[5];
			int count = EncodeCompactIndex(v, out);
			ASSERT_GE(count, 1);
			ASSERT_LE(count, 5);
			size_t pos = 0;
			// Past the encoded bytes this hands out 0xEE without moving pos, so reading too far
			// shows as a wrong value, while stopping early shows in pos.
			int32_t back = DecodeCompactIndex([&]() -> uint8_t { return pos < size_t(count) ? out[pos++] : 0xEE; });
			ASSERT_EQ(back, v);
			ASSERT_EQ(pos, size_t(count));
		}
	}

	TEST(PackageFormat, CompactIndexEdgeForms)
	{
		// A fifth byte with its top bit set still ends the index: the sixth byte is
		// not read.
		size_t consumed = 0;
		Decode({ 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0x12 }, &consumed);
		EXPECT_EQ(consumed, 5u);

		// -2^31: the magnitude 2^31 with the sign bit, negated without overflow.
		EXPECT_EQ(Decode({ 0xC0, 0x80, 0x80, 0x80, 0x10 }), INT32_MIN);
		// Magnitudes beyond 2^31 wrap instead of overflowing.
		EXPECT_EQ(Decode({ 0xFF, 0xFF, 0xFF, 0xFF, 0x7F }), 1);
		// The five bytes carry 34 one bits, of which the low 32 are kept: 0xFFFFFFFF, or -1. The
		// form above has the sign bit as well, which negates that to 1.
		EXPECT_EQ(Decode({ 0x7F, 0xFF, 0xFF, 0xFF, 0x7F }), -1);
		// Negative zero is zero.
		EXPECT_EQ(Decode({ 0x80 }), 0);
		// A continuation that carries no bits.
		EXPECT_EQ(Decode({ 0x40, 0x80, 0x00 }), 0);
	}

	class PackageFile : public ::testing::Test
	{
	protected:
		// Declared before the manager, so it is destroyed after it.
		qetest::ScratchFolder scratch{ "qe-pkgformat" };
		PackageManager manager{ UT469() };

		// The name becomes both the file name and the package name that the error texts quote.
		// Calls that leave it out all write to the same Fixture.u.
		Package* Open(const Bytes& bytes, const std::string& name = "Fixture")
		{
			std::filesystem::path path = scratch / (name + ".u");
			WriteFile(path, bytes);
			return NewPackage(&manager, NameString(name), path.string());
		}

		// A valid package that the tests then alter. References count from one in both directions:
		// -2 is the second import, 1 is the first export, and 0 is none. The second export gets no
		// data on purpose, and the negative licensee and flags show that the sign survives
		// reading.
		static Fixture Sample(int version)
		{
			Fixture f;
			f.Version = version;
			f.Licensee = -7;
			f.PackageFlags = 0x12345;
			f.Names = { "Core", "Package", "Class", "Thing", "Texture" };
			FixtureExport a;
			a.ClassRef = -2;
			a.Name = 3;
			a.Flags = 0x00070004;
			a.Data = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20 };
			FixtureExport b;
			b.ClassRef = 0;
			b.SuperRef = 1;
			b.OuterRef = 1;
			b.Name = 4;
			b.Flags = -1;
			f.Exports = { a, b };
			f.Imports = { { 0, 1, 0, 0 }, { 0, 2, -1, 4 } };
			return f;
		}
	};

	TEST_F(PackageFile, VersionsAndTheirHeaders)
	{
		// 60 and 99 are the ends of the accepted range. Between them, 63 and 64 lie on either side
		// of the change in how names are stored, and 67 and 68 on either side of the change in the
		// header.
		for (int version : { 60, 61, 63, 64, 67, 68, 69, 99 })
		{
			SCOPED_TRACE(version);
			Fixture f = Sample(version);
			if (version == 68)
				f.Generations = 3; // the reader must skip every pair, not just one
			Package* p = Open(f.Build(), "V" + std::to_string(version));
			EXPECT_EQ(p->version, version);
			EXPECT_EQ(p->licensee, -7);
			EXPECT_EQ(p->packageFlags, 0x12345);
			EXPECT_EQ(p->fileName, "V" + std::to_string(version) + ".u");
			EXPECT_EQ(p->extension, ".u");

			// Names: zero-terminated up to 63, with a compact length from 64.
			ASSERT_EQ(p->names.Count, 5u);
			EXPECT_EQ(p->names[0].Name.ToString(), "Core");
			EXPECT_EQ(p->names[4].Name.ToString(), "Texture");
			EXPECT_EQ(p->names[4].Flags, 0x00070010);

			// The GUID from 68 on; the heritage pair below.
			uint8_t zero[16] = {};
			if (version >= 68)
				EXPECT_EQ(std::memcmp(p->guid, f.Guid, 16), 0);
			else
				EXPECT_EQ(std::memcmp(p->guid, zero, 16), 0);

			ASSERT_EQ(p->exports.Count, 2u);
			const ExportTableEntry& a = p->exports[0];
			EXPECT_EQ(a.ClassRef, -2);
			EXPECT_EQ(a.SuperRef, 0);
			EXPECT_EQ(a.OuterRef, 0);
			EXPECT_EQ(a.ObjectName, 3);
			EXPECT_EQ(a.ObjectFlags, 0x00070004);
			EXPECT_EQ(a.SerialSize, 20);
			// The data starts right after the header. Its common part is 36 bytes; from 68 on, a
			// 16-byte GUID and a 4-byte count make 56, plus 8 for each generation, so three
			// generations give 80. Below 68 the 8-byte heritage pair makes 44.
			EXPECT_EQ(a.SerialOffset, version >= 68 ? 56 + 8 * f.Generations : 44);
			// An export without data has six fields and keeps -1 as its offset.
			const ExportTableEntry& b = p->exports[1];
			EXPECT_EQ(b.SuperRef, 1);
			EXPECT_EQ(b.OuterRef, 1);
			EXPECT_EQ(b.ObjectName, 4);
			EXPECT_EQ(b.ObjectFlags, -1);
			EXPECT_EQ(b.SerialSize, 0);
			EXPECT_EQ(b.SerialOffset, -1);

			ASSERT_EQ(p->imports.Count, 2u);
			EXPECT_EQ(p->imports[1].ClassPackage, 0);
			EXPECT_EQ(p->imports[1].ClassName, 2);
			EXPECT_EQ(p->imports[1].OuterRef, -1);
			EXPECT_EQ(p->imports[1].ObjectName, 4);
			EXPECT_EQ(p->objects.size(), 2u);
		}
	}

	TEST_F(PackageFile, RefusedFiles)
	{
		// 59 and 100 lie one step outside the accepted versions.
		EXPECT_ERROR_LINE(Open(Sample(59).Build()), "Unsupported unreal package version: Fixture");
		EXPECT_ERROR_LINE(Open(Sample(100).Build()), "Unsupported unreal package version: Fixture");
		EXPECT_ERROR_LINE(Open(Sample(-69).Build()), "Unsupported unreal package version: Fixture");

		Bytes wrong = Sample(69).Build();
		// Only the last of the four signature bytes changes, so comparing fewer than four would
		// let the file in.
		wrong[3] = 0x9F;
		// The error names the file, which may lie in any of the package folders.
		std::string fixturePath = (scratch / "Fixture.u").string();
		EXPECT_ERROR_LINE(Open(wrong), "Not an unreal package file: Fixture (" + fixturePath + ")");
		EXPECT_ERROR_LINE(Open(Bytes{ 'P', 'K', 3, 4, 0, 0, 0, 0 }), "Not an unreal package file: Fixture (" + fixturePath + ")");

		// A file that ends inside the header or a table: the file layer's error.
		Bytes full = Sample(69).Build();
		// 0 and 3 end before the signature is complete, 20 ends right after the name offset, and
		// 50 ends inside the GUID, which takes bytes 36 to 51.
		for (size_t length : { size_t(0), size_t(3), size_t(20), size_t(50) })
		{
			SCOPED_TRACE(length);
			EXPECT_ERROR_LINE(Open(Bytes(full.begin(), full.begin() + length)), "ReadFile failed");
		}
		// A table cut short is found by the size check before it is read.
		EXPECT_ERROR_LINE(Open(Bytes(full.begin(), full.end() - 1)), "Invalid import count or offset in package file: Fixture");
	}

	TEST_F(PackageFile, ImplausibleTablesFailBeforeAllocating)
	{
		struct Case
		{
			size_t at;
			int32_t value;
			const char* error;
		};
		const Case cases[] = {
			{ Fixture::NameCountAt, INT32_MAX, "Invalid name count or offset in package file: Fixture" },
			{ Fixture::NameCountAt, -1, "Invalid name count or offset in package file: Fixture" },
			{ Fixture::NameOffsetAt, INT32_MAX, "Invalid name count or offset in package file: Fixture" },
			{ Fixture::NameOffsetAt, -5, "Invalid name count or offset in package file: Fixture" },
			{ Fixture::ExportCountAt, 0x40000000, "Invalid export count or offset in package file: Fixture" },
			{ Fixture::ExportCountAt, INT32_MIN, "Invalid export count or offset in package file: Fixture" },
			{ Fixture::ExportOffsetAt, 1 << 30, "Invalid export count or offset in package file: Fixture" },
			{ Fixture::ImportCountAt, 100000, "Invalid import count or offset in package file: Fixture" },
			{ Fixture::ImportOffsetAt, -1, "Invalid import count or offset in package file: Fixture" },
			// The generation count of a version 68+ header.
			{ 52, INT32_MAX, "Invalid generation count in package file: Fixture" },
			{ 52, -3, "Invalid generation count in package file: Fixture" },
		};
		// Each case patches one field of a freshly built file, so no earlier patch carries over.
		// Not every value is absurd in itself: 100000 imports fail because so small a file cannot
		// hold them.
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.error);
			SCOPED_TRACE(c.value);
			Bytes bytes = Sample(69).Build();
			PatchI32(bytes, c.at, c.value);
			EXPECT_ERROR_LINE(Open(bytes), c.error);
		}
	}

	TEST_F(PackageFile, NameLengths)
	{
		// A version 64+ name whose length is negative or passes the end of the file.
		Fixture f = Sample(69);
		// With a single name and no exports or imports, the bytes from the name offset on can be
		// cut off and rewritten without harming another table.
		f.Names = { "Core" };
		f.Exports.clear();
		f.Imports.clear();
		Bytes bytes = f.Build();
		// The name offset is stored at byte 16, low byte first.
		int32_t nameOffset = int32_t(bytes[16] | bytes[17] << 8 | bytes[18] << 16 | bytes[19] << 24);

		Bytes negative = bytes;
		negative[size_t(nameOffset)] = 0x85; // -5
		EXPECT_ERROR_LINE(Open(negative), "Negative name length in package file: Fixture");

		Bytes huge = bytes;
		huge.resize(size_t(nameOffset));
		PutIndex(huge, INT32_MAX);
		huge.insert(huge.end(), { 'a', 'b', 0, 0, 0, 0, 0 });
		EXPECT_ERROR_LINE(Open(huge), "Name length past the end of the file in package file: Fixture");

		// A zero length gives the empty name; the text ends at the first zero byte.
		Bytes odd = bytes;
		odd.resize(size_t(nameOffset));
		// The length 6 counts both zeros and the text between them. The flags are read after all
		// six bytes, not after the first zero, though the name is just "ab".
		odd.insert(odd.end(), { 0x06, 'a', 'b', 0, 'c', 'd', 0 });
		PutI32(odd, 0);
		PatchI32(odd, Fixture::NameCountAt, 1);
		Package* p = Open(odd);
		ASSERT_EQ(p->names.Count, 1u);
		EXPECT_EQ(p->names[0].Name.ToString(), "ab");
	}

	TEST_F(PackageFile, RepeatedNameMapsToItsLastEntry)
	{
		Fixture f = Sample(69);
		f.Names = { "Core", "QeRepeated", "Class", "QEREPEATED", "Texture" };
		Package* p = Open(f.Build());
		// Names compare without regard to case, so entries 1 and 3 are one key: five entries give
		// four keys, and the later index, 3, wins.
		auto it = p->nameMap.find(NameString("qerepeated"));
		ASSERT_NE(it, p->nameMap.end());
		EXPECT_EQ(it->second, 3);
		EXPECT_EQ(p->nameMap.size(), 4u);
		// The table itself keeps both entries.
		EXPECT_EQ(p->GetName(1), NameString("QeRepeated"));
		EXPECT_EQ(p->GetName(3), NameString("QeRepeated"));
	}

	TEST_F(PackageFile, TableLookUpsAreChecked)
	{
		Package* p = Open(Sample(69).Build());
		EXPECT_ERROR_LINE(p->GetName(5), "Name index out of bounds!: Fixture (index 5, 5 names)");
		EXPECT_ERROR_LINE(p->GetName(-1), "Name index out of bounds!: Fixture (index -1, 5 names)");
		// Reference 0 means no import and gives null, not an error. A negative reference r stands
		// for entry -r - 1, so -2 finds entry 1 and -3 would need a third import. INT32_MIN has no
		// positive counterpart in 32 bits and must still be reported as out of bounds.
		EXPECT_EQ(p->GetImport(0), nullptr);
		EXPECT_EQ(p->GetImport(-2)->ObjectName, 4);
		EXPECT_ERROR_LINE(p->GetImport(1), "Expected an import table entry: Fixture (reference 1)");
		EXPECT_ERROR_LINE(p->GetImport(-3), "Import table entry out of bounds!: Fixture (reference -3, 2 imports)");
		EXPECT_ERROR_LINE(p->GetImport(INT32_MIN), "Import table entry out of bounds!: Fixture (reference -2147483648, 2 imports)");
		// GetExport takes a table index counted from zero, while GetObjectByRef takes a reference
		// counted from one, so 2 and 3 both ask for a third export.
		EXPECT_ERROR_LINE(p->GetExport(2), "Export table entry out of bounds!: Fixture (index 2, 2 exports)");
		EXPECT_ERROR_LINE(p->GetObjectByRef(3), "Invalid object reference: 3 in Fixture, which has 2 exports");
	}

	TEST(PackageStreamReads, IndexStringsAndBuffering)
	{
		// The stream over a plain file: compact indices, both name forms, seeks
		// back into and beyond its read-ahead buffer, and the end of the file.
		qetest::ScratchFolder scratch("qe-pkgstream");
		PackageManager manager(UT469());
		// This package has no file of its own here; the stream needs it for the version that
		// selects the string form.
		Package* p = NewPackageFromStrings(&manager, "Plain", "");

		Bytes bytes = { 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0x12 };
		bytes.insert(bytes.end(), { 'a', 'b', 0 });
		bytes.insert(bytes.end(), { 0x04, 'x', 'y', 0, 'z' });
		size_t bigAt = bytes.size();
		for (int i = 0; i < 40000; i++)
			bytes.push_back(uint8_t(i * 7));
		std::filesystem::path path = scratch / "plain.bin";
		WriteFile(path, bytes);

		PackageStream stream(p, File::OpenExisting(path.string()));
		EXPECT_EQ(stream.Size(), int64_t(bytes.size()));
		stream.ReadIndex();
		EXPECT_EQ(stream.Tell(), 5);
		// The two bytes are 0x12 and the "a" of the next string (0x61), low byte first. That read
		// runs into the string, hence the seek back to 6.
		EXPECT_EQ(stream.ReadInt16(), int16_t(0x6112));
		stream.Seek(6);
		p->version = 63;
		EXPECT_EQ(stream.ReadString(), "ab");
		p->version = 64;
		// The length 4 covers x, y, the zero and z, so the stream moves from 9 to 14 although the
		// text ends at the zero.
		EXPECT_EQ(stream.ReadString(), "xy");
		EXPECT_EQ(stream.Tell(), int64_t(bigAt));

		// One large read, then seeks on both sides of the buffer.
		Bytes big(40000);
		stream.ReadBytes(big.data(), big.size());
		EXPECT_TRUE(std::equal(big.begin(), big.end(), bytes.begin() + bigAt));
		stream.Seek(int64_t(bigAt) + 39990);
		EXPECT_EQ(uint8_t(stream.ReadInt16() & 0xff), uint8_t(39990 * 7));
		stream.Seek(1);
		EXPECT_EQ(stream.ReadInt32(), -1);
		stream.Seek(int64_t(bigAt) + 20000);
		int32_t at20000 = stream.ReadInt32();
		int32_t expected;
		// Copied with memcpy because the position, 14 + 20000, is not a multiple of four.
		std::memcpy(&expected, bytes.data() + bigAt + 20000, 4);
		EXPECT_EQ(at20000, expected);

		// Two bytes are left for a four-byte read, which must fail and not return a partial value.
		stream.Seek(int64_t(bytes.size()) - 2);
		EXPECT_ERROR_LINE(stream.ReadInt32(), "ReadFile failed");
	}
}
