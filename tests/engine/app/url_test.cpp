/*
 * Checks how URL text is split into a map, options and a portal, and how those parts are looked
 * up, printed and merged. Tables of cases drive the parsing and lookup tests, each row building a
 * fresh URL. Protocol, host and port are assigned directly in the tests, because the parser leaves
 * them at their defaults. The last test joins the two directions by printing a parsed URL and
 * parsing the result again.
 */
#include "core/url.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
	std::vector<std::string> OptionsOf(const URL& url)
	{
		// Copied into a plain vector so that one comparison covers the count, order and exact
		// spelling of the options.
		return std::vector<std::string>(url.Options.begin(), url.Options.end());
	}

	TEST(URL, TextParsesIntoMapOptionsAndPortal)
	{
		struct Case
		{
			const char* Text;
			const char* Map;
			std::vector<std::string> Options;
			const char* Portal;
			const char* Printed;
		};
		// A later option replaces an earlier one of the same form, ignoring case, and takes its
		// place: ?name=Ann?NAME=Bob?name gives NAME=Bob, then name, since a bare key and a key
		// with a value are kept apart. The last # or / starts the portal, so Map#A#B gives B and a
		// trailing # leaves it empty.
		const Case cases[] = {
			{ "DM-Deck16?game=Botpack.DeathMatchPlus?mutator=X", "DM-Deck16", { "game=Botpack.DeathMatchPlus", "mutator=X" }, "", "DM-Deck16?game=Botpack.DeathMatchPlus?mutator=X" },
			{ "Map#Door?x=1", "Map", { "x=1" }, "Door", "Map?x=1#Door" },
			{ "?restart", "", { "restart" }, "", "?restart" },
			{ "  Index.unr  ", "Index.unr", {}, "", "Index.unr" },
			{ "", "", {}, "", "" },
			{ "    ", "", {}, "", "" },
			{ "\tMap ", "\tMap", {}, "", "\tMap" }, // only spaces are trimmed
			{ "Map?", "Map", { "" }, "", "Map?" },
			{ "Map?a=1?A=2", "Map", { "A=2" }, "", "Map?A=2" },
			{ "Map?x?x=1", "Map", { "x", "x=1" }, "", "Map?x?x=1" },
			{ "Map/Sub", "Map", {}, "Sub", "Map#Sub" },
			{ "Map#A#B", "Map", {}, "B", "Map#B" },
			{ "Map#", "Map", {}, "", "Map" },
			{ "Map#A?x=1#", "Map", { "x=1" }, "", "Map?x=1" },
			{ "unreal://host:7777/Map", "unreal:", {}, "Map", "unreal:#Map" },
			{ "DM-Deck16?game=X#Door", "DM-Deck16", { "game=X" }, "Door", "DM-Deck16?game=X#Door" },
			{ "Map?restart?Restart", "Map", { "Restart" }, "", "Map?Restart" },
			{ "Map?name=Ann?NAME=Bob?name", "Map", { "NAME=Bob", "name" }, "", "Map?NAME=Bob?name" },
		};
		for (const Case& c : cases)
		{
			// The quotes make leading and trailing spaces visible in a failure message.
			SCOPED_TRACE(std::string("'") + c.Text + "'");
			URL url(c.Text);
			EXPECT_EQ(url.Map, c.Map);
			EXPECT_EQ(OptionsOf(url), c.Options);
			EXPECT_EQ(url.Portal, c.Portal);
			EXPECT_EQ(url.ToString(), c.Printed);
			// The members that text never sets keep their defaults.
			EXPECT_EQ(url.Protocol, "unreal");
			EXPECT_EQ(url.Host, "");
			EXPECT_EQ(url.Port, 7777);
		}
	}

	TEST(URL, OptionsAreFoundByKeyWithLettersFolded)
	{
		struct Case
		{
			const char* Text;
			const char* Key;
			const char* Value;
			bool Has;
		};
		// A key with a value wins over an earlier bare one, so ?x?x=1 yields 1. The value runs
		// from the first equals sign, giving A=B for ?game=A=B.
		const Case cases[] = {
			{ "Map?x?x=1", "x", "1", true },
			{ "Map?x?x=1", "X", "1", true },
			{ "Map?name=", "name", "", true },
			{ "Map?name", "name", "", true },
			{ "Map?name=Ann", "Name", "Ann", true },
			{ "Map?NAME", "Name", "", true },
			{ "Map?names=Ann", "name", "", false },
			{ "Map?nam", "name", "", false },
			{ "Map?game=A=B", "game", "A=B", true },
			{ "Map", "game", "", false },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(std::string(c.Text) + " " + c.Key);
			URL url(c.Text);
			EXPECT_EQ(url.GetOption(c.Key), c.Value);
			// An empty value is returned for name=, for a bare name and for an absent key alike;
			// only this tells the last apart.
			EXPECT_EQ(url.HasOption(c.Key), c.Has);
		}
	}

	TEST(URL, PrintedFormsShowProtocolHostAndPortOnlyWhenSet)
	{
		URL url;
		EXPECT_EQ(url.ToString(), "Index.unr");
		EXPECT_EQ(url.GetHostPort(), ":7777");
		EXPECT_EQ(url.GetOptions(), "");

		URL port("DM-Deck16");
		port.Port = 7778;
		// A port other than 7777 is printed even without a host.
		EXPECT_EQ(port.ToString(), ":7778/DM-Deck16");

		URL host("Map?game=X?name=Y");
		host.Host = "example.org";
		EXPECT_EQ(host.ToString(), "example.org:7777/Map?game=X?name=Y");
		EXPECT_EQ(host.GetOptions(), "?game=X?name=Y");
		// Differs from the default only in case, which is enough for the protocol to be printed.
		host.Protocol = "Unreal";
		EXPECT_EQ(host.ToString(), "Unreal://example.org:7777/Map?game=X?name=Y");
		host.Host.clear();
		EXPECT_EQ(host.ToString(), "Unreal:Map?game=X?name=Y");
		host.Port = 1;
		EXPECT_EQ(host.ToString(), "Unreal::1/Map?game=X?name=Y");

		URL negative;
		negative.Host = "h";
		negative.Port = -5;
		EXPECT_EQ(negative.GetHostPort(), "h:-5");
	}

	TEST(URL, MakeRelativeTakesMapPortalAndMergesOptions)
	{
		URL base("Old?name=Ann?team=1#Gate");
		base.Host = "server";
		base.Port = 7790;
		base.Name = "Someone";
		URL relative("New?Name=Bob?game=X#Door");

		URL result = URL::MakeRelative(base, relative);
		EXPECT_EQ(result.Map, "New");
		EXPECT_EQ(result.Portal, "Door");
		// Name=Bob takes the slot of name=Ann, team=1 is kept, and game=X is appended.
		EXPECT_EQ(OptionsOf(result), (std::vector<std::string>{ "Name=Bob", "team=1", "game=X" }));
		EXPECT_EQ(result.Host, "server");
		EXPECT_EQ(result.Port, 7790);
		EXPECT_EQ(result.Name, "Someone");
		// The base is a value: untouched.
		EXPECT_EQ(OptionsOf(base), (std::vector<std::string>{ "name=Ann", "team=1" }));

		result.Clear();
		EXPECT_EQ(result.Map, "");
		EXPECT_EQ(result.Portal, "");
		EXPECT_TRUE(result.Options.IsEmpty());
		// Clear empties the map, portal and options but leaves the host.
		EXPECT_EQ(result.Host, "server");
	}

	TEST(URL, APrintedLocalURLParsesBackToTheSameParts)
	{
		// Local URLs only: a printed host would be read back as part of the map, with the text
		// after the slash as the portal.
		for (const char* text : { "DM-Deck16?game=X?mutator=Y#Door", "Map?restart?x=", "?load=3", "Entry" })
		{
			URL first(text);
			URL again(first.ToString());
			EXPECT_EQ(again.Map, first.Map) << text;
			EXPECT_EQ(again.Portal, first.Portal) << text;
			EXPECT_EQ(OptionsOf(again), OptionsOf(first)) << text;
		}
	}
}
