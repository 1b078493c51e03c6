// The travel text of a player and the objects it carries: writing it from
// objects of classes laid out by hand, reading it back, and re-creating the
// objects from it.

#include "level/actortravel.h"
#include "level/actor.h"

#include "travelclasses.h"

#include "core/logger.h"

#include <gtest/gtest.h>

#include <string>

using traveltest::TravelClasses;

namespace
{
	// Looks for an exact line anywhere in the shared log, including lines of earlier tests, so the
	// texts asked for should be particular to their test.
	bool Logged(const std::string& text)
	{
		for (const LogMessageLine& line : Logger::Instance().GetLines())
		{
			if (line.Text == text)
				return true;
		}
		return false;
	}
}

// A record is the class, "#", the object's name, ":", key=value pairs joined by ";" and a closing
// "?". The pawn is named player and items are numbered, so Blaster0 appears as item1.
TEST(ActorTravelText, CollectsThePawnAndItsItemsInKeyOrder)
{
	TravelClasses classes;
	UActor* pawn = classes.NewHero("Hero0");
	pawn->SetIntPropertyByName("Health", 100);
	// Collect writes a string in quotes and then escapes it: Big Al becomes "Big Al" and then
	// %22Big+Al%22.
	pawn->SetStringPropertyByName("Nick", "Big Al");
	// Sidearm stays null and gets no key, whereas the zero elements of Ammo are written.
	pawn->SetObjectPropertyByName("Inventory", classes.NewBlaster("Blaster0", 30));

	// The Ammo array gives one key per element; Score does not travel.
	EXPECT_EQ(ActorTravelInfo::Collect(pawn, true),
		"Pkg.Hero#player:Ammo[0]=0;Ammo[1]=0;Ammo[2]=0;Health=100;Inventory=item1;Nick=%22Big+Al%22?Pkg.Blaster#item1:AmmoCount=30?");

	// Without items only the pawn's record, and no reference to another name.
	EXPECT_EQ(ActorTravelInfo::Collect(pawn, false), "Pkg.Hero#player:Ammo[0]=0;Ammo[1]=0;Ammo[2]=0;Health=100;Nick=%22Big+Al%22?");
	// No pawn gives an empty text and not an error.
	EXPECT_EQ(ActorTravelInfo::Collect(nullptr, true), "");
}

// Items get their numbers level by level: the pawn's own two are item1 and item2, and the one held
// by the first is item3. Going depth first would make that one item2.
TEST(ActorTravelText, NamesItemsBreadthFirstAndOnce)
{
	TravelClasses classes;
	UActor* pawn = classes.NewHero("Hero0");
	UObject* first = classes.NewBlaster("First", 1);
	UObject* second = classes.NewBlaster("Second", 2);
	UObject* third = classes.NewBlaster("Third", 3);
	pawn->SetObjectPropertyByName("Inventory", first);
	pawn->SetObjectPropertyByName("Sidearm", second);
	first->SetObjectPropertyByName("Inventory", third);
	third->SetObjectPropertyByName("Inventory", pawn); // a cycle back to the pawn

	std::string text = ActorTravelInfo::Collect(pawn, true);
	EXPECT_NE(text.find("Inventory=item1;"), std::string::npos) << text;
	// Sidearm is the last key of the pawn's record, so "?" follows it and not ";".
	EXPECT_NE(text.find("Sidearm=item2?"), std::string::npos) << text;
	// The leading "?" is the end of the record before, which ties the match to the start of a
	// record.
	EXPECT_NE(text.find("?Pkg.Blaster#item1:AmmoCount=1;Inventory=item3?"), std::string::npos) << text;
	EXPECT_NE(text.find("?Pkg.Blaster#item2:AmmoCount=2?"), std::string::npos) << text;
	EXPECT_NE(text.find("?Pkg.Blaster#item3:AmmoCount=3;Inventory=player?"), std::string::npos) << text;

	// One weapon referenced twice is one record.
	pawn->SetObjectPropertyByName("Sidearm", first);
	text = ActorTravelInfo::Collect(pawn, true);
	EXPECT_NE(text.find("Inventory=item1;"), std::string::npos) << text;
	EXPECT_NE(text.find("Sidearm=item1?"), std::string::npos) << text;
	// Second can no longer be reached and Third moves up to item2, so no item3 may remain.
	EXPECT_EQ(text.find("#item3"), std::string::npos) << text;
}

// Escaping has to remove every character that separates parts of the travel text; otherwise a
// value holding ";" or "?" would be split when it is read back.
TEST(ActorTravelText, EveryByteEscapesAndComesBack)
{
	std::string all;
	for (int i = 0; i < 256; i++)
		all.push_back(static_cast<char>(i));
	std::string escaped = ActorTravelInfo::EscapeValue(all);
	for (char c : escaped)
		EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '%' || c == '+' || c == '-' || c == '.' || c == '_') << int(c);
	EXPECT_EQ(ActorTravelInfo::UnescapeValue(escaped), all);

	struct Case
	{
		// Escapes are written with two lowercase hex digits and a space as "+". Reading takes
		// uppercase digits too, as the last check shows.
		const char* value;
		const char* escaped;
	};
	for (Case c : { Case{ "a b", "a+b" }, Case{ "?;=%", "%3f%3b%3d%25" }, Case{ "\xe9", "%e9" }, Case{ "A-z.0_9", "A-z.0_9" } })
		EXPECT_EQ(ActorTravelInfo::EscapeValue(c.value), c.escaped);

	// Reading is lenient: a short "%" stays, other characters count 0 or their letter distance.
	EXPECT_EQ(ActorTravelInfo::UnescapeValue("100%4"), "100%4");
	EXPECT_EQ(ActorTravelInfo::UnescapeValue("%"), "%");
	// z counts as its distance from a plus 10, which is 35. Then 35 * 16 + 35 = 595, and the low
	// byte of that is 83.
	EXPECT_EQ(ActorTravelInfo::UnescapeValue("A%zz"), std::string("A") + char(83));
	// Both "!" count 0 and give a zero byte. The expected string is built by length because a
	// literal would end at that byte.
	EXPECT_EQ(ActorTravelInfo::UnescapeValue("%!!x"), std::string(1, '\0') + "x");
	EXPECT_EQ(ActorTravelInfo::UnescapeValue("%4A"), "J");
}

TEST(ActorTravelText, ParsesRecordsAndReportsMalformedOnes)
{
	// Covers the lenient side of the format: a repeated key, where the last value wins, so Health
	// is 5 and there are two properties; a record with no properties; and a last record that ends
	// in ";" with no "?".
	Array<ActorTravelObject> objects = ActorTravelInfo::ParseTravelText("Pkg.Hero#player:Health=100;Nick=%22Big+Al%22;Health=5?Pkg.Cls#item1:?Pkg.Cls#item2:a=1;");
	ASSERT_EQ(objects.Count, 3u);
	EXPECT_EQ(objects[0].ClassName, "Pkg.Hero");
	EXPECT_EQ(objects[0].ObjectName, "player");
	ASSERT_EQ(objects[0].Properties.size(), 2u);
	EXPECT_EQ(objects[0].Properties["Health"], "5");
	EXPECT_EQ(objects[0].Properties["Nick"], "\"Big Al\"");
	EXPECT_TRUE(objects[1].Properties.empty());
	EXPECT_EQ(objects[2].Properties.size(), 1u);
	EXPECT_EQ(ActorTravelInfo::ParseTravelText("").Count, 0u);

	struct Case
	{
		const char* text;
		const char* message;
	};
	for (Case c : { Case{ "Pkg.Cls#item1:a=1;;b=2?", "No = found while parsing property text: " },
			 Case{ "Pkg.Cls#item1:a=1;b?", "No = found while parsing property text: b" },
			 Case{ "Pkg.Cls#item1:;a=1", "No = found while parsing property text: " },
			 Case{ "Pkg.Cls#item1:a=1??", "No Class name found while parsing " },
			 Case{ "Pkg.Cls#item1", "No Class name found while parsing Pkg.Cls#item1" },
			 Case{ "Pkg.Cls:a=1", "No # discriminator found while parsing Pkg.Cls:a=1" } })
	{
		SCOPED_TRACE(c.text);
		try
		{
			ActorTravelInfo::ParseTravelText(c.text);
			ADD_FAILURE() << "no error";
		}
		catch (const std::exception& e)
		{
			std::string message = e.what();
			// Only the first line is compared, since the error may carry more text after it.
			// Without a line break, find gives npos and the whole message is compared.
			EXPECT_EQ(message.substr(0, message.find('\n')), c.message);
		}
	}
}

// Writes a text from one pawn and reads it into another of the same class, so whatever the second
// ends up with came through the text.
TEST(ActorTravelAccept, RecreatesItemsAndRestoresValues)
{
	TravelClasses classes;
	UActor* pawn = classes.NewHero("Hero0");
	pawn->SetIntPropertyByName("Health", 100);
	pawn->SetStringPropertyByName("Nick", "Big Al");
	// Set to something other than zero so that the check on the arrived pawn shows it was left
	// behind.
	pawn->SetIntPropertyByName("Score", 7);
	pawn->SetObjectPropertyByName("Sidearm", classes.NewBlaster("Blaster0", 30));
	*static_cast<int32_t*>(static_cast<void*>(static_cast<uint8_t*>(pawn->PropertyData.Data) + 56 + 8)) = 12;
	std::string text = ActorTravelInfo::Collect(pawn, true);

	UActor* arrived = classes.NewHero("Hero1");
	Array<UObject*> objects = ActorTravelInfo::Accept(arrived, text, &classes.manager);
	ASSERT_EQ(objects.Count, 2u);
	EXPECT_EQ(objects[0], arrived);
	EXPECT_EQ(arrived->GetIntPropertyByName("Health"), 100);
	EXPECT_EQ(arrived->GetPropertyAsString("Nick"), "\"Big Al\"");
	EXPECT_EQ(arrived->GetIntPropertyByName("Score"), 0);
	// Offset 64 is the 56 + 8 written before Collect, two int32 steps past 56: the array element
	// returns to its own place.
	EXPECT_EQ(*static_cast<int32_t*>(static_cast<void*>(static_cast<uint8_t*>(arrived->PropertyData.Data) + 64)), 12);
	UObject* weapon = objects[1];
	EXPECT_EQ(weapon->Class, classes.blaster);
	EXPECT_EQ(weapon->Package->GetPackageName(), NameString("Transient"));
	EXPECT_EQ(weapon->Flags & 0x4000u, 0x4000u);
	EXPECT_EQ(weapon->GetIntPropertyByName("AmmoCount"), 30);
	// The pawn's record comes first and refers to item1 before item1's own record, so the item
	// must exist before this reference can be set.
	EXPECT_EQ(arrived->GetObjectPropertyByName("Sidearm"), weapon);
}

// The name decides, and its case matters. The record named player goes to the given pawn although
// it names another class; the one named Player creates a new Blaster.
TEST(ActorTravelAccept, OnlyTheRecordNamedPlayerIsThePawn)
{
	TravelClasses classes;
	UActor* pawn = classes.NewHero("Hero0");
	Array<UObject*> objects = ActorTravelInfo::Accept(pawn, "Pkg.Blaster#player:AmmoCount=3?Pkg.Blaster#Player:AmmoCount=4?", &classes.manager);
	ASSERT_EQ(objects.Count, 2u);
	EXPECT_EQ(objects[0], pawn);
	EXPECT_NE(objects[1], pawn);
	EXPECT_EQ(objects[1]->Class, classes.blaster);
	EXPECT_EQ(objects[1]->GetIntPropertyByName("AmmoCount"), 4);
}

TEST(ActorTravelAccept, SkipsUnknownClassesAndNamesWithWarnings)
{
	TravelClasses classes;
	UActor* pawn = classes.NewHero("Hero0");
	pawn->SetIntPropertyByName("Health", 9);

	// A malformed text creates nothing and changes nothing.
	EXPECT_THROW(ActorTravelInfo::Accept(pawn, "Pkg.Hero#player:Health=1?Pkg.Blaster#item1:AmmoCount", &classes.manager), std::exception);
	// The broken record follows a good one for the pawn. Health still being 9 shows that the whole
	// text is parsed before any value is applied.
	EXPECT_EQ(pawn->GetIntPropertyByName("Health"), 9);

	Array<UObject*> objects = ActorTravelInfo::Accept(pawn, "Pkg.Hero#player:Health=1;Sidearm=item1?Pkg.Missing#item1:AmmoCount=3?", &classes.manager);
	// The record of the missing class leaves no empty entry in the result; only the pawn is
	// returned.
	ASSERT_EQ(objects.Count, 1u);
	EXPECT_EQ(pawn->GetIntPropertyByName("Health"), 1);
	EXPECT_EQ(pawn->GetObjectPropertyByName("Sidearm"), nullptr);
	// One missing class gives two warnings: one for the object that could not be created and one
	// for the pawn's reference to it.
	EXPECT_TRUE(Logged("Warning: could not spawn travel object with class name: Pkg.Missing"));
	EXPECT_TRUE(Logged("Warning: could not find travel object: item1"));
}
