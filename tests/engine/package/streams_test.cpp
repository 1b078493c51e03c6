#include "package/exportstream.h"
#include "package/objectstream.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/packagestream.h"

#include "package/ufield.h"
#include "core/file.h"
#include "packagefixture.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

using namespace pkgtest;

namespace
{
	class ObjectStreams : public ::testing::Test
	{
	protected:
		PackageManager manager{ UT469() };
		Package* package = NewPackageFromStrings(&manager, "StreamPkg", "");

		std::shared_ptr<ObjectStream> Over(const Bytes& bytes, int32_t offset = 0)
		{
			auto data = std::make_unique<uint8_t[]>(bytes.size() + 8);
			std::copy(bytes.begin(), bytes.end(), data.get());
			return std::make_shared<ObjectStream>(package, std::move(data), offset, int32_t(bytes.size()), NameString("QeObj"), nullptr);
		}
	};

	TEST_F(ObjectStreams, EmptyStream)
	{
		ObjectStream empty(package, NameString("QeEmpty"), nullptr);
		EXPECT_TRUE(empty.IsEmpty());
		EXPECT_EQ(empty.GetSize(), 0);
		EXPECT_EQ(empty.GetOffset(), 0);
		EXPECT_ERROR_LINE(empty.ReadUInt8(), "Unexpected end of file");
		EXPECT_ERROR_LINE(empty.ReadIndex(), "Unexpected end of file");
		package->version = 64;
		EXPECT_ERROR_LINE(empty.ReadString(), "Unexpected end of file");
		package->version = 63;
		EXPECT_ERROR_LINE(empty.ReadString(), "Unexpected end of file");
		empty.Seek(0);
		empty.Skip(0);
		EXPECT_ERROR_LINE(empty.Skip(1), "ObjectStream::Skip: Unexpected end of file in StreamPkg (1 bytes at offset 0 of the 0 bytes of object QeEmpty)");
	}

	TEST_F(ObjectStreams, Primitives)
	{
		auto s = Over({ 0xAB, 0x34, 0x12, 0x78, 0x56, 0x34, 0x92, 0x00, 0x00, 0xC0, 0x3F, 0x40, 0x01, 0x07 });
		EXPECT_EQ(s->ReadUInt8(), 0xAB);
		EXPECT_EQ(s->ReadUInt16(), 0x1234);
		EXPECT_EQ(s->ReadInt32(), int32_t(0x92345678));
		EXPECT_EQ(s->ReadFloat(), 1.5f);
		EXPECT_EQ(s->ReadIndex(), 64);
		EXPECT_EQ(s->GetPosition(), 13u);
		EXPECT_EQ(s->ReadUInt8(), 7);
		EXPECT_TRUE(s->IsEnd());
		EXPECT_ERROR_LINE(s->ReadUInt8(), "Unexpected end of file");

		// A read that would pass the end reads nothing.
		auto t = Over({ 1, 2, 3 });
		EXPECT_ERROR_LINE(t->ReadInt32(), "Unexpected end of file");
		EXPECT_EQ(t->GetPosition(), 0u);
		uint8_t three[3];
		t->ReadBytes(three, 3);
		EXPECT_EQ(three[2], 3);

		// An index that ends with the data, and one whose fifth byte has bit 7 set.
		EXPECT_ERROR_LINE(Over({ 0x40, 0x80 })->ReadIndex(), "Unexpected end of file");
		auto u = Over({ 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0x12 });
		u->ReadIndex();
		EXPECT_EQ(u->GetPosition(), 5u);
		EXPECT_EQ(u->ReadUInt8(), 0x12);
	}

	TEST_F(ObjectStreams, ViewsReadInPlace)
	{
		auto s = Over({ 'a', 'b', 'c', 'd', 'e' }, 100);
		EXPECT_EQ(s->ReadView(2), "ab");
		EXPECT_EQ(s->Tell(), 102);
		EXPECT_EQ(s->ReadView(0), "");
		// A view past the end reads nothing, like any other read.
		EXPECT_ERROR_LINE(s->ReadView(4), "Unexpected end of file");
		EXPECT_ERROR_LINE(s->ReadView(UINT64_MAX), "Unexpected end of file");
		EXPECT_EQ(s->GetPosition(), 2u);
		std::string_view rest = s->ReadView(3);
		EXPECT_EQ(rest, "cde");
		EXPECT_TRUE(s->IsEnd());
		ObjectStream empty(package, NameString("QeEmpty"), nullptr);
		EXPECT_ERROR_LINE(empty.ReadView(1), "Unexpected end of file");
	}

	TEST_F(ObjectStreams, Strings)
	{
		struct Case
		{
			int version;
			Bytes bytes;
			const char* result; // null: the error below
			uint64_t position;
			const char* error;
		};
		const Case cases[] = {
			{ 64, { 0x01, 0x00 }, "", 2, nullptr },
			{ 64, { 0x00, 'z' }, "", 1, nullptr },
			{ 64, { 0x04, 'a', 'b', 0, 'c', 'z' }, "ab", 5, nullptr },
			{ 64, { 0x04, 'a', 'b', 'c', 'd' }, "abcd", 5, nullptr },
			// -3: UTF-16 units; every zero unit at the end is dropped.
			{ 64, { 0x83, 'h', 0, 'i', 0, 0, 0 }, "hi", 7, nullptr },
			{ 64, { 0x83, 'h', 0, 0, 0, 0, 0 }, "h", 7, nullptr },
			{ 64, { 0x82, 0xE9, 0x00, 0xAC, 0x20 }, "\xC3\xA9\xE2\x82\xAC", 5, nullptr },
			// Up to the first zero unit, whatever follows it; a unit whose
			// low byte is ASCII but whose high byte is not zero is no ASCII.
			{ 64, { 0x83, 'h', 0, 0, 0, 'i', 0 }, "h", 7, nullptr },
			{ 64, { 0x83, 'h', 0, 0, 0, 0xAC, 0x20 }, "h", 7, nullptr },
			{ 64, { 0x82, 'A', 0x01, 'b', 0 }, "\xC5\x81" "b", 5, nullptr },
			{ 64, { 0x82, 0x80, 0x00, 0, 0 }, "\xC2\x80", 5, nullptr },
			{ 64, { 0x82, 0, 0, 'a', 0 }, "", 5, nullptr },
			{ 99, { 0x83, 'h', 0, 'i', 0 }, nullptr, 0, "Unexpected end of file" },
			{ 64, { 0x05, 'a', 'b' }, nullptr, 0, "Unexpected end of file" },
			{ 64, { 0x40 }, nullptr, 0, "Unexpected end of file" },
			// 1048576 bytes are allowed (the data just isn't there); one more is not.
			{ 64, { 0x40, 0x80, 0x80, 0x01, 'a' }, nullptr, 0, "Unexpected end of file" },
			{ 64, { 0x41, 0x80, 0x80, 0x01, 'a' }, nullptr, 0, "ObjectStream::ReadString: Invalid size in StreamPkg (length 1048577 at offset 4 of object QeObj)" },
			{ 64, { 0xC1, 0x80, 0x80, 0x01, 'a' }, nullptr, 0, "ObjectStream::ReadString: Invalid size in StreamPkg (length -1048577 at offset 4 of object QeObj)" },
			{ 64, { 0xFF, 0xFF, 0xFF, 0xFF, 0x0F }, nullptr, 0, "ObjectStream::ReadString: Invalid size in StreamPkg (length -2147483647 at offset 5 of object QeObj)" },
			{ 64, { 0xC0, 0x80, 0x80, 0x80, 0x10 }, nullptr, 0, "ObjectStream::ReadString: Invalid size in StreamPkg (length -2147483648 at offset 5 of object QeObj)" },
			// Up to 63: bytes up to and including a zero byte, no length.
			{ 63, { 'a', 'b', 0, 'c' }, "ab", 3, nullptr },
			{ 63, { 0, 'c' }, "", 1, nullptr },
			{ 60, { 0x04, 'a', 'b', 0 }, "\x04" "ab", 4, nullptr },
			{ 63, { 'a', 'b', 'c' }, nullptr, 0, "Unexpected end of file" },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(testing::Message() << "version " << c.version << ", case " << (&c - cases));
			package->version = c.version;
			auto s = Over(c.bytes, 500);
			if (c.result)
			{
				EXPECT_EQ(s->ReadString(), std::string(c.result));
				EXPECT_EQ(s->GetPosition(), c.position);
			}
			else
			{
				EXPECT_ERROR_LINE(s->ReadString(), c.error);
			}
		}
	}

	TEST_F(ObjectStreams, SeekAndSkip)
	{
		auto s = Over(Bytes(10, 0x55), 1000);
		s->Seek(1000);
		EXPECT_EQ(s->GetPosition(), 0u);
		s->Seek(1010);
		EXPECT_EQ(s->GetPosition(), 10u);
		EXPECT_TRUE(s->IsEnd());
		s->Seek(1004);
		EXPECT_EQ(s->Tell(), 1004);
		EXPECT_ERROR_LINE(s->Seek(1011), "ObjectStream::Seek: Unexpected end of file in StreamPkg (position 1011, object QeObj at 1000, 10 bytes)");
		EXPECT_ERROR_LINE(s->Seek(999), "ObjectStream::Seek: Seeking outside object in StreamPkg (position 999, object QeObj at 1000, 10 bytes)");
		EXPECT_ERROR_LINE(s->Seek(-1), "ObjectStream::Seek: Seeking outside object in StreamPkg (position -1, object QeObj at 1000, 10 bytes)");
		EXPECT_ERROR_LINE(s->Seek(INT64_MAX), "ObjectStream::Seek: Unexpected end of file in StreamPkg (position 9223372036854775807, object QeObj at 1000, 10 bytes)");
		EXPECT_EQ(s->GetPosition(), 4u);

		s->Skip(6);
		EXPECT_TRUE(s->IsEnd());
		s->Seek(1000);
		EXPECT_ERROR_LINE(s->Skip(11), "ObjectStream::Skip: Unexpected end of file in StreamPkg (11 bytes at offset 0 of the 10 bytes of object QeObj)");
		EXPECT_ERROR_LINE(s->Skip(INT64_MAX), "ObjectStream::Skip: Unexpected end of file in StreamPkg (9223372036854775807 bytes at offset 0 of the 10 bytes of object QeObj)");
		EXPECT_ERROR_LINE(s->Skip(-1), "ObjectStream::Skip: Unexpected end of file in StreamPkg (-1 bytes at offset 0 of the 10 bytes of object QeObj)");
		EXPECT_EQ(s->GetPosition(), 0u);
	}

	TEST_F(ObjectStreams, NamesAndObjects)
	{
		package->names.Add(NameTableEntry{ NameString("QeFirst"), 0 });
		package->names.Add(NameTableEntry{ NameString("QeSecond"), 0 });
		EXPECT_EQ(Over({ 0x01 })->ReadName(), NameString("QeSecond"));
		EXPECT_ERROR_LINE(Over({ 0x02 })->ReadName(), "Name index out of bounds!: StreamPkg (index 2, 2 names)");
		EXPECT_ERROR_LINE(Over({ 0x81 })->ReadName(), "Name index out of bounds!: StreamPkg (index -1, 2 names)");

		// One export whose object already exists: a widget of a script class.
		UClass* widgetClass = AllocNativeObject<UClass>(NameString("QeWidgetClass"), nullptr, 0);
		UObject* widget = AllocNativeObject<UObject>(NameString("QeWidget"), widgetClass, 0);
		ExportTableEntry entry;
		entry.ObjectName = 0;
		package->exports.Add(entry);
		package->objects.push_back(widget);

		EXPECT_EQ(Over({ 0x01 })->ReadObject<UObject>(), widget);
		EXPECT_EQ(widget->Package, package);
		EXPECT_EQ(Over({ 0x00 })->ReadObject<UClass>(), nullptr);
		EXPECT_ERROR_LINE(Over({ 0x01 })->ReadObject<UClass>(), "Could not cast object QeWidget (class QeWidgetClass) to class UClass");
		EXPECT_ERROR_LINE(Over({ 0x02 })->ReadObject<UObject>(), "Invalid object reference: 2 in StreamPkg, which has 1 exports");
		EXPECT_ERROR_LINE(Over({ 0x81 })->ReadObject<UObject>(), "Import table entry out of bounds!: StreamPkg (reference -1, 0 imports)");
	}

	class ExportStreams : public ::testing::Test
	{
	protected:
		qetest::ScratchFolder scratch{ "qe-pkgstreams" };
		PackageManager manager{ UT469() };

		Package* Open(const Fixture& f, const std::string& name)
		{
			std::filesystem::path path = scratch / (name + ".u");
			WriteFile(path, f.Build());
			return NewPackage(&manager, NameString(name), path.string());
		}

		static Fixture WithData(std::vector<Bytes> blobs)
		{
			Fixture f;
			f.Names = { "QeA", "QeB", "QeC" };
			for (size_t i = 0; i < blobs.size(); i++)
			{
				FixtureExport e;
				e.Name = int32_t(i % 3);
				e.Data = blobs[i];
				f.Exports.push_back(e);
			}
			return f;
		}
	};

	TEST_F(ExportStreams, OpensTheExportsBytes)
	{
		Bytes big(5000);
		for (size_t i = 0; i < big.size(); i++)
			big[i] = uint8_t(i * 13 + 1);
		Package* p = Open(WithData({ { 9, 8, 7 }, {}, big }), "QeData");

		auto first = p->OpenObjectStream(0, NameString("QeA"), nullptr);
		EXPECT_EQ(first->GetSize(), 3);
		EXPECT_EQ(first->GetOffset(), p->exports[0].SerialOffset);
		EXPECT_EQ(first->ReadUInt8(), 9);
		first->Seek(first->GetOffset() + 2);
		EXPECT_EQ(first->ReadUInt8(), 7);
		EXPECT_ERROR_LINE(first->ReadUInt8(), "Unexpected end of file");

		// An export of serial size 0: a stream without data.
		auto none = p->OpenObjectStream(1, NameString("QeB"), nullptr);
		EXPECT_TRUE(none->IsEmpty());
		EXPECT_EQ(none->GetOffset(), 0);
		EXPECT_ERROR_LINE(none->ReadUInt8(), "Unexpected end of file");

		auto third = p->OpenObjectStream(2, NameString("QeC"), nullptr);
		Bytes back(big.size());
		third->ReadBytes(back.data(), back.size());
		EXPECT_EQ(back, big);
		EXPECT_TRUE(third->IsEnd());

		EXPECT_ERROR_LINE(p->OpenObjectStream(3, NameString("QeA"), nullptr), "Export table entry out of bounds!: QeData (index 3, 3 exports)");
	}

	TEST_F(ExportStreams, DataOutsideTheFileFailsWhenOpened)
	{
		// The package opens; the damaged export fails when its data is asked for,
		// before anything is allocated for it.
		Package* p = Open(WithData({ Bytes(16, 1) }), "QeRange");
		int64_t fileSize = int64_t(std::filesystem::file_size(scratch / "QeRange.u"));
		struct Case
		{
			int64_t offset;
			int32_t size;
			bool fits;
		};
		const Case cases[] = {
			{ fileSize - 16, 16, true },
			{ 0, int32_t(fileSize), true },
			{ fileSize - 15, 16, false },
			{ -1, 16, false },
			{ 0, INT32_MAX, false },
			{ INT32_MAX, INT32_MAX, false },
			{ INT32_MIN, 1, false },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(testing::Message() << c.offset << " + " << c.size);
			p->exports[0].SerialOffset = int32_t(c.offset);
			p->exports[0].SerialSize = c.size;
			if (c.fits)
				EXPECT_EQ(p->OpenObjectStream(0, NameString("QeA"), nullptr)->GetSize(), c.size);
			else
				EXPECT_ERROR_LINE(p->OpenObjectStream(0, NameString("QeA"), nullptr), "Object data of QeA lies outside the package file: QeRange");
		}
	}

	TEST_F(ExportStreams, StreamCacheKeepsTenMostRecentFirst)
	{
		std::vector<Package*> packages;
		for (int i = 0; i < 11; i++)
			packages.push_back(Open(WithData({ { uint8_t(i) } }), "QeCache" + std::to_string(i)));

		auto oldest = manager.GetPackageStream(packages[0]);
		for (int i = 1; i < 10; i++)
			manager.GetPackageStream(packages[i]);
		EXPECT_EQ(manager.packageStreams.size(), 10u);
		EXPECT_EQ(manager.packageStreams.front().package, packages[9]);
		EXPECT_EQ(manager.packageStreams.back().package, packages[0]);

		// Taking a stream again moves it to the front and gives the same stream.
		EXPECT_EQ(manager.GetPackageStream(packages[0]), oldest);
		EXPECT_EQ(manager.packageStreams.front().package, packages[0]);

		// An eleventh drops the least recently used (now packages[1]).
		manager.GetPackageStream(packages[10]);
		EXPECT_EQ(manager.packageStreams.size(), 10u);
		EXPECT_EQ(manager.packageStreams.front().package, packages[10]);
		for (const auto& open : manager.packageStreams)
			EXPECT_NE(open.package, packages[1]);

		// Every package still streams, through a reopened file where needed.
		for (int i = 0; i < 11; i++)
			EXPECT_EQ(packages[i]->OpenObjectStream(0, NameString("QeA"), nullptr)->ReadUInt8(), i);
		EXPECT_EQ(manager.packageStreams.size(), 10u);

		manager.CloseAllPackageStreams();
		EXPECT_TRUE(manager.packageStreams.empty());
		// A stream held elsewhere stays usable.
		oldest->Seek(0);
		EXPECT_EQ(uint32_t(oldest->ReadInt32()), 0x9E2A83C1u);
	}

	TEST_F(ExportStreams, ObjectStreamOutlivesItsPackageStream)
	{
		// Streams of two packages taken in turn, then the cache emptied under
		// them (as nested loads of many packages may do): each object stream
		// still reads its own export's bytes.
		Package* first = Open(WithData({ { 0x11, 0x12 } }), "QeOutliveA");
		Package* second = Open(WithData({ { 0x21, 0x22 } }), "QeOutliveB");
		ObjectStream a = first->ExportStream(0, NameString("QeA"), nullptr);
		ObjectStream b = second->ExportStream(0, NameString("QeA"), nullptr);
		ObjectStream again = first->ExportStream(0, NameString("QeA"), nullptr);
		EXPECT_EQ(manager.packageStreams.front().package, first);
		manager.CloseAllPackageStreams();
		manager.UnloadPackage(first);
		EXPECT_EQ(a.ReadUInt8(), 0x11);
		EXPECT_EQ(b.ReadUInt8(), 0x21);
		EXPECT_EQ(again.ReadUInt8(), 0x11);
		EXPECT_EQ(a.ReadUInt8(), 0x12);
		EXPECT_EQ(b.ReadUInt8(), 0x22);
		// A later stream reads the file again.
		EXPECT_EQ(first->ExportStream(0, NameString("QeA"), nullptr).ReadUInt8(), 0x11);
	}

	TEST_F(ExportStreams, TheFileBudgetFollowsTheFileItsStreamOpens)
	{
		// Sized for the file when its stream opens, and again when a stream
		// opens over the file that a save put in its place.
		Package* p = Open(WithData({ { 0x31, 0x32 } }), "QeBudgetFollows");
		const std::filesystem::path path = scratch / "QeBudgetFollows.u";
		EXPECT_EQ(p->arrayMemory.Total(), PackageLimits::ArrayMemoryBase);
		EXPECT_EQ(p->ExportStream(0, NameString("QeA"), nullptr).ReadUInt8(), 0x31);
		EXPECT_EQ(p->arrayMemory.Total(), PackageLimits::ArrayMemoryFor(std::filesystem::file_size(path)));

		const std::filesystem::path larger = scratch / "QeBudgetFollows.new";
		WriteFile(larger, WithData({ { 0x31, 0x32 }, Bytes(70000, 0x5A) }).Build());
		std::filesystem::rename(larger, path);
		const uint64_t largerSize = std::filesystem::file_size(path);
		ASSERT_GT(largerSize, 70000u);
		// Still the stream over the old file, until the package lets it go.
		p->ExportStream(0, NameString("QeA"), nullptr);
		EXPECT_LT(p->arrayMemory.Total(), PackageLimits::ArrayMemoryFor(largerSize));
		manager.UnloadPackage(p);
		p->ExportStream(0, NameString("QeA"), nullptr);
		EXPECT_EQ(p->arrayMemory.Total(), PackageLimits::ArrayMemoryFor(largerSize));
	}

	TEST_F(ObjectStreams, IndexFormsAsTheFormatDecodes)
	{
		// One-byte forms (read in place) and longer ones, signs included, each
		// followed by a marker byte; the same values read back to back.
		const int32_t values[] = { 0, 1, 63, -1, -63, 64, -64, 8191, -8192, 123456, -2000000, INT32_MAX, INT32_MIN + 1 };
		Bytes all;
		for (int32_t value : values)
		{
			uint8_t encoded[5];
			int count = EncodeCompactIndex(value, encoded);
			Bytes one(encoded, encoded + count);
			one.push_back(0x5A);
			auto s = Over(one);
			EXPECT_EQ(s->ReadIndex(), value);
			EXPECT_EQ(s->GetPosition(), uint64_t(count)) << value;
			EXPECT_EQ(s->ReadUInt8(), 0x5A);
			all.insert(all.end(), encoded, encoded + count);
		}
		auto s = Over(all);
		for (int32_t value : values)
			EXPECT_EQ(s->ReadIndex(), value);
		EXPECT_TRUE(s->IsEnd());
		EXPECT_ERROR_LINE(s->ReadIndex(), "Unexpected end of file");

		// "Minus zero" (0x80) is zero; 0xBF is -63.
		EXPECT_EQ(Over({ 0x80 })->ReadIndex(), 0);
		EXPECT_EQ(Over({ 0xBF })->ReadIndex(), -63);
		// A long form cut off by the end of the data.
		EXPECT_ERROR_LINE(Over({ 0xC1 })->ReadIndex(), "Unexpected end of file");
	}

	TEST_F(ObjectStreams, EveryLongIndexShapeReadsAsTheByteDecoderReadsIt)
	{
		// Each length with every continuation and sign bit pattern, and bytes
		// of every kind after it (a fifth byte with its continuation bit set
		// still ends the index), read in place and one byte at a time alike.
		const uint8_t fillers[] = { 0x00, 0x7F, 0x80, 0xFF, 0xC5 };
		for (int length = 1; length <= 5; length++)
		{
			for (uint8_t fill : fillers)
			{
				for (uint8_t sign : { uint8_t(0x00), uint8_t(0x80) })
				{
					Bytes bytes(8, fill);
					bytes[0] = uint8_t(sign | (length > 1 ? 0x40 : 0x00) | (fill & 0x3F));
					for (int i = 1; i < length; i++)
						bytes[size_t(i)] = uint8_t((i + 1 < length ? 0x80 : 0x00) | (fill & 0x7F));
					if (length == 5)
						bytes[4] = fill;
					size_t at = 0;
					int32_t expected = DecodeCompactIndex([&]() { return bytes[at++]; });
					ASSERT_EQ(at, size_t(length));
					auto s = Over(bytes);
					EXPECT_EQ(s->ReadIndex(), expected) << length << " " << int(fill);
					EXPECT_EQ(s->GetPosition(), uint64_t(length));
				}
			}
		}
	}

	TEST_F(ObjectStreams, IndexFormsNearTheEndOfTheData)
	{
		// Every form with zero to five bytes after it, and cut one byte short
		// with the cut-off byte still in memory past the data's end: the end
		// of the data is where reading stops, however much lies beyond it.
		const int32_t values[] = { 64, -64, 8191, -8192, 8192, 1048575, 1048576, -123456789, INT32_MAX, INT32_MIN + 1 };
		for (int32_t value : values)
		{
			uint8_t encoded[5];
			int count = EncodeCompactIndex(value, encoded);
			for (int slack = 0; slack <= 5; slack++)
			{
				Bytes bytes = { 0x07 };
				bytes.insert(bytes.end(), encoded, encoded + count);
				bytes.insert(bytes.end(), size_t(slack), uint8_t(0xFF));
				auto s = Over(bytes);
				EXPECT_EQ(s->ReadIndex(), 7);
				EXPECT_EQ(s->ReadIndex(), value) << value << " with " << slack;
				EXPECT_EQ(s->GetPosition(), uint64_t(1 + count)) << value << " with " << slack;
			}
			Bytes cut = { 0x07 };
			cut.insert(cut.end(), encoded, encoded + count);
			auto whole = std::make_unique<uint8_t[]>(cut.size() + 8);
			std::copy(cut.begin(), cut.end(), whole.get());
			std::fill(whole.get() + cut.size(), whole.get() + cut.size() + 8, uint8_t(0xFF));
			ObjectStream s(package, std::move(whole), 0, int32_t(cut.size() - 1), NameString("QeCut"), nullptr);
			EXPECT_EQ(s.ReadIndex(), 7);
			EXPECT_ERROR_LINE(s.ReadIndex(), "Unexpected end of file");
		}
	}

	TEST(PackageFileBuffers, GivenBackAndReused)
	{
		// A file large enough for a buffer of its own, read, dropped and read
		// again: the second read gets the same memory, kept in between, and the
		// bytes of the file, not what an earlier file left there.
		qetest::ScratchFolder folder("qe-filebuffers");
		const size_t size = 300 * 1024;
		std::vector<uint8_t> first(size), second(size - 1000);
		for (size_t i = 0; i < first.size(); i++)
			first[i] = uint8_t(i * 7);
		for (size_t i = 0; i < second.size(); i++)
			second[i] = uint8_t(i * 13 + 1);
		std::string firstPath = (folder / "first.u").string();
		std::string secondPath = (folder / "second.u").string();
		File::WriteAllBytes(firstPath, first.data(), first.size());
		File::WriteAllBytes(secondPath, second.data(), second.size());

		// Without kept buffers (the address sanitizer's builds) only the bytes are checked.
		const bool keeps = PackageFileBytes::KeepsBuffers();
		size_t keptBefore = PackageFileBytes::KeptBufferBytes();
		const uint8_t* memory = nullptr;
		{
			auto file = File::OpenExisting(firstPath);
			std::shared_ptr<const PackageFileBytes> bytes = PackageFileBytes::Read(*file);
			ASSERT_EQ(bytes->Size, int64_t(size));
			EXPECT_EQ(std::memcmp(bytes->Data.get(), first.data(), size), 0);
			memory = bytes->Data.get();
		}
		size_t keptBetween = PackageFileBytes::KeptBufferBytes();
		if (keeps)
			EXPECT_GE(keptBetween, keptBefore + size);
		else
			EXPECT_EQ(keptBetween, 0u);
		{
			auto file = File::OpenExisting(secondPath);
			std::shared_ptr<const PackageFileBytes> bytes = PackageFileBytes::Read(*file);
			ASSERT_EQ(bytes->Size, int64_t(second.size()));
			EXPECT_EQ(std::memcmp(bytes->Data.get(), second.data(), second.size()), 0);
			if (keeps)
			{
				EXPECT_EQ(bytes->Data.get(), memory);
				EXPECT_LT(PackageFileBytes::KeptBufferBytes(), keptBetween);
			}
		}
		// Loads of the same file over and over keep what is kept from growing.
		for (int i = 0; i < 20; i++)
		{
			auto file = File::OpenExisting(firstPath);
			auto bytes = PackageFileBytes::Read(*file);
			EXPECT_EQ(bytes->Data.get()[size - 1], first[size - 1]);
		}
		EXPECT_EQ(PackageFileBytes::KeptBufferBytes(), keptBetween);
	}
}
