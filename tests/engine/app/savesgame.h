#pragma once

// The games that the saved-game tests save and load: an Engine on a scratch
// copy of the real game, playing Entry with a stand-in Botpack, and Deus Ex's
// save information as a fixture class.

#include "app/engine.h"
#include "app/engineclasses.h"
#include "deusex/deusexclasses.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/pawn.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/properties.h"
#include "package/ufield.h"

#include "engineonscratchgame.h"
#include "eventhandlers.h"
#include "standinbotpack.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace savestest
{
	namespace fs = std::filesystem;

	// An Engine on a scratch game with the stand-in Botpack, playing Entry
	// with an Engine.GameInfo.
	struct SavesGame : enginetest::EngineOnScratchGame
	{
		explicit SavesGame(const fs::path& realFolder) : EngineOnScratchGame(realFolder, enginetest::EntryGameOptions(true)) {}

		// The stand-in Botpack holds these classes of the test's own too.
		SavesGame(const fs::path& realFolder, const std::vector<enginetest::StandInClass>& extra) : EngineOnScratchGame(realFolder, WithoutBotpack())
		{
			std::vector<enginetest::StandInClass> classes;
			for (const auto& [name, base] : enginetest::EntryMapBotpackClasses())
				classes.emplace_back(name, base);
			classes.insert(classes.end(), extra.begin(), extra.end());
			enginetest::WriteStandInPackage(scratch.GameFolder(), "Botpack", classes);
			MakeEngine();
			LoadEntry();
		}

		static enginetest::ScratchGameOptions WithoutBotpack()
		{
			enginetest::ScratchGameOptions options = enginetest::EntryGameOptions();
			options.botpack.reset();
			options.makeEngine = false;
			return options;
		}

		// A TMale1 of the stand-in where the map's first spectator camera
		// stands (there is room for a pawn there), marked as the player.
		UPlayerPawn* SpawnPlayer()
		{
			UClass* playerClass = engine->Packages->FindClass(NameString("Botpack.TMale1"));
			EXPECT_NE(playerClass, nullptr);
			if (!playerClass)
				return nullptr;
			UActor* camera = enginetest::FirstActorOfClass(*engine, "SpectatorCam");
			EXPECT_NE(camera, nullptr);
			if (!camera)
				return nullptr;
			vec3 location = camera->Location();
			Rotator rotation(0, 0, 0);
			UPlayerPawn* pawn = UObject::TryCast<UPlayerPawn>(engine->GameInfo->Spawn(playerClass, nullptr, nullptr, &location, &rotation));
			EXPECT_NE(pawn, nullptr);
			if (pawn)
				pawn->bIsPlayer() = true;
			return pawn;
		}
	};

	// No Deus Ex data here: the save information is a fixture object whose
	// class, under Core's Object, has the properties the save writes, and
	// whose objects are save-information objects. The engine plays Deus Ex
	// from then on.
	template <class SaveInfoClass = UDXSaveInfo>
	UDXSaveInfo* PlayDeusExWithSaveInfoFixture(Engine& engine)
	{
		UClass* objectClass = engine.Packages->FindClass(NameString("Core.Object"));
		EXPECT_NE(objectClass, nullptr);
		if (!objectClass)
			return nullptr;
		UClass* cls = enginetest::NewDerivedClass(objectClass, "SaveInfoFixture");
		engine.Packages->RegisterNativeClass<SaveInfoClass>(NameString("Core"), NameString("SaveInfoFixture"), NameString("Object"));
		uint32_t offset = uint32_t((objectClass->StructSize + 7) / 8 * 8);
		for (const char* name : { "DirectoryIndex", "Year", "Month", "Day", "Hour", "Minute", "Second" })
		{
			UProperty* property = GC::New<UIntProperty>(NameString(name), nullptr, 0);
			property->DataOffset = offset;
			offset += 8;
			cls->Properties.Add(property);
		}
		for (const char* name : { "Description", "MissionLocation", "MapName" })
		{
			UProperty* property = GC::New<UStrProperty>(NameString(name), nullptr, 0);
			property->DataOffset = offset;
			offset += sizeof(std::string);
			cls->Properties.Add(property);
		}
		cls->Alignment = 8;
		cls->StructSize = offset;
		cls->PropertyData.Init(cls);
		auto* saveInfo = UObject::Cast<UDXSaveInfo>(engine.Packages->GetPackage("Transient")->NewObject(NameString("DeusExSaveInfo"), cls, 0x4000, true));

		engine.LaunchInfo.GameExecutableName = "DeusEx";
		engine.DXSaveInfo = saveInfo;
		return saveInfo;
	}
}
