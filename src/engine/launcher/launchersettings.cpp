#include "launcher/launchersettings.h"

#include "core/directory.h"
#include "core/file.h"
#include "core/json.h"
#include "core/logger.h"

#include <climits>
#include <cmath>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
	// An error's own text, without the call stacks that follow it.
	std::string FirstLine(const std::string& text)
	{
		return text.substr(0, text.find('\n'));
	}

	const char* const RenderDeviceTypeTexts[] = { "Vulkan", "D3D11", "D3D12", "OpenGL" };
	const char* const AntialiasModeTexts[] = { "Off", "MSAA2x", "MSAA4x" };
	const char* const LightModeTexts[] = { "Normal", "OneX", "BrighterActors" };
	const char* const GammaModeTexts[] = { "D3D9", "XOpenGL" };

	// The member of an object, or null when the value is no object or lacks it.
	const JsonValue* Member(const JsonValue& object, const char* key)
	{
		if (object.Type() != JsonObject)
			return nullptr;
		auto it = object.Members().find(key);
		return it == object.Members().end() ? nullptr : &it->second;
	}

	// A value as the file has it, for the player: a text in quotes as it
	// reads, any other value as compact JSON; cut after 40 bytes (on a
	// character's start) with "…".
	std::string Shown(const JsonValue& value)
	{
		std::string text = value.Type() == JsonString ? "\"" + value.String() + "\"" : value.ToJson(false);
		const size_t limit = 40;
		if (text.size() <= limit)
			return text;
		size_t end = limit;
		while (end > 0 && ((unsigned char)text[end] & 0xC0) == 0x80)
			end--;
		return text.substr(0, end) + "\xE2\x80\xA6";
	}

	// Reads the values of one group of the file. A value that is absent keeps
	// its default silently; one that is there but of the wrong type or text
	// keeps its default too, and is noted with what the file holds.
	class GroupReader
	{
	public:
		GroupReader(const JsonValue& root, const char* name, std::vector<std::string>& reset) : Reset(reset)
		{
			Group = Member(root, name);
			if (Group && Group->Type() != JsonObject)
			{
				Note(name, *Group);
				Group = nullptr;
			}
		}

		// An enumeration by its exact text.
		template<typename Enum, size_t N>
		void ReadEnum(const char* key, const char* const (&texts)[N], Enum& value)
		{
			const JsonValue* member = Get(key);
			if (!member)
				return;
			for (size_t i = 0; member->Type() == JsonString && i < N; i++)
			{
				if (member->String() == texts[i])
				{
					value = (Enum)i;
					return;
				}
			}
			Note(key, *member);
		}

		void ReadBool(const char* key, bool& value)
		{
			if (const JsonValue* member = Get(key))
			{
				if (member->Type() == JsonBoolean)
					value = member->Boolean();
				else
					Note(key, *member);
			}
		}

		// Truncated toward zero, clamped to the 32-bit range.
		void ReadInt(const char* key, int32_t& value)
		{
			const JsonValue* member = Get(key);
			if (!member)
				return;
			if (member->Type() != JsonNumber || std::isnan(member->Number()))
			{
				Note(key, *member);
				return;
			}
			double number = std::trunc(member->Number());
			if (number <= (double)INT32_MIN)
				value = INT32_MIN;
			else if (number >= (double)INT32_MAX)
				value = INT32_MAX;
			else
				value = (int32_t)number;
		}

		void ReadString(const char* key, std::string& value)
		{
			if (const JsonValue* member = Get(key))
			{
				if (member->Type() == JsonString)
					value = member->String();
				else
					Note(key, *member);
			}
		}

		// An item that is no text keeps its place as an empty text.
		void ReadStringList(const char* key, Array<std::string>& list)
		{
			const JsonValue* member = Get(key);
			if (!member)
				return;
			if (member->Type() != JsonArray)
			{
				Note(key, *member);
				return;
			}
			size_t index = 0;
			for (const JsonValue& item : member->Items())
			{
				index++;
				if (item.Type() == JsonString)
				{
					list.Add(item.String());
				}
				else
				{
					Note(std::string(key) + " item " + std::to_string(index), item);
					list.Add(std::string());
				}
			}
		}

	private:
		const JsonValue* Get(const char* key) const { return Group ? Member(*Group, key) : nullptr; }
		void Note(const std::string& key, const JsonValue& value) { Reset.push_back(key + " (" + Shown(value) + ")"); }

		const JsonValue* Group = nullptr;
		std::vector<std::string>& Reset;
	};

	std::string Joined(const std::vector<std::string>& texts)
	{
		std::string joined;
		for (const std::string& text : texts)
			joined += (joined.empty() ? "" : ", ") + text;
		return joined;
	}

	bool HoldsBytes(const std::string& path, const std::string& bytes)
	{
		try
		{
			return File::ReadAllText(path) == bytes;
		}
		catch (const std::exception&)
		{
			return false;
		}
	}

	// Where a settings file that did not read is kept: "<file>.bad"; when an
	// earlier run left other bytes there, the first of "<file>.bad.2" to
	// "<file>.bad.9" that is free or holds the same bytes (unknown bytes are
	// never the same); when all of them hold others, the oldest of them is
	// replaced (Replaces says so).
	struct AsideFile
	{
		std::string Path;
		bool Replaces = false;
		// It holds these bytes already: nothing is to be written.
		bool Same = false;
	};

	AsideFile ChooseAsideFile(const std::string& file, const std::string* bytes)
	{
		constexpr int Names = 9;
		AsideFile oldest;
		std::filesystem::file_time_type oldestTime = std::filesystem::file_time_type::max();
		for (int i = 1; i <= Names; i++)
		{
			std::string name = file + ".bad" + (i == 1 ? std::string() : "." + std::to_string(i));
			std::error_code ec;
			std::filesystem::file_status status = std::filesystem::symlink_status(name, ec);
			if (ec || !std::filesystem::exists(status))
				return { name, false, false };
			if (bytes && std::filesystem::is_regular_file(status) && HoldsBytes(name, *bytes))
				return { name, false, true };
			std::filesystem::file_time_type time = std::filesystem::last_write_time(name, ec);
			if (!ec && (oldest.Path.empty() || time < oldestTime))
			{
				oldest = { name, true, false };
				oldestTime = time;
			}
		}
		if (oldest.Path.empty())
			oldest = { file + ".bad." + std::to_string(Names), true, false };
		return oldest;
	}

	std::string AsideText(const AsideFile& aside)
	{
		return aside.Path + (aside.Replaces ? " (in place of the oldest file kept there before)" : "");
	}

	template<typename Enum, size_t N>
	JsonValue EnumText(Enum value, const char* const (&texts)[N])
	{
		size_t index = (size_t)(int32_t)value;
		return JsonValue::MakeString(index < N ? texts[index] : texts[0]);
	}
}

std::string GetLauncherSettingsPath()
{
	return (Directory::LocalAppDataFolder() / "QuorvelEngine" / "Settings.json").string();
}

LauncherSettings& LauncherSettings::Get()
{
	static LauncherSettings instance;
	return instance;
}

LauncherSettings::LauncherSettings()
{
	try
	{
		path = GetLauncherSettingsPath();
	}
	catch (const std::exception& e)
	{
		LogMessage("Launcher settings: the defaults are used: " + FirstLine(e.what()));
		LoadProblem = "The launcher's settings can't be kept in this run. " + FirstLine(e.what());
		return;
	}
	Load();
}

LauncherSettings::LauncherSettings(std::string path) : path(std::move(path))
{
	Load();
}

// A missing file is the first run and says nothing. A file that can't be
// read or holds no JSON object leaves every setting at its default; it is
// moved aside first, so that the next save does not write the defaults over
// what it held (a folder in its place stays: no save replaces it). A value
// that is there but of the wrong type or text is reset to its default, the
// others keep what the file says, and a copy of the file is kept aside. The
// player is told once what was reset and where the old file is.
void LauncherSettings::Load()
{
	std::error_code ec;
	if (!std::filesystem::exists(path, ec) && !ec)
		return;

	std::string text;
	std::string fault;
	bool read = false;
	try
	{
		text = File::ReadAllText(path);
		read = true;
	}
	catch (const std::exception& e)
	{
		fault = FirstLine(e.what());
	}

	JsonValue root;
	if (read)
	{
		try
		{
			root = JsonValue::Parse(text);
			if (root.Type() != JsonObject)
				fault = "it holds no JSON object";
		}
		catch (const std::exception& e)
		{
			fault = FirstLine(e.what());
		}
	}
	if (!fault.empty())
	{
		KeepUnreadFile(read ? &text : nullptr, fault);
		return;
	}

	std::vector<std::string> reset;
	GroupReader device(root, "RenderDevice", reset);
	device.ReadEnum("Type", RenderDeviceTypeTexts, RenderDevice.Type);
	device.ReadEnum("Antialias", AntialiasModeTexts, RenderDevice.Antialias);
	device.ReadEnum("Light", LightModeTexts, RenderDevice.Light);
	device.ReadEnum("Gamma", GammaModeTexts, RenderDevice.Gamma);
	device.ReadBool("GammaCorrectScreenshots", RenderDevice.GammaCorrectScreenshots);
	device.ReadBool("UseVSync", RenderDevice.UseVSync);
	device.ReadBool("Hdr", RenderDevice.Hdr);
	device.ReadBool("Bloom", RenderDevice.Bloom);
	device.ReadBool("UseDebugLayer", RenderDevice.UseDebugLayer);
	device.ReadInt("HdrScale", RenderDevice.HdrScale);
	device.ReadInt("BloomAmount", RenderDevice.BloomAmount);
	GroupReader discord(root, "Discord", reset);
	discord.ReadString("ApplicationId", Discord.ApplicationId);
	GroupReader games(root, "Games", reset);
	games.ReadInt("LastSelected", Games.LastSelected);
	games.ReadStringList("SearchList", Games.SearchList);
	if (!reset.empty())
		KeepPartlyReadFile(text, reset);
}

void LauncherSettings::KeepUnreadFile(const std::string* text, const std::string& fault)
{
	std::error_code ec;
	if (std::filesystem::is_directory(path, ec))
	{
		LogMessage("Launcher settings: " + path + " can't be read, the defaults are used: " + fault);
		LoadProblem = "The launcher's settings could not be read from " + path + ": " + fault + ". The defaults are used.";
		return;
	}

	AsideFile aside = ChooseAsideFile(path, text);
	std::filesystem::rename(path, aside.Path, ec);
	if (ec)
	{
		LogMessage("Launcher settings: " + path + " can't be read, the defaults are used: " + fault + "; it could not be moved to " + aside.Path + ": " + ec.message());
		LoadProblem = "The launcher's settings could not be read from " + path + " (" + fault + "). The defaults are used. The file could not be kept aside as " +
			aside.Path + " (" + ec.message() + "): leaving the launcher replaces it.";
	}
	else
	{
		LogMessage("Launcher settings: " + path + " can't be read, the defaults are used: " + fault + "; the file is kept as " + AsideText(aside));
		LoadProblem = "The launcher's settings could not be read (" + fault + "). The defaults are used; the old file is kept as " + AsideText(aside) + ".";
	}
}

void LauncherSettings::KeepPartlyReadFile(const std::string& text, const std::vector<std::string>& reset)
{
	const std::string values = Joined(reset);
	AsideFile aside = ChooseAsideFile(path, &text);
	std::string failure;
	try
	{
		if (!aside.Same)
			File::WritePrivateText(aside.Path, text);
	}
	catch (const std::exception& e)
	{
		failure = FirstLine(e.what());
	}
	if (!failure.empty())
	{
		LogMessage("Launcher settings: " + path + ": reset to their defaults, since they could not be read: " + values + "; the file could not be copied to " +
			aside.Path + ": " + failure);
		LoadProblem = "These launcher settings could not be read and were reset to their defaults: " + values +
			". The other settings were kept. The file could not be kept aside as " + aside.Path + " (" + failure + "): leaving the launcher replaces it.";
	}
	else
	{
		LogMessage("Launcher settings: " + path + ": reset to their defaults, since they could not be read: " + values + "; the file is kept as " + AsideText(aside));
		LoadProblem = "These launcher settings could not be read and were reset to their defaults: " + values + ". The other settings were kept; the old file is kept as " +
			AsideText(aside) + ".";
	}
}

std::string LauncherSettings::TakeLoadProblem()
{
	std::string problem = std::move(LoadProblem);
	LoadProblem.clear();
	return problem;
}

void LauncherSettings::Save()
{
	JsonValue device = JsonValue::MakeObject();
	device["Type"] = EnumText(RenderDevice.Type, RenderDeviceTypeTexts);
	device["Antialias"] = EnumText(RenderDevice.Antialias, AntialiasModeTexts);
	device["Light"] = EnumText(RenderDevice.Light, LightModeTexts);
	device["Gamma"] = JsonValue::MakeString(RenderDevice.Gamma == GammaMode::XOpenGL ? "XOpenGL" : "D3D9");
	device["GammaCorrectScreenshots"] = JsonValue::MakeBoolean(RenderDevice.GammaCorrectScreenshots);
	device["UseVSync"] = JsonValue::MakeBoolean(RenderDevice.UseVSync);
	device["Hdr"] = JsonValue::MakeBoolean(RenderDevice.Hdr);
	device["HdrScale"] = JsonValue::MakeNumber(RenderDevice.HdrScale);
	device["Bloom"] = JsonValue::MakeBoolean(RenderDevice.Bloom);
	device["BloomAmount"] = JsonValue::MakeNumber(RenderDevice.BloomAmount);
	device["UseDebugLayer"] = JsonValue::MakeBoolean(RenderDevice.UseDebugLayer);

	JsonValue games = JsonValue::MakeObject();
	games["SearchList"] = JsonValue(Games.SearchList);
	games["LastSelected"] = JsonValue::MakeNumber(Games.LastSelected);

	JsonValue discord = JsonValue::MakeObject();
	discord["ApplicationId"] = JsonValue::MakeString(Discord.ApplicationId);

	JsonValue root = JsonValue::MakeObject();
	root["RenderDevice"] = std::move(device);
	root["Games"] = std::move(games);
	root["Discord"] = std::move(discord);

	if (path.empty())
		path = GetLauncherSettingsPath();
	std::string folder = std::filesystem::path(path).parent_path().string();
	if (!folder.empty())
		Directory::CreateRecursive(folder);
	File::WritePrivateText(path, root.ToJson(true));
}
