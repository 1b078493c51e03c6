#pragma once

// Rich presence of the first story title in a running Discord client: the
// game thread builds what the player is doing once a second and hands it to
// one worker thread, which owns the client's socket: it connects, sends the
// handshake and the activity when it changes (at most every 2 s), answers
// pings, collects refusals and reconnects every 10 s. The worker never
// touches the game or the log; its messages ("Discord presence: ...") are
// logged by the game thread.

#include "launcher/launchersettings.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class CommandLine;

// The client's socket: frames of a 32-bit opcode, a 32-bit payload length
// (both little-endian) and the payload.
class DiscordIpcConnection
{
public:
	DiscordIpcConnection() = default;
	~DiscordIpcConnection();
	DiscordIpcConnection(const DiscordIpcConnection&) = delete;
	DiscordIpcConnection& operator=(const DiscordIpcConnection&) = delete;

	// Connects to "discord-ipc-0" to "-9" in $XDG_RUNTIME_DIR, or, without
	// that variable, in $TMPDIR and then /tmp; true for the first that opens.
	bool Open();
	void Close();
	bool IsOpen() const { return Socket >= 0; }
	// True when every byte of the frame was written.
	bool WriteFrame(uint32_t opcode, const std::string& payload);
	// Reads what is waiting without blocking and handles every whole frame:
	// a PING is answered, a FRAME reporting an error is kept, a CLOSE keeps
	// its reason. False when the connection is to be dropped (a CLOSE, a
	// read or write failure, a frame longer than 1 MiB).
	bool Poll();

	std::string CloseReason;
	std::vector<std::string> ErrorPayloads;

private:
	int Socket = -1;
	std::string ReadBuffer;
};

class DiscordPresence
{
public:
	// The clock of the worker in nanoseconds (steady), and how long it waits
	// for a change at most between its rounds.
	struct Clock
	{
		std::function<int64_t()> now;
		int64_t waitNanoseconds = 500000000;
	};

	DiscordPresence(std::string applicationId, int64_t startTime);

	// Once per frame of "HP" on the game thread with the frame's real seconds.
	// The first call decides for the run: off with the fix "discord" off or
	// an empty "--discord-app".
	static void Tick(float elapsed);
	// The first call's decision: a running presence with its worker started,
	// or null (the off line logged for an empty application id). The id is
	// "--discord-app" when given, else the configured one (the launcher
	// settings' "Discord" "ApplicationId").
	static DiscordPresence* Start(bool fixOn, const CommandLine* commandLine, const std::string& configuredId = DefaultDiscordApplicationId);
	// The application id of a run: "--discord-app" when given (empty
	// included), else the configured one.
	static std::string ChooseApplicationId(const CommandLine* commandLine, const std::string& configuredId);
	// The activity JSON of the current game state.
	static std::string BuildActivity(int64_t startTime);

	// The game thread's part of a frame: logs the worker's messages, hands on
	// an activity that changed.
	void TakeMessagesAndLog();
	void SetActivity(const std::string& activity);

	// Worker thread.
	void PostLog(const std::string& text);
	void WorkerMain();
	// Ends WorkerMain after its current round (tests; the game's worker runs
	// until the process ends).
	void Stop();

	const std::string ApplicationId;
	const int64_t StartTime;

	// The clock of new presences (tests); an empty now restores the steady
	// clock and 500 ms.
	static void SetClock(Clock clock);
	// Forgets the first Tick's decision (tests); a running presence stays.
	static void ResetTick();
	// Where level titles are looked up (package, section, key) in place of
	// the package manager's localisation (tests); empty restores it.
	using Localizer = std::function<std::string(const std::string& package, const std::string& section, const std::string& key)>;
	static void SetLocalizer(Localizer localizer);

private:
	int64_t Now() const;

	std::mutex Mutex;
	std::condition_variable Changed;
	std::string PendingActivity = "null";
	std::vector<std::string> PendingLog;
	std::atomic<bool> Stopping { false };
	Clock WorkerClock;
};

// The localised title of a story level, or "".
std::string GetStoryLevelTitle(const std::string& levelName);

// The text as a JSON string literal, quotes included: quote, backslash and
// control bytes escaped, every other byte as it is.
std::string QuoteJsonString(const std::string& text);
