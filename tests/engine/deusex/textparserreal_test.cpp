// ctest-labels: gamedata
// The text parser opening the ExtString texts of packages written beside a
// scratch copy of the real game, with the stand-in Deus Ex packages and
// Deus Ex's Core: texts by name and by the default names, misses, and a
// package that is not there.
#include "deusex/deusexclasses.h"
#include "deusex/deusexinstall.h"
#include "deusex/propertyoffsets_deusex.h"
#include "level/levelinstall.h"
#include "native/nativeclasses.h"
#include "native/nativeinstall.h"
#include "native/propertybinding.h"
#include "package/gamenatives.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/packagewriter.h"
#include "package/propertyoffset.h"
#include "vm/vminstall.h"

#include "deusexpackages.h"
#include "errorcapture.h"
#include "gamedata.h"
#include "gamelaunch.h"
#include "nativecalls.h"
#include "scratchgame.h"
#include "standinbotpack.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace
{
	// Writes System/DeusExBooks.u holding these ExtString texts, saved as the
	// game saves them: the property list, then the text.
	void WriteBooks(const std::filesystem::path& gameFolder, const std::vector<std::pair<std::string, std::string>>& texts)
	{
		PackageManager manager(enginetest::DeusEx1112fmLaunch(gameFolder));
		UClass* extString = manager.GetPackage(NameString("Extension"))->GetUClass(NameString("ExtString"));
		ASSERT_TRUE(extString);
		Package* books = NewPackageFromStrings(&manager, "DeusExBooks", "");
		books->version = manager.GetPackage(NameString("Engine"))->version;
		for (const auto& [name, text] : texts)
		{
			UDXExtString* object = UObject::Cast<UDXExtString>(books->NewObject(NameString(name), extString, ObjectFlags(0x00080000 | 0x00000001 | 0x00000004), true));
			ASSERT_TRUE(object);
			object->Text() = text;
		}
		PackageWriter writer(books);
		writer.Save(nullptr, (gameFolder / "System" / "DeusExBooks.u").string());
	}
}

TEST(DeusExTextParserReal, OpenTextFindsTheTextsOfPackages)
{
	QE_REQUIRE_GAMEDATA(game);
	InstallVmSubsystem();
	InstallGameNatives();
	InstallNativeSubsystem();
	InstallNativeClasses();
	InstallLevelSubsystem();
	InstallDeusExSubsystem();
	InstallPropertyOffsetBinding();
	qetest::ScratchGameFolder scratch(game);
	enginetest::WriteDeusExStandIns(scratch.GameFolder());
	enginetest::WriteDeusExCore(scratch.GameFolder());
	WriteBooks(scratch.GameFolder(), { { "DeusExQuotes", "" }, { "Memo", "Hello <B>world</B>" } });
	PackageManager manager(enginetest::DeusEx1112fmLaunch(scratch.GameFolder()));

	UClass* parserClass = manager.GetPackage(NameString("DeusExText"))->GetUClass(NameString("DeusExTextParser"));
	ASSERT_TRUE(parserClass);
	UDXTextParser* parser = UObject::Cast<UDXTextParser>(manager.GetPackage(NameString("Transient"))->NewObject(NameString("Parser"), parserClass, ObjectFlags(0), true));
	ASSERT_TRUE(parser);

	using EV = ExpressionValue;
	const struct
	{
		const char* Name; // null for None
		const char* Package; // null when omitted
		const char* Opened; // null when nothing opens
	} cases[] = {
		{ "Memo", "DeusExBooks", "Memo" },
		{ "memo", "DeusExBooks", "Memo" },
		{ nullptr, "DeusExBooks", "DeusExQuotes" },
		{ "NoSuchText", "DeusExBooks", nullptr },
		// The default package holds no DeusExQuotes among the stand-ins.
		{ nullptr, nullptr, nullptr },
		{ nullptr, "", nullptr },
		// A class of that name is no ExtString.
		{ "DeusExTextParser", "DeusExText", nullptr },
	};
	int checked = 0;
	for (const auto& c : cases)
	{
		SCOPED_TRACE(std::string(c.Name ? c.Name : "None") + " in " + (c.Package ? c.Package : "(omitted)"));
		// Each starts from an open text, which OpenText first closes.
		ASSERT_TRUE(nativetest::CallNative(2210, parser, EV::FromName(NameString("Memo")), EV::FromString("DeusExBooks"), EV::FromBool(false))[2].ToBool());
		nativetest::Values values = nativetest::CallNative(2210, parser, c.Name ? EV::FromName(NameString(c.Name)) : EV::FromName(NameString()),
			c.Package ? EV::FromString(c.Package) : EV(), EV::FromBool(!c.Opened));
		EXPECT_EQ(values[2].ToBool(), c.Opened != nullptr);
		EXPECT_EQ(parser->textObject ? parser->textObject->Name.ToString() : std::string("null"), c.Opened ? c.Opened : "null");
		EXPECT_EQ(PropertyRef<int32_t>(parser, PropOffsets_DeusExTextParser.Text), c.Opened ? 1 : 0);
		// DeusExQuotes is empty: no piece, and the end at once; Memo has words.
		if (c.Opened && std::string(c.Opened) == "DeusExQuotes")
		{
			EXPECT_FALSE(nativetest::CallNative(2212, parser, EV::FromBool(true))[0].ToBool());
			EXPECT_TRUE(nativetest::CallNative(2213, parser, EV::FromBool(false))[0].ToBool());
		}
		checked++;
	}
	EXPECT_EQ(checked, 7);

	// The package's text, as it was saved, reads through the natives piece
	// by piece.
	ASSERT_TRUE(nativetest::CallNative(2210, parser, EV::FromName(NameString("Memo")), EV::FromString("DeusExBooks"), EV::FromBool(false))[2].ToBool());
	EXPECT_EQ(PropertyRef<std::string>(parser->textObject, PropOffsets_ExtString.Text), "Hello <B>world</B>");
	std::vector<std::pair<int, std::string>> pieces;
	while (nativetest::CallNative(2212, parser, EV::FromBool(false))[0].ToBool() && pieces.size() < 10)
		pieces.push_back({ nativetest::CallNative(2216, parser, EV::FromByte(0))[0].ToByte(), nativetest::CallNative(2214, parser, EV::FromString(""))[0].ToString() });
	const std::vector<std::pair<int, std::string>> expected = { { 0, "Hello" }, { 19, "Hello" }, { 0, "world" }, { 20, "world" } };
	EXPECT_EQ(pieces, expected);
	EXPECT_TRUE(nativetest::CallNative(2213, parser, EV::FromBool(false))[0].ToBool());

	// A package that is not there raises, and the parser is left closed.
	ASSERT_TRUE(nativetest::CallNative(2210, parser, EV::FromName(NameString("Memo")), EV::FromString("DeusExBooks"), EV::FromBool(false))[2].ToBool());
	std::string error = qetest::ErrorMessage([&] { parser->OpenText(NameString("Memo"), "NoSuchBooks"); });
	EXPECT_NE(error.find("NoSuchBooks"), std::string::npos) << error;
	EXPECT_EQ(parser->textObject, nullptr);
	EXPECT_EQ(PropertyRef<int32_t>(parser, PropOffsets_DeusExTextParser.Text), 0);
}
