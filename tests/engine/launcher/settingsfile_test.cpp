#include "launcher/launchersettings.h"

#include "core/file.h"
#include "logcapture.h"
#include "scratch.h"
#include "unprivileged.h"

#include "environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace
{
	using DataHome = qetest::ScopedDataHome;

	std::string ReadText(const fs::path& path)
	{
		std::ifstream file(path, std::ios::binary);
		std::stringstream text;
		text << file.rdbuf();
		return text.str();
	}

	void WriteText(const fs::path& path, const std::string& text)
	{
		std::ofstream(path, std::ios::binary) << text;
	}

	void ExpectDefaults(const LauncherSettings& s)
	{
		EXPECT_EQ(s.RenderDevice.Type, RenderDeviceType::Vulkan);
		EXPECT_TRUE(s.RenderDevice.UseVSync);
		EXPECT_EQ(s.RenderDevice.Antialias, AntialiasMode::MSAA4x);
		EXPECT_EQ(s.RenderDevice.Light, LightMode::Normal);
		EXPECT_EQ(s.RenderDevice.Gamma, GammaMode::D3D9);
		EXPECT_FALSE(s.RenderDevice.GammaCorrectScreenshots);
		EXPECT_FALSE(s.RenderDevice.Hdr);
		EXPECT_EQ(s.RenderDevice.HdrScale, 128);
		EXPECT_FALSE(s.RenderDevice.Bloom);
		EXPECT_EQ(s.RenderDevice.BloomAmount, 128);
		EXPECT_FALSE(s.RenderDevice.UseDebugLayer);
		EXPECT_TRUE(s.Games.SearchList.IsEmpty());
		EXPECT_EQ(s.Games.LastSelected, -1);
		EXPECT_EQ(s.Discord.ApplicationId, DefaultDiscordApplicationId);
	}

	void ExpectEqual(const LauncherSettings& a, const LauncherSettings& b)
	{
		EXPECT_EQ(a.RenderDevice.Type, b.RenderDevice.Type);
		EXPECT_EQ(a.RenderDevice.UseVSync, b.RenderDevice.UseVSync);
		EXPECT_EQ(a.RenderDevice.Antialias, b.RenderDevice.Antialias);
		EXPECT_EQ(a.RenderDevice.Light, b.RenderDevice.Light);
		EXPECT_EQ(a.RenderDevice.Gamma, b.RenderDevice.Gamma);
		EXPECT_EQ(a.RenderDevice.GammaCorrectScreenshots, b.RenderDevice.GammaCorrectScreenshots);
		EXPECT_EQ(a.RenderDevice.Hdr, b.RenderDevice.Hdr);
		EXPECT_EQ(a.RenderDevice.HdrScale, b.RenderDevice.HdrScale);
		EXPECT_EQ(a.RenderDevice.Bloom, b.RenderDevice.Bloom);
		EXPECT_EQ(a.RenderDevice.BloomAmount, b.RenderDevice.BloomAmount);
		EXPECT_EQ(a.RenderDevice.UseDebugLayer, b.RenderDevice.UseDebugLayer);
		EXPECT_EQ(std::vector<std::string>(a.Games.SearchList.begin(), a.Games.SearchList.end()),
			std::vector<std::string>(b.Games.SearchList.begin(), b.Games.SearchList.end()));
		EXPECT_EQ(a.Games.LastSelected, b.Games.LastSelected);
		EXPECT_EQ(a.Discord.ApplicationId, b.Discord.ApplicationId);
	}

	// Every member away from its default.
	void ChangeEverything(LauncherSettings& s)
	{
		s.RenderDevice.Type = RenderDeviceType::OpenGL;
		s.RenderDevice.UseVSync = false;
		s.RenderDevice.Antialias = AntialiasMode::Off;
		s.RenderDevice.Light = LightMode::BrighterActors;
		s.RenderDevice.Gamma = GammaMode::XOpenGL;
		s.RenderDevice.GammaCorrectScreenshots = true;
		s.RenderDevice.Hdr = true;
		s.RenderDevice.HdrScale = -7;
		s.RenderDevice.Bloom = true;
		s.RenderDevice.BloomAmount = 2147483647;
		s.RenderDevice.UseDebugLayer = true;
		s.Games.SearchList = { "/games/ut", "/games/with \"quotes\" and \\ back", "/spiele/Übung ✓", "" };
		s.Games.LastSelected = 3;
		s.Discord.ApplicationId = "1234567890123456789";
	}

	TEST(LauncherSettingsFile, NoFileGivesTheDefaultsSilently)
	{
		qetest::ScratchFolder data("qe-settings");
		DataHome home(data.Path());
		std::vector<std::string> logged = qetest::LoggedDuring([&] {
			LauncherSettings settings;
			ExpectDefaults(settings);
			EXPECT_EQ(settings.Path(), (data.Path() / "QuorvelEngine" / "Settings.json").string());
		});
		EXPECT_TRUE(logged.empty());
		EXPECT_EQ(GetLauncherSettingsPath(), (data.Path() / "QuorvelEngine" / "Settings.json").string());
	}

	TEST(LauncherSettingsFile, ASavedFileReadsBackTheSame)
	{
		qetest::ScratchFolder data("qe-settings");
		DataHome home(data.Path());
		{
			LauncherSettings settings;
			ChangeEverything(settings);
			settings.Save();
			LauncherSettings again;
			ExpectEqual(again, settings);
		}
		{
			// And the defaults survive a round trip as well.
			LauncherSettings defaults((data / "defaults.json").string());
			defaults.Save();
			LauncherSettings again((data / "defaults.json").string());
			ExpectDefaults(again);
		}

		std::string text = ReadText(data / "QuorvelEngine" / "Settings.json");
		for (const char* key : { "\"RenderDevice\"", "\"Games\"", "\"Type\"", "\"OpenGL\"", "\"BrighterActors\"", "\"XOpenGL\"", "\"SearchList\"", "\"LastSelected\"",
				 "\"Discord\"", "\"ApplicationId\"", "\"1234567890123456789\"" })
			EXPECT_NE(text.find(key), std::string::npos) << key;
		// Members are ordered by key.
		EXPECT_LT(text.find("\"Games\""), text.find("\"RenderDevice\""));
		EXPECT_LT(text.find("\"Antialias\""), text.find("\"UseVSync\""));
	}

	TEST(LauncherSettingsFile, SavingReplacesTheFileWholeAndKeepsItPrivate)
	{
		qetest::ScratchFolder data("qe-settings");
		fs::create_directories(data / "Settings");
		fs::path file = data / "Settings" / "Settings.json";
		WriteText(file, "{\"old\":true}");
		fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
		// A second name of the old file sees the old text: the new text went to
		// a new file that then took the name.
		fs::create_hard_link(file, data / "second-name");
		// A link planted in the settings' place is replaced, its target untouched.
		WriteText(data / "elsewhere", "not ours");
		fs::create_symlink(data / "elsewhere", data / "Settings" / "linked.json");

		LauncherSettings settings(file.string());
		ChangeEverything(settings);
		settings.Save();
		LauncherSettings linked((data / "Settings" / "linked.json").string());
		linked.Save();

		EXPECT_EQ(ReadText(data / "second-name"), "{\"old\":true}");
		EXPECT_EQ(ReadText(data / "elsewhere"), "not ours");
		EXPECT_FALSE(fs::is_symlink(data / "Settings" / "linked.json"));
		for (const fs::path& written : { file, data / "Settings" / "linked.json" })
		{
			struct stat st;
			ASSERT_EQ(stat(written.c_str(), &st), 0);
			EXPECT_EQ(st.st_mode & 07777, 0600u) << written;
		}
		// No temporary file is left beside it. The link, whose target holds no
		// JSON, was moved aside as it was read, itself and not its target.
		std::vector<std::string> names;
		for (const auto& entry : fs::directory_iterator(data / "Settings"))
			names.push_back(entry.path().filename().string());
		std::sort(names.begin(), names.end());
		EXPECT_EQ(names, (std::vector<std::string>{ "Settings.json", "linked.json", "linked.json.bad" }));
		EXPECT_TRUE(fs::is_symlink(data / "Settings" / "linked.json.bad"));
		ExpectEqual(LauncherSettings(file.string()), settings);
	}

	// A file that is read but holds no JSON object gives the defaults, a log
	// line naming it, and is moved aside to Settings.json.bad with its bytes,
	// so that the next save does not lose them.
	TEST(LauncherSettingsFile, AFileThatIsCutOffOrNotJsonGivesTheDefaultsAndIsKeptAside)
	{
		qetest::ScratchFolder data("qe-settings");
		fs::path file = data / "Settings.json";
		fs::path aside = data / "Settings.json.bad";
		std::string full;
		{
			LauncherSettings settings(file.string());
			ChangeEverything(settings);
			settings.Save();
			full = ReadText(file);
		}

		std::vector<std::string> texts = { "not json", "\xEF\xBB\xBF{}", "[1,2,3]", "42", "\"text\"", "null", "{\"Games\":", std::string("\x00\x01", 2),
			"{\"Games\":{}} x", "{\"Games\":{},}", "" };
		// Every place the file could have been cut.
		for (size_t length = 0; length <= full.find_last_not_of(" \t\r\n"); length++)
			texts.push_back(full.substr(0, length));
		for (const std::string& text : texts)
		{
			SCOPED_TRACE(text);
			fs::remove(aside);
			WriteText(file, text);
			std::vector<std::string> logged = qetest::LoggedDuring([&] { ExpectDefaults(LauncherSettings(file.string())); });
			ASSERT_EQ(logged.size(), 1u);
			EXPECT_EQ(logged[0].rfind("Launcher settings: " + file.string() + " can't be read, the defaults are used: ", 0), 0u) << logged[0];
			EXPECT_NE(logged[0].find("; the file is kept as " + aside.string()), std::string::npos) << logged[0];
			EXPECT_FALSE(fs::exists(file));
			EXPECT_EQ(ReadText(aside), text);
		}

		// The whole file with its white space cut off still reads.
		WriteText(file, full.substr(0, full.find_last_not_of(" \t\r\n") + 1));
		std::vector<std::string> logged = qetest::LoggedDuring([&] { EXPECT_EQ(LauncherSettings(file.string()).Games.LastSelected, 3); });
		EXPECT_TRUE(logged.empty());

		// A folder in the file's place can't be read either; it stays.
		fs::remove(file);
		fs::remove(aside);
		fs::create_directory(file);
		logged = qetest::LoggedDuring([&] { ExpectDefaults(LauncherSettings(file.string())); });
		EXPECT_EQ(logged.size(), 1u);
		EXPECT_TRUE(fs::is_directory(file));
		EXPECT_FALSE(fs::exists(aside));
		// The player is to be told, once.
		LauncherSettings unreadable(file.string());
		std::string problem = unreadable.TakeLoadProblem();
		EXPECT_EQ(problem.rfind("The launcher's settings could not be read from " + file.string() + ": ", 0), 0u) << problem;
		const std::string end = ". The defaults are used.";
		ASSERT_GE(problem.size(), end.size());
		EXPECT_EQ(problem.substr(problem.size() - end.size()), end) << problem;
		EXPECT_EQ(unreadable.TakeLoadProblem(), "");
		fs::remove(file);
		EXPECT_EQ(LauncherSettings(file.string()).TakeLoadProblem(), "");
	}

	// A folder path with a character beyond U+FFFF is written as a surrogate
	// pair and reads back as the same bytes, however often it is saved.
	TEST(LauncherSettingsFile, AFolderBeyondTheBasicPlaneRoundTripsByteEqual)
	{
		qetest::ScratchFolder data("qe-settings");
		fs::path file = data / "Settings.json";
		const std::string folder = "/games/Smile \xF0\x9F\x98\x80 and \xF4\x8F\xBF\xBF/UT";
		{
			LauncherSettings settings(file.string());
			settings.Games.SearchList = { folder };
			settings.Save();
		}
		std::string first = ReadText(file);
		EXPECT_NE(first.find("Smile \\ud83d\\ude00 and \\udbff\\udfff/UT"), std::string::npos) << first;
		{
			LauncherSettings again(file.string());
			ASSERT_EQ(again.Games.SearchList.Size(), 1u);
			EXPECT_EQ(again.Games.SearchList[0], folder);
			again.Save();
		}
		EXPECT_EQ(ReadText(file), first);
	}

	// Each value reads on its own: one of the wrong type or text keeps its
	// default, and the player is told of each such value with what the file
	// holds; absent values keep their defaults silently.
	TEST(LauncherSettingsFile, EachValueIsReadOnlyFromItsOwnTypeAndText)
	{
		qetest::ScratchFolder data("qe-settings");
		fs::path file = data / "Settings.json";
		struct Case
		{
			const char* Json;
			std::function<void(const LauncherSettings&)> Check;
			// The values told as reset, as the message lists them.
			std::string Reset = {};
		};
		const Case cases[] = {
			{ R"({"RenderDevice":{"Type":"opengl"}})", [](const LauncherSettings& s) { EXPECT_EQ(s.RenderDevice.Type, RenderDeviceType::Vulkan); }, R"(Type ("opengl"))" },
			{ R"({"RenderDevice":{"Type":"D3D12","Antialias":"MSAA2x","Light":"OneX","Gamma":"XOpenGL"}})", [](const LauncherSettings& s) {
				EXPECT_EQ(s.RenderDevice.Type, RenderDeviceType::D3D12);
				EXPECT_EQ(s.RenderDevice.Antialias, AntialiasMode::MSAA2x);
				EXPECT_EQ(s.RenderDevice.Light, LightMode::OneX);
				EXPECT_EQ(s.RenderDevice.Gamma, GammaMode::XOpenGL);
			} },
			{ R"({"RenderDevice":{"HdrScale":200.9,"BloomAmount":-3.7},"Games":{"LastSelected":-1.5}})", [](const LauncherSettings& s) {
				EXPECT_EQ(s.RenderDevice.HdrScale, 200);
				EXPECT_EQ(s.RenderDevice.BloomAmount, -3);
				EXPECT_EQ(s.Games.LastSelected, -1);
			} },
			{ R"({"RenderDevice":{"HdrScale":1e300,"BloomAmount":-1e300}})", [](const LauncherSettings& s) {
				EXPECT_EQ(s.RenderDevice.HdrScale, INT32_MAX);
				EXPECT_EQ(s.RenderDevice.BloomAmount, INT32_MIN);
			} },
			{ R"({"Games":{"SearchList":["/a",5,null,"/b"]}})", [](const LauncherSettings& s) {
				EXPECT_EQ(std::vector<std::string>(s.Games.SearchList.begin(), s.Games.SearchList.end()), (std::vector<std::string>{ "/a", "", "", "/b" }));
			}, "SearchList item 2 (5), SearchList item 3 (null)" },
			{ R"({"Games":{"SearchList":"/a"}})", [](const LauncherSettings& s) { EXPECT_TRUE(s.Games.SearchList.IsEmpty()); }, R"(SearchList ("/a"))" },
			// Absent keys and values of the wrong type keep their defaults.
			{ R"({})", [](const LauncherSettings& s) { ExpectDefaults(s); } },
			{ R"({"RenderDevice":{},"Games":{}})", [](const LauncherSettings& s) { ExpectDefaults(s); } },
			// In the order of the settings, not of the file.
			{ R"({"RenderDevice":{"UseVSync":1,"HdrScale":"64","Type":3},"Games":{"LastSelected":true}})", [](const LauncherSettings& s) { ExpectDefaults(s); },
				R"(Type (3), UseVSync (1), HdrScale ("64"), LastSelected (true))" },
			{ R"({"RenderDevice":[],"Games":7,"Discord":{"ApplicationId":null}})", [](const LauncherSettings& s) { ExpectDefaults(s); },
				"RenderDevice ([]), ApplicationId (null), Games (7)" },
			// The issue's own: a folder where a list belongs and "yes" for a
			// bool; the values beside them keep what the file says.
			{ R"({"RenderDevice":{"Bloom":"yes","Hdr":true,"HdrScale":64,"Light":"OneX"},"Games":{"SearchList":"/games/ut","LastSelected":2}})",
				[](const LauncherSettings& s) {
					EXPECT_FALSE(s.RenderDevice.Bloom);
					EXPECT_TRUE(s.RenderDevice.Hdr);
					EXPECT_EQ(s.RenderDevice.HdrScale, 64);
					EXPECT_EQ(s.RenderDevice.Light, LightMode::OneX);
					EXPECT_TRUE(s.Games.SearchList.IsEmpty());
					EXPECT_EQ(s.Games.LastSelected, 2);
				},
				R"(Bloom ("yes"), SearchList ("/games/ut"))" },
			// A long value is shown cut, on a character's start.
			{ R"({"RenderDevice":{"Gamma":"01234567890123456789012345678901234567\u00e9\u00e9"}})", [](const LauncherSettings& s) { ExpectDefaults(s); },
				"Gamma (\"01234567890123456789012345678901234567\xE2\x80\xA6)" },
			{ R"({"RenderDevice":{"UseVSync":false,"Bloom":true}})", [](const LauncherSettings& s) {
				EXPECT_FALSE(s.RenderDevice.UseVSync);
				EXPECT_TRUE(s.RenderDevice.Bloom);
				EXPECT_EQ(s.RenderDevice.HdrScale, 128);
			} },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Json);
			WriteText(file, c.Json);
			std::string problem;
			std::vector<std::string> logged = qetest::LoggedDuring([&] {
				LauncherSettings settings(file.string());
				c.Check(settings);
				problem = settings.TakeLoadProblem();
			});
			if (c.Reset.empty())
			{
				EXPECT_EQ(problem, "");
				EXPECT_TRUE(logged.empty());
				continue;
			}
			EXPECT_EQ(problem, "These launcher settings could not be read and were reset to their defaults: " + c.Reset +
				". The other settings were kept; the old file is kept as " + file.string() + ".bad.");
			ASSERT_EQ(logged.size(), 1u);
			EXPECT_EQ(logged[0], "Launcher settings: " + file.string() + ": reset to their defaults, since they could not be read: " + c.Reset +
				"; the file is kept as " + file.string() + ".bad");
			EXPECT_EQ(ReadText(file.string() + ".bad"), c.Json);
			fs::remove(file.string() + ".bad");
		}
	}

	// A file with a value of the wrong type: the copy kept aside holds its
	// bytes, the file itself stays until a save replaces it, and the next
	// read of the saved file tells nothing; the values that read survive.
	// So for a file that can't be read at all, which is moved aside.
	TEST(LauncherSettingsFile, AFileThatDidNotReadWholeIsKeptAsideAndToldOnce)
	{
		struct Case
		{
			const char* name;
			std::string text;
			// What the file is made before it is read.
			std::function<void(const fs::path&)> spoil;
			bool stays;
		};
		const std::string wrongType = R"({"RenderDevice":{"Bloom":"yes","Hdr":true},"Games":{"SearchList":"/games/ut","LastSelected":1}})";
		const Case cases[] = {
			{ "wrong types", wrongType, [](const fs::path&) {}, true },
			{ "no JSON", "Bloom = yes", [](const fs::path&) {}, false },
			{ "not readable", wrongType, [](const fs::path& file) { fs::permissions(file, fs::perms::none); }, false },
		};
		qetest::RunUnprivileged([&] {
			for (const Case& c : cases)
			{
				SCOPED_TRACE(c.name);
				qetest::ScratchFolder data("qe-settings");
				const fs::path file = data / "Settings.json";
				const fs::path aside = data / "Settings.json.bad";
				WriteText(file, c.text);
				c.spoil(file);

				LauncherSettings first(file.string());
				std::string problem = first.TakeLoadProblem();
				EXPECT_NE(problem.find("the old file is kept as " + aside.string() + "."), std::string::npos) << problem;
				EXPECT_EQ(first.TakeLoadProblem(), "");
				EXPECT_EQ(fs::exists(file), c.stays);
				fs::permissions(aside, fs::perms::owner_read | fs::perms::owner_write);
				EXPECT_EQ(ReadText(aside), c.text);
				if (c.stays)
				{
					EXPECT_EQ(ReadText(file), c.text);
					EXPECT_TRUE(first.RenderDevice.Hdr);
					EXPECT_EQ(first.Games.LastSelected, 1);
				}

				// The launcher's Exit.
				first.Save();
				std::vector<std::string> logged = qetest::LoggedDuring([&] {
					LauncherSettings again(file.string());
					EXPECT_EQ(again.TakeLoadProblem(), "");
					ExpectEqual(again, first);
				});
				EXPECT_TRUE(logged.empty());
				EXPECT_EQ(ReadText(aside), c.text);
			}
		});
	}

	// A ".bad" file of an earlier run is not written over: the next free
	// name takes the new one; one that holds the same bytes is used again,
	// and with all nine names taken the oldest file goes, which is told.
	TEST(LauncherSettingsFile, AKeptFileOfAnEarlierRunIsNotWrittenOver)
	{
		qetest::ScratchFolder data("qe-settings");
		const fs::path file = data / "Settings.json";
		const std::string bad = file.string() + ".bad";
		auto keptAs = [&](const std::string& text) {
			WriteText(file, text);
			return LauncherSettings(file.string()).TakeLoadProblem();
		};

		WriteText(bad, "earlier");
		EXPECT_NE(keptAs("first").find("kept as " + bad + ".2."), std::string::npos);
		EXPECT_NE(keptAs(R"({"RenderDevice":{"Hdr":0}})").find("kept as " + bad + ".3."), std::string::npos);
		// The same bytes again: the file that holds them already.
		EXPECT_NE(keptAs(R"({"RenderDevice":{"Hdr":0}})").find("kept as " + bad + ".3."), std::string::npos);
		EXPECT_NE(keptAs("first").find("kept as " + bad + ".2."), std::string::npos);
		EXPECT_EQ(ReadText(bad), "earlier");

		// All nine names taken, ".bad.5" the oldest.
		for (int i = 4; i <= 9; i++)
			WriteText(bad + "." + std::to_string(i), "run " + std::to_string(i));
		auto now = fs::file_time_type::clock::now();
		for (int i = 1; i <= 9; i++)
			fs::last_write_time(i == 1 ? bad : bad + "." + std::to_string(i), now - std::chrono::hours(i == 5 ? 100 : i));
		std::string problem = keptAs("last");
		EXPECT_NE(problem.find("kept as " + bad + ".5 (in place of the oldest file kept there before)."), std::string::npos) << problem;
		EXPECT_EQ(ReadText(bad + ".5"), "last");
		EXPECT_EQ(ReadText(bad), "earlier");
		EXPECT_EQ(ReadText(bad + ".9"), "run 9");
	}

	TEST(LauncherSettingsFile, ValuesOutsideTheEnumerationsAreWrittenAsTheFirstText)
	{
		qetest::ScratchFolder data("qe-settings");
		fs::path file = data / "Settings.json";
		LauncherSettings settings(file.string());
		settings.RenderDevice.Type = (RenderDeviceType)9;
		settings.RenderDevice.Antialias = (AntialiasMode)-1;
		settings.RenderDevice.Light = (LightMode)3;
		settings.RenderDevice.Gamma = (GammaMode)2;
		settings.Save();
		LauncherSettings again(file.string());
		EXPECT_EQ(again.RenderDevice.Type, RenderDeviceType::Vulkan);
		EXPECT_EQ(again.RenderDevice.Antialias, AntialiasMode::Off);
		EXPECT_EQ(again.RenderDevice.Light, LightMode::Normal);
		EXPECT_EQ(again.RenderDevice.Gamma, GammaMode::D3D9);
	}

	TEST(LauncherSettingsFile, AFailedSaveRaisesAndLeavesTheOldFile)
	{
		qetest::ScratchFolder data("qe-settings");
		// The data folder's place is taken by a file.
		WriteText(data / "file", "x");
		{
			DataHome home(data / "file");
			LauncherSettings settings;
			ExpectDefaults(settings);
			settings.Games.LastSelected = 4;
			EXPECT_THROW(settings.Save(), std::exception);
			EXPECT_EQ(settings.Games.LastSelected, 4);
		}
		{
			// The settings' folder can't be made.
			WriteText(data / "QuorvelEngine", "x");
			LauncherSettings settings((data / "QuorvelEngine" / "Settings.json").string());
			EXPECT_THROW(settings.Save(), std::exception);
		}
	}
}
