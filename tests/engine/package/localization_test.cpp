// Localisation files through the PackageManager, on small game folders: the
// language's files and the English fallback, the files found on demand, the
// Object= records and their parser, and package names that are no file names.
#include "package/packagemanager.h"

#include "gamefolderfixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace std::string_literals;
using pkgtest::GameFolderFixture;

namespace
{
	namespace fs = std::filesystem;

	// The returned text goes to WriteDefaults, and the manager takes its language from it: with
	// "det" the tests see manager.Language equal to "det" and the .det files asked before the .int
	// ones. Tests that pass no text run on the .int files.
	std::string Language(const std::string& code)
	{
		return "[Engine.Engine]\nLanguage=" + code + "\n";
	}

	// Keeps the array's order, so comparing the result with a literal list checks the number of
	// records and their order along with the names.
	std::vector<std::string> Names(const Array<IntObjectDesc>& records)
	{
		std::vector<std::string> names;
		for (const IntObjectDesc& record : records)
			names.push_back(record.Name.ToString());
		return names;
	}

	TEST(Localization, ParsesParenthesizedFields)
	{
		struct Case
		{
			std::string text;
			std::vector<std::pair<std::string, std::string>> fields; // in key order of the test
		};
		// The text must open with a parenthesis at its first character and be closed:
		// "(Name=A,Class=B" loses even the finished Name field. An unclosed quote costs just its
		// own field, so "(Name=A,Description=\"open)" still gives Name. A comma inside quotes
		// belongs to the value, a field without an equals sign is dropped, and blanks before a key
		// stay part of it. The first equals sign splits a field, so "Name=A=B" gives "A=B".
		const std::vector<Case> cases = {
			{ "", {} },
			{ "(", {} },
			{ "()", {} },
			{ "Name=A,Class=B", {} },
			{ "(Name=A,Class=B", {} },
			{ "(Name=A,Class=B)", { { "Name", "A" }, { "Class", "B" } } },
			{ "(Name=A,Description=\"x, y\",MetaClass=P.M)", { { "Name", "A" }, { "Description", "x, y" }, { "MetaClass", "P.M" } } },
			{ "(Description=\"q\" ,Name=A)", { { "Description", "q" }, { "Name", "A" } } },
			{ "(Description=\"q\")", { { "Description", "q" } } },
			{ "(Description=\"open)", {} },
			{ "(Name=A,Description=\"open)", { { "Name", "A" } } },
			{ "(Name=)", { { "Name", "" } } },
			{ "(Name=A,Class)", { { "Name", "A" } } },
			{ " (Name=A)", {} },
			{ "( Name=A)", { { " Name", "A" } } },
			{ "(name=A,NAME=B)", { { "Name", "B" } } },
			{ "(=A)", { { "", "A" } } },
			{ "(Name=A=B)", { { "Name", "A=B" } } },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.text);
			// Keys are NameStrings, which compare without regard to letter case. That is why
			// "(name=A,NAME=B)" ends as a single field holding the later value, B.
			std::map<NameString, std::string> fields = ParseParenthesizedKeyValues(c.text);
			// The loop below looks up expected fields and would not notice extra ones; comparing
			// the sizes catches those.
			EXPECT_EQ(fields.size(), c.fields.size());
			for (const auto& [key, value] : c.fields)
			{
				auto found = fields.find(NameString(key));
				ASSERT_NE(found, fields.end()) << key;
				EXPECT_EQ(found->second, value) << key;
			}
		}
	}

	TEST(Localization, LanguageFilesAndTheEnglishFallback)
	{
		GameFolderFixture game;
		game.WriteDefaults(Language("det"));
		game.Write("System/Core.det", "[General]\nYes=\"Ja\"\n");
		game.Write("System/Core.int", "[General]\nYes=\"Yes\"\nNo=\"No\"\n");
		// Foo has no .det file, so its texts can come from the English fallback alone. List is
		// stored twice to give the key two values, and Quote holds a single double quote, which
		// has no partner to be stripped with.
		game.Write("System/Foo.int", "[Texts]\nHello=\"Hello, world\"\nQuote=\"\nBare=plain\nList=\"a\"\nList=\"b\"\n");
		PackageManager manager(game.Launch("Fixture", 469));
		EXPECT_EQ(manager.Language, "det");

		struct Case
		{
			const char* package;
			const char* section;
			const char* key;
			int index;
			std::string text;
		};
		// The index picks among the values of a repeated key, counted from 0: List has "a" and
		// "b", so index 1 gives "b" and index 2, past the end, gives an empty text. A missing key,
		// section or package also answers with an empty text instead of failing.
		const std::vector<Case> cases = {
			{ "Core", "General", "Yes", 0, "Ja" },
			{ "core", "GENERAL", "yes", 0, "Ja" },
			{ "Core", "General", "No", 0, "" }, // the language file answers alone
			{ "Foo", "Texts", "Hello", 0, "Hello, world" },
			{ "Foo", "Texts", "Quote", 0, "\"" },
			{ "Foo", "Texts", "Bare", 0, "plain" },
			{ "Foo", "Texts", "List", 1, "b" },
			{ "Foo", "Texts", "List", 2, "" },
			{ "Foo", "Texts", "Missing", 0, "" },
			{ "NoSuchPackage", "Texts", "Hello", 0, "" },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(std::string(c.package) + "." + c.section + "." + c.key);
			EXPECT_EQ(manager.Localize(c.package, c.section, c.key, c.index), c.text);
		}
		// What was found on demand is kept for the language.
		ASSERT_EQ(manager.localizationFiles.count(NameString("Foo.det")), 1u);
		// The entry is keyed by the language's file name, Foo.det, although the text was read from
		// Foo.int. The count is asserted first because operator[] would itself insert an empty
		// entry for a missing key.
		EXPECT_NE(manager.localizationFiles[NameString("Foo.det")], nullptr);
	}

	// Texts asked for in a row from one package and section, then across
	// packages, sections and spellings, and after the language changed: each
	// answer is the one a look-up of its own gives.
	TEST(Localization, LookUpsInARowAnswerAsLookUpsAlone)
	{
		GameFolderFixture game;
		game.WriteDefaults(Language("det"));
		game.Write("System/Core.det", "[General]\nYes=\"Ja\"\n[Other]\nYes=Jawohl\n");
		game.Write("System/Core.int", "[General]\nYes=\"Yes\"\n");
		game.Write("System/Foo.int", "[General]\nYes=Foo\n[Other]\nYes=FooOther\n");
		PackageManager manager(game.Launch("Fixture", 469));

		struct Case
		{
			const char* package;
			const char* section;
			const char* key;
			std::string text;
		};
		// The order matters: neighbouring rows change the key, the section, the package or the
		// spelling, so an answer carried over from the row before would show up as a wrong text.
		// The refused name "../Foo" stands between two equal look-ups of Foo to show that it
		// disturbs neither.
		const std::vector<Case> cases = {
			{ "Core", "General", "Yes", "Ja" },
			{ "Core", "General", "No", "" },
			{ "Core", "Other", "Yes", "Jawohl" },
			{ "Foo", "Other", "Yes", "FooOther" },
			{ "Foo", "General", "Yes", "Foo" },
			{ "../Foo", "General", "Yes", "" },
			{ "Foo", "General", "Yes", "Foo" },
			{ "CORE", "general", "YES", "Ja" },
			{ "Core", "OTHER", "Yes", "Jawohl" },
			{ "Missing", "General", "Yes", "" },
			{ "Core", "General", "Yes", "Ja" },
		};
		// The second round repeats the look-ups when the files have already been found or missed,
		// and must give the same answers.
		for (int round = 0; round < 2; round++)
		{
			for (const Case& c : cases)
			{
				SCOPED_TRACE(std::string(c.package) + "." + c.section + "." + c.key);
				EXPECT_EQ(manager.Localize(c.package, c.section, c.key), c.text);
			}
		}
		// Another language takes its own files from the next look-up on.
		manager.Language = "int";
		// Core.int has Yes in General but no Other section, so "Yes" here and the empty text below
		// together show that nothing of Core.det is still in use.
		EXPECT_EQ(manager.Localize("Core", "General", "Yes"), "Yes");
		EXPECT_EQ(manager.Localize("Core", "Other", "Yes"), "");
		manager.Language = "det";
		EXPECT_EQ(manager.Localize("Core", "Other", "Yes"), "Jawohl");
	}

	TEST(Localization, APackageIsLookedForOnce)
	{
		GameFolderFixture game;
		game.WriteDefaults();
		PackageManager manager(game.Launch("Fixture", 469));
		// This look-up has to come before the file is written: the miss is remembered, so the same
		// question further down still gets an empty text although Late.int then exists.
		EXPECT_EQ(manager.Localize("Late", "Texts", "Hello"), "");
		game.Write("System/Late.int", "[Texts]\nHello=Hi\n");
		EXPECT_EQ(manager.Localize("Late", "Texts", "Hello"), "");
		EXPECT_EQ(manager.Localize("Other", "Texts", "Hello"), "");
	}

	TEST(Localization, OnlyTheLanguagesOwnExtensionIsReadAtStart)
	{
		GameFolderFixture game;
		game.WriteDefaults();
		// The three files differ in one respect each: extension in capitals, extension as
		// expected, and a place in a subfolder. All carry a record for the same MetaClass, so the
		// list of names tells which were read.
		game.Write("System/Upper.INT", "[Public]\nObject=(Name=Upper.Thing,Class=Class,MetaClass=Engine.Mutator)\n[Texts]\nHello=Upper\n");
		game.Write("System/Lower.int", "[Public]\nObject=(Name=Lower.Thing,Class=Class,MetaClass=Engine.Mutator)\n");
		game.Write("System/Sub/Deep.int", "[Public]\nObject=(Name=Deep.Thing,Class=Class,MetaClass=Engine.Mutator)\n");
		PackageManager manager(game.Launch("Fixture", 469));
		EXPECT_EQ(Names(manager.GetIntObjects("Engine.Mutator")), std::vector<std::string>{ "Lower.Thing" });
		// Must be checked before the look-up below, which finds the file by itself and could add
		// to the map.
		EXPECT_EQ(manager.localizationFiles.count(NameString("Upper.INT")), 0u);
		// Found on demand all the same, in any letter case on disk.
		EXPECT_EQ(manager.Localize("Upper", "Texts", "Hello"), "Upper");
	}

	TEST(Localization, ObjectRecordsAreFiledByClass)
	{
		GameFolderFixture game;
		game.WriteDefaults();
		// The lines end in CR LF, and the CR must not reach the last field. The records with an
		// empty Name, no Name or no Class, and the line that is no record, are left out without
		// stopping the ones after them.
		game.Write("System/Pkg.int",
			"[Public]\r\n"
			"Object=(Name=A.B,Class=Class,Description=\"x, y\",MetaClass=Pkg.Meta)\r\n"
			"Object=(Name=Pkg.Tex,Class=Texture)\r\n"
			"Object=(Name=Pkg.Second,Class=Class,MetaClass=Meta)\r\n"
			"Object=(Name=,Class=Class,MetaClass=Pkg.Meta)\r\n"
			"Object=(Class=Class,MetaClass=Pkg.Meta)\r\n"
			"Object=(Name=Pkg.NoClass,MetaClass=Pkg.Meta)\r\n"
			"Object=not a record\r\n"
			"Object=(Name=Pkg.EmptyMeta,Class=Pkg.Kind,MetaClass=)\r\n");
		game.Write("System/Another.int", "[Public]\nObject=(Name=Another.C,Class=Class,MetaClass=Other.Meta,Description=\"third\")\n");
		PackageManager manager(game.Launch("Fixture", 469));

		// Records are filed under the part of the MetaClass after its last dot. Pkg.Meta, Meta and
		// Other.Meta therefore share one array, and the package in the question does not matter
		// either.
		Array<IntObjectDesc>& meta = manager.GetIntObjects("Pkg.Meta");
		// Compares addresses, not contents: the spellings must lead to the very same array.
		EXPECT_EQ(&manager.GetIntObjects("Meta"), &meta);
		EXPECT_EQ(&manager.GetIntObjects("Any.Package.Meta"), &meta);
		// Files are read in name order, records in file order.
		ASSERT_EQ(Names(meta), (std::vector<std::string>{ "Another.C", "A.B", "Pkg.Second" }));
		EXPECT_EQ(meta[1].Class.ToString(), "Class");
		EXPECT_EQ(meta[1].MetaClass.ToString(), "Pkg.Meta");
		EXPECT_EQ(meta[1].Description, "x, y");
		EXPECT_EQ(meta[0].Description, "third");
		EXPECT_EQ(meta[2].Description, "");

		// Without a MetaClass the record is filed under its Class, here Texture.
		const Array<IntObjectDesc>& textures = manager.GetIntObjects("Texture");
		ASSERT_EQ(Names(textures), std::vector<std::string>{ "Pkg.Tex" });
		EXPECT_TRUE(textures[0].MetaClass.IsNone());
		// An empty MetaClass counts as none: filed under the class.
		ASSERT_EQ(Names(manager.GetIntObjects("Kind")), std::vector<std::string>{ "Pkg.EmptyMeta" });
		EXPECT_EQ(manager.GetIntObjects("Nothing").Count, 0u);
	}

	// The files listed at start-up are read when first asked for: by a look-up
	// or by the records, whichever comes first, and once.
	TEST(Localization, ListedFilesAreReadOnceWhicheverAsksFirst)
	{
		GameFolderFixture game;
		game.WriteDefaults();
		game.Write("System/Alpha.int", "[Public]\nObject=(Name=Alpha.A,Class=Class,MetaClass=Engine.Mutator)\n[T]\nK=alpha\n");
		game.Write("System/Beta.int", "[Public]\nObject=(Name=Beta.B,Class=Class,MetaClass=Engine.Mutator)\n[T]\nK=beta\n");
		game.Write("System/Gamma.int", "[Public]\nObject=(Name=Gamma.C,Class=Class,MetaClass=Engine.Mutator)\n");
		PackageManager manager(game.Launch("Fixture", 469));

		EXPECT_EQ(manager.Localize("Beta", "T", "K"), "beta");
		// The bare pointer serves to recognise the object later: if the records read the file
		// again and replaced the entry, the address compared below would differ.
		const IniFile* beta = manager.localizationFiles[NameString("Beta.int")].get();
		ASSERT_NE(beta, nullptr);
		// Records in name order, the file read by the look-up among them.
		EXPECT_EQ(Names(manager.GetIntObjects("Engine.Mutator")), (std::vector<std::string>{ "Alpha.A", "Beta.B", "Gamma.C" }));
		EXPECT_EQ(manager.localizationFiles[NameString("Beta.int")].get(), beta);
		// A look-up after the records takes the file they read.
		const IniFile* alpha = manager.localizationFiles[NameString("Alpha.int")].get();
		ASSERT_NE(alpha, nullptr);
		EXPECT_EQ(manager.Localize("Alpha", "T", "K"), "alpha");
		EXPECT_EQ(manager.localizationFiles[NameString("Alpha.int")].get(), alpha);
		// Filed once: asked again, the same records.
		EXPECT_EQ(manager.GetIntObjects("Engine.Mutator").Count, 3u);
	}

	TEST(Localization, RecordsAreFiledUnderTheCurrentLanguageOnly)
	{
		GameFolderFixture game;
		game.WriteDefaults(Language("det"));
		game.Write("System/Pkg.det", "[Public]\nObject=(Name=Pkg.German,Class=Class,MetaClass=Engine.Mutator)\n");
		game.Write("System/Pkg.int", "[Public]\nObject=(Name=Pkg.English,Class=Class,MetaClass=Engine.Mutator)\n");
		PackageManager manager(game.Launch("Fixture", 469));
		EXPECT_EQ(Names(manager.GetIntObjects("Engine.Mutator")), std::vector<std::string>{ "Pkg.German" });
		// The English fallback for texts does not extend to records here: with German records
		// found, no array for "int" has been made.
		EXPECT_EQ(manager.intObjects.count(NameString("int")), 0u);
		// A class without records of the language answers the (empty) English array.
		EXPECT_EQ(manager.GetIntObjects("Engine.Weapon").Count, 0u);
	}

	TEST(Localization, TheEnginesDeviceCaptionsAreBuiltIn)
	{
		GameFolderFixture game;
		game.WriteDefaults();
		// The file offers its own caption for the render device to show that the built-in one
		// wins. The section Other has no built-in caption and is still answered from the file.
		game.Write("System/Engine.int", "[QuorvelRenderDevice]\nClassCaption=\"From the file\"\n[Other]\nClassCaption=\"Other device\"\n");
		PackageManager manager(game.Launch("Fixture", 469));
		EXPECT_EQ(manager.Localize("Engine", "QuorvelRenderDevice", "ClassCaption"), "Quorvel Graphics");
		EXPECT_EQ(manager.Localize("ENGINE", "quorvelaudiodevice", "classcaption"), "Quorvel Audio");
		EXPECT_EQ(manager.Localize("Engine", "QuorvelNetworkDevice", "ClassCaption"), "Quorvel Network");
		EXPECT_EQ(manager.Localize("Engine", "Other", "ClassCaption"), "Other device");
	}

	TEST(Localization, SystemLocalizedFoldersOfTheNewerPatches)
	{
		struct Case
		{
			const char* id;
			int32_t major, minor;
			bool localized;
		};
		// The cases sit on both sides of each limit: 469 has the folders from minor 4 on and 227
		// from 11 on. The last row has a sufficient version but an id that is not one of these
		// games, so it stays with System.
		const std::vector<Case> cases = {
			{ "UnrealTournament", 469, 4, true },
			{ "ut-bin", 469, 5, true },
			{ "UnrealTournament", 469, 3, false },
			{ "Unreal", 227, 11, true },
			{ "Unreal", 227, 10, false },
			{ "Fixture", 469, 4, false },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(std::string(c.id) + " " + std::to_string(c.major) + "/" + std::to_string(c.minor));
			GameFolderFixture game;
			game.WriteDefaults(Language("det"));
			game.Write("SystemLocalized/det/Pkg.det", "[T]\nK=localized det\n");
			game.Write("SystemLocalized/int/Eng.int", "[T]\nK=localized int\n");
			game.Write("System/Pkg.int", "[T]\nK=system int\n");
			game.Write("System/Eng.int", "[T]\nK=system int\n");
			PackageManager manager(game.Launch(c.id, c.major, c.major, c.minor));
			// Pkg has a .det file just in SystemLocalized. Where that folder is not used, no
			// German file is left and the answer falls back to System/Pkg.int.
			EXPECT_EQ(manager.Localize("Pkg", "T", "K"), c.localized ? "localized det" : "system int");
			// Without the language's file there, the English one of SystemLocalized comes next.
			EXPECT_EQ(manager.Localize("Eng", "T", "K"), c.localized ? "localized int" : "system int");
		}
	}

	TEST(Localization, PackageNamesThatAreNoFileNamesAnswerNothing)
	{
		GameFolderFixture game;
		game.WriteDefaults();
		// Real files lie where the names below would lead if used as paths, so an empty answer
		// means the name was refused and not merely that nothing was there.
		game.Write("Secret.int", "[S]\nK=outside\n");
		game.Write("System/Sub/Secret.int", "[S]\nK=below\n");
		PackageManager manager(game.Launch("Fixture", 469));
		size_t kept = manager.localizationFiles.size();
		// The s suffix makes std::string literals, which keep the zero byte inside "Se\0cret"; a
		// plain C string would end after "Se". The last name is an absolute path to the file
		// outside System.
		for (const std::string& name : { "../Secret"s, "Sub/Secret"s, "Sub\\Secret"s, ".."s, "Se\0cret"s, (game.Game() / "Secret").string() })
		{
			SCOPED_TRACE(name);
			EXPECT_EQ(manager.Localize(NameString(name), "S", "K"), "");
		}
		// Refused names must leave no entry behind in the map of files.
		EXPECT_EQ(manager.localizationFiles.size(), kept);
	}
}
