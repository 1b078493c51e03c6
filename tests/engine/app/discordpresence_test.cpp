// Rich presence against a fake Discord client on a Unix socket in a runtime
// folder of the test's own, with a worker clock of the test's: the frames'
// exact bytes, pings, refusals, the CLOSE reason, lost and missing clients
// and the 10 s reconnect, the 2 s between activities; the activity JSON of
// the title's objects laid out by hand, and the JSON string quoting.

#include "app/discordpresence.h"
#include "app/mods/modregistry.h"
#include "core/commandline.h"

#include "logcapture.h"
#include "modsfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using modstest::Kind;
using modstest::NewScriptObject;
using modstest::Prop;

namespace
{
	// The test clock counts in nanoseconds; waits below are written as multiples of this.
	constexpr int64_t Second = 1000000000;

	// Builds a frame as an 8-byte header, opcode then payload length, each 32 bits with the low
	// byte first, followed by the payload. A payload of 41 bytes has the length bytes 29 00 00 00.
	std::string IpcFrame(uint32_t opcode, const std::string& payload)
	{
		std::string frame(8, '\0');
		const uint32_t length = uint32_t(payload.size());
		for (int i = 0; i < 4; i++)
		{
			// Shifting by 8 * i picks byte i of the number, so the result doesn't depend on the
			// byte order of the machine.
			frame[size_t(i)] = char(opcode >> (8 * i));
			frame[size_t(4 + i)] = char(length >> (8 * i));
		}
		return frame + payload;
	}

	// A Discord client of the test's: one listening socket in a runtime
	// folder of its own, one client at a time.
	class FakeDiscord
	{
	public:
		// The folder has to be the one XDG_RUNTIME_DIR names, since the worker looks there. Once
		// listen has succeeded a client can connect even before Accept is called.
		explicit FakeDiscord(const std::filesystem::path& folder, int number = 0)
		{
			path = (folder / ("discord-ipc-" + std::to_string(number))).string();
			listener = socket(AF_UNIX, SOCK_STREAM, 0);
			sockaddr_un address = {};
			address.sun_family = AF_UNIX;
			// Copies at most one byte less than the field holds; the address was zeroed above, so
			// the path stays terminated.
			std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
			if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(listener, 4) != 0)
				throw std::runtime_error("cannot listen on " + path);
		}

		~FakeDiscord()
		{
			Drop();
			close(listener);
			// Closing a Unix socket leaves its file behind, so the name is removed separately.
			unlink(path.c_str());
		}

		// Waits up to the time for the program to connect.
		bool Accept(int milliseconds = 5000)
		{
			// Polling first keeps accept from blocking without end. On a timeout the present
			// client stays connected.
			pollfd p = { listener, POLLIN, 0 };
			if (poll(&p, 1, milliseconds) != 1)
				return false;
			// The earlier connection is closed only once a new one is waiting, so there is at most
			// one client at a time.
			Drop();
			client = accept(listener, nullptr, nullptr);
			return client >= 0;
		}

		// May be called repeatedly, as client is -1 after the first time. Tests also call it to
		// play a client that vanishes without a CLOSE frame.
		void Drop()
		{
			if (client >= 0)
				close(client);
			client = -1;
		}

		// The next whole frame as its raw bytes; empty when none comes in time.
		std::string ReadFrame(int milliseconds = 5000)
		{
			// The header must arrive whole, as its last four bytes say how much payload to read.
			// If the payload stops early the shortened frame is returned, and a comparison with
			// the expected bytes then fails.
			std::string header = ReadBytes(8, milliseconds);
			if (header.size() < 8)
				return {};
			uint32_t length = 0;
			// Goes from the highest byte down, undoing IpcFrame. The cast matters for bytes of
			// 0x80 and above, which a signed char would extend with ones.
			for (int i = 3; i >= 0; i--)
				length = (length << 8) | static_cast<unsigned char>(header[size_t(4 + i)]);
			return header + ReadBytes(length, milliseconds);
		}

		// MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
		// SIGPIPE would end the whole test program. A failed ASSERT_EQ leaves only this method,
		// not the calling test.
		void Send(const std::string& bytes) { ASSERT_EQ(send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size())); }

	private:
		// A stream socket may deliver a frame in pieces, so this loops until count bytes are
		// there. The time limit applies to each wait, not to the total, and on a timeout the bytes
		// read so far are returned.
		std::string ReadBytes(size_t count, int milliseconds)
		{
			std::string out;
			while (out.size() < count)
			{
				pollfd p = { client, POLLIN, 0 };
				if (poll(&p, 1, milliseconds) != 1)
					break;
				char buffer[4096];
				// Asks for no more than is still missing, so the start of a following frame stays
				// in the socket for the next ReadFrame.
				ssize_t got = recv(client, buffer, std::min(sizeof(buffer), count - out.size()), 0);
				// Zero means that the other end closed the connection, a negative value that
				// reading failed.
				if (got <= 0)
					break;
				out.append(buffer, size_t(got));
			}
			return out;
		}

		std::string path;
		int listener = -1;
		int client = -1;
	};

	// Gives each test a runtime folder and clock of its own. The environment and the clock are set
	// before a worker thread can start and restored only after it has been joined, because the
	// worker depends on both.
	class DiscordPresenceTest : public ::testing::Test
	{
	protected:
		DiscordPresenceTest()
		{
			// The process id separates test programs running at the same time, the counter the
			// tests within one program.
			folder = std::filesystem::temp_directory_path() / ("qe-discord-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
			std::filesystem::create_directories(folder);
			if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"))
				savedRuntime = runtime;
			setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
			// The lambda captures nothing, as now is static. The worker calls it from its own
			// thread while the test moves the time, which is why now is atomic.
			DiscordPresence::SetClock({ [] { return now.load(); }, 2000000 });
		}

		~DiscordPresenceTest() override
		{
			// The order matters: Stop asks the worker to end, join waits until it has, and only
			// then may the object it runs on be destroyed. Tests that never call StartWorker have
			// neither.
			if (presence)
				presence->Stop();
			if (worker.joinable())
				worker.join();
			presence.reset();
			DiscordPresence::SetClock({});
			if (savedRuntime.empty())
				unsetenv("XDG_RUNTIME_DIR");
			else
				setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
			// With an error code remove_all doesn't throw on a file system failure, which in a
			// destructor would end the program.
			std::error_code ignored;
			std::filesystem::remove_all(folder, ignored);
		}

		void StartWorker()
		{
			// Since now is static it keeps the value the previous test left, so each worker start
			// sets it anew.
			now = 100 * Second;
			// The id comes back as client_id in the handshake frame.
			presence = std::make_unique<DiscordPresence>("1234567890123456789", 1700000000);
			worker = std::thread(&DiscordPresence::WorkerMain, presence.get());
		}

		// The game thread's logging, until the line comes (or a guard of a minute passes).
		std::vector<std::string> LogUntil(const std::string& line)
		{
			// Gathers the lines of many short rounds, as the worker queues its messages at a time
			// of its own. After the guard the lines so far are returned without an error, so
			// callers check the result.
			std::vector<std::string> lines;
			auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
			// The guard uses the real clock because the test clock stands still unless a test
			// moves it.
			while (std::find(lines.begin(), lines.end(), line) == lines.end() && std::chrono::steady_clock::now() < until)
			{
				std::vector<std::string> more = qetest::LoggedDuring([&] { presence->TakeMessagesAndLog(); });
				lines.insert(lines.end(), more.begin(), more.end());
				std::this_thread::sleep_for(std::chrono::milliseconds(2));
			}
			return lines;
		}

		// The worker's rounds over a while of real time.
		static void LetRun() { std::this_thread::sleep_for(std::chrono::milliseconds(60)); }

		// The worker is a thread of this program, so the pid is the test's own. The activity is
		// inserted as raw JSON: "null" becomes a JSON null, while the nonce is quoted.
		static std::string SetActivityFrame(int nonce, const std::string& activity)
		{
			return IpcFrame(1, "{\"cmd\":\"SET_ACTIVITY\",\"args\":{\"pid\":" + std::to_string(getpid()) + ",\"activity\":" + activity + "},\"nonce\":\"" + std::to_string(nonce) + "\"}");
		}

		static inline std::atomic<int64_t> now { 0 };
		static inline int counter = 0;
		std::filesystem::path folder;
		std::string savedRuntime;
		std::unique_ptr<DiscordPresence> presence;
		std::thread worker;
	};
}

TEST_F(DiscordPresenceTest, TheClientGetsTheHandshakeTheActivityAndItsAnswers)
{
	// Listening before the worker starts lets its first attempt succeed; otherwise it would wait
	// 10 s on a clock that nobody moves.
	FakeDiscord discord(folder);
	StartWorker();
	ASSERT_TRUE(discord.Accept());
	const std::string handshake = discord.ReadFrame();
	// Written out by hand rather than through IpcFrame, so that the helper is checked as well.
	// 0x29 is 41, the length of the JSON, and the explicit 8 is needed because the literal
	// contains zero bytes.
	EXPECT_EQ(handshake, std::string("\x00\x00\x00\x00\x29\x00\x00\x00", 8) + "{\"v\":1,\"client_id\":\"1234567890123456789\"}");
	// Nothing was built yet: the activity is "null".
	EXPECT_EQ(discord.ReadFrame(), SetActivityFrame(1, "null"));
	std::vector<std::string> lines = LogUntil("Discord presence: activity null");
	EXPECT_EQ(lines, (std::vector<std::string>{ "Discord presence: connected", "Discord presence: activity null" }));

	// The null activity counted as a send at 100 s, so the next one may go at 102 s.
	now += 2 * Second;
	const std::string first = "{\"details\":\"In the main menu\",\"timestamps\":{\"start\":1700000000}}";
	presence->SetActivity(first);
	EXPECT_EQ(discord.ReadFrame(), SetActivityFrame(2, first));
	EXPECT_EQ(LogUntil("Discord presence: activity " + first).back(), "Discord presence: activity " + first);

	// Two changes within 2 s of the last send: only the second goes, when
	// the 2 s are over.
	now += Second / 2;
	// It is now 102.5 s, half a second after the last send. LetRun gives the worker the chance to
	// see "one" before "two" replaces it.
	presence->SetActivity("{\"details\":\"one\"}");
	LetRun();
	presence->SetActivity("{\"details\":\"two\"}");
	EXPECT_EQ(discord.ReadFrame(100), "");
	now += 2 * Second;
	// At 104.5 s the wait is over. Nonce 3 shows that "one" was dropped without using up a number.
	EXPECT_EQ(discord.ReadFrame(), SetActivityFrame(3, "{\"details\":\"two\"}"));

	// A PING in two pieces is answered, once whole, with its payload.
	const std::string ping = IpcFrame(3, "{\"nonce\":\"p1\"}");
	// Eleven bytes are the header and the first three bytes of the payload, so the worker has to
	// keep an incomplete frame between its rounds.
	discord.Send(ping.substr(0, 11));
	LetRun();
	discord.Send(ping.substr(11));
	// The answer has opcode 4 and repeats the payload of the ping, which had opcode 3.
	EXPECT_EQ(discord.ReadFrame(), IpcFrame(4, "{\"nonce\":\"p1\"}"));

	// A refusal is logged; the connection stays.
	const std::string refusal = "{\"cmd\":\"SET_ACTIVITY\",\"evt\":\"ERROR\",\"data\":{\"code\":4000}}";
	// Three frames in one write: an ordinary answer, the refusal and an opcode the worker doesn't
	// act on. It has to split them, and only the refusal may produce a line.
	discord.Send(IpcFrame(1, "{\"cmd\":\"DISPATCH\",\"evt\":\"READY\"}") + IpcFrame(1, refusal) + IpcFrame(9, "ignored"));
	lines = LogUntil("Discord presence: Discord refused the activity: " + refusal);
	EXPECT_EQ(lines.back(), "Discord presence: Discord refused the activity: " + refusal);

	// CLOSE ends the connection with its reason; a reconnect comes after 10 s
	// with the handshake and the activity again.
	discord.Send(IpcFrame(2, "{\"code\":1000,\"message\":\"bye\"}"));
	lines = LogUntil("Discord presence: Discord closed the connection: {\"code\":1000,\"message\":\"bye\"}");
	EXPECT_EQ(lines.back(), "Discord presence: Discord closed the connection: {\"code\":1000,\"message\":\"bye\"}");
	// The connection was closed at 104.5 s, so 113.5 s is too early for a new try and 115.5 s is
	// late enough.
	now += 9 * Second;
	EXPECT_FALSE(discord.Accept(100));
	now += 2 * Second;
	ASSERT_TRUE(discord.Accept());
	EXPECT_EQ(discord.ReadFrame(), handshake);
	// The nonce goes on across connections, and the activity is sent again although it hasn't
	// changed.
	EXPECT_EQ(discord.ReadFrame(), SetActivityFrame(4, "{\"details\":\"two\"}"));
	LogUntil("Discord presence: activity {\"details\":\"two\"}");

	// A client that vanishes: "disconnected", and back after 10 s.
	discord.Drop();
	lines = LogUntil("Discord presence: disconnected");
	EXPECT_EQ(lines.back(), "Discord presence: disconnected");
	now += 11 * Second;
	ASSERT_TRUE(discord.Accept());
	EXPECT_EQ(discord.ReadFrame(), handshake);
	EXPECT_EQ(discord.ReadFrame(), SetActivityFrame(5, "{\"details\":\"two\"}"));
}

TEST_F(DiscordPresenceTest, AFrameLongerThanOneMebibyteDropsTheConnection)
{
	FakeDiscord discord(folder);
	StartWorker();
	ASSERT_TRUE(discord.Accept());
	discord.ReadFrame();
	LogUntil("Discord presence: connected");
	// The first four bytes of an empty frame are the opcode. The length bytes 01 00 10 00 read as
	// 0x00100001, or 1048577, one more than a mebibyte.
	std::string header = IpcFrame(1, "").substr(0, 4) + std::string("\x01\x00\x10\x00", 4);
	// Only 4096 bytes of the announced payload follow, so the connection has to be dropped because
	// of the length in the header, without waiting for the rest.
	discord.Send(header + std::string(4096, 'x'));
	EXPECT_EQ(LogUntil("Discord presence: disconnected").back(), "Discord presence: disconnected");
}

TEST_F(DiscordPresenceTest, NoClientIsReportedOnceAndTriedEveryTenSeconds)
{
	StartWorker();
	std::vector<std::string> lines = LogUntil("Discord presence: Discord isn't running, retrying every 10 seconds");
	// Each step reaches the next retry time, and each retry fails because no socket exists in the
	// folder.
	for (int i = 0; i < 3; i++)
	{
		now += 10 * Second;
		LetRun();
	}
	// Collects whatever the three retries queued; a repeated report would make the list below
	// longer than one line.
	std::vector<std::string> more = qetest::LoggedDuring([&] { presence->TakeMessagesAndLog(); });
	lines.insert(lines.end(), more.begin(), more.end());
	EXPECT_EQ(lines, (std::vector<std::string>{ "Discord presence: Discord isn't running, retrying every 10 seconds" }));

	// A client that appears is found at the next try, under any of the ten names.
	FakeDiscord discord(folder, 7);
	now += 10 * Second;
	ASSERT_TRUE(discord.Accept());
	lines = LogUntil("Discord presence: connected");
	// Searched for rather than compared as the last line, because the activity line may arrive in
	// the same round.
	EXPECT_NE(std::find(lines.begin(), lines.end(), "Discord presence: connected"), lines.end());
}

// The settings' id (their "Discord" "ApplicationId") names the application,
// unless "--discord-app" gives another, or an empty one.
TEST(DiscordApplicationId, TheCommandLineWinsOverTheSettings)
{
	struct Case
	{
		const char* arg;
		const char* configured;
		const char* chosen;
	};
	// An option given with an empty value differs from one that is absent: "--discord-app=" yields
	// "", whereas "--fps=30" leaves the configured id in force.
	const Case cases[] = {
		{ "--fps=30", "1234567890123456789", "1234567890123456789" },
		{ "--discord-app=42", "1234567890123456789", "42" },
		{ "--discord-app=42", "", "42" },
		{ "--discord-app=", "1234567890123456789", "" },
		{ "--no-discord", "", "" },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::string(c.arg) + " over \"" + c.configured + "\"");
		CommandLine commandLine = modstest::Parse({ c.arg });
		EXPECT_EQ(DiscordPresence::ChooseApplicationId(&commandLine, c.configured), c.chosen);
	}
	// Without a command line the configured id is used.
	EXPECT_EQ(DiscordPresence::ChooseApplicationId(nullptr, "77"), "77");
}

TEST_F(DiscordPresenceTest, TheFixOffOrAnEmptyApplicationIdStartsNothing)
{
	// "--no-discord" switches the fix off.
	for (const HP1::Mods::ModInfo& mod : HP1::Mods::GetModTable())
	{
		if (std::string(mod.id) != "discord")
			continue;
		CommandLine off = modstest::Parse({ "--no-discord" });
		CommandLine::Set(&off);
		EXPECT_FALSE(HP1::Mods::ResolveFromCommandLine(mod));
		// Set was given the address of a local variable, so the pointer is cleared before that
		// variable goes out of scope.
		CommandLine::Set(nullptr);
	}
	// A fix that is switched off is silent, unlike the empty id below, which logs why nothing
	// starts.
	std::vector<std::string> lines = qetest::LoggedDuring([] { EXPECT_EQ(DiscordPresence::Start(false, nullptr), nullptr); });
	EXPECT_TRUE(lines.empty());

	// An empty id turns it off: given on the command line, or set in the
	// settings without "--discord-app".
	const std::vector<std::string> off = { "Discord presence: no Discord application id (--discord-app=<id>), off" };
	CommandLine empty = modstest::Parse({ "--discord-app=" });
	lines = qetest::LoggedDuring([&] { EXPECT_EQ(DiscordPresence::Start(true, &empty), nullptr); });
	EXPECT_EQ(lines, off);
	CommandLine none = modstest::Parse({});
	// Here the option is absent, so the empty id comes from the settings argument.
	lines = qetest::LoggedDuring([&] { EXPECT_EQ(DiscordPresence::Start(true, &none, ""), nullptr); });
	EXPECT_EQ(lines, off);
	lines = qetest::LoggedDuring([&] { EXPECT_EQ(DiscordPresence::Start(true, nullptr, ""), nullptr); });
	EXPECT_EQ(lines, off);
	// "--discord-app" wins over an empty setting.
	CommandLine given = modstest::Parse({ "--discord-app=" });
	// The default id alone would not be empty; the empty option has to replace it for this line to
	// be logged.
	lines = qetest::LoggedDuring([&] { EXPECT_EQ(DiscordPresence::Start(true, &given, DefaultDiscordApplicationId), nullptr); });
	EXPECT_EQ(lines, off);
}

TEST(DiscordActivity, TheActivityTellsWhatThePlayerIsDoing)
{
	UObject* page = NewScriptObject("HPMenu.StoryPage", "StoryPage0", {});
	// Lays out only the properties listed here, under the names by which the activity code looks
	// them up.
	UObject* menuBook = NewScriptObject("HPMenu.HPMenuBook", "menuBook0",
		{ { Kind::Bool, "bIsOpen" }, { Kind::Bool, "bGamePlaying" }, { Kind::Bool, "bPlayingQuidditch" }, { Kind::Object, "curPage" }, { Kind::Object, "StoryBookPage" } });
	// The storybook counts as being read when curPage is this same object, so set switches curPage
	// between it and null.
	Prop<UObject*>(menuBook, "StoryBookPage") = page;
	UObject* console = NewScriptObject("HPMenu.HPConsole", "HPConsole0", { { Kind::Object, "menuBook" } });
	Prop<UObject*>(console, "menuBook") = menuBook;
	UObject* hud = NewScriptObject("HPBase.BaseHUD", "BaseHUD0", { { Kind::Bool, "bCutSceneMode" }, { Kind::Object, "curCutScene" } });
	UObject* scene = NewScriptObject("HPBase.CutScene", "Cutscene1", {});
	UObject* player = NewScriptObject("HarryPotter.Harry", "Harry0", { { Kind::Object, "myHUD" }, { Kind::Int, "numHousePointsGryffindor" } });
	Prop<UObject*>(player, "myHUD") = hud;
	UObject* levelInfo = NewScriptObject("Engine.LevelInfo", "LevelInfo0", { { Kind::Str, "LevelEnterText" } });

	// The lambda holds references to the locals of this test, as does the localizer below, so both
	// are taken back at the end.
	HP1::Mods::SetModWorldOverride([&] {
		HP1::Mods::ModWorld world;
		world.console = console;
		world.player = player;
		world.hasViewport = true;
		world.levelInfo = levelInfo;
		return world;
	});
	// Keys are package, section and key joined by dots. A level title takes two steps: n_Lev_Tut1
	// gives "Flipendo", then level_name_Flipendo gives "Flipendo Lesson".
	std::map<std::string, std::string> texts = { { "Dobby.text.n_Lev_Tut1", "Flipendo" }, { "HPMenu.text.level_name_Flipendo", "Flipendo Lesson" },
		{ "HPMenu.text.quidditch_03", "Quidditch Match" }, { "Dobby.text.n_Lev_Odd", "Odd" }, { "HPMenu.text.level_name_Odd", "<missing>" } };
	// An unknown key yields an empty string, while the Odd entry yields "<missing>", so both forms
	// of a failed lookup are covered.
	DiscordPresence::SetLocalizer([&](const std::string& package, const std::string& section, const std::string& key) {
		auto found = texts.find(package + "." + section + "." + key);
		return found == texts.end() ? std::string() : found->second;
	});

	// With an empty state the member is left out altogether instead of being written as "".
	auto activity = [](const std::string& details, const std::string& state) {
		return "{\"details\":\"" + details + "\"" + (state.empty() ? "" : ",\"state\":\"" + state + "\"") + ",\"timestamps\":{\"start\":-5}}";
	};
	// Writes every input on each call, so no case depends on what an earlier one left behind. The
	// start time of -5 also shows that a negative number passes through unchanged.
	auto set = [&](const char* level, bool open, bool playing, bool storybook, bool cutscene, int32_t points) {
		Prop<std::string>(levelInfo, "LevelEnterText") = level;
		modstest::SetBool(menuBook, "bIsOpen", open);
		modstest::SetBool(menuBook, "bGamePlaying", playing);
		Prop<UObject*>(menuBook, "curPage") = storybook ? page : nullptr;
		modstest::SetBool(hud, "bCutSceneMode", cutscene);
		Prop<UObject*>(hud, "curCutScene") = cutscene ? scene : nullptr;
		Prop<int32_t>(player, "numHousePointsGryffindor") = points;
		return DiscordPresence::BuildActivity(-5);
	};

	EXPECT_EQ(set("Entry.unr", false, false, false, false, -1), activity("In the main menu", ""));
	// The map alone decides here: the 3 points don't show up as a state.
	EXPECT_EQ(set("STARTUP", false, false, false, false, 3), activity("In the main menu", ""));
	EXPECT_EQ(set("Lev_Tut1.unr", true, false, true, false, -1), activity("Reading the storybook", ""));
	// An open book on another page, with no game playing, means the main menu, even though a level
	// is loaded and there are points.
	EXPECT_EQ(set("Lev_Tut1.unr", true, false, false, false, 10), activity("In the main menu", ""));
	EXPECT_EQ(set("Lev_Tut1.unr", false, false, false, false, -1), activity("Flipendo Lesson", ""));
	// Zero points are shown, whereas -1 in the case before leaves the state out.
	EXPECT_EQ(set("Lev_Tut1.unr", false, false, false, false, 0), activity("Flipendo Lesson", "Gryffindor: 0 points"));
	// Open book, cutscene and points are all set at once: the pause comes first, then the
	// cutscene, then the points, as the next case confirms.
	EXPECT_EQ(set("Lev_Tut1.unr", true, true, false, true, 25), activity("Flipendo Lesson", "Paused"));
	EXPECT_EQ(set("Lev_Tut1.unr", false, true, false, true, 25), activity("Flipendo Lesson", "Watching a cutscene"));
	// The table has no n_ entry for this map; its title comes from the quidditch_03 text.
	EXPECT_EQ(set("QUID_Match2.unr", false, false, false, false, 120), activity("Quidditch Match", "Gryffindor: 120 points"));
	// The first step finds "Odd" but the second gives "<missing>", so the map name is shown.
	// Lev_Nowhere already fails at the first step and ends the same way, without its ".unr".
	EXPECT_EQ(set("Lev_Odd", false, false, false, false, -1), activity("Lev_Odd", ""));
	EXPECT_EQ(set("Lev_Nowhere.unr", false, false, false, false, -1), activity("Lev_Nowhere", ""));

	DiscordPresence::SetLocalizer({});
	HP1::Mods::SetModWorldOverride({});
}

TEST(DiscordActivity, QuoteJsonStringEscapesOnlyWhatJsonNeeds)
{
	EXPECT_EQ(QuoteJsonString(""), "\"\"");
	EXPECT_EQ(QuoteJsonString("say \"hi\"\\now"), "\"say \\\"hi\\\"\\\\now\"");
	EXPECT_EQ(QuoteJsonString(std::string("\t\n\r\x01\x1f\x7f", 6)), "\"\\t\\n\\r\\u0001\\u001f\x7f\"");
	EXPECT_EQ(QuoteJsonString("Zauberstab \xc3\xbc \xe2\x9c\x93"), "\"Zauberstab \xc3\xbc \xe2\x9c\x93\"");
}
