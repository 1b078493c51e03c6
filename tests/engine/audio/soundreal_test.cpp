// ctest-labels: gamedata
// Every sound of the game data's sound packages, loaded through the engine's
// native classes, saved to a scratch folder and loaded again: the same format
// names and data bytes, and the saved reload writes the same file again. (The
// data's sounds are real objects whose sample data is stripped.)
#include "package/nativeclass.h"
#include "package/objectstream.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/sounds.h"

#include "core/file.h"

#include "gamedata.h"
#include "realgame.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
	namespace fs = std::filesystem;

	// Keyed by the name's text so that sounds from two separate packages can be matched. A second
	// sound with the same name replaces the first, so the map's size counts distinct names.
	std::map<std::string, USound*> SoundsOf(Package* package)
	{
		std::map<std::string, USound*> sounds;
		for (UObject* object : package->objects)
		{
			if (USound* sound = UObject::TryCast<USound>(object))
				sounds[sound->Name.ToString()] = sound;
		}
		return sounds;
	}

	// The counts are compared first, so memcmp never reads past the shorter array. Two empty
	// arrays are equal without calling memcmp, which must not be given a null pointer even for
	// zero bytes.
	bool SameBytes(const Array<uint8_t>& a, const Array<uint8_t>& b)
	{
		return a.Count == b.Count && (a.Count == 0 || std::memcmp(a.Data, b.Data, a.Count) == 0);
	}

	TEST(SoundReal, EverySoundSurvivesASaveAndAReload)
	{
		QE_REQUIRE_GAMEDATA(game);
		std::vector<std::string> names;
		for (const auto& item : fs::directory_iterator(game / "Sounds"))
		{
			if (item.path().extension() == ".uax")
				names.push_back(item.path().stem().string());
		}
		// Directory iteration has no fixed order; sorting keeps the package order and the printed
		// versions repeatable.
		std::sort(names.begin(), names.end());
		ASSERT_FALSE(names.empty());

		enginetest::RealGame real(game);
		ASSERT_TRUE(real.TryStart()) << real.Error();
		PackageManager& manager = real.Manager();
		qetest::ScratchFolder scratch("qe-soundreal");
		fs::create_directory(scratch / "first");
		fs::create_directory(scratch / "second");
		int compared = 0;
		std::vector<int32_t> versions;
		for (const std::string& name : names)
		{
			SCOPED_TRACE(name);
			Package* original = manager.GetPackage(NameString(name));
			ASSERT_NE(original, nullptr);
			// SoundsOf only walks the package's object list, so loading has to come first.
			original->LoadAllObjects();
			std::map<std::string, USound*> before = SoundsOf(original);
			EXPECT_FALSE(before.empty());
			versions.push_back(original->GetVersion());

			// Each export's bytes are read to their end, no more and no less.
			for (const auto& [soundName, sound] : before)
			{
				// The export is read a second time into a separate object, because the check needs
				// the stream's position right after Load.
				std::shared_ptr<ObjectStream> stream = original->OpenObjectStream(sound->ExportIndex, sound->Name, sound->Class);
				USound* fresh = AllocNativeObject<USound>(sound->Name, sound->Class, sound->Flags);
				fresh->Package = original;
				fresh->Load(stream.get());
				EXPECT_TRUE(stream->IsEnd()) << soundName << ": " << stream->GetPosition() << " of " << stream->GetSize() << " bytes read";
				EXPECT_EQ(fresh->Format, sound->Format);
			}

			fs::path first = scratch / "first" / (name + ".uax");
			original->Save(nullptr, first.string());
			// Built directly from the scratch path under the same package name, while the original
			// came from the manager by name.
			Package* reloaded = NewPackageFromPath(&manager, name, first.string());
			reloaded->LoadAllObjects();
			EXPECT_EQ(reloaded->GetVersion(), original->GetVersion());
			std::map<std::string, USound*> after = SoundsOf(reloaded);
			EXPECT_EQ(after.size(), before.size());
			// Walking the first map finds sounds that were lost; an extra sound shows up only in
			// the size comparison above.
			for (const auto& [soundName, sound] : before)
			{
				SCOPED_TRACE(soundName);
				auto found = after.find(soundName);
				if (found == after.end())
				{
					ADD_FAILURE() << "missing after the reload";
					// Without this skip, the checks below would dereference the map's end
					// iterator.
					continue;
				}
				// Two None formats would compare equal below, so None is ruled out separately.
				EXPECT_FALSE(sound->Format.IsNone());
				EXPECT_EQ(found->second->Format.ToString(), sound->Format.ToString());
				EXPECT_TRUE(SameBytes(found->second->Data, sound->Data)) << sound->Data.Count << " bytes before, " << found->second->Data.Count << " after";
				compared++;
			}

			fs::path second = scratch / "second" / (name + ".uax");
			reloaded->Save(nullptr, second.string());
			// The two saves are compared with each other, not with the game's own file.
			Array<uint8_t> a = File::ReadAllBytes(first.string());
			Array<uint8_t> b = File::ReadAllBytes(second.string());
			EXPECT_TRUE(SameBytes(a, b)) << "the saved reload differs from the first save";
		}
		// Fails a run in which no sound was matched, where the loops above would have compared
		// nothing.
		EXPECT_GT(compared, 0);
		std::cout << compared << " sounds in packages of versions";
		for (int32_t version : versions)
			std::cout << " " << version;
		std::cout << "\n";
	}
}
