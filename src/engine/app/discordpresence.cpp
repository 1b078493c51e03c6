/*
 * Shows the player's current activity in Discord. Tick starts the presence once, then about once a
 * second builds the activity as JSON and stores it through SetActivity. A detached thread in
 * WorkerMain owns the connection, sends the stored text when it changed and reconnects after
 * failures. PendingActivity and PendingLog pass between the two threads under Mutex, and Changed
 * wakes the worker. The worker's log lines wait in PendingLog until Tick writes them out.
 */
#include "app/discordpresence.h"

#include "app/mods/modframe.h"
#include "app/mods/modprops.h"
#include "app/mods/modregistry.h"

#include "core/commandline.h"
#include "launcher/launchersettings.h"
#include "core/logger.h"
#include "core/namestring.h"
#include "core/threadstart.h"
#include "package/packagemanager.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <thread>

#include <unistd.h>

namespace
{
	constexpr uint32_t OpHandshake = 0;
	constexpr uint32_t OpFrame = 1;
	constexpr int64_t Second = 1000000000;

	DiscordPresence::Clock& NewClock()
	{
		static DiscordPresence::Clock clock;
		return clock;
	}

	// What Tick keeps between calls. A set started with a null presence means off, and stays so
	// until ResetTick.
	struct TickState
	{
		bool started = false;
		DiscordPresence* presence = nullptr;
		float activityClock = 0.0f;
	};

	TickState& Ticks()
	{
		static TickState state;
		return state;
	}

	DiscordPresence::Localizer& LocalizerOverride()
	{
		static DiscordPresence::Localizer localizer;
		return localizer;
	}

	std::string Localize(const std::string& package, const std::string& section, const std::string& key)
	{
		if (LocalizerOverride())
			return LocalizerOverride()(package, section, key);
		PackageManager* packages = HP1::Mods::CurrentModWorld().packages;
		return packages ? packages->Localize(NameString(package), NameString(section), NameString(key)) : std::string();
	}
}

std::string QuoteJsonString(const std::string& text)
{
	std::string out;
	out.reserve(text.size() + 2);
	out += '"';
	for (char c : text)
	{
		// Plain char may be signed; without the cast a byte such as 0xE9 would be negative and
		// count as a control byte.
		const unsigned char byte = static_cast<unsigned char>(c);
		switch (c)
		{
		case '\t': out += "\\t"; break;
		case '\n': out += "\\n"; break;
		case '\r': out += "\\r"; break;
		case '"': out += "\\\""; break;
		case '\\': out += "\\\\"; break;
		default:
			if (byte < 0x20)
			{
				char escaped[8];
				std::snprintf(escaped, sizeof(escaped), "\\u%04x", unsigned(byte));
				out += escaped;
			}
			else
			{
				out += c;
			}
		}
	}
	out += '"';
	return out;
}

// Looks the title up in two steps: if the entry "n_" plus the level name holds 7, the title is the
// text "level_name_7". Levels starting with "quid_" share one title. An empty result means no
// title, and BuildActivity then shows the level name.
std::string GetStoryLevelTitle(const std::string& levelName)
{
	std::string lowered = levelName;
	for (char& c : lowered)
		c = char(std::tolower(static_cast<unsigned char>(c)));
	if (lowered.rfind("quid_", 0) == 0)
		return Localize("HPMenu", "text", "quidditch_03");
	std::string key = Localize("Dobby", "text", "n_" + levelName);
	if (key.empty())
		return {};
	std::string title = Localize("HPMenu", "text", "level_name_" + key);
	if (title.empty() || title[0] == '<')
		return {};
	return title;
}

DiscordPresence::DiscordPresence(std::string applicationId, int64_t startTime)
	: ApplicationId(std::move(applicationId)), StartTime(startTime), WorkerClock(NewClock())
{
}

void DiscordPresence::SetClock(Clock clock)
{
	NewClock() = std::move(clock);
}

void DiscordPresence::ResetTick()
{
	Ticks() = TickState();
}

void DiscordPresence::SetLocalizer(Localizer localizer)
{
	LocalizerOverride() = std::move(localizer);
}

int64_t DiscordPresence::Now() const
{
	if (WorkerClock.now)
		return WorkerClock.now();
	// A steady clock keeps the retry and send times right when the system time is changed.
	return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string DiscordPresence::ChooseApplicationId(const CommandLine* commandLine, const std::string& configuredId)
{
	return commandLine ? commandLine->GetArg("", "--discord-app", configuredId) : configuredId;
}

DiscordPresence* DiscordPresence::Start(bool fixOn, const CommandLine* commandLine, const std::string& configuredId)
{
	if (!fixOn)
		return nullptr;
	std::string id = ChooseApplicationId(commandLine, configuredId);
	if (id.empty())
	{
		LogMessage("Discord presence: no Discord application id (--discord-app=<id>), off");
		return nullptr;
	}
	// Lives until the process ends, as its worker does; a worker that cannot
	// start raises its error here.
	auto presence = std::make_unique<DiscordPresence>(id, int64_t(std::time(nullptr)));
	// Until the thread runs, the unique_ptr owns the object and frees it if the start throws. The
	// release comes after, because the worker goes on using the raw pointer.
	StartThread(&DiscordPresence::WorkerMain, presence.get()).detach();
	return presence.release();
}

void DiscordPresence::Tick(float elapsed)
{
	TickState& state = Ticks();
	if (!state.started)
	{
		// Set before Start, so that a Start that throws is not repeated on each later Tick.
		state.started = true;
		state.presence = Start(HP1::Mods::IsOn("discord"), CommandLine::Get(), LauncherSettings::Get().Discord.ApplicationId);
		// Begins at the full interval, so the first activity is built in this same call.
		state.activityClock = 1.0f;
	}
	if (!state.presence)
		return;
	state.presence->TakeMessagesAndLog();
	state.activityClock += elapsed;
	if (state.activityClock >= 1.0f)
	{
		state.activityClock = 0.0f;
		state.presence->SetActivity(BuildActivity(state.presence->StartTime));
	}
}

void DiscordPresence::TakeMessagesAndLog()
{
	std::vector<std::string> messages;
	{
		std::lock_guard<std::mutex> lock(Mutex);
		// Swapped out under the lock and logged after it, so the worker never waits for the log.
		messages.swap(PendingLog);
	}
	for (const std::string& message : messages)
		LogMessage(message);
}

void DiscordPresence::SetActivity(const std::string& activity)
{
	std::lock_guard<std::mutex> lock(Mutex);
	if (activity != PendingActivity)
	{
		PendingActivity = activity;
		Changed.notify_all();
	}
}

std::string DiscordPresence::BuildActivity(int64_t startTime)
{
	using namespace HP1::Mods;
	const ModWorld world = CurrentModWorld();

	std::string levelName;
	// The name ends at the first dot; without a dot the whole text is taken.
	if (const std::string* text = StrProp(world.levelInfo, "LevelEnterText"))
		levelName = text->substr(0, text->find('.'));

	UObject* player = world.player;
	UObject* menuBook = GetObjectProp(world.console, "menuBook");
	const bool bookOpen = GetBoolProp(menuBook, "bIsOpen");
	const bool inGame = GetBoolProp(menuBook, "bGamePlaying") || GetBoolProp(menuBook, "bPlayingQuidditch");
	UObject* page = GetObjectProp(menuBook, "curPage");
	// The page is tested first because two null pages would compare equal and pass for the
	// storybook.
	const bool storybook = bookOpen && page && page == GetObjectProp(menuBook, "StoryBookPage");

	std::string details;
	std::string state;
	// The storybook goes first, since it is also an open book. An open book still counts as being
	// in a level while a game is under way, and then shows as paused; otherwise it is the main
	// menu.
	if (storybook)
	{
		details = "Reading the storybook";
	}
	else if ((!bookOpen || inGame) && !levelName.empty() && !CaseInsensitiveEquals(levelName, "startup") && !CaseInsensitiveEquals(levelName, "entry"))
	{
		details = GetStoryLevelTitle(levelName);
		if (details.empty())
			details = levelName;
		UObject* hud = GetObjectProp(player, "myHUD");
		const int32_t* points = IntProp(player, "numHousePointsGryffindor");
		if (bookOpen)
			state = "Paused";
		else if (hud && GetBoolProp(hud, "bCutSceneMode") && GetObjectProp(hud, "curCutScene"))
			state = "Watching a cutscene";
		else if (points && *points >= 0)
			state = "Gryffindor: " + std::to_string(*points) + " points";
	}
	else
	{
		details = "In the main menu";
	}

	// The menu gives {"details":"In the main menu","timestamps":{"start":1000}} for a start time
	// of 1000. The start time stays fixed, so an unchanged situation gives the same text, and
	// comparing strings is enough to detect a change.
	std::string text = "{\"details\":" + QuoteJsonString(details);
	if (!state.empty())
		text += ",\"state\":" + QuoteJsonString(state);
	text += ",\"timestamps\":{\"start\":" + std::to_string(startTime) + "}}";
	return text;
}

void DiscordPresence::PostLog(const std::string& text)
{
	std::lock_guard<std::mutex> lock(Mutex);
	PendingLog.push_back("Discord presence: " + text);
}

void DiscordPresence::Stop()
{
	std::lock_guard<std::mutex> lock(Mutex);
	// Set under the lock, so the wake-up cannot fall between the worker's last check and its wait.
	// Stop does not wait for the worker to finish.
	Stopping = true;
	Changed.notify_all();
}

void DiscordPresence::WorkerMain()
{
	DiscordIpcConnection connection;
	bool connected = false;
	bool reported = false;
	int64_t nextConnect = Now();
	int64_t nextSend = nextConnect;
	std::string lastSent;
	uint32_t nonce = 0;

	while (!Stopping)
	{
		int64_t now = Now();
		if (!connected && now >= nextConnect)
		{
			if (connection.Open() && connection.WriteFrame(OpHandshake, "{\"v\":1,\"client_id\":" + QuoteJsonString(ApplicationId) + "}"))
			{
				connected = true;
				reported = false;
				// A new connection knows no activity, so the current one must go out again even if
				// unchanged.
				lastSent.clear();
				PostLog("connected");
			}
			else
			{
				connection.Close();
				// Logs one line per outage instead of one for each attempt.
				if (!reported)
				{
					PostLog("Discord isn't running, retrying every 10 seconds");
					reported = true;
				}
				nextConnect = now + 10 * Second;
			}
		}

		if (connected && !connection.Poll())
		{
			connection.Close();
			nextConnect = now + 10 * Second;
			if (!connection.CloseReason.empty())
				PostLog("Discord closed the connection: " + connection.CloseReason);
			else
				PostLog("disconnected");
			connection.CloseReason.clear();
			connected = false;
		}

		// Runs after a disconnect too, since Poll may have gathered errors before it returned
		// false.
		for (const std::string& payload : connection.ErrorPayloads)
			PostLog("Discord refused the activity: " + payload);
		connection.ErrorPayloads.clear();

		// Copied so that the socket write below runs without the lock; otherwise SetActivity could
		// hold up the game's tick.
		std::string activity;
		{
			std::lock_guard<std::mutex> lock(Mutex);
			activity = PendingActivity;
		}

		// Leaves at least two seconds between sends. After a send at second 10, changes at 10.5
		// and 11 lead to one send from second 12 on, with the latest text only.
		if (connected && activity != lastSent && now >= nextSend)
		{
			nonce++;
			// The activity is already a JSON object and goes in without quotes.
			std::string command = "{\"cmd\":\"SET_ACTIVITY\",\"args\":{\"pid\":" + std::to_string(getpid()) + ",\"activity\":" + activity + "},\"nonce\":\"" + std::to_string(nonce) + "\"}";
			if (connection.WriteFrame(OpFrame, command))
			{
				lastSent = activity;
				PostLog("activity " + activity);
				nextSend = now + 2 * Second;
			}
			else
			{
				connection.Close();
				connected = false;
				nextConnect = now + 10 * Second;
			}
		}

		std::unique_lock<std::mutex> lock(Mutex);
		if (Stopping)
			break;
		// The timeout keeps Poll and the retries going when no activity changes. An early wake-up
		// does no harm, as each step checks its own condition again.
		Changed.wait_for(lock, std::chrono::nanoseconds(WorkerClock.waitNanoseconds));
	}
}
