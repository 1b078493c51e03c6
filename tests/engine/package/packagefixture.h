#pragma once

// Package files built byte by byte for the package tests, following the file
// layout directly (not through the package writer), so that a fault shared by
// a writer and the reader cannot cancel out.

#include "core/gamelaunchinfo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace pkgtest
{
	using Bytes = std::vector<uint8_t>;

	inline void PutU8(Bytes& out, uint8_t v) { out.push_back(v); }
	inline void PutI16(Bytes& out, int16_t v)
	{
		out.push_back(uint8_t(v & 0xff));
		out.push_back(uint8_t((uint16_t(v) >> 8) & 0xff));
	}
	inline void PutI32(Bytes& out, int32_t v)
	{
		for (int i = 0; i < 4; i++)
			out.push_back(uint8_t((uint32_t(v) >> (8 * i)) & 0xff));
	}
	inline void PatchI32(Bytes& out, size_t at, int32_t v)
	{
		for (int i = 0; i < 4; i++)
			out[at + i] = uint8_t((uint32_t(v) >> (8 * i)) & 0xff);
	}

	// The compact index bytes, written out the long way: sign and six bits, then
	// seven bits a byte with a continuation bit.
	inline Bytes Compact(int64_t value)
	{
		Bytes out;
		bool negative = value < 0;
		uint64_t m = negative ? uint64_t(-value) : uint64_t(value);
		uint8_t first = uint8_t(m % 64);
		if (negative)
			first += 0x80;
		m /= 64;
		if (m > 0)
			first += 0x40;
		out.push_back(first);
		while (m > 0)
		{
			uint8_t b = uint8_t(m % 128);
			m /= 128;
			if (m > 0)
				b += 0x80;
			out.push_back(b);
		}
		return out;
	}
	inline void PutIndex(Bytes& out, int64_t v)
	{
		Bytes b = Compact(v);
		out.insert(out.end(), b.begin(), b.end());
	}

	inline void PutU64(Bytes& out, uint64_t v)
	{
		PutI32(out, int32_t(uint32_t(v)));
		PutI32(out, int32_t(uint32_t(v >> 32)));
	}

	inline void PutBytes(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

	// The struct, state and class parts of a class record without script, its
	// defaults an empty tagged list.
	inline Bytes ClassRecord(int32_t super, int32_t scriptText, int32_t children, int32_t friendlyName)
	{
		Bytes out;
		PutIndex(out, super);
		PutIndex(out, 0);
		PutIndex(out, scriptText);
		PutIndex(out, children);
		PutIndex(out, friendlyName);
		PutI32(out, 1);
		PutI32(out, 0);
		PutI32(out, 0);
		PutU64(out, 0);
		PutU64(out, ~uint64_t(0));
		PutI16(out, 0);
		PutI32(out, 0);
		PutI32(out, 0); // class flags
		for (int i = 0; i < 16; i++)
			PutU8(out, uint8_t(i));
		PutIndex(out, 0); // dependencies
		PutIndex(out, 0); // stored names
		PutIndex(out, 0); // stored object reference
		PutIndex(out, 0); // ini name: None
		PutIndex(out, 0); // defaults: None
		return out;
	}

	// Where an export's table entry points instead of at data of its own
	// (Fixture::Spans): Size bytes from At on in the data of another export
	// (by its place in Exports).
	struct FixtureSpan
	{
		int32_t Of = -1;
		int32_t At = 0;
		int32_t Size = 0;
	};

	struct FixtureExport
	{
		int32_t ClassRef = 0;
		int32_t SuperRef = 0;
		int32_t OuterRef = 0;
		int32_t Name = 0;
		int32_t Flags = 0;
		Bytes Data;
	};

	struct FixtureImport
	{
		int32_t ClassPackage = 0;
		int32_t ClassName = 0;
		int32_t OuterRef = 0;
		int32_t Name = 0;
	};

	struct Fixture
	{
		int32_t Version = 69;
		int16_t Licensee = 0;
		int32_t PackageFlags = 1;
		uint8_t Guid[16] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 };
		int32_t Generations = 1;
		std::vector<std::string> Names;
		std::vector<FixtureExport> Exports;
		std::vector<FixtureImport> Imports;
		// The exports (by place) whose entries point elsewhere than at their
		// own data, which is then written all the same.
		std::map<size_t, FixtureSpan> Spans;

		// Offsets of the header fields, for tests that damage them.
		static constexpr size_t NameCountAt = 12;
		static constexpr size_t NameOffsetAt = 16;
		static constexpr size_t ExportCountAt = 20;
		static constexpr size_t ExportOffsetAt = 24;
		static constexpr size_t ImportCountAt = 28;
		static constexpr size_t ImportOffsetAt = 32;

		// Header, export data, name table, export table, import table.
		Bytes Build() const
		{
			Bytes out;
			PutI32(out, int32_t(0x9E2A83C1u));
			PutI16(out, int16_t(Version));
			PutI16(out, Licensee);
			PutI32(out, PackageFlags);
			PutI32(out, int32_t(Names.size()));
			PutI32(out, 0);
			PutI32(out, int32_t(Exports.size()));
			PutI32(out, 0);
			PutI32(out, int32_t(Imports.size()));
			PutI32(out, 0);
			if (Version >= 68)
			{
				out.insert(out.end(), Guid, Guid + 16);
				PutI32(out, Generations);
				for (int32_t i = 0; i < Generations; i++)
				{
					PutI32(out, int32_t(Exports.size()));
					PutI32(out, int32_t(Names.size()));
				}
			}
			else
			{
				PutI32(out, 0);
				PutI32(out, 0);
			}

			std::vector<int32_t> dataOffsets;
			for (const FixtureExport& e : Exports)
			{
				dataOffsets.push_back(int32_t(out.size()));
				out.insert(out.end(), e.Data.begin(), e.Data.end());
			}

			PatchI32(out, NameOffsetAt, int32_t(out.size()));
			for (const std::string& name : Names)
			{
				if (Version >= 64)
					PutIndex(out, int64_t(name.size()) + 1);
				out.insert(out.end(), name.begin(), name.end());
				PutU8(out, 0);
				PutI32(out, 0x00070010);
			}

			PatchI32(out, ExportOffsetAt, int32_t(out.size()));
			for (size_t i = 0; i < Exports.size(); i++)
			{
				const FixtureExport& e = Exports[i];
				PutIndex(out, e.ClassRef);
				PutIndex(out, e.SuperRef);
				PutI32(out, e.OuterRef);
				PutIndex(out, e.Name);
				PutI32(out, e.Flags);
				auto span = Spans.find(i);
				const bool spans = span != Spans.end();
				const int64_t size = spans ? span->second.Size : int64_t(e.Data.size());
				PutIndex(out, size);
				if (size > 0)
					PutIndex(out, spans ? dataOffsets[size_t(span->second.Of)] + span->second.At : dataOffsets[i]);
			}

			PatchI32(out, ImportOffsetAt, int32_t(out.size()));
			for (const FixtureImport& i : Imports)
			{
				PutIndex(out, i.ClassPackage);
				PutIndex(out, i.ClassName);
				PutI32(out, i.OuterRef);
				PutIndex(out, i.Name);
			}
			return out;
		}
	};

	// Writes a new file at path. A link standing there (a scratch game folder
	// links to the real data) is replaced, never written through.
	inline void WriteFile(const std::filesystem::path& path, const Bytes& bytes)
	{
		std::error_code ec;
		if (std::filesystem::is_symlink(path, ec))
			std::filesystem::remove(path, ec);
		std::ofstream file(path, std::ios::binary | std::ios::trunc);
		file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
		ASSERT_TRUE(file.good()) << path;
	}

	// Writes an empty package into a game folder's Textures folder for each
	// texture package that the data's own import from and the data lacks
	// (XbpFX imports from "GenFluid" and "XFX"), where none of that name is:
	// their references then resolve to none.
	inline void WriteMissingTextureStandIns(const std::filesystem::path& gameFolder)
	{
		Fixture empty;
		empty.Names = { "None" };
		for (const char* name : { "GenFluid", "XFX" })
		{
			const std::filesystem::path path = gameFolder / "Textures" / (std::string(name) + ".utx");
			if (!std::filesystem::exists(path))
				WriteFile(path, empty.Build());
		}
	}

	inline Bytes ReadFile(const std::filesystem::path& path)
	{
		std::ifstream file(path, std::ios::binary);
		return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
	}

	// A launch record of Unreal Tournament 469d, built by hand.
	inline GameLaunchInfo UT469()
	{
		GameLaunchInfo info;
		info.EngineVersion = 436;
		info.MajorPatch = 469;
		info.MinorPatch = 4;
		info.GameName = "Unreal Tournament";
		info.GameExecutableName = "UnrealTournament";
		return info;
	}

	// The first line of an error text (ThrowError appends the call stack after it).
	inline std::string FirstLine(const std::exception& e)
	{
		std::string text = e.what();
		size_t end = text.find('\n');
		return end == std::string::npos ? text : text.substr(0, end);
	}
}

// Expects the statement to raise a std::runtime_error whose first line is the text.
#define EXPECT_ERROR_LINE(statement, text)                                            \
	do                                                                                \
	{                                                                                 \
		try                                                                           \
		{                                                                             \
			statement;                                                                \
			ADD_FAILURE() << "no error raised; expected: " << (text);                 \
		}                                                                             \
		catch (const std::runtime_error& e)                                           \
		{                                                                             \
			EXPECT_EQ(pkgtest::FirstLine(e), std::string(text));                     \
		}                                                                             \
	} while (0)
