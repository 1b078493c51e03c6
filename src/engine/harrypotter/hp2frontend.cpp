// The second story title's start: the splash screens, the front end, and
// what its choice leaves for the run (the save folder, the start map and the
// save to load).

#include "harrypotter/hp2frontend.h"

#include "core/commandline.h"
#include "core/file.h"
#include "core/logger.h"
#include "core/runninggame.h"
#include "harrypotter/bmpdecode.h"
#include "harrypotter/hp2windows.h"
#include "harrypotter/storyenginehost.h"
#include "launcher/gameicons.h"
#include "package/packagemanager.h"
#include "render/renderhost.h"
#include "widgets/core/image.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <system_error>

namespace
{
	// Written by RunFrontEnd and the setter, read by GetLoadGameSlot. Any value from 0 up outranks
	// the command line; a negative one lets "--loadgame" decide.
	int32_t LoadSlotChosen = -1;

	// The C library's atoi as Windows has it: blanks, a sign and the digits
	// that follow; 0 when none do, held to the int range.
	int32_t LeadingInt(const std::string& text)
	{
		size_t at = 0;
		while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r')))
			at++;
		bool negative = false;
		if (at < text.size() && (text[at] == '+' || text[at] == '-'))
			negative = text[at++] == '-';
		int64_t value = 0;
		// The cap is applied after each digit, so value never passes 2147483648 and the next
		// multiply by ten stays far inside 64 bits however long the text is. Reading stops at the
		// first other character: "12abc" gives 12.
		for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; at++)
			value = std::min<int64_t>(value * 10 + (text[at] - '0'), int64_t(INT32_MAX) + 1);
		// The cap sits one above INT32_MAX so that "-2147483648" comes through exactly; a positive
		// number that reached it is lowered to 2147483647 below.
		if (negative)
			return int32_t(-value);
		return int32_t(std::min<int64_t>(value, INT32_MAX));
	}

	// [FrontEnd] of the System ini as atoi reads it, 3 when absent.
	int SplashSeconds(PackageManager* packages, const char* key)
	{
		// The "3" is also the answer without a package manager. A value that holds no leading
		// number reads as 0, which makes ShowSplash skip its picture.
		const std::string text = packages ? packages->GetIniValue(NameString("System"), NameString("FrontEnd"), NameString(key), "3") : std::string("3");
		return LeadingInt(text);
	}
}

int32_t HP2::FrontEndLoadSlot()
{
	return LoadSlotChosen;
}

void HP2::SetFrontEndLoadSlot(int32_t slot)
{
	LoadSlotChosen = slot;
}

std::filesystem::path HP2::FindHelpFolder()
{
	return FindFileNoCase(RunningGame().GameFolder, "Help");
}

std::shared_ptr<Image> HP2::LoadBitmapImage(const std::filesystem::path& folder, const std::string& name)
{
	// An absent file returns without a log line, since ShowSplash may still find its fallback
	// picture.
	const std::filesystem::path path = FindFileNoCase(folder, name);
	if (path.empty())
		return {};
	try
	{
		Array<uint8_t> bytes = File::ReadAllBytes(path.string());
		int32_t width = 0;
		int32_t height = 0;
		std::vector<uint8_t> pixels;
		// A failed decode falls out of the try block to the same log line as an exception. The
		// span only views bytes, so the array has to stay alive until the decode is done.
		if (DecodeBmp(std::span<const uint8_t>(bytes.Data, size_t(bytes.Count)), width, height, pixels))
			return Image::Create(width, height, ImageFormat::B8G8R8A8, pixels.data());
	}
	catch (const std::exception&)
	{
		// Logged below like a file that is no bitmap.
	}
	LogMessage("HP2 front end: can't read " + path.string());
	return {};
}

std::string HP2::LocalizeOrDefault(const std::string& package, const std::string& section, const std::string& key, const std::string& defaultText)
{
	PackageManager* packages = StoryEngineHost::Get().Packages();
	if (!packages)
		return defaultText;
	std::string text = packages->Localize(NameString(package), NameString(section), NameString(key));
	return text.empty() ? defaultText : text;
}

bool HP2::ShowSplash(const std::string& name, const std::string& fallback, int seconds)
{
	const std::filesystem::path help = FindHelpFolder();
	std::shared_ptr<Image> image = LoadBitmapImage(help, name);
	if (!image)
		image = LoadBitmapImage(help, fallback);
	// No picture and a time of 0 or less both count as shown, so the start goes on; false is kept
	// for a window the player closed.
	if (!image || seconds <= 0)
		return true;

	std::unique_ptr<SplashWindow> window;
	// When the popup window can't be built, an ordinary window takes its place. An exception from
	// that second attempt reaches the caller.
	try
	{
		window = std::make_unique<SplashWindow>(image, WidgetType::Popup);
	}
	catch (const std::exception&)
	{
		window = std::make_unique<SplashWindow>(image, WidgetType::Window);
	}
	const Size screen = Widget::GetScreenSize();
	const double width = double(image->GetWidth());
	const double height = double(image->GetHeight());
	// Centred at the picture's own size: a 640 wide picture on a 1920 wide screen starts at x =
	// 640.
	window->SetFrameGeometry((screen.width - width) / 2.0, (screen.height - height) / 2.0, width, height);
	window->Show();
	// The deadline must be set before RunModal, which holds this thread until the window is done.
	// The seconds are widened first because 3 * 1000000000 is already too large for a 32-bit int.
	window->SetDeadline(FrontEndClock() + int64_t(seconds) * 1000000000);
	window->RunModal();
	// Read before the reset below destroys the window.
	const bool closed = window->IsClosed();
	window.reset();
	return !closed;
}

bool HP2::RunFrontEnd()
{
	StoryEngineHost& host = StoryEngineHost::Get();
	PackageManager* packages = host.Packages();
	if (!RenderHost::Get().IsFixOn("splash-skip"))
	{
		const int eaSeconds = SplashSeconds(packages, "EASplashWaitTime");
		const int wbSeconds = SplashSeconds(packages, "WBSplashWaitTime");
		// The language is part of the first file name tried: "int" gives "EALogoint.bmp", then
		// "EALogo1.bmp" as the fallback.
		const std::string language = packages ? packages->Language : std::string("int");
		if (!ShowSplash("EALogo" + language + ".bmp", "EALogo1.bmp", eaSeconds))
			return false;
		if (!ShowSplash("WBLegal" + language + ".bmp", "WBLegal.bmp", wbSeconds))
			return false;
	}

	bool chosen = false;
	bool newGame = false;
	int32_t slot = 0;
	{
		// The choice is copied out of the window at the end of this block, which then destroys it
		// before any folder is made or the game's start goes on.
		auto window = std::make_unique<FrontEndWindow>();
		const Size screen = Widget::GetScreenSize();
		window->SetFrameGeometry((screen.width - 480.0) / 2.0, (screen.height - 536.0) / 2.0, 480.0, 536.0);
		window->Show();
		window->RunModal();
		chosen = window->Chosen;
		newGame = window->NewGame;
		slot = window->Slot;
	}

	// Quitting returns before the save folder, the start map or LoadSlotChosen is touched.
	if (!chosen)
	{
		LogMessage("HP2 front end: Quit");
		return false;
	}

	const std::filesystem::path saveFolder = packages ? packages->saveFolder : std::filesystem::path();
	// Slot 3 becomes the folder "Slot3" below the present save folder.
	const std::filesystem::path slotFolder = saveFolder / ("Slot" + std::to_string(slot));
	std::error_code ignored;
	// With the error code the call doesn't throw. A folder that already exists is no error, and
	// after a failure the path is still used as the save folder.
	std::filesystem::create_directories(slotFolder, ignored);
	if (packages)
		packages->saveFolder = slotFolder;
	LogMessage("Save Slot Path: " + slotFolder.string());

	if (newGame)
	{
		host.SetStartUrl("PrivetDr.unr");
		// Clears an earlier choice to continue, which GetLoadGameSlot would otherwise still
		// report.
		LoadSlotChosen = -1;
	}
	else
	{
		// This is a save number, not the slot: the slot is already part of the save folder, so
		// slots 1 to 6 all give 0 here.
		LoadSlotChosen = 0;
	}
	return true;
}

int32_t StorySave::GetLoadGameSlot()
{
	// A continued slot wins over the command line. After a new game the value is -1, so a given
	// "--loadgame" still counts.
	if (LoadSlotChosen >= 0)
		return LoadSlotChosen;
	const CommandLine* commandLine = CommandLine::Get();
	const std::string value = commandLine ? commandLine->GetArg({}, "--loadgame", {}) : std::string();
	if (!value.empty())
		return LeadingInt(value);
	return LoadSlotChosen;
}
