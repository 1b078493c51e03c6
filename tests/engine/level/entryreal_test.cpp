// ctest-labels: gamedata
// The entry map of the real game loaded whole as a level through the engine's
// native classes, with a stand-in Botpack.u for the two classes it takes from
// there: every actor's LevelIndex is its slot, and the level saved with the
// package writer and loaded again keeps its actors, path links and model.
#include "core/gamelaunchinfo.h"
#include "core/gc.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/levelinstall.h"
#include "level/model.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/textures.h"
#include "package/ufield.h"
#include "package/uobject.h"

#include "gamedata.h"
#include "logcapture.h"
#include "realgame.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
	namespace fs = std::filesystem;

	// Entry stores 59 actor slots, 19 of them filled; 12 of those actors (the
	// brushes and the editor's cameras) are the editor's only.
	constexpr uint64_t EntrySlots = 59;
	constexpr uint64_t EntryActors = 19;
	constexpr uint64_t EntryEditorActors = 12;
	// Its level model has 15 BSP nodes and 12 surfaces.
	constexpr uint64_t EntryNodes = 15;
	constexpr uint64_t EntrySurfaces = 12;

	// Public, loaded for client, server and editor, kept: the flags of a
	// script class in a package file.
	constexpr ObjectFlags ClassFlagsInFile = 0x000F0004;

	std::string NameOf(UObject* object)
	{
		return object ? object->Name.ToString() : std::string("None");
	}

	// Not for clients and not for servers: an object only the editor needs,
	// which a save leaves out (references to it are written as none).
	bool EditorOnly(UObject* object)
	{
		constexpr ObjectFlags NotForPlay = 0x00100000 | 0x00200000;
		return object && (object->Flags & NotForPlay) == NotForPlay;
	}

	// The name the object has in a saved package: none for what a save leaves out.
	std::string SavedName(UObject* object)
	{
		return EditorOnly(object) ? std::string("None") : NameOf(object);
	}

	// Writes a Botpack.u that holds only the two classes Entry takes from it,
	// each without functions, properties or defaults of its own: SpectatorCam
	// under Engine.Keypoint (a placed marker, whose stored values in the map are
	// all Actor's) and UTIntro under Engine.GameInfo (the map's DefaultGameType).
	// The classes are made in memory over stand-ins of the Engine classes, which
	// the file only names as imports, and saved with the engine's own writer.
	void WriteStandInBotpack(const fs::path& path)
	{
		GameLaunchInfo launch;
		launch.EngineVersion = 436;
		launch.MajorPatch = 469;
		launch.MinorPatch = 4;
		launch.GameExecutableName = "UnrealTournament";
		PackageManager tools(launch);
		Package* core = NewPackageFromStrings(&tools, "Core", "");
		Package* engine = NewPackageFromStrings(&tools, "Engine", "");
		Package* botpack = NewPackageFromStrings(&tools, "Botpack", "");
		botpack->version = 69;

		UClass* classClass = GC::New<UClass>(NameString("Class"), nullptr, ObjectFlags(0));
		classClass->Class = classClass;
		classClass->Package = core;
		auto engineClass = [&](const char* name) {
			UClass* cls = GC::New<UClass>(NameString(name), nullptr, ObjectFlags(0));
			cls->Class = classClass;
			cls->Package = engine;
			return cls;
		};
		auto bareClass = [&](const char* name, UClass* base) {
			UClass* cls = GC::New<UClass>(NameString(name), base, ClassFlagsInFile);
			cls->Class = classClass;
			cls->Package = botpack;
			cls->SuperField = base;
			cls->FriendlyName = NameString(name);
			return cls;
		};
		bareClass("SpectatorCam", engineClass("Keypoint"));
		bareClass("UTIntro", engineClass("GameInfo"));
		botpack->Save(nullptr, path.string());
	}

	// The package's level: the export of class Level, loaded.
	ULevel* LoadLevel(Package* map)
	{
		for (uint64_t i = 0; i < map->exports.Count; i++)
		{
			const ExportTableEntry& entry = map->exports[i];
			const ImportTableEntry* import = entry.ClassRef < 0 ? map->GetImport(entry.ClassRef) : nullptr;
			if (!import || map->GetName(import->ObjectName) != NameString("Level"))
				continue;
			ULevel* level = UObject::TryCast<ULevel>(map->GetObjectByRef(int32_t(i) + 1));
			if (level)
				level->LoadNow();
			return level;
		}
		return nullptr;
	}

	// The last count bytes of the data of the package's level export, read from
	// its file.
	std::vector<uint8_t> LevelDataEnd(Package* map, uint64_t count)
	{
		for (const ExportTableEntry& entry : map->exports)
		{
			const ImportTableEntry* import = entry.ClassRef < 0 ? map->GetImport(entry.ClassRef) : nullptr;
			if (!import || map->GetName(import->ObjectName) != NameString("Level") || uint64_t(entry.SerialSize) < count)
				continue;
			std::ifstream file(map->GetPath(), std::ios::binary);
			file.seekg(std::streamoff(entry.SerialOffset) + entry.SerialSize - std::streamoff(count));
			std::vector<uint8_t> bytes(count);
			file.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(count));
			if (file)
				return bytes;
		}
		return {};
	}

	// Checks that every filled slot's actor knows its slot; returns the number
	// of filled slots.
	uint64_t ExpectIndicesAreSlots(ULevel* level)
	{
		uint64_t filled = 0;
		for (uint64_t i = 0; i < level->Actors.Count; i++)
		{
			UActor* actor = level->Actors[i];
			if (!actor)
				continue;
			filled++;
			EXPECT_EQ(actor->LevelIndex, int32_t(i)) << NameOf(actor);
			EXPECT_EQ(actor->Package, level->Package) << NameOf(actor);
		}
		return filled;
	}

	// The stored fields of a node (not its decals or run-time word), floats by
	// their bits.
	std::vector<int64_t> StoredFields(const BspNode& node)
	{
		std::vector<int64_t> fields;
		for (float p : node.Plane)
			fields.push_back(std::bit_cast<uint32_t>(p));
		fields.insert(fields.end(), { int64_t(node.Mask), node.Flags, node.VertexPool, node.Surface, node.Back, node.Front, node.Coplanar,
										node.CollisionBound, node.RenderBound, node.Zones[0], node.Zones[1], node.VertexCount, node.Leaves[0],
										node.Leaves[1] });
		return fields;
	}

	// A surface's stored fields, its texture and actor by their names in a
	// saved package.
	std::string StoredFields(const BspSurface& s)
	{
		std::string text = SavedName(s.Texture) + " " + SavedName(s.Actor);
		for (int64_t v : { int64_t(s.PolyFlags), int64_t(s.Base), int64_t(s.Normal), int64_t(s.TextureU), int64_t(s.TextureV), int64_t(s.LightMap),
				 int64_t(s.BrushPoly), int64_t(s.PanU), int64_t(s.PanV) })
			text += " " + std::to_string(v);
		return text;
	}

	template<typename T>
	bool SameBytes(const Array<T>& a, const Array<T>& b)
	{
		return a.Count == b.Count && (a.Count == 0 || std::memcmp(a.Data, b.Data, a.Count * sizeof(T)) == 0);
	}

	void ExpectSameModel(UModel* a, UModel* b)
	{
		static_assert(sizeof(vec3) == 12 && sizeof(VertexRef) == 8);
		ASSERT_EQ(a->Nodes.Count, b->Nodes.Count);
		ASSERT_EQ(a->Surfaces.Count, b->Surfaces.Count);
		EXPECT_EQ(a->Verts.Count, b->Verts.Count);
		EXPECT_EQ(a->Points.Count, b->Points.Count);
		EXPECT_EQ(a->Vectors.Count, b->Vectors.Count);
		EXPECT_TRUE(SameBytes(a->Points, b->Points));
		EXPECT_TRUE(SameBytes(a->Vectors, b->Vectors));
		EXPECT_TRUE(SameBytes(a->Verts, b->Verts));
		EXPECT_TRUE(SameBytes(a->LeafHulls, b->LeafHulls));
		EXPECT_TRUE(SameBytes(a->LightBits, b->LightBits));
		EXPECT_EQ(a->LightMaps.Count, b->LightMaps.Count);
		EXPECT_EQ(a->Bounds.Count, b->Bounds.Count);
		EXPECT_EQ(a->LeafList.Count, b->LeafList.Count);
		EXPECT_EQ(a->RootOutside, b->RootOutside);
		EXPECT_EQ(NameOf(b->Polys), SavedName(a->Polys));
		for (uint64_t i = 0; i < a->Nodes.Count; i++)
		{
			ASSERT_EQ(StoredFields(a->Nodes[i]), StoredFields(b->Nodes[i])) << "node " << i;
		}
		for (uint64_t i = 0; i < a->Surfaces.Count; i++)
		{
			ASSERT_EQ(StoredFields(a->Surfaces[i]), StoredFields(b->Surfaces[i])) << "surface " << i;
		}
		ASSERT_EQ(a->ZoneList.Count, b->ZoneList.Count);
		for (uint64_t i = 0; i < a->ZoneList.Count; i++)
		{
			const ZoneEntry& x = a->ZoneList[i];
			const ZoneEntry& y = b->ZoneList[i];
			EXPECT_EQ(NameOf(y.ZoneActor), SavedName(x.ZoneActor)) << "zone " << i;
			EXPECT_EQ(x.FirstMask, y.FirstMask) << "zone " << i;
			EXPECT_EQ(x.SecondMask, y.SecondMask) << "zone " << i;
		}
	}

	class EntryReal : public ::testing::Test
	{
	protected:
		static inline std::unique_ptr<enginetest::RealGame> Game;
		static inline std::string SetUpError;

		static void SetUpTestSuite()
		{
			Game = enginetest::RealGame::FromGameData();
			if (!Game)
				return;
			try
			{
				WriteStandInBotpack(Game->SystemFolder() / "Botpack.u");
			}
			catch (const std::exception& e)
			{
				SetUpError = std::string("the stand-in Botpack.u could not be written: ") + e.what();
				return;
			}
			InstallLevelSubsystem();
			if (!Game->TryStart())
				SetUpError = Game->Error();
		}

		static void TearDownTestSuite()
		{
			PackageManager::InstallNativeClassRegistrar(nullptr);
			Game.reset();
		}

		void SetUp() override
		{
			QE_REQUIRE_GAMEDATA(game);
			ASSERT_TRUE(Game && Game->Started()) << SetUpError;
		}

		PackageManager& Manager() { return Game->Manager(); }
	};

	TEST_F(EntryReal, LoadsWholeWithTheStandInClasses)
	{
		Package* map = Manager().FindMapPackage("Entry");
		// The classes the map imports, loaded first, so that the log below
		// holds only what the map's own objects bring.
		for (const ImportTableEntry& import : map->imports)
		{
			if (map->GetName(import.ClassName) != NameString("Class"))
				continue;
			const ImportTableEntry* outer = import.OuterRef < 0 ? map->GetImport(import.OuterRef) : nullptr;
			ASSERT_NE(outer, nullptr);
			std::string name = map->GetName(outer->ObjectName).ToString() + "." + map->GetName(import.ObjectName).ToString();
			EXPECT_NE(Manager().FindClass(NameString(name)), nullptr) << name;
		}

		ULevel* level = nullptr;
		std::vector<std::string> log = qetest::LoggedDuring([&] { level = LoadLevel(map); });
		ASSERT_NE(level, nullptr);
		// Every value the map stores finds its property: the stand-in classes
		// stand on the right Engine classes.
		for (const std::string& line : log)
			EXPECT_EQ(line.rfind("Skipping unknown property", 0), std::string::npos) << line;

		ASSERT_EQ(level->Actors.Count, EntrySlots);
		EXPECT_EQ(ExpectIndicesAreSlots(level), EntryActors);

		// The stand-ins are the classes of the map's objects that name them.
		UClass* spectatorCam = Manager().FindClass(NameString("Botpack.SpectatorCam"));
		UClass* utIntro = Manager().FindClass(NameString("Botpack.UTIntro"));
		ASSERT_TRUE(spectatorCam && utIntro);
		EXPECT_EQ(spectatorCam->SuperClass(), Manager().FindClass(NameString("Engine.Keypoint")));
		EXPECT_EQ(utIntro->SuperClass(), Manager().FindClass(NameString("Engine.GameInfo")));
		int cameras = 0;
		ULevelInfo* info = nullptr;
		for (UActor* actor : level->Actors)
		{
			if (actor && actor->Class == spectatorCam)
				cameras++;
			if (!info)
				info = UObject::TryCast<ULevelInfo>(actor);
		}
		EXPECT_EQ(cameras, 1);
		ASSERT_NE(info, nullptr);
		EXPECT_EQ(info->GetObjectPropertyByName(NameString("DefaultGameType")), utIntro);

		// The level's model, loaded with it. Entry has no paths.
		ASSERT_NE(level->Model, nullptr);
		EXPECT_EQ(level->Model->PendingLoad, nullptr);
		EXPECT_EQ(level->Model->Nodes.Count, EntryNodes);
		EXPECT_EQ(level->Model->Surfaces.Count, EntrySurfaces);
		EXPECT_EQ(level->PathLinks.Count, 0u);
	}

	TEST_F(EntryReal, SaveAndReloadKeepActorsPathLinksAndModel)
	{
		Package* map = Manager().FindMapPackage("Entry");
		ULevel* level = LoadLevel(map);
		ASSERT_NE(level, nullptr);
		ASSERT_NE(level->Model, nullptr);

		// Entry has no paths of its own: links between its player starts (and
		// one that leads nowhere) give the save some to keep.
		std::vector<UNavigationPoint*> starts;
		for (UActor* actor : level->Actors)
		{
			if (auto* point = UObject::TryCast<UNavigationPoint>(actor))
				starts.push_back(point);
		}
		ASSERT_EQ(starts.size(), 3u);
		ASSERT_EQ(level->PathLinks.Count, 0u);
		for (size_t i = 0; i < starts.size(); i++)
		{
			ReachSpec link;
			link.Distance = 500 + int32_t(i);
			link.Start = starts[i];
			link.End = starts[(i + 1) % starts.size()];
			link.CollisionRadius = 70 - int32_t(i);
			link.CollisionHeight = -80 - int32_t(i);
			link.Flags = int32_t(0x80000001u >> i);
			link.bPruned = uint8_t(i);
			level->PathLinks.Add(link);
		}
		ReachSpec open;
		open.Distance = 1 << 20;
		open.Start = starts[2];
		open.Flags = -1;
		open.bPruned = 255;
		level->PathLinks.Add(open);

		qetest::ScratchFolder scratch("qe-entryreal");
		fs::path saved = scratch / "Entry.unr";
		map->Save(level, saved.string());

		Package* reloadedMap = NewPackageFromPath(&Manager(), "Entry", saved.string());
		ULevel* reloaded = LoadLevel(reloadedMap);
		ASSERT_NE(reloaded, nullptr);
		ASSERT_NE(reloaded, level);

		// The actors slot by slot, each knowing its slot; the editor's own are
		// left out and leave their slots empty.
		ASSERT_EQ(reloaded->Actors.Count, EntrySlots);
		uint64_t editorActors = 0;
		for (uint64_t i = 0; i < level->Actors.Count; i++)
		{
			UActor* before = level->Actors[i];
			UActor* after = reloaded->Actors[i];
			editorActors += EditorOnly(before) ? 1 : 0;
			EXPECT_EQ(NameOf(after), SavedName(before)) << "slot " << i;
			if (before && after)
			{
				EXPECT_EQ(after->Class, before->Class) << "slot " << i;
				EXPECT_EQ(after->Flags, before->Flags) << "slot " << i;
			}
		}
		EXPECT_EQ(editorActors, EntryEditorActors);
		EXPECT_EQ(ExpectIndicesAreSlots(reloaded), EntryActors - EntryEditorActors);
		// The LevelInfo still names the stand-in game class.
		auto* info = UObject::TryCast<ULevelInfo>(reloaded->Actors[0]);
		ASSERT_NE(info, nullptr);
		EXPECT_EQ(info->GetObjectPropertyByName(NameString("DefaultGameType")), Manager().FindClass(NameString("Botpack.UTIntro")));
		for (int i = 0; i < 4; i++)
			EXPECT_EQ(reloaded->URLStrings[i], level->URLStrings[i]);
		EXPECT_EQ(reloaded->URLNumbers[0], level->URLNumbers[0]);
		EXPECT_EQ(reloaded->URLNumbers[1], level->URLNumbers[1]);

		// The path links, field by field, their ends by name and in the new level.
		ASSERT_EQ(reloaded->PathLinks.Count, 4u);
		for (uint64_t i = 0; i < level->PathLinks.Count; i++)
		{
			SCOPED_TRACE("link " + std::to_string(i));
			const ReachSpec& a = level->PathLinks[i];
			const ReachSpec& b = reloaded->PathLinks[i];
			EXPECT_EQ(b.Distance, a.Distance);
			EXPECT_EQ(NameOf(b.Start), NameOf(a.Start));
			EXPECT_EQ(NameOf(b.End), NameOf(a.End));
			EXPECT_EQ(b.CollisionRadius, a.CollisionRadius);
			EXPECT_EQ(b.CollisionHeight, a.CollisionHeight);
			EXPECT_EQ(b.Flags, a.Flags);
			EXPECT_EQ(b.bPruned, a.bPruned);
			for (UNavigationPoint* end : { b.Start, b.End })
			{
				if (end)
				{
					EXPECT_EQ(reloaded->Actors[uint64_t(end->LevelIndex)], end);
				}
			}
		}

		// The model, its BSP lists record by record.
		ASSERT_NE(reloaded->Model, nullptr);
		EXPECT_EQ(reloaded->Model->Package, reloadedMap);
		EXPECT_EQ(NameOf(reloaded->Model), NameOf(level->Model));
		EXPECT_EQ(level->Model->Nodes.Count, EntryNodes);
		ExpectSameModel(level->Model, reloaded->Model);
	}

	// What the map stores after its path links, a copy of the LevelInfo's
	// TimeSeconds and the level's text blocks (22 bytes), is read with the
	// level and saved with it: a saved level saved again after a reload gives
	// the same file, and both end in those bytes. The editor's text buffer,
	// which a save leaves out, becomes none there.
	TEST_F(EntryReal, SaveOfAReloadedSaveIsTheSameFile)
	{
		Package* map = Manager().FindMapPackage("Entry");
		ULevel* level = LoadLevel(map);
		ASSERT_NE(level, nullptr);
		auto* info = UObject::TryCast<ULevelInfo>(level->Actors[0]);
		ASSERT_NE(info, nullptr);

		// The level as read: its time copy is its LevelInfo's time, its fourth
		// text block is the editor's camera layout.
		ASSERT_TRUE(level->HasSavedTime);
		float seconds = 0.0f;
		void* timeSeconds = info->PropertyValueRefByName(NameString("TimeSeconds"));
		ASSERT_NE(timeSeconds, nullptr);
		std::memcpy(&seconds, timeSeconds, 4);
		EXPECT_NEAR(seconds, 17.0089f, 0.0001f);
		EXPECT_EQ(level->SavedTimeSeconds, seconds);
		EXPECT_EQ(level->SavedTimeWord, 0u);
		ASSERT_EQ(level->TextBlocks.Count, 14u);
		for (uint64_t i = 0; i < level->TextBlocks.Count; i++)
		{
			UObject* block = level->TextBlocks[i];
			EXPECT_EQ(NameOf(block), i == 3 ? "TextBuffer0" : "None") << "block " << i;
			EXPECT_TRUE(i != 3 || (UObject::TryCast<UTextBuffer>(block) && EditorOnly(block)));
		}
		EXPECT_TRUE(level->UnreadTail.empty());

		// The same 22 bytes end the level's data in the map and in both saves,
		// but for the reference to the text buffer (export 14 of the map).
		uint8_t time[4];
		std::memcpy(time, &seconds, 4);
		std::vector<uint8_t> tail = { time[0], time[1], time[2], time[3], 0, 0, 0, 0, 0, 0, 0, 14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
		EXPECT_EQ(LevelDataEnd(map, tail.size()), tail);
		tail[11] = 0;

		qetest::ScratchFolder scratch("qe-entryresave");
		fs::create_directory(scratch / "first");
		fs::create_directory(scratch / "second");
		const fs::path first = scratch / "first" / "Entry.unr";
		const fs::path second = scratch / "second" / "Entry.unr";
		map->Save(level, first.string());

		Package* firstMap = NewPackageFromPath(&Manager(), "Entry", first.string());
		ULevel* reloaded = LoadLevel(firstMap);
		ASSERT_NE(reloaded, nullptr);
		ASSERT_NE(reloaded, level);
		EXPECT_TRUE(reloaded->HasSavedTime);
		EXPECT_EQ(reloaded->SavedTimeSeconds, seconds);
		EXPECT_EQ(reloaded->SavedTimeWord, 0u);
		ASSERT_EQ(reloaded->TextBlocks.Count, level->TextBlocks.Count);
		for (uint64_t i = 0; i < level->TextBlocks.Count; i++)
			EXPECT_EQ(NameOf(reloaded->TextBlocks[i]), SavedName(level->TextBlocks[i])) << "block " << i;
		EXPECT_TRUE(reloaded->UnreadTail.empty());
		EXPECT_EQ(LevelDataEnd(firstMap, tail.size()), tail);

		firstMap->Save(reloaded, second.string());
		Package* secondMap = NewPackageFromPath(&Manager(), "Entry", second.string());
		EXPECT_EQ(LevelDataEnd(secondMap, tail.size()), tail);
		std::ifstream a(first, std::ios::binary), b(second, std::ios::binary);
		std::vector<char> firstBytes((std::istreambuf_iterator<char>(a)), std::istreambuf_iterator<char>());
		std::vector<char> secondBytes((std::istreambuf_iterator<char>(b)), std::istreambuf_iterator<char>());
		EXPECT_GT(firstBytes.size(), 4096u);
		EXPECT_TRUE(firstBytes == secondBytes) << "the save of the reloaded save differs from it";
	}
}
