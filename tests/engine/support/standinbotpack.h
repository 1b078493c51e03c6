#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace enginetest
{
	// Writes a stand-in Botpack.u into the game folder's System folder: each
	// class (name, base) a bare subclass of the Engine class of that name,
	// with no script of its own. Raises when a base class is missing.
	void WriteStandInBotpack(const std::filesystem::path& gameFolder, const std::vector<std::pair<std::string, std::string>>& classes);

	// A property that a stand-in class declares: its name and the Core class
	// of its type ("IntProperty", "FloatProperty", "BoolProperty",
	// "ByteProperty", "NameProperty", "StrProperty", "ObjectProperty" or
	// "ObjectArrayProperty", a dynamic array of object references;
	// "StrArrayProperty", one of strings; "ByteArrayArrayProperty", one of
	// dynamic arrays of bytes).
	struct StandInProperty
	{
		std::string Name;
		std::string Type = "IntProperty";
		int32_t ArrayDimension = 1;
	};

	// A class of a stand-in package: its base, either "Package.Class" or the
	// bare name of a class of Engine or of a class listed before it in the
	// same package, and the properties it declares after its base's, in order
	// (one its base already has is not declared again).
	struct StandInClass
	{
		StandInClass(std::string name, std::string base, std::vector<StandInProperty> properties = {})
			: Name(std::move(name)), Base(std::move(base)), Properties(std::move(properties))
		{
		}

		std::string Name;
		std::string Base;
		std::vector<StandInProperty> Properties;
	};

	// An object of a stand-in package: its name and its class, as
	// "Package.Class".
	struct StandInObject
	{
		std::string Name;
		std::string Class;
	};

	// Writes System/<packageName>.u with these classes, without script (a
	// stand-in Botpack is one of bare subclasses of Engine classes), and
	// objects of the classes named, with their classes' defaults. The packages
	// of the bases and classes must be in the game folder already. Raises when
	// a base class, an object's class or a property type is missing.
	void WriteStandInPackage(const std::filesystem::path& gameFolder, const std::string& packageName, const std::vector<StandInClass>& classes,
		const std::vector<StandInObject>& objects = {});

	// Whether the folder holds a file that the engine's folder scan takes for
	// the package file of this name: stem and extension compared ignoring
	// letter case, as the engine looks packages up (a stand-in written beside
	// SkyBox.utx as Skybox.utx would be a second file for one package).
	bool HasPackageFile(const std::filesystem::path& folder, const std::string& fileName);

	// The classes the entry map and the [URL] Class name of the real game
	// need: SpectatorCam, UTIntro (a GameInfo) and TMale1 (a PlayerPawn).
	std::vector<std::pair<std::string, std::string>> EntryMapBotpackClasses();

	// Those and TMale2 (a PlayerPawn): the player class the real User.ini
	// remembers, which a run's first map URL carries.
	std::vector<std::pair<std::string, std::string>> RunBotpackClasses();
}
