// ctest-labels: gamedata
// ctest-program: own (it sets the address sanitizer's options for the whole program)
// Damaged package files: every way of opening and streaming them must end in
// an error raised through ThrowError (a std::runtime_error), never in a crash,
// a hang or a huge allocation. Runs on real package files when the game data is
// there, and always on files built byte by byte.
#include "package/objectstream.h"
#include "package/package.h"
#include "package/packagemanager.h"

#include "gamedata.h"
#include "packagefixture.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <typeinfo>

#include <sys/resource.h>

#ifdef __SANITIZE_ADDRESS__
// Under the address sanitizer an allocation above this fails (and, with
// allocator_may_return_null, throws std::bad_alloc) instead of succeeding lazily.
extern "C" const char* __asan_default_options()
{
	return "max_allocation_size_mb=512:allocator_may_return_null=1";
}
#endif

using namespace pkgtest;

namespace
{
	// Without the sanitizer, the address space is capped for the test, so that
	// an allocation sized by a damaged count fails instead of succeeding lazily.
	class AddressSpaceCap
	{
	public:
		AddressSpaceCap()
		{
#ifndef __SANITIZE_ADDRESS__
			getrlimit(RLIMIT_AS, &old);
			long pages = 0;
			if (FILE* f = std::fopen("/proc/self/statm", "r"))
			{
				if (std::fscanf(f, "%ld", &pages) != 1)
					pages = 0;
				std::fclose(f);
			}
			rlimit cap = old;
			cap.rlim_cur = rlim_t(pages) * 4096 + (rlim_t(1) << 30);
			if (old.rlim_cur == RLIM_INFINITY || cap.rlim_cur < old.rlim_cur)
				active = setrlimit(RLIMIT_AS, &cap) == 0;
#endif
		}
		~AddressSpaceCap()
		{
			if (active)
				setrlimit(RLIMIT_AS, &old);
		}
		AddressSpaceCap(const AddressSpaceCap&) = delete;
		AddressSpaceCap& operator=(const AddressSpaceCap&) = delete;

	private:
		rlimit old{};
		bool active = false;
	};

	int32_t GetI32(const Bytes& b, size_t at)
	{
		if (at + 4 > b.size())
			return 0;
		return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24);
	}

	// Skips one compact index; false when the bytes end first.
	bool SkipCompact(const Bytes& b, size_t& pos)
	{
		if (pos >= b.size())
			return false;
		bool more = b[pos++] & 0x40;
		for (int i = 1; i < 5 && more; i++)
		{
			if (pos >= b.size())
				return false;
			more = b[pos++] & 0x80;
		}
		return true;
	}

	// Where the serial size and offset fields of the export entries lie.
	struct FieldSpan
	{
		size_t at;
		size_t length;
	};
	std::vector<FieldSpan> SerialFields(const Bytes& b)
	{
		std::vector<FieldSpan> fields;
		int32_t count = GetI32(b, 20);
		int32_t offset = GetI32(b, 24);
		if (count <= 0 || offset <= 0 || size_t(offset) >= b.size())
			return fields;
		size_t pos = size_t(offset);
		for (int32_t i = 0; i < count; i++)
		{
			if (!SkipCompact(b, pos) || !SkipCompact(b, pos))
				break;
			pos += 4;
			if (!SkipCompact(b, pos))
				break;
			pos += 4;
			size_t sizeAt = pos;
			if (pos >= b.size())
				break;
			bool hasOffset = (b[pos] & 0x80) == 0 && (b[pos] & 0x7F) != 0;
			if (!SkipCompact(b, pos))
				break;
			fields.push_back({ sizeAt, pos - sizeAt });
			if (hasOffset)
			{
				size_t offsetAt = pos;
				if (!SkipCompact(b, pos))
					break;
				fields.push_back({ offsetAt, pos - offsetAt });
			}
		}
		return fields;
	}

	// The regions worth damaging: the header and the start of each table.
	std::vector<FieldSpan> StructureRegions(const Bytes& b)
	{
		std::vector<FieldSpan> regions = { { 0, std::min<size_t>(64, b.size()) } };
		for (size_t at : { size_t(16), size_t(24), size_t(32) })
		{
			int32_t offset = GetI32(b, at);
			if (offset > 0 && size_t(offset) < b.size())
				regions.push_back({ size_t(offset), std::min<size_t>(2048, b.size() - size_t(offset)) });
		}
		return regions;
	}

	const int64_t ExtremeValues[] = {
		INT32_MAX, INT32_MIN, INT32_MIN + 1, -1, -2, 0, 1, 0x40000000, 0x7FFFFFF0, 0x100000, 0x100001, -0x100001, 65535,
	};

	class Mutator
	{
	public:
		explicit Mutator(uint32_t seed) : rng(seed) {}

		Bytes Mutate(const Bytes& original)
		{
			Bytes b = original;
			int kind = Pick(6);
			std::vector<FieldSpan> regions = StructureRegions(b);
			switch (kind)
			{
			case 0: // bit flips in the header and tables
			{
				int flips = 1 + Pick(8);
				for (int i = 0; i < flips; i++)
				{
					size_t at = PickIn(regions[size_t(Pick(int(regions.size())))]);
					b[at] ^= uint8_t(1u << Pick(8));
				}
				break;
			}
			case 1: // truncation
			{
				size_t cut = Pick(2) ? size_t(Pick(int(std::min<size_t>(b.size(), 128)))) : PickIn(regions[size_t(Pick(int(regions.size())))]);
				b.resize(cut);
				break;
			}
			case 2: // an extreme value in a header field
			{
				const size_t fields[] = { 4, 12, 16, 20, 24, 28, 32, 52 };
				size_t at = fields[Pick(8)];
				int64_t v = Pick(4) ? ExtremeValues[Pick(int(std::size(ExtremeValues)))] : int64_t(int32_t(rng()));
				if (Pick(3) == 0)
					v = int64_t(b.size()) + Pick(3) - 1;
				if (at == 4)
				{
					PatchI32(b, at, int32_t((uint32_t(b[6]) | uint32_t(b[7]) << 8) << 16 | (uint16_t(v) & 0xffff)));
					break;
				}
				if (at + 4 <= b.size())
					PatchI32(b, at, int32_t(v));
				break;
			}
			case 3: // an extreme compact index written over table bytes
			{
				Bytes index = Compact(ExtremeValues[Pick(int(std::size(ExtremeValues)))]);
				size_t at = PickIn(regions[size_t(Pick(int(regions.size())))]);
				for (size_t i = 0; i < index.size() && at + i < b.size(); i++)
					b[at + i] = index[i];
				break;
			}
			case 4: // an export's serial size or offset replaced (the table shifts with it)
			{
				std::vector<FieldSpan> fields = SerialFields(b);
				if (fields.empty())
					break;
				FieldSpan f = fields[size_t(Pick(int(fields.size())))];
				int64_t v = Pick(2) ? ExtremeValues[Pick(int(std::size(ExtremeValues)))] : int64_t(b.size()) - Pick(64);
				Bytes index = Compact(v);
				b.erase(b.begin() + long(f.at), b.begin() + long(f.at + f.length));
				b.insert(b.begin() + long(f.at), index.begin(), index.end());
				break;
			}
			default: // random bytes anywhere
			{
				int count = 1 + Pick(16);
				for (int i = 0; i < count && !b.empty(); i++)
					b[size_t(Pick(int(b.size())))] = uint8_t(rng());
				break;
			}
			}
			return b;
		}

	private:
		int Pick(int n) { return n <= 1 ? 0 : int(rng() % uint32_t(n)); }
		size_t PickIn(const FieldSpan& r) { return r.at + size_t(Pick(int(std::max<size_t>(r.length, 1)))); }

		std::mt19937 rng;
	};

	struct Outcome
	{
		int opened = 0;
		int errors = 0;
	};

	// Opens the file and streams every export; any exception other than a
	// std::runtime_error is a failure.
	void OpenAndStream(PackageManager& manager, const std::filesystem::path& path, Outcome& outcome)
	{
		try
		{
			Package* p = NewPackage(&manager, NameString("QeHostile"), path.string());
			outcome.opened++;
			for (uint64_t i = 0; i < p->exports.Count; i++)
			{
				try
				{
					std::shared_ptr<ObjectStream> s = p->OpenObjectStream(int32_t(i), NameString("QeExport"), nullptr);
					Bytes data(size_t(s->GetSize()));
					s->ReadBytes(data.data(), data.size());
					if (i < 8)
					{
						NameString name = p->GetName(p->exports[i].ObjectName);
						p->FindObjectReference("Class", name, NameString(), false);
						p->FindObjectReference("Class", name, NameString(), true);
					}
				}
				catch (const std::runtime_error&)
				{
					outcome.errors++;
				}
			}
		}
		catch (const std::runtime_error&)
		{
			outcome.errors++;
		}
		catch (const std::exception& e)
		{
			ADD_FAILURE() << "not a ThrowError error (" << typeid(e).name() << "): " << e.what();
		}
		EXPECT_EQ(manager.loadDepth, 0);
		manager.CloseAllPackageStreams();
	}

	std::vector<std::pair<std::string, Bytes>> FixtureSources()
	{
		std::vector<std::pair<std::string, Bytes>> sources;
		for (int version : { 61, 63, 64, 67, 69 })
		{
			Fixture f;
			f.Version = version;
			f.Names = { "Core", "Package", "Class", "Texture", "QeGroup", "QeItem", "QeLongerNameForTheTable" };
			FixtureExport group;
			group.ClassRef = -2;
			group.Name = 4;
			FixtureExport item;
			item.ClassRef = -3;
			item.OuterRef = 1;
			item.Name = 5;
			item.Data = Bytes(300, 0x5A);
			FixtureExport cls;
			cls.SuperRef = 0;
			cls.Name = 6;
			cls.Data = { 0x00, 0x01, 0x02 };
			f.Exports = { group, item, cls };
			f.Imports = { { 0, 1, 0, 0 }, { 0, 1, -1, 1 }, { 0, 2, -1, 3 } };
			sources.push_back({ "fixture v" + std::to_string(version), f.Build() });
		}
		return sources;
	}

	void RunMutations(const std::vector<std::pair<std::string, Bytes>>& sources, int perSource, uint32_t seed)
	{
		AddressSpaceCap cap;
		qetest::ScratchFolder scratch("qe-hostile");
		PackageManager manager(UT469());
		std::filesystem::path path = scratch / "QeHostile.u";
		Outcome outcome;
		for (const auto& [label, original] : sources)
		{
			SCOPED_TRACE(label);
			// The source itself opens and streams cleanly.
			WriteFile(path, original);
			Outcome clean;
			OpenAndStream(manager, path, clean);
			EXPECT_EQ(clean.opened, 1);
			EXPECT_EQ(clean.errors, 0);

			Mutator mutator(seed++);
			for (int i = 0; i < perSource; i++)
			{
				SCOPED_TRACE(i);
				WriteFile(path, mutator.Mutate(original));
				OpenAndStream(manager, path, outcome);
				if (testing::Test::HasFailure())
					return;
			}
		}
		// The mutations must actually reach the error paths.
		EXPECT_GT(outcome.errors, 0);
	}

	TEST(PackageHostile, DamagedFixtures)
	{
		RunMutations(FixtureSources(), 150, 1000);
	}

	TEST(PackageHostile, DamagedRealPackages)
	{
		auto game = qetest::UnrealTournamentFolder();
		if (!game)
			QE_GAMEDATA_UNAVAILABLE();
		std::vector<std::pair<std::string, Bytes>> sources;
		for (const char* file : { "System/Core.u", "System/Fire.u", "Maps/Entry.unr", "Sounds/Announcer.uax", "Textures/Palettes.utx" })
			sources.push_back({ file, ReadFile(*game / file) });
		RunMutations(sources, 120, 2000);
	}
}
