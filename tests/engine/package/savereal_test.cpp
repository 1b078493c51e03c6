// ctest-labels: gamedata
// Every texture package of the game data, loaded through the engine's native
// classes, saved to a scratch folder and loaded again from there: the reload
// has the same objects with the same levels, palettes, font pages and property
// values, and saving the reloaded package writes the same file again.
#include "gamelaunch.h"
#include "native/nativeinstall.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/textures.h"

#include "package/ufield.h"
#include "package/uproperty.h"
#include "native/nativeclasses.h"
#include "vm/scriptruntime.h"

#include "gamedata.h"
#include "packagefixture.h"
#include "scratch.h"
#include "scratchgame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
	namespace fs = std::filesystem;

	// The object's class and its path inside its package (outers first).
	std::string Key(UObject* object)
	{
		static const NameString outerName("Outer");
		std::string path = object->Name.ToString();
		UObject* outer = object;
		// Each pass puts one outer in front, so an object C inside B inside A gives "A.B.C". The
		// bound of 64 ends the walk even if the outers form a cycle.
		for (int depth = 0; depth < 64; depth++)
		{
			// An object with no Outer property ends the walk just as one whose Outer is null.
			outer = outer->HasProperty(outerName) ? outer->GetObjectPropertyByName(outerName) : nullptr;
			if (!outer)
				break;
			path = outer->Name.ToString() + "." + path;
		}
		// The class is part of the key, so two objects with the same path but different classes
		// keep separate entries. An object without a class gets "?".
		return (object->Class ? object->Class->Name.ToString() : std::string("?")) + " " + path;
	}

	// An export table may hold empty entries (no class, flags or data; credits
	// has three), which nothing keeps or references: a save drops them.
	bool IsEmptyEntry(const ExportTableEntry& entry)
	{
		return entry.ClassRef == 0 && entry.ObjectFlags == 0 && entry.SerialSize <= 0;
	}

	// The export count expected of the reloaded package: a table of 10 entries, 3 of them empty,
	// gives 7.
	uint64_t SavedExportCount(Package* package)
	{
		uint64_t count = 0;
		for (const ExportTableEntry& entry : package->exports)
			count += IsEmptyEntry(entry) ? 0 : 1;
		return count;
	}

	// Pointers differ between two loads of a package, so objects are paired by key instead. If two
	// objects shared a key, the later one would replace the earlier in the map.
	std::map<std::string, UObject*> ObjectsByKey(Package* package)
	{
		std::map<std::string, UObject*> objects;
		for (uint64_t i = 0; i < package->objects.size(); i++)
		{
			UObject* object = package->objects[i];
			// objects and exports run in parallel, slot i of one belonging to slot i of the other,
			// which is why the entry can be tested by the object's index.
			if (object && !IsEmptyEntry(package->exports[i]))
				objects[Key(object)] = object;
		}
		return objects;
	}

	// A failed ASSERT returns from this function alone; the caller goes on with its next
	// comparison.
	void ExpectSameLevels(const Array<MipLevel>& a, const Array<MipLevel>& b, const char* what)
	{
		SCOPED_TRACE(what);
		ASSERT_EQ(a.Count, b.Count);
		for (uint64_t i = 0; i < a.Count; i++)
		{
			SCOPED_TRACE("level " + std::to_string(i));
			EXPECT_EQ(a[i].Width, b[i].Width);
			EXPECT_EQ(a[i].Height, b[i].Height);
			EXPECT_EQ(a[i].UBits, b[i].UBits);
			EXPECT_EQ(a[i].VBits, b[i].VBits);
			// Equal sizes are required before the memcmp below, which would otherwise read past
			// the end of the shorter buffer.
			ASSERT_EQ(a[i].Data.Count, b[i].Data.Count);
			// An empty level may have a null data pointer, which memcmp must not be given, so a
			// count of 0 passes without the call.
			EXPECT_TRUE(a[i].Data.Count == 0 || std::memcmp(a[i].Data.Data, b[i].Data.Data, a[i].Data.Count) == 0);
		}
	}

	// Every element of every property, in its text form.
	void ExpectSameProperties(UObject* a, UObject* b)
	{
		// Both objects must share one layout, because the offsets taken from it are used to read
		// the values of a and b alike.
		UStruct* layout = a->PropertyData.Struct;
		ASSERT_EQ(layout, b->PropertyData.Struct);
		if (!layout)
			return;
		for (UProperty* property : layout->Properties)
		{
			for (int32_t i = 0; i < property->ArrayDimension; i++)
			{
				// Element i lies i strides past the property's start: with a start of 40 and a
				// stride of 4, element 2 is at 48.
				uint64_t offset = property->DataOffset + uint64_t(i) * property->GetElementStride();
				EXPECT_EQ(property->ValueToString(a->PropertyData.ValueRef(offset)), property->ValueToString(b->PropertyData.ValueRef(offset)))
					<< property->Name.ToString() << "[" << i << "]";
			}
		}
	}

	// The three type checks are not exclusive: a font is a texture as well, so it goes through
	// both the level comparison and the page comparison.
	void ExpectSameObject(UObject* a, UObject* b)
	{
		EXPECT_EQ(a->Flags, b->Flags);
		ExpectSameProperties(a, b);

		if (UTexture* texture = UObject::TryCast<UTexture>(a))
		{
			UTexture* other = UObject::TryCast<UTexture>(b);
			ASSERT_NE(other, nullptr);
			ExpectSameLevels(texture->Mips, other->Mips, "Mips");
			ExpectSameLevels(texture->CompMips, other->CompMips, "CompMips");
			EXPECT_EQ(texture->Format, other->Format);
		}

		if (UPalette* palette = UObject::TryCast<UPalette>(a))
		{
			UPalette* other = UObject::TryCast<UPalette>(b);
			ASSERT_NE(other, nullptr);
			ASSERT_EQ(palette->Colors.Count, other->Colors.Count);
			// Colours are compared as raw bytes, 4 to a colour, so 256 of them make 1024 bytes.
			EXPECT_EQ(std::memcmp(palette->Colors.Data, other->Colors.Data, palette->Colors.Count * 4), 0);
		}

		if (UFont* font = UObject::TryCast<UFont>(a))
		{
			UFont* other = UObject::TryCast<UFont>(b);
			ASSERT_NE(other, nullptr);
			EXPECT_EQ(font->GlyphsPerPage, other->GlyphsPerPage);
			ASSERT_EQ(font->Pages.Count, other->Pages.Count);
			for (uint64_t p = 0; p < font->Pages.Count; p++)
			{
				const FontPage& page = font->Pages[p];
				const FontPage& otherPage = other->Pages[p];
				// Both pages must have a texture or both must lack one. Past this line, testing
				// page.Texture is enough to use either pointer.
				ASSERT_EQ(page.Texture == nullptr, otherPage.Texture == nullptr) << "page " << p;
				if (page.Texture)
				{
					EXPECT_EQ(Key(page.Texture), Key(otherPage.Texture)) << "page " << p;
				}
				ASSERT_EQ(page.Characters.Count, otherPage.Characters.Count) << "page " << p;
				EXPECT_EQ(std::memcmp(page.Characters.Data, otherPage.Characters.Data, page.Characters.Count * sizeof(FontCharacter)), 0) << "page " << p;
			}
		}
	}

	// The scratch folder and the package manager are made once and shared by the suite's tests,
	// while the list of names is gathered anew for each test.
	class SaveReal : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			auto real = qetest::UnrealTournamentFolder();
			// Without game data Manager stays null. SetUp therefore runs the game data macro
			// before it asserts that there is a manager.
			if (!real)
				return;
			Folder = new qetest::ScratchGameFolder(*real);
			pkgtest::WriteMissingTextureStandIns(Folder->GameFolder());

			InstallScriptRuntime();
			InstallNativeSubsystem();
			InstallNativeClasses();
			try
			{
				Manager = new PackageManager(enginetest::UT469dLaunch(Folder->GameFolder()));
			}
			catch (const std::exception& e)
			{
				// The text is kept so that SetUp can show it when it finds Manager still null.
				Error = e.what();
			}
		}

		static void TearDownTestSuite()
		{
			// The registrar is cleared first, then the manager goes before the folder it was
			// launched from. Both deletes do nothing when the setup returned early.
			PackageManager::InstallNativeClassRegistrar(nullptr);
			delete Manager;
			Manager = nullptr;
			delete Folder;
			Folder = nullptr;
		}

		void SetUp() override
		{
			QE_REQUIRE_GAMEDATA(game);
			ASSERT_TRUE(Manager) << "the package manager could not be made: " << Error;
			for (const auto& item : fs::directory_iterator(game / "Textures"))
			{
				if (item.path().extension() == ".utx")
					Names.push_back(item.path().stem().string());
			}
			// A directory iterator gives no fixed order; sorting makes runs visit the packages in
			// the same order.
			std::sort(Names.begin(), Names.end());
		}

		static qetest::ScratchGameFolder* Folder;
		static PackageManager* Manager;
		static std::string Error;
		std::vector<std::string> Names;
	};

	qetest::ScratchGameFolder* SaveReal::Folder = nullptr;
	PackageManager* SaveReal::Manager = nullptr;
	std::string SaveReal::Error;

	TEST_F(SaveReal, TexturePackagesSurviveASaveAndAReload)
	{
		// Both saves use the same file name, so they go to separate subfolders and the first file
		// is still there to be compared with the second.
		qetest::ScratchFolder scratch("qe-savereal");
		fs::create_directory(scratch / "first");
		fs::create_directory(scratch / "second");
		std::vector<int32_t> versions;
		int textures = 0, palettes = 0, fonts = 0;
		for (const std::string& name : Names)
		{
			SCOPED_TRACE(name);
			std::string fileName = name + ".utx";
			Package* original = Manager->GetPackage(NameString(name));
			original->LoadAllObjects();
			versions.push_back(original->GetVersion());
			fs::path first = scratch / "first" / fileName;
			original->Save(nullptr, first.string());

			Package* reloaded = NewPackageFromPath(Manager, name, first.string());
			reloaded->LoadAllObjects();
			EXPECT_EQ(reloaded->GetVersion(), original->GetVersion());
			EXPECT_EQ(reloaded->exports.Count, SavedExportCount(original));

			std::map<std::string, UObject*> before = ObjectsByKey(original);
			std::map<std::string, UObject*> after = ObjectsByKey(reloaded);
			// The loop below walks the original's objects, so this size check is what catches an
			// extra object in the reload.
			EXPECT_EQ(after.size(), before.size());
			for (const auto& [key, object] : before)
			{
				SCOPED_TRACE(key);
				auto found = after.find(key);
				if (found == after.end())
				{
					ADD_FAILURE() << "missing after the reload";
					continue;
				}
				ExpectSameObject(object, found->second);
				// Counts are taken from the original's objects that were found again. A font adds
				// to both textures and fonts, so the 760 expected below includes the 19 fonts.
				textures += UObject::TryCast<UTexture>(object) ? 1 : 0;
				palettes += UObject::TryCast<UPalette>(object) ? 1 : 0;
				fonts += UObject::TryCast<UFont>(object) ? 1 : 0;
			}

			fs::path second = scratch / "second" / fileName;
			reloaded->Save(nullptr, second.string());
			// Comparing inside EXPECT_TRUE keeps a mismatch from printing the contents of both
			// files.
			EXPECT_TRUE(pkgtest::ReadFile(first) == pkgtest::ReadFile(second)) << "the saved reload differs from the first save";
		}
		// Every texture, palette and font of the data's 14 texture packages
		// (the fonts are textures too).
		EXPECT_EQ(Names.size(), 14u);
		// Exact totals keep the test from passing when packages load with few or no objects.
		EXPECT_EQ(textures, 760);
		EXPECT_EQ(palettes, 509);
		EXPECT_EQ(fonts, 19);
		// Both old (61) and newer (68, 69) package forms were written.
		EXPECT_NE(std::find(versions.begin(), versions.end(), 61), versions.end());
		EXPECT_NE(std::find(versions.begin(), versions.end(), 69), versions.end());
	}
}
