// ctest-labels: gamedata
// Cut-scene movies on an Engine over a scratch copy of the real game: the
// movies are AVIs made by the ffmpeg tool, entered into the game's movie list
// by hand, decoded by the fake decoders (each picture a solid colour: blue
// names the movie, red is eight times the frame's index) and drawn into a
// recording; the clock is the test's and Escape comes from the window events.

#include "app/engine.h"
#include "audio/audioclasses.h"
#include "audio/audiodevice.h"
#include "core/namestring.h"
#include "package/packagemanager.h"
#include "render/textureinfo.h"

#include "audiofixtures.h"
#include "engineonscratchgame.h"
#include "gamedata.h"
#include "logcapture.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
	namespace fs = std::filesystem;

	constexpr int32_t EscapeKey = 27;
	constexpr int32_t KeyC = 'C';

	// The blue value of each movie's pictures.
	constexpr int BuildUp = 10;
	constexpr int MainMovie = 20;
	constexpr int BreakDown = 30;
	constexpr int LeadIn = 40;

	// One call of the draw: the movie and frame of the main record, and
	// whether an overlay came with it.
	struct Draw
	{
		int movie = 0;
		int frame = 0;
		bool overlay = false;
		bool operator==(const Draw&) const = default;
	};

	std::ostream& operator<<(std::ostream& out, const Draw& draw)
	{
		return out << "{" << draw.movie << ", " << draw.frame << (draw.overlay ? ", overlay}" : "}");
	}

	struct MusicLog
	{
		std::vector<std::string> calls;
	};

	class MusicDevice : public AudioDevice
	{
	public:
		explicit MusicDevice(MusicLog& log) : log(log) {}
		int GetChannelCount() override { return 16; }
		void PlayMusic(std::unique_ptr<AudioSource> source) override { log.calls.push_back(source ? "PlayMusic" : "PlayMusic none"); }

	private:
		MusicLog& log;
	};

	// A movie of solid pictures at 15 frames a second with a sine tone, made
	// by ffmpeg as raw pictures marked the way the games' movies are.
	bool MakeMovie(const fs::path& path, int width, int height, int frames, int blue)
	{
		fs::path raw = path.string() + ".raw.avi";
		std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i \"color=c=black:s=" + std::to_string(width) + "x" + std::to_string(height) +
			":r=15,format=rgb24,geq=r='N*8':g='0':b='" + std::to_string(blue) + "'\" -f lavfi -i 'aevalsrc=0.5*sin(440*2*PI*t):s=22050' -frames:v " +
			std::to_string(frames) + " -t " + std::to_string(frames / 15.0 + 0.2) + " -c:v rawvideo -pix_fmt bgr24 -c:a adpcm_ms -block_size 1024 -fflags +bitexact -map_metadata -1 '" + raw.string() + "'";
		if (qetest::RunCommand(command, "").status != 0)
			return false;
		std::ifstream in(raw, std::ios::binary);
		std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		audiotest::MarkAsIndeo5(bytes);
		std::ofstream out(path, std::ios::binary);
		out.write(bytes.data(), std::streamsize(bytes.size()));
		return out.good();
	}

	struct MovieGame : enginetest::EngineOnScratchGame
	{
		explicit MovieGame(const fs::path& realFolder) : EngineOnScratchGame(realFolder, Options())
		{
			fs::copy_file(scratch.SystemFolder() / "DefUser.ini", scratch.SystemFolder() / "User.ini");
			MakeEngine();
			engine->LoadKeyBindings();
			UQuorvelAudioDevice::CreateDevice = [this](int, int, int, int) { return std::make_unique<MusicDevice>(music); };
			engine->AudioDev->InitAudio();

			engine->SteadyMicroseconds = [this] { return now; };
			engine->InputWindow.ProcessEvents = [this] {
				if (onEvents)
					onEvents(eventCalls);
				eventCalls++;
				if (advance)
					now += advance;
			};
			engine->Movies.Decoders.CreateVideo = [this]() -> IVideoDecoder* {
				int width = widths.empty() ? 64 : widths[std::min(decodersMade, widths.size() - 1)];
				decodersMade++;
				return new audiotest::FakeVideoDecoder(decoded, width);
			};
			engine->Movies.Decoders.CreateAudio = [this](int channels, int) -> IAudioDecoder* { return new audiotest::FakeAudioDecoder(decoded, channels); };
			engine->Movies.DrawFrame = [this](TextureInfo* frame, TextureInfo* overlay) { Record(frame, overlay); };
		}

		~MovieGame()
		{
			engine.reset();
			UQuorvelAudioDevice::CreateDevice = AudioDevice::Create;
		}

		static enginetest::ScratchGameOptions Options()
		{
			enginetest::ScratchGameOptions options = enginetest::EntryGameOptions(false);
			options.makeEngine = false;
			return options;
		}

		// Makes the movie and enters it into the game's movie list.
		void AddMovie(const std::string& name, int blue, int frames = 6, int width = 64, int height = 48)
		{
			fs::path path = movies / name;
			ASSERT_TRUE(MakeMovie(path, width, height, frames, blue)) << name;
			engine->Packages->movieFiles[NameString(name)] = path.string();
		}

		void Play(const std::vector<std::string>& words)
		{
			Array<std::string> list;
			for (const std::string& word : words)
				list.Add(word);
			logged = qetest::LoggedDuring([&] { engine->PlayMovie(list); });
		}

		void Record(TextureInfo* frame, TextureInfo* overlay)
		{
			EXPECT_TRUE(engine->PlayingMovie);
			ASSERT_NE(frame, nullptr);
			EXPECT_EQ(frame->CacheKey, reinterpret_cast<const void*>(intptr_t(-1)));
			EXPECT_EQ(frame->Format, TextureFormat::BGRA8);
			ASSERT_EQ(frame->NumMips, 1);
			ASSERT_NE(frame->Mips, nullptr);
			const Array<uint8_t>& pixels = frame->Mips[0].Data;
			ASSERT_EQ(pixels.Count, uint64_t(frame->USize) * uint64_t(frame->VSize) * 4);
			draws.push_back(Draw{ pixels[0], pixels[2] / 8, overlay != nullptr });
			if (overlay && overlayPixels.empty())
			{
				EXPECT_EQ(overlay->CacheKey, reinterpret_cast<const void*>(intptr_t(-2)));
				EXPECT_TRUE(overlay->bRealtimeChanged);
				EXPECT_EQ(overlay->Format, TextureFormat::BGRA8);
				ASSERT_EQ(overlay->NumMips, 1);
				overlayWidth = overlay->USize;
				overlayHeight = overlay->VSize;
				const Array<uint8_t>& data = overlay->Mips[0].Data;
				overlayPixels.resize(data.Count / 4);
				std::memcpy(overlayPixels.data(), data.Data, overlayPixels.size() * 4);
			}
		}

		// The draws of one movie.
		std::vector<Draw> DrawsOf(int movie) const
		{
			std::vector<Draw> result;
			for (const Draw& draw : draws)
			{
				if (draw.movie == movie)
					result.push_back(draw);
			}
			return result;
		}

		// The movies drawn, each once, in the order of their first draw.
		std::vector<int> MoviesDrawn() const
		{
			std::vector<int> result;
			for (const Draw& draw : draws)
			{
				if (result.empty() || result.back() != draw.movie)
					result.push_back(draw.movie);
			}
			return result;
		}

		qetest::ScratchFolder movies{ "qe-movies" };
		MusicLog music;
		audiotest::DecoderLog decoded;
		std::vector<int> widths;
		size_t decodersMade = 0;
		// The clock in microseconds, moved on by each round of window events:
		// a little more than a frame of 15 per second.
		int64_t now = 1000000;
		int64_t advance = 67000;
		int eventCalls = 0;
		std::function<void(int call)> onEvents;
		std::vector<Draw> draws;
		// What the last playback logged.
		std::vector<std::string> logged;
		std::vector<uint32_t> overlayPixels;
		int overlayWidth = 0;
		int overlayHeight = 0;
	};

	std::vector<Draw> Frames(int movie, int count, bool overlay = false)
	{
		std::vector<Draw> result;
		for (int i = 0; i < count; i++)
			result.push_back(Draw{ movie, i, overlay });
		return result;
	}

	// Whether the music was stopped after the last movie started it.
	bool MusicEndsStopped(const MusicLog& log)
	{
		return !log.calls.empty() && log.calls.back() == "PlayMusic none";
	}

	// Every test plays movies that the ffmpeg tool makes, in a scratch copy
	// of the game data.
	class MoviePlayback : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			QE_REQUIRE_GAMEDATA(folder);
			if (!audiotest::HaveFfmpeg())
				GTEST_SKIP() << "the ffmpeg tool is not installed; no movies can be made";
			realFolder = folder;
		}

		std::filesystem::path realFolder;
	};
}

TEST_F(MoviePlayback, TheWordsChooseTheMovies)
{

	struct Case
	{
		const char* name;
		std::vector<std::string> words;
		std::vector<int> movies;
	};
	const Case cases[] = {
		{ "only a file name", { "playavi", "Main.avi" }, {} },
		{ "a file name and N", { "playavi", "Main.avi", "N" }, { MainMovie } },
		{ "Y frames the movie", { "playavi", "Main.avi", "Y", "x" }, { BuildUp, MainMovie, BreakDown } },
		{ "Y needs four words", { "playavi", "Main.avi", "Y" }, { MainMovie } },
		{ "y is no Y", { "playavi", "Main.avi", "y", "x" }, { MainMovie } },
		{ "C names the lead-in and the main movie", { "playavi", "Lead.avi", "C", "main.AVI", "x" }, { LeadIn, MainMovie, BreakDown } },
		{ "C needs five words", { "playavi", "Main.avi", "C", "Lead.avi" }, { MainMovie } },
	};
	MovieGame game(realFolder);
	game.AddMovie("main.avi", MainMovie);
	game.AddMovie("buildup.avi", BuildUp);
	game.AddMovie("breakdn.avi", BreakDown);
	game.AddMovie("lead.avi", LeadIn);
	Engine& engine = *game.engine;

	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		game.draws.clear();
		game.music.calls.clear();
		engine.HeldButtons["bFire"] = 1;
		game.Play(c.words);

		EXPECT_EQ(game.MoviesDrawn(), c.movies);
		EXPECT_FALSE(engine.PlayingMovie);
		if (c.movies.empty())
		{
			EXPECT_TRUE(game.music.calls.empty());
			EXPECT_FALSE(engine.HeldButtons.empty());
			continue;
		}
		// Every frame of every movie is drawn once, and the main movie carries
		// the lead-in's last frame on top when there is a lead-in.
		std::vector<Draw> expected;
		for (int movie : c.movies)
		{
			std::vector<Draw> frames = Frames(movie, 6, movie == MainMovie && c.movies.size() > 1);
			expected.insert(expected.end(), frames.begin(), frames.end());
		}
		EXPECT_EQ(game.draws, expected);
		EXPECT_TRUE(engine.HeldButtons.empty());
		EXPECT_EQ(game.music.calls.size(), 2 * c.movies.size());
		EXPECT_TRUE(MusicEndsStopped(game.music));
	}
}

TEST_F(MoviePlayback, AStallDropsTheFramesDueInIt)
{
	MovieGame game(realFolder);
	game.AddMovie("main.avi", MainMovie, 30);
	// The machine stalls for a second while frame 4 is on screen.
	game.onEvents = [&](int call) { game.advance = call == 4 ? 1000000 : 67000; };
	game.Play({ "playavi", "main.avi", "N" });

	// At 4 x 0.067 + 1 s the clock is in frame 19: frames 5 to 18 were decoded
	// but never drawn.
	std::vector<Draw> expected = Frames(MainMovie, 5);
	for (int frame = 19; frame < 30; frame++)
		expected.push_back(Draw{ MainMovie, frame, false });
	EXPECT_EQ(game.draws, expected);
	EXPECT_EQ(game.decoded.VideoPackets.size(), 30u);
	EXPECT_FALSE(game.engine->PlayingMovie);
	EXPECT_TRUE(MusicEndsStopped(game.music));
}

TEST_F(MoviePlayback, AFrameIsDrawnAgainUntilTheClockReachesTheNext)
{
	MovieGame game(realFolder);
	game.AddMovie("main.avi", MainMovie, 3);
	// Three rounds of events to a frame.
	game.advance = 22400;
	game.Play({ "playavi", "main.avi", "N" });
	EXPECT_EQ(game.draws, (std::vector<Draw>{ { MainMovie, 0 }, { MainMovie, 0 }, { MainMovie, 0 }, { MainMovie, 1 }, { MainMovie, 1 }, { MainMovie, 1 },
							  { MainMovie, 2 }, { MainMovie, 2 }, { MainMovie, 2 } }));
}

TEST_F(MoviePlayback, EscapeInTheLeadInEndsEverything)
{
	MovieGame game(realFolder);
	game.AddMovie("main.avi", MainMovie);
	game.AddMovie("lead.avi", LeadIn);
	game.AddMovie("breakdn.avi", BreakDown);
	Engine& engine = *game.engine;
	game.onEvents = [&](int call) {
		// Keys other than Escape are dropped while a movie plays.
		engine.OnWindowKeyDown(InputKey(KeyC));
		if (call == 2)
			engine.OnWindowKeyDown(InputKey(EscapeKey));
	};
	game.Play({ "playavi", "lead.avi", "C", "main.avi", "x" });

	EXPECT_EQ(game.draws, Frames(LeadIn, 3));
	EXPECT_FALSE(engine.PlayingMovie);
	EXPECT_TRUE(engine.MovieEscapePressed);
	EXPECT_TRUE(engine.HeldButtons.empty());
	EXPECT_EQ(game.music.calls, (std::vector<std::string>{ "PlayMusic", "PlayMusic none" }));

	// Input works again: C is bound to "Button bDuck".
	engine.OnWindowKeyDown(InputKey(KeyC));
	EXPECT_EQ(engine.HeldButtons.count("bDuck"), 1u);
	engine.OnWindowKeyUp(InputKey(KeyC));

	// The next playback starts with Escape cleared.
	game.onEvents = nullptr;
	game.draws.clear();
	game.Play({ "playavi", "main.avi", "N" });
	EXPECT_EQ(game.draws, Frames(MainMovie, 6));
	EXPECT_FALSE(engine.MovieEscapePressed);
}

TEST_F(MoviePlayback, EscapeInTheLeadOutEndsOnlyIt)
{
	MovieGame game(realFolder);
	game.AddMovie("main.avi", MainMovie);
	game.AddMovie("buildup.avi", BuildUp);
	game.AddMovie("breakdn.avi", BreakDown);
	Engine& engine = *game.engine;
	game.onEvents = [&](int) {
		if (game.DrawsOf(BreakDown).size() == 2)
			engine.OnWindowKeyDown(InputKey(EscapeKey));
	};
	game.Play({ "playavi", "main.avi", "Y", "x" });

	std::vector<Draw> expected = Frames(BuildUp, 6);
	std::vector<Draw> main = Frames(MainMovie, 6, true);
	expected.insert(expected.end(), main.begin(), main.end());
	// Escape comes with the window events before the frame's draw.
	std::vector<Draw> leadOut = Frames(BreakDown, 3);
	expected.insert(expected.end(), leadOut.begin(), leadOut.end());
	EXPECT_EQ(game.draws, expected);
	EXPECT_FALSE(engine.PlayingMovie);
	EXPECT_EQ(game.music.calls.size(), 6u);
	EXPECT_TRUE(MusicEndsStopped(game.music));
}

TEST_F(MoviePlayback, QuittingEndsTheMovieAtOnce)
{
	MovieGame game(realFolder);
	game.AddMovie("main.avi", MainMovie);
	game.AddMovie("buildup.avi", BuildUp);
	game.AddMovie("breakdn.avi", BreakDown);
	game.onEvents = [&](int call) {
		if (call == 1)
			game.engine->QuitRequested = true;
	};
	game.Play({ "playavi", "main.avi", "Y", "x" });
	EXPECT_EQ(game.draws, Frames(BuildUp, 2));
	EXPECT_FALSE(game.engine->PlayingMovie);
	EXPECT_TRUE(MusicEndsStopped(game.music));
}

namespace
{
	// The transition's spans row by row, worked out apart from the engine (in
	// 32-bit floats, each bound truncated): row, then one or two spans
	// [left, right); -1 where a row has one.
	struct ShapeRow
	{
		int row, left1, right1, left2, right2;
	};
	const ShapeRow Shape[] = {
		{ 126, 231, 259, 379, 407 }, { 127, 231, 260, 378, 407 }, { 128, 230, 260, 378, 408 }, { 129, 229, 261, 377, 409 },
		{ 130, 229, 261, 377, 409 }, { 131, 228, 262, 376, 410 }, { 132, 228, 263, 375, 410 }, { 133, 227, 263, 375, 411 },
		{ 134, 226, 264, 374, 411 }, { 135, 226, 265, 373, 412 }, { 136, 225, 265, 373, 413 }, { 137, 225, 266, 372, 413 },
		{ 138, 224, 267, 371, 414 }, { 139, 223, 267, 371, 414 }, { 140, 223, 268, 370, 415 }, { 141, 222, 268, 370, 415 },
		{ 142, 222, 269, 369, 416 }, { 143, 221, 270, 368, 417 }, { 144, 221, 417, -1, -1 }, { 145, 220, 418, -1, -1 },
		{ 146, 219, 418, -1, -1 }, { 147, 219, 419, -1, -1 }, { 148, 218, 419, -1, -1 }, { 149, 218, 420, -1, -1 },
		{ 150, 217, 421, -1, -1 }, { 151, 216, 421, -1, -1 }, { 152, 216, 422, -1, -1 }, { 153, 215, 422, -1, -1 },
		{ 154, 215, 423, -1, -1 }, { 155, 214, 423, -1, -1 }, { 156, 214, 424, -1, -1 }, { 157, 213, 425, -1, -1 },
		{ 158, 212, 425, -1, -1 }, { 159, 212, 426, -1, -1 }, { 160, 211, 426, -1, -1 }, { 161, 211, 427, -1, -1 },
		{ 162, 210, 427, -1, -1 }, { 163, 209, 428, -1, -1 }, { 164, 209, 429, -1, -1 }, { 165, 208, 429, -1, -1 },
		{ 166, 208, 430, -1, -1 }, { 167, 207, 430, -1, -1 }, { 168, 206, 431, -1, -1 }, { 169, 206, 431, -1, -1 },
		{ 170, 205, 432, -1, -1 }, { 171, 205, 433, -1, -1 }, { 172, 204, 433, -1, -1 }, { 173, 204, 434, -1, -1 },
		{ 174, 203, 434, -1, -1 }, { 175, 202, 435, -1, -1 }, { 176, 202, 435, -1, -1 }, { 177, 201, 436, -1, -1 },
		{ 178, 201, 437, -1, -1 }, { 179, 200, 437, -1, -1 }, { 180, 199, 438, -1, -1 }, { 181, 199, 438, -1, -1 },
		{ 182, 198, 439, -1, -1 }, { 183, 198, 439, -1, -1 }, { 184, 197, 440, -1, -1 }, { 185, 197, 441, -1, -1 },
		{ 186, 196, 441, -1, -1 }, { 187, 195, 442, -1, -1 }, { 188, 195, 442, -1, -1 }, { 189, 194, 443, -1, -1 },
		{ 190, 194, 443, -1, -1 }, { 191, 193, 444, -1, -1 }, { 192, 192, 444, -1, -1 }, { 193, 192, 445, -1, -1 },
		{ 194, 191, 446, -1, -1 }, { 195, 191, 446, -1, -1 }, { 196, 190, 447, -1, -1 }, { 197, 189, 447, -1, -1 },
		{ 198, 189, 448, -1, -1 }, { 199, 188, 448, -1, -1 }, { 200, 188, 449, -1, -1 }, { 201, 187, 450, -1, -1 },
		{ 202, 187, 450, -1, -1 }, { 203, 186, 451, -1, -1 }, { 204, 185, 451, -1, -1 }, { 205, 185, 452, -1, -1 },
		{ 206, 184, 452, -1, -1 }, { 207, 184, 453, -1, -1 }, { 208, 183, 454, -1, -1 }, { 209, 182, 454, -1, -1 },
		{ 210, 182, 455, -1, -1 }, { 211, 181, 455, -1, -1 }, { 212, 181, 456, -1, -1 }, { 213, 180, 456, -1, -1 },
		{ 214, 179, 457, -1, -1 }, { 215, 179, 458, -1, -1 }, { 216, 178, 458, -1, -1 }, { 217, 178, 459, -1, -1 },
		{ 218, 177, 459, -1, -1 }, { 219, 177, 460, -1, -1 }, { 220, 176, 460, -1, -1 }, { 221, 175, 461, -1, -1 },
		{ 222, 175, 462, -1, -1 }, { 223, 174, 462, -1, -1 }, { 224, 174, 463, -1, -1 }, { 225, 173, 463, -1, -1 },
		{ 226, 172, 464, -1, -1 }, { 227, 172, 464, -1, -1 }, { 228, 171, 465, -1, -1 }, { 229, 171, 466, -1, -1 },
		{ 230, 170, 466, -1, -1 }, { 231, 170, 467, -1, -1 }, { 232, 169, 467, -1, -1 }, { 233, 168, 468, -1, -1 },
		{ 234, 168, 468, -1, -1 }, { 235, 167, 469, -1, -1 }, { 236, 167, 470, -1, -1 }, { 237, 166, 470, -1, -1 },
		{ 238, 165, 471, -1, -1 }, { 239, 165, 471, -1, -1 }, { 240, 164, 472, -1, -1 }, { 241, 164, 472, -1, -1 },
		{ 242, 163, 473, -1, -1 }, { 243, 162, 474, -1, -1 }, { 244, 162, 474, -1, -1 }, { 245, 161, 475, -1, -1 },
		{ 246, 161, 475, -1, -1 }, { 247, 162, 474, -1, -1 }, { 248, 163, 474, -1, -1 }, { 249, 163, 473, -1, -1 },
		{ 250, 164, 472, -1, -1 }, { 251, 164, 472, -1, -1 }, { 252, 165, 471, -1, -1 }, { 253, 166, 471, -1, -1 },
		{ 254, 166, 470, -1, -1 }, { 255, 167, 469, -1, -1 }, { 256, 167, 469, -1, -1 }, { 257, 168, 468, -1, -1 },
		{ 258, 169, 468, -1, -1 }, { 259, 169, 467, -1, -1 }, { 260, 170, 466, -1, -1 }, { 261, 170, 466, -1, -1 },
		{ 262, 171, 465, -1, -1 }, { 263, 172, 465, -1, -1 }, { 264, 172, 464, -1, -1 }, { 265, 173, 463, -1, -1 },
		{ 266, 173, 463, -1, -1 }, { 267, 174, 462, -1, -1 }, { 268, 175, 462, -1, -1 }, { 269, 175, 461, -1, -1 },
		{ 270, 176, 460, -1, -1 }, { 271, 176, 460, -1, -1 }, { 272, 177, 459, -1, -1 }, { 273, 178, 459, -1, -1 },
		{ 274, 178, 458, -1, -1 }, { 275, 179, 458, -1, -1 }, { 276, 179, 457, -1, -1 }, { 277, 180, 456, -1, -1 },
		{ 278, 181, 456, -1, -1 }, { 279, 181, 455, -1, -1 }, { 280, 182, 455, -1, -1 }, { 281, 182, 454, -1, -1 },
		{ 282, 183, 453, -1, -1 }, { 283, 184, 453, -1, -1 }, { 284, 184, 452, -1, -1 }, { 285, 185, 452, -1, -1 },
		{ 286, 186, 451, -1, -1 }, { 287, 186, 450, -1, -1 }, { 288, 187, 450, -1, -1 }, { 289, 187, 449, -1, -1 },
		{ 290, 188, 449, -1, -1 }, { 291, 189, 448, -1, -1 }, { 292, 189, 447, -1, -1 }, { 293, 190, 447, -1, -1 },
		{ 294, 190, 446, -1, -1 }, { 295, 191, 446, -1, -1 }, { 296, 192, 445, -1, -1 }, { 297, 192, 444, -1, -1 },
		{ 298, 193, 444, -1, -1 }, { 299, 193, 443, -1, -1 }, { 300, 194, 443, -1, -1 }, { 301, 195, 442, -1, -1 },
		{ 302, 195, 442, -1, -1 }, { 303, 196, 441, -1, -1 }, { 304, 196, 440, -1, -1 }, { 305, 197, 440, -1, -1 },
		{ 306, 198, 439, -1, -1 }, { 307, 198, 439, -1, -1 }, { 308, 199, 438, -1, -1 }, { 309, 199, 437, -1, -1 },
		{ 310, 200, 437, -1, -1 }, { 311, 201, 436, -1, -1 }, { 312, 201, 436, -1, -1 }, { 313, 202, 435, -1, -1 },
		{ 314, 202, 434, -1, -1 }, { 315, 203, 434, -1, -1 }, { 316, 204, 433, -1, -1 }, { 317, 204, 433, -1, -1 },
		{ 318, 205, 432, -1, -1 }, { 319, 205, 431, -1, -1 }, { 320, 206, 431, -1, -1 }, { 321, 207, 430, -1, -1 },
		{ 322, 207, 430, -1, -1 }, { 323, 208, 429, -1, -1 }, { 324, 208, 428, -1, -1 },
	};

	// The lead-in's last frame as the overlay must show it: the picture's own
	// colour, with each span's ends half-transparent black and its inside
	// clear, as far as the frame reaches.
	std::vector<uint32_t> ExpectedOverlay(int width, int height, uint32_t colour)
	{
		std::vector<uint32_t> pixels(size_t(width) * size_t(height), colour);
		auto span = [&](int row, int left, int right) {
			if (left < 0 || row >= height)
				return;
			for (int column = left; column < right && column < width; column++)
				pixels[size_t(row) * size_t(width) + size_t(column)] = (column == left || column == right - 1) ? 0x80000000u : 0u;
		};
		for (const ShapeRow& r : Shape)
		{
			span(r.row, r.left1, r.right1);
			span(r.row, r.left2, r.right2);
		}
		return pixels;
	}
}

TEST_F(MoviePlayback, TheLeadInsLastFrameGetsTheTransitionsShapeCutOut)
{
	struct Case
	{
		int width, height;
	};
	// 640 x 480 holds the whole shape; the smaller ones cut rows and spans.
	const Case cases[] = { { 640, 480 }, { 476, 325 }, { 320, 240 }, { 200, 130 } };
	MovieGame game(realFolder);
	game.AddMovie("main.avi", MainMovie, 2);
	game.AddMovie("breakdn.avi", BreakDown, 2);
	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
		game.widths = { c.width, 64 };
		game.decodersMade = 0;
		game.draws.clear();
		game.overlayPixels.clear();
		game.AddMovie("lead.avi", LeadIn, 2, c.width, c.height);
		game.Play({ "playavi", "lead.avi", "C", "main.avi", "x" });

		ASSERT_EQ(game.draws.size(), 6u);
		EXPECT_EQ(game.overlayWidth, c.width);
		EXPECT_EQ(game.overlayHeight, c.height);
		// The last frame of the lead-in is frame 1: red 8, blue 40.
		std::vector<uint32_t> expected = ExpectedOverlay(c.width, c.height, 0xFF000000u | 8u << 16 | uint32_t(LeadIn));
		ASSERT_EQ(game.overlayPixels.size(), expected.size());
		size_t differences = 0;
		for (size_t i = 0; i < expected.size(); i++)
		{
			if (game.overlayPixels[i] != expected[i] && differences++ < 5)
				ADD_FAILURE() << "pixel " << i % size_t(c.width) << ", " << i / size_t(c.width) << ": " << std::hex << game.overlayPixels[i] << " instead of " << expected[i];
		}
		EXPECT_EQ(differences, 0u);
	}
}

TEST_F(MoviePlayback, ErrorsAreLoggedAndEndThePlayback)
{
	MovieGame game(realFolder);
	game.AddMovie("main.avi", MainMovie);
	game.AddMovie("buildup.avi", BuildUp);
	game.AddMovie("breakdn.avi", BreakDown);
	Engine& engine = *game.engine;

	// The decoder library's own decoder takes the raw pictures for no Indeo 5
	// data: the main movie fails and the lead-out never plays.
	engine.Movies.Decoders = VideoDecoderFactories();
	game.Play({ "playavi", "main.avi", "N" });
	const std::vector<std::string>& lines = game.logged;
	EXPECT_NE(std::find(lines.begin(), lines.end(), "Error playing main.avi: Video decode failed"), lines.end());
	EXPECT_TRUE(game.draws.empty());
	EXPECT_FALSE(engine.PlayingMovie);
	EXPECT_EQ(game.music.calls, (std::vector<std::string>{ "PlayMusic", "PlayMusic none" }));

	// An error in the lead-in is logged with the main movie's name.
	game.music.calls.clear();
	game.Play({ "playavi", "main.avi", "Y", "x" });
	EXPECT_NE(std::find(lines.begin(), lines.end(), "Error playing main.avi: Video decode failed"), lines.end());
	EXPECT_TRUE(game.draws.empty());
	EXPECT_FALSE(engine.PlayingMovie);
	EXPECT_EQ(game.music.calls, (std::vector<std::string>{ "PlayMusic", "PlayMusic none" }));

	// A name the game's folders do not hold opens no file; nothing plays.
	game.music.calls.clear();
	game.Play({ "playavi", "missing.avi", "N" });
	ASSERT_FALSE(lines.empty());
	EXPECT_EQ(lines[0].rfind("Error playing missing.avi: ", 0), 0u) << lines[0];
	EXPECT_TRUE(game.music.calls.empty());
	EXPECT_FALSE(engine.PlayingMovie);
}

namespace
{
	// Sets the Scale and Rate of the movie's video stream header.
	void SetVideoRate(const fs::path& path, uint32_t scale, uint32_t rate)
	{
		std::string bytes;
		{
			std::ifstream in(path, std::ios::binary);
			bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
		}
		size_t header = bytes.find("strh");
		while (header != std::string::npos && bytes.compare(header + 8, 4, "vids") != 0)
			header = bytes.find("strh", header + 4);
		ASSERT_NE(header, std::string::npos) << path;
		std::memcpy(&bytes[header + 28], &scale, 4);
		std::memcpy(&bytes[header + 32], &rate, 4);
		std::ofstream out(path, std::ios::binary | std::ios::trunc);
		out.write(bytes.data(), std::streamsize(bytes.size()));
		ASSERT_TRUE(out.good()) << path;
	}
}

// A movie whose video stream has a Scale or a Rate of 0 never gets past its
// first frame: it is refused when it opens, the error names it, and the game
// goes on at once. Should one play, Escape ends it after a while, and the test
// fails on the rounds it took.
TEST_F(MoviePlayback, AMovieWithoutAFrameRateIsRefusedAtOnce)
{
	struct Case
	{
		uint32_t scale, rate;
	};
	const Case cases[] = { { 0, 15 }, { 1, 0 } };
	MovieGame game(realFolder);
	Engine& engine = *game.engine;
	game.onEvents = [&](int call) {
		if (call == 200)
			engine.OnWindowKeyDown(InputKey(EscapeKey));
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE("scale " + std::to_string(c.scale) + ", rate " + std::to_string(c.rate));
		game.AddMovie("main.avi", MainMovie);
		SetVideoRate(game.movies / "main.avi", c.scale, c.rate);
		game.draws.clear();
		game.eventCalls = 0;
		game.Play({ "playavi", "main.avi", "N" });

		EXPECT_EQ(game.eventCalls, 0);
		EXPECT_TRUE(game.draws.empty());
		EXPECT_FALSE(engine.PlayingMovie);
		EXPECT_FALSE(engine.MovieEscapePressed);
		std::string path = engine.Packages->GetFilePath("main.avi");
		std::string expected = "Error playing main.avi: AVI video stream of " + path + " has an unsupported frame rate (rate " + std::to_string(c.rate) +
			", scale " + std::to_string(c.scale) + "; 1 to 240 frames a second are played)";
		EXPECT_NE(std::find(game.logged.begin(), game.logged.end(), expected), game.logged.end()) << (game.logged.empty() ? "" : game.logged[0]);
	}
}
