// ctest-labels: gamedata
#include "benchcheck.h"
#include "package/objectproperties.h"
#include "core/errors.h"
#include "core/file.h"
#include "package/objectstream.h"
#include "package/objectstreamwriter.h"
#include "package/package.h"
#include "package/packageformat.h"
#include "package/packagemanager.h"
#include "package/packagewriter.h"
#include "package/properties.h"
#include "package/propertytag.h"
#include "package/scriptarray.h"
#include "package/ufield.h"

#include "gamedata.h"
#include "gamepackagefiles.h"
#include "holderpackage.h"
#include "realgame.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
	GameLaunchInfo LaunchInfo()
	{
		GameLaunchInfo info;
		info.EngineVersion = 436;
		info.MajorPatch = 469;
		info.GameExecutableName = "UnrealTournament";
		return info;
	}

	// Every package file of the game data, read where it is; none when the game
	// data is absent.
	std::vector<std::filesystem::path> PackageFiles()
	{
		std::vector<std::filesystem::path> files;
		if (auto game = qetest::UnrealTournamentFolder())
		{
			for (const auto& [name, path] : enginetest::GamePackageFiles(*game))
				files.push_back(path);
		}
		return files;
	}

	PackageManager& Manager()
	{
		static PackageManager manager(LaunchInfo());
		return manager;
	}

	// The header and the three tables of every package file of the game data.
	void BM_ReadPackageTables(benchmark::State& state)
	{
		std::vector<std::filesystem::path> files = PackageFiles();
		if (files.empty())
		{
			qebench::NoGameData(state, "the game data could not be found");
			return;
		}
		std::vector<NameString> names;
		for (const auto& file : files)
			names.push_back(NameString(file.stem().string()));

		uint64_t entries = 0;
		for (auto _ : state)
		{
			for (size_t i = 0; i < files.size(); i++)
			{
				// Constructed in place and destroyed again: the object heap never
				// frees, and the benchmark would otherwise grow it every iteration.
				Package package(&Manager(), names[i], files[i].string());
				entries += package.names.Count + package.exports.Count + package.imports.Count;
				benchmark::DoNotOptimize(package.exports.Data);
			}
		}
		state.SetItemsProcessed(int64_t(entries));
		state.counters["files"] = double(files.size());
	}
	BENCHMARK(BM_ReadPackageTables)->Unit(benchmark::kMillisecond);

	// Compact indices of every length, as the tables and object data hold them.
	std::vector<uint8_t> EncodedIndices(size_t count)
	{
		std::mt19937 rng(42);
		std::vector<uint8_t> bytes;
		for (size_t i = 0; i < count; i++)
		{
			int32_t v = int32_t(rng()) >> (rng() % 32);
			uint8_t out[5];
			int n = EncodeCompactIndex(v, out);
			bytes.insert(bytes.end(), out, out + n);
		}
		return bytes;
	}

	void BM_DecodeCompactIndex(benchmark::State& state)
	{
		const size_t count = 1 << 20;
		std::vector<uint8_t> bytes = EncodedIndices(count);
		for (auto _ : state)
		{
			const uint8_t* p = bytes.data();
			int64_t sum = 0;
			for (size_t i = 0; i < count; i++)
				sum += DecodeCompactIndex([&]() { return *p++; });
			benchmark::DoNotOptimize(sum);
		}
		state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
		state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
	}
	BENCHMARK(BM_DecodeCompactIndex);

	std::shared_ptr<ObjectStream> StreamOver(const std::vector<uint8_t>& bytes, int32_t version)
	{
		static Package* package = NewPackageFromStrings(&Manager(), "BenchStreams", "");
		package->version = version;
		auto data = std::make_unique<uint8_t[]>((bytes.size() + 7) & ~size_t(7));
		std::copy(bytes.begin(), bytes.end(), data.get());
		return std::make_shared<ObjectStream>(package, std::move(data), 0, int32_t(bytes.size()), NameString("BenchObject"), nullptr);
	}

	void BM_ObjectStreamReadInt32(benchmark::State& state)
	{
		const size_t count = 1 << 18;
		std::vector<uint8_t> bytes(count * 4, 0x5A);
		auto stream = StreamOver(bytes, 69);
		for (auto _ : state)
		{
			stream->Seek(0);
			int64_t sum = 0;
			for (size_t i = 0; i < count; i++)
				sum += stream->ReadInt32();
			benchmark::DoNotOptimize(sum);
		}
		state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
	}
	BENCHMARK(BM_ObjectStreamReadInt32);

	void BM_ObjectStreamReadIndex(benchmark::State& state)
	{
		const size_t count = 1 << 18;
		auto stream = StreamOver(EncodedIndices(count), 69);
		for (auto _ : state)
		{
			stream->Seek(0);
			int64_t sum = 0;
			for (size_t i = 0; i < count; i++)
				sum += stream->ReadIndex();
			benchmark::DoNotOptimize(sum);
		}
		state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
	}
	BENCHMARK(BM_ObjectStreamReadIndex);

	// Strings of the object-data form: 8-bit (version 69) or UTF-16 (negative length).
	void BM_ObjectStreamReadString(benchmark::State& state)
	{
		const bool wide = state.range(0) != 0;
		const size_t count = 1 << 14;
		std::vector<uint8_t> bytes;
		for (size_t i = 0; i < count; i++)
		{
			const char* text = "SomeTypicalPropertyValue";
			size_t length = std::char_traits<char>::length(text) + 1;
			uint8_t out[5];
			int n = EncodeCompactIndex(wide ? -int32_t(length) : int32_t(length), out);
			bytes.insert(bytes.end(), out, out + n);
			for (size_t c = 0; c < length; c++)
			{
				bytes.push_back(uint8_t(text[c]));
				if (wide)
					bytes.push_back(0);
			}
		}
		auto stream = StreamOver(bytes, 69);
		for (auto _ : state)
		{
			stream->Seek(0);
			size_t total = 0;
			for (size_t i = 0; i < count; i++)
				total += stream->ReadString().size();
			benchmark::DoNotOptimize(total);
		}
		state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
		state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
	}
	BENCHMARK(BM_ObjectStreamReadString)->Arg(0)->Arg(1);

	// A file held in memory, for the writer's benchmarks.
	class MemoryFile final : public File
	{
	public:
		int64_t Size() override { return int64_t(bytes.size()); }
		void Read(void*, uint64_t) override { ThrowError("MemoryFile::Read: not readable"); }
		void Write(const void* data, uint64_t size) override
		{
			if (at + size > bytes.size())
				bytes.resize(at + size);
			std::memcpy(bytes.data() + at, data, size);
			at += size;
		}
		void Seek(int64_t offset, int origin) override { at = size_t(origin == 1 ? int64_t(at) + offset : origin == 2 ? Size() + offset : offset); }
		int64_t Tell() override { return int64_t(at); }

	private:
		std::vector<uint8_t> bytes;
		size_t at = 0;
	};

	// Strings written as a package saves them at version 69: as a property's
	// value (Arg 0, into the property's buffer, as a string property saves)
	// or straight to the file (Arg 1).
	void BM_ObjectStreamWriteString(benchmark::State& state)
	{
		const bool intoProperty = state.range(0) == 0;
		const size_t count = 1 << 14;
		static Package* package = NewPackageFromStrings(&Manager(), "BenchWrites", "");
		package->version = 69;
		PackageWriter writer(package);
		auto file = std::make_shared<MemoryFile>();
		ObjectStreamWriter stream(&writer, file);
		const std::string text = "SomeTypicalPropertyValue";
		const NameString property("Label");
		for (auto _ : state)
		{
			stream.Seek(0);
			if (intoProperty)
				stream.BeginProperty(property);
			for (size_t i = 0; i < count; i++)
				stream.WriteString(text);
			if (intoProperty)
			{
				PropertyTag tag;
				tag.Type = PropertyTagType::String;
				stream.EndProperty(tag);
			}
			benchmark::DoNotOptimize(file->Size());
		}
		const int64_t written = int64_t(count * (text.size() + 2));
		if (file->Size() < written)
			qebench::Fail(state, "the strings were not all written");
		state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
		state.SetBytesProcessed(int64_t(state.iterations()) * written);
	}
	BENCHMARK(BM_ObjectStreamWriteString)->Arg(0)->Arg(1);

	// 514 bytes of an object's data that claim 512 elements of a 1 MiB struct
	// (32,768 strings): the claim is weighed and refused before any element
	// is set up. Target: well under 5 ms a read (it was 1.8 s and 530 MB when
	// every element was set up first).
	void BM_WideStructArrayClaim(benchmark::State& state)
	{
		UStruct* wide = GC::New<UStruct>(NameString("Wide"), nullptr, ObjectFlags(0));
		UStrProperty* labels = GC::New<UStrProperty>(NameString("Labels"), nullptr, ObjectFlags(0));
		labels->ArrayDimension = 32768;
		wide->Children = labels;
		wide->Properties.Add(labels);
		wide->StructSize = 32768 * sizeof(std::string);
		wide->Alignment = alignof(std::string);
		UStructProperty* element = GC::New<UStructProperty>(NameString("Values"), nullptr, ObjectFlags(0));
		element->Struct = wide;
		UArrayProperty* array = GC::New<UArrayProperty>(NameString("Values"), nullptr, ObjectFlags(0));
		array->Inner = element;

		std::vector<uint8_t> bytes(2 + 512, 0);
		EncodeCompactIndex(512, bytes.data());
		auto stream = StreamOver(bytes, 69);
		ScriptArray value(element);
		uint64_t refused = 0;
		for (auto _ : state)
		{
			stream->Seek(0);
			try
			{
				array->LoadStructMemberValue(&value, stream.get());
			}
			catch (const std::exception&)
			{
				refused++;
			}
			benchmark::DoNotOptimize(value.Count);
		}
		if (value.Count != 0 || value.Capacity != 0)
			qebench::Fail(state, "the claim set up elements");
		qebench::Work(state, "claims refused", double(refused));
	}
	BENCHMARK(BM_WideStructArrayClaim)->Unit(benchmark::kMicrosecond);

	// A map of 1,000 objects, each of whose dynamic arrays claims 63 elements
	// of the 1 MiB struct in its own few bytes (the count and 99 more), opened
	// and every export loaded in file order as a map's objects are: each claim
	// is refused as its count is read, since an element takes 32,768 bytes at
	// the least. Target: the whole file well under 1 s (with each claim set up
	// whole before it failed, an object took about 50 ms).
	void BM_ShortClaimsOverAMap(benchmark::State& state)
	{
		static std::unique_ptr<enginetest::RealGame> game = enginetest::RealGame::FromGameData();
		if (!game)
		{
			qebench::NoGameData(state, "the game data could not be found");
			return;
		}
		if (!game->Started())
			game->Start();
		constexpr int32_t objects = 1000;
		{
			const pkgtest::Bytes bytes = pkgtest::HolderPackage::Build(false, objects);
			std::ofstream file(game->GameFolder() / "Maps" / "ShortClaims.unr", std::ios::binary | std::ios::trunc);
			file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
		}
		PackageManager& manager = game->Manager();
		uint64_t refused = 0;
		uint64_t loaded = 0;
		for (auto _ : state)
		{
			Package* package = manager.FindMapPackage("ShortClaims");
			for (int32_t i = 1; i < pkgtest::HolderPackage::FirstObject + objects; i++)
			{
				try
				{
					if (UObject* object = package->GetObjectByRef(i))
						object->LoadNow();
					loaded++;
				}
				catch (const std::exception&)
				{
					refused++;
				}
			}
			manager.DropPendingLoads(package);
		}
		if (refused != uint64_t(state.iterations()) * objects || loaded != uint64_t(state.iterations()) * (pkgtest::HolderPackage::FirstObject - 1))
			qebench::Fail(state, "not every claim was refused, or not every other export loaded");
		qebench::Work(state, "claims refused", double(refused));
	}
	BENCHMARK(BM_ShortClaimsOverAMap)->Unit(benchmark::kMillisecond);
}
