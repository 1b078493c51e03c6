// The name, export and import tables read from files built byte by byte:
// compact indices of every length, entries far from the file's end and right
// at it, names with and without their zero, and tables cut short.
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/objectstream.h"
#include "package/packagestream.h"
#include "package/uobject.h"

#include "packagefixture.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

using namespace pkgtest;

namespace
{
	// Values whose compact forms take one to five bytes, with their edges.
	const int32_t IndexValues[] = {
		0, 1, -1, 63, -63, 64, -64, 8191, -8191, 8192, -8192, 1048575, 1048576, -1048576, 134217727, 134217728, -134217728, INT32_MAX, INT32_MIN + 1,
		INT32_MIN,
	};
	constexpr size_t ValueCount = sizeof(IndexValues) / sizeof(IndexValues[0]);

	int32_t Value(size_t i) { return IndexValues[i % ValueCount]; }

	class PackageTableReads : public ::testing::Test
	{
	protected:
		qetest::ScratchFolder scratch{ "qe-tablereads" };
		PackageManager manager{ UT469() };

		Package* Open(const Bytes& bytes, const std::string& name = "Fixture")
		{
			std::filesystem::path path = scratch / (name + ".u");
			WriteFile(path, bytes);
			return NewPackage(&manager, NameString(name), path.string());
		}

		// A version 69 file of a few names, then the export table of count
		// entries written by hand (every field from IndexValues), then the import
		// table, then trailing bytes. With longestLast the last entry of each
		// table has every compact index at its longest, five bytes.
		static Bytes ExportsAndImports(size_t exportCount, size_t importCount, size_t trailing, bool longestLast = false)
		{
			auto field = [&](size_t i, size_t count, size_t k) { return longestLast && i + 1 == count ? INT32_MIN + int32_t(k) : Value(i + k); };
			Fixture f;
			f.Names = { "Core", "Package", "Class" };
			Bytes bytes = f.Build();
			PatchI32(bytes, Fixture::ExportCountAt, int32_t(exportCount));
			PatchI32(bytes, Fixture::ExportOffsetAt, int32_t(bytes.size()));
			for (size_t i = 0; i < exportCount; i++)
			{
				PutIndex(bytes, field(i, exportCount, 0));
				PutIndex(bytes, field(i, exportCount, 1));
				PutI32(bytes, field(i, exportCount, 2));
				PutIndex(bytes, field(i, exportCount, 3));
				PutI32(bytes, field(i, exportCount, 4));
				int32_t serialSize = longestLast && i + 1 == exportCount ? INT32_MAX : Value(i + 5);
				PutIndex(bytes, serialSize);
				if (serialSize > 0)
					PutIndex(bytes, field(i, exportCount, 6));
			}
			PatchI32(bytes, Fixture::ImportCountAt, int32_t(importCount));
			PatchI32(bytes, Fixture::ImportOffsetAt, int32_t(bytes.size()));
			for (size_t i = 0; i < importCount; i++)
			{
				PutIndex(bytes, field(i, importCount, 7));
				PutIndex(bytes, field(i, importCount, 8));
				PutI32(bytes, field(i, importCount, 9));
				PutIndex(bytes, field(i, importCount, 10));
			}
			bytes.insert(bytes.end(), trailing, 0x5A);
			return bytes;
		}
	};

	TEST_F(PackageTableReads, IndicesOfEveryLengthFarFromAndAtTheEnd)
	{
		struct Case
		{
			size_t exports;
			size_t imports;
			size_t trailing;
		};
		// The last entries of a table at the file's end lie closer to it than the
		// longest entry: they are read field by field.
		const Case cases[] = { { 3 * ValueCount, 2 * ValueCount, 64 }, { 3 * ValueCount, 2 * ValueCount, 0 }, { 3 * ValueCount, 0, 0 }, { 1, 1, 0 } };
		for (const Case& c : cases)
		{
			SCOPED_TRACE(testing::Message() << c.exports << " exports, " << c.imports << " imports, " << c.trailing << " bytes after");
			Package* p = Open(ExportsAndImports(c.exports, c.imports, c.trailing));
			ASSERT_EQ(p->exports.Count, c.exports);
			for (size_t i = 0; i < c.exports; i++)
			{
				SCOPED_TRACE(i);
				const ExportTableEntry& e = p->exports[i];
				EXPECT_EQ(e.ClassRef, Value(i));
				EXPECT_EQ(e.SuperRef, Value(i + 1));
				EXPECT_EQ(e.OuterRef, Value(i + 2));
				EXPECT_EQ(e.ObjectName, Value(i + 3));
				EXPECT_EQ(e.ObjectFlags, Value(i + 4));
				EXPECT_EQ(e.SerialSize, Value(i + 5));
				EXPECT_EQ(e.SerialOffset, Value(i + 5) > 0 ? Value(i + 6) : -1);
			}
			ASSERT_EQ(p->imports.Count, c.imports);
			for (size_t i = 0; i < c.imports; i++)
			{
				SCOPED_TRACE(i);
				const ImportTableEntry& e = p->imports[i];
				EXPECT_EQ(e.ClassPackage, Value(i + 7));
				EXPECT_EQ(e.ClassName, Value(i + 8));
				EXPECT_EQ(e.OuterRef, Value(i + 9));
				EXPECT_EQ(e.ObjectName, Value(i + 10));
			}
		}
	}

	// Entries are decoded straight into the room a table has, and appended
	// one by one past it: a table with any room, holding entries already or
	// not, gets the same entries as the package's own tables.
	TEST_F(PackageTableReads, EntriesAreTheSameWhateverRoomTheTableHas)
	{
		const size_t exportCount = 3 * ValueCount;
		const size_t importCount = 2 * ValueCount;
		const Bytes file = ExportsAndImports(exportCount, importCount, 0);
		Package* p = Open(file);
		ASSERT_EQ(p->exports.Count, exportCount);
		ASSERT_EQ(p->imports.Count, importCount);

		auto bytes = std::make_shared<PackageFileBytes>();
		bytes->Size = int64_t(file.size());
		bytes->Data = std::unique_ptr<uint8_t[], FileBufferRelease>(static_cast<uint8_t*>(std::malloc(file.size())), FileBufferRelease{});
		ASSERT_NE(bytes->Data, nullptr);
		std::memcpy(bytes->Data.get(), file.data(), file.size());
		auto offsetAt = [&](size_t at) {
			int32_t value;
			std::memcpy(&value, file.data() + at, sizeof(value));
			return value;
		};

		for (size_t room : { size_t(0), size_t(1), exportCount / 2, exportCount - 1, exportCount, exportCount + 7 })
		{
			SCOPED_TRACE(testing::Message() << "room for " << room);
			PackageStream stream(p, bytes);
			Array<ExportTableEntry> exports;
			exports.Add(ExportTableEntry{ 7, 7, 7, 7, 7, 7, 7 });
			exports.Reserve(1 + room);
			stream.Seek(offsetAt(Fixture::ExportOffsetAt));
			// The fixture stores its exports' data in table order, apart.
			EXPECT_TRUE(stream.ReadExportTable(exports, int32_t(exportCount)));
			ASSERT_EQ(exports.Count, exportCount + 1);
			EXPECT_EQ(exports[0].SerialOffset, 7);
			for (size_t i = 0; i < exportCount; i++)
				EXPECT_EQ(std::memcmp(&exports[i + 1], &p->exports[i], sizeof(ExportTableEntry)), 0) << "export " << i;

			Array<ImportTableEntry> imports;
			imports.Reserve(std::min(room, importCount));
			stream.Seek(offsetAt(Fixture::ImportOffsetAt));
			stream.ReadImportTable(imports, int32_t(importCount));
			ASSERT_EQ(imports.Count, importCount);
			for (size_t i = 0; i < importCount; i++)
				EXPECT_EQ(std::memcmp(&imports[i], &p->imports[i], sizeof(ImportTableEntry)), 0) << "import " << i;
			EXPECT_EQ(stream.Tell(), int64_t(file.size()));
		}
	}

	TEST_F(PackageTableReads, TableCutShortInsideItsLastEntry)
	{
		// Every cut inside the last entry of a table at the file's end leaves
		// enough bytes for the count check, and fails when the entry is read.
		for (bool longest : { false, true })
		{
			for (bool importsLast : { false, true })
			{
				Bytes full = ExportsAndImports(2 * ValueCount, importsLast ? ValueCount : 0, 0, longest);
				// The same entries but the last: what the last one adds.
				Bytes shorter = ExportsAndImports(2 * ValueCount - (importsLast ? 0 : 1), importsLast ? ValueCount - 1 : 0, 0);
				size_t lastEntry = full.size() - shorter.size();
				ASSERT_GE(lastEntry, longest ? (importsLast ? 19u : 33u) : 7u);
				for (size_t cut = 1; cut < lastEntry; cut++)
				{
					SCOPED_TRACE(testing::Message() << (importsLast ? "import" : "export") << " table cut " << cut << " bytes short" << (longest ? ", longest entry" : ""));
					EXPECT_ERROR_LINE(Open(Bytes(full.begin(), full.end() - std::ptrdiff_t(cut))), "ReadFile failed");
				}
				Package* p = nullptr;
				ASSERT_NO_THROW(p = Open(full));
				if (longest && importsLast)
				{
					EXPECT_EQ(p->imports.Last().ObjectName, INT32_MIN + 10);
				}
				else if (longest)
				{
					EXPECT_EQ(p->exports.Last().SerialOffset, INT32_MIN + 6);
				}
			}
		}

		// A compact index whose continuation bytes run on to the file's end.
		for (const Bytes& tail : { Bytes{ 0x7F }, Bytes{ 0x7F, 0xFF }, Bytes{ 0xC0, 0x80, 0x80, 0x80 } })
		{
			SCOPED_TRACE(tail.size());
			Bytes bytes = ExportsAndImports(0, 0, 0);
			PatchI32(bytes, Fixture::ImportCountAt, 1);
			PatchI32(bytes, Fixture::ImportOffsetAt, int32_t(bytes.size()));
			bytes.insert(bytes.end(), { 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 });
			bytes.insert(bytes.end(), tail.begin(), tail.end());
			EXPECT_ERROR_LINE(Open(bytes), "ReadFile failed");
		}
	}

	// No two exports' data may share a byte of the file: every bound counted
	// against an export's own bytes would multiply. A table whose entries
	// point into one another's data is refused as it is read, naming both
	// exports and the file; data of no bytes, data right behind another's, and
	// spans in another order than the table's are no overlap. Data outside
	// the file is left to its export's load, which refuses it.
	TEST_F(PackageTableReads, ExportDataThatOverlapsAnotherExportsIsRefused)
	{
		struct Case
		{
			const char* what;
			std::function<void(Fixture&)> change;
			const char* overlap; // "later (export n) overlaps that of earlier (export m)"; null: opens
		};
		const Case cases[] = {
			{ "each its own data", [](Fixture&) {}, nullptr },
			{ "all of another's", [](Fixture& f) { f.Spans[2] = { 0, 0, 100 }; }, "Third (export 3) overlaps that of First (export 1)" },
			{ "bytes inside another's, before the table's order",
				[](Fixture& f) { f.Spans[2] = { 0, 10, 20 }; }, "Third (export 3) overlaps that of First (export 1)" },
			{ "the last byte of another's", [](Fixture& f) { f.Spans[2] = { 1, 49, 1 }; }, "Third (export 3) overlaps that of Second (export 2)" },
			{ "from the last byte of one into the next",
				[](Fixture& f) { f.Spans[2] = { 0, 99, 2 }; }, "Third (export 3) overlaps that of First (export 1)" },
			{ "one whose name index is damaged",
				[](Fixture& f) {
					f.Spans[2] = { 1, 0, 50 };
					f.Exports[2].Name = 999;
				},
				"(no name) (export 3) overlaps that of Second (export 2)" },
			{ "no bytes of another's", [](Fixture& f) { f.Spans[2] = { 0, 0, 0 }; }, nullptr },
			{ "two exchanging their data",
				[](Fixture& f) {
					f.Spans[0] = { 1, 0, 50 };
					f.Spans[1] = { 0, 0, 100 };
				},
				nullptr },
			{ "another's bytes past the file's end", [](Fixture& f) { f.Spans[2] = { 0, 1 << 20, 100 }; }, nullptr },
		};
		int checked = 0;
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.what);
			Fixture f;
			f.Names = { "Core", "Package", "Class", "First", "Second", "Third" };
			f.Exports = { { 0, 0, 0, 3, 0, Bytes(100, 0x11) }, { 0, 0, 0, 4, 0, Bytes(50, 0x22) }, { 0, 0, 0, 5, 0, Bytes(30, 0x33) } };
			c.change(f);
			const std::string path = (scratch / "Fixture.u").string();
			if (c.overlap)
			{
				EXPECT_ERROR_LINE(Open(f.Build()), "Object data of " + std::string(c.overlap) + " in package Fixture (file " + path + ")");
				checked++;
				continue;
			}
			Package* p = nullptr;
			ASSERT_NO_THROW(p = Open(f.Build()));
			ASSERT_EQ(p->exports.Count, 3u);
			// Every export reads the bytes its entry points at, or is refused
			// then when they lie outside the file.
			for (uint64_t i = 0; i < 3; i++)
			{
				const ExportTableEntry& e = p->exports[i];
				if (e.SerialSize > 0 && int64_t(e.SerialOffset) + e.SerialSize > int64_t(std::filesystem::file_size(path)))
				{
					EXPECT_ERROR_LINE(p->OpenObjectStream(int32_t(i), NameString("Third"), nullptr), "Object data of Third lies outside the package file: Fixture");
					continue;
				}
				std::shared_ptr<ObjectStream> s = p->OpenObjectStream(int32_t(i), p->GetName(e.ObjectName), nullptr);
				EXPECT_EQ(s->GetSize(), e.SerialSize);
			}
			checked++;
		}
		EXPECT_EQ(checked, int(std::size(cases)));
	}

	// The texts of a version 69 name table written by hand: each a length and
	// its bytes (which need not hold a zero), then the flags.
	Bytes NameTable(const std::vector<std::string>& entries)
	{
		Fixture f;
		Bytes bytes = f.Build();
		PatchI32(bytes, Fixture::NameCountAt, int32_t(entries.size()));
		PatchI32(bytes, Fixture::NameOffsetAt, int32_t(bytes.size()));
		for (const std::string& entry : entries)
		{
			PutIndex(bytes, int64_t(entry.size()));
			bytes.insert(bytes.end(), entry.begin(), entry.end());
			PutI32(bytes, 0x00070010);
		}
		return bytes;
	}

	TEST_F(PackageTableReads, NameTextsEndAtTheirFirstZero)
	{
		// Every length around the word sizes, with the zero at every place, or
		// none at all: the name is the bytes before the first zero.
		std::vector<std::string> entries;
		std::vector<std::string> expected;
		for (size_t length = 1; length <= 34; length++)
		{
			std::string text;
			for (size_t i = 0; i < length; i++)
				text += char('A' + (length * 7 + i) % 26);
			entries.push_back(text);
			expected.push_back(text);
			for (size_t zero = 0; zero < length; zero++)
			{
				std::string withZero = text;
				withZero[zero] = 0;
				// Bytes after the zero, some of them zero too, are not the name's.
				if (zero + 2 < length)
					withZero[zero + 2] = 0;
				entries.push_back(withZero);
				expected.push_back(zero == 0 ? "None" : text.substr(0, zero));
			}
		}
		Package* p = Open(NameTable(entries));
		ASSERT_EQ(p->names.Count, entries.size());
		for (size_t i = 0; i < entries.size(); i++)
		{
			SCOPED_TRACE(i);
			EXPECT_EQ(p->names[i].Name.ToString(), expected[i]);
			EXPECT_EQ(p->names[i].Flags, 0x00070010);
		}
	}

	TEST_F(PackageTableReads, NameWithoutItsZeroAtTheFileEnd)
	{
		// Zero-terminated names (before version 64): a last name that runs to the
		// file's end without its zero.
		for (size_t length : { size_t(1), size_t(7), size_t(8), size_t(9), size_t(23) })
		{
			SCOPED_TRACE(length);
			Fixture f;
			f.Version = 61;
			f.Names = { "Core", std::string(length, 'q') };
			Bytes bytes = f.Build();
			// The table is last: take its zero and flags off the end.
			bytes.resize(bytes.size() - 5);
			EXPECT_ERROR_LINE(Open(bytes), "ReadFile failed");
		}
		// With a length (from version 64): the text fits, its flags are cut short.
		for (size_t cut = 1; cut <= 4; cut++)
		{
			SCOPED_TRACE(cut);
			Bytes bytes = NameTable({ "Core", "QeNoZeroAtAll" });
			bytes.resize(bytes.size() - cut);
			EXPECT_ERROR_LINE(Open(bytes), "ReadFile failed");
		}
	}

	TEST_F(PackageTableReads, NamesDifferingInOneByte)
	{
		// Names of the same length that differ in one byte (or only in case) are
		// different texts; those that differ only in case are one name.
		std::vector<std::string> names;
		for (size_t length = 1; length <= 24; length++)
		{
			std::string base = "QeName" + std::string(length, 'x');
			base.resize(length);
			for (size_t at = 0; at < length; at++)
			{
				std::string other = base;
				other[at] = other[at] == 'y' ? 'z' : 'y';
				names.push_back(other);
			}
			names.push_back(base);
		}
		for (const char* spelling : { "QeCaseOnly", "qecaseonly", "QECASEONLY", "qeCaseonlY" })
			names.push_back(spelling);

		for (int version : { 61, 69 })
		{
			SCOPED_TRACE(version);
			Fixture f;
			f.Version = version;
			f.Names = names;
			Package* p = Open(f.Build(), "V" + std::to_string(version));
			ASSERT_EQ(p->names.Count, names.size());
			for (size_t i = 0; i < names.size(); i++)
			{
				SCOPED_TRACE(names[i]);
				EXPECT_EQ(p->names[i].Name.ToString(), names[i]);
				for (size_t j = 0; j < i; j++)
				{
					bool sameFold = CaseInsensitiveEquals(names[i], names[j]);
					EXPECT_EQ(p->names[i].Name == p->names[j].Name, sameFold) << names[j];
					EXPECT_EQ(p->names[i].Name.TextIndex == p->names[j].Name.TextIndex, names[i] == names[j]) << names[j];
				}
			}
		}
	}
}

namespace
{
	TEST(PackageNativeClassExports, EachTakesItsNamesLastEntryOrAddsIt)
	{
		// Few classes (found by a walk over the exports) and many (through the
		// export index); a third of them named twice in the table (in two
		// spellings), a third once, a third not at all.
		qetest::ScratchFolder scratch("qe-nativeexports");
		for (int classes : { 3, 70 })
		{
			SCOPED_TRACE(classes);
			PackageManager manager(UT469());
			std::string package = "QeNatives" + std::to_string(classes);
			auto className = [&](int c) { return "QeNative" + std::to_string(classes) + "x" + std::to_string(c); };
			std::vector<std::string> tableNames = { "Core", "Class", "QeFiller" };
			for (int c = 0; c < classes; c++)
			{
				manager.RegisterNativeClass<UObject>(NameString(package), NameString(className(c)), c > 0 ? NameString(className(c - 1)) : NameString());
				std::string upper = className(c);
				for (char& ch : upper)
					ch = char(std::toupper((unsigned char)ch));
				if (c % 3 == 0)
					tableNames.insert(tableNames.begin() + 1, className(c));
				if (c % 3 != 2)
					tableNames.push_back(c % 3 == 0 ? upper : className(c));
			}
			Fixture f;
			f.Names = tableNames;
			std::filesystem::path path = scratch / (package + ".u");
			WriteFile(path, f.Build());
			Package* p = NewPackage(&manager, NameString(package), path.string());

			ASSERT_EQ(p->exports.Count, uint64_t(classes));
			uint64_t appended = 0;
			std::vector<NameString> added;
			for (uint64_t i = 0; i < p->exports.Count; i++)
			{
				const ExportTableEntry& e = p->exports[i];
				NameString name = p->GetName(e.ObjectName);
				SCOPED_TRACE(name.ToString());
				int32_t last = -1;
				for (size_t n = 0; n < tableNames.size(); n++)
				{
					if (CaseInsensitiveEquals(tableNames[n], name.ToString()))
						last = int32_t(n);
				}
				if (last >= 0)
				{
					EXPECT_EQ(e.ObjectName, last);
				}
				else
				{
					EXPECT_EQ(e.ObjectName, int32_t(tableNames.size() + appended));
					EXPECT_EQ(p->names[uint64_t(e.ObjectName)].Flags, 0);
					appended++;
				}
				// The super class is the one added before it.
				const NativeClassEntry& entry = manager.nativeClasses.at(name);
				auto super = std::find(added.begin(), added.end(), entry.Super);
				EXPECT_EQ(e.SuperRef, super == added.end() ? 0 : int32_t(super - added.begin()) + 1);
				added.push_back(name);
				EXPECT_EQ(e.ObjectFlags, int32_t(ObjectFlag::Native));
			}
			EXPECT_EQ(appended, uint64_t(classes / 3));
			EXPECT_EQ(p->names.Count, tableNames.size() + appended);
		}
	}
}
