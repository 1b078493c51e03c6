#include "launcher/launchersettings.h"

#include "core/directory.h"
#include "core/file.h"
#include "core/json.h"
#include "core/logger.h"

#include <climits>
#include <cmath>
#include <exception>
#include <filesystem>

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

	// An enumeration by its exact text; any other text or type keeps the value.
	template<typename Enum, size_t N>
	void ReadEnum(const JsonValue& group, const char* key, const char* const (&texts)[N], Enum& value)
	{
		const JsonValue* member = Member(group, key);
		if (!member || member->Type() != JsonString)
			return;
		for (size_t i = 0; i < N; i++)
		{
			if (member->String() == texts[i])
			{
				value = (Enum)i;
				return;
			}
		}
	}

	void ReadBool(const JsonValue& group, const char* key, bool& value)
	{
		const JsonValue* member = Member(group, key);
		if (member && member->Type() == JsonBoolean)
			value = member->Boolean();
	}

	// Truncated toward zero, clamped to the 32-bit range.
	void ReadInt(const JsonValue& group, const char* key, int32_t& value)
	{
		const JsonValue* member = Member(group, key);
		if (!member || member->Type() != JsonNumber || std::isnan(member->Number()))
			return;
		double number = std::trunc(member->Number());
		if (number <= (double)INT32_MIN)
			value = INT32_MIN;
		else if (number >= (double)INT32_MAX)
			value = INT32_MAX;
		else
			value = (int32_t)number;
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

// A missing file is the first run and says nothing. A file that can't be read
// leaves every setting at its default; so does one that isn't a JSON object,
// which is moved aside to "Settings.json.bad" first, so that the next save
// does not write the defaults over what it held. A key that is missing or of
// the wrong type leaves that setting at its default.
void LauncherSettings::Load()
{
	std::error_code ec;
	if (!std::filesystem::exists(path, ec) && !ec)
		return;

	std::string text;
	try
	{
		text = File::ReadAllText(path);
	}
	catch (const std::exception& e)
	{
		LogMessage("Launcher settings: " + path + " can't be read, the defaults are used: " + FirstLine(e.what()));
		LoadProblem = "The launcher's settings could not be read from " + path + ": " + FirstLine(e.what()) + ". The defaults are used.";
		return;
	}

	JsonValue root;
	std::string fault;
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
	if (!fault.empty())
	{
		std::string aside = path + ".bad";
		std::filesystem::rename(path, aside, ec);
		if (ec)
		{
			LogMessage("Launcher settings: " + path + " can't be read, the defaults are used: " + fault + "; it could not be moved to " + aside + ": " + ec.message());
			LoadProblem = "The launcher's settings could not be read from " + path + " (" + fault + "). The defaults are used. The file could not be kept aside as " +
				aside + " (" + ec.message() + "): leaving the launcher replaces it.";
		}
		else
		{
			LogMessage("Launcher settings: " + path + " can't be read, the defaults are used: " + fault + "; the file is kept as " + aside);
			LoadProblem = "The launcher's settings could not be read (" + fault + "). The defaults are used; the old file is kept as " + aside + ".";
		}
		return;
	}

	if (const JsonValue* device = Member(root, "RenderDevice"))
	{
		ReadEnum(*device, "Type", RenderDeviceTypeTexts, RenderDevice.Type);
		ReadEnum(*device, "Antialias", AntialiasModeTexts, RenderDevice.Antialias);
		ReadEnum(*device, "Light", LightModeTexts, RenderDevice.Light);
		ReadEnum(*device, "Gamma", GammaModeTexts, RenderDevice.Gamma);
		ReadBool(*device, "GammaCorrectScreenshots", RenderDevice.GammaCorrectScreenshots);
		ReadBool(*device, "UseVSync", RenderDevice.UseVSync);
		ReadBool(*device, "Hdr", RenderDevice.Hdr);
		ReadBool(*device, "Bloom", RenderDevice.Bloom);
		ReadBool(*device, "UseDebugLayer", RenderDevice.UseDebugLayer);
		ReadInt(*device, "HdrScale", RenderDevice.HdrScale);
		ReadInt(*device, "BloomAmount", RenderDevice.BloomAmount);
	}
	if (const JsonValue* discord = Member(root, "Discord"))
	{
		const JsonValue* id = Member(*discord, "ApplicationId");
		if (id && id->Type() == JsonString)
			Discord.ApplicationId = id->String();
	}
	if (const JsonValue* games = Member(root, "Games"))
	{
		ReadInt(*games, "LastSelected", Games.LastSelected);
		const JsonValue* list = Member(*games, "SearchList");
		if (list && list->Type() == JsonArray)
		{
			for (const JsonValue& item : list->Items())
				Games.SearchList.Add(item.Type() == JsonString ? item.String() : std::string());
		}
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
