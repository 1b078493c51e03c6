// Sound resources: their load and save in every package version, with the
// second story title's extra values, built byte by byte; decoding once into
// float samples, the 4-bit ADPCM ("XA") conversion, and the phoneme track.
#include "audio/sounddecode.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/sounds.h"

#include "package/ufield.h"
#include "package/properties.h"

#include "audiofixtures.h"
#include "packagefixture.h"
#include "resourcefixture.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace
{
	using pkgtest::Bytes;
	using pkgtest::Compact;
	using pkgtest::PatchI32;
	using pkgtest::PutI32;
	namespace fs = std::filesystem;

	GameLaunchInfo SecondStoryTitle()
	{
		GameLaunchInfo info = pkgtest::UT469();
		info.EngineVersion = 0;
		info.MajorPatch = 0;
		info.MinorPatch = 0;
		info.GameName = "Harry Potter II";
		info.GameExecutableName = "Game";
		return info;
	}

	UClass* MakeSoundClass()
	{
		UClass* cls = AllocNativeObject<UClass>(NameString("Sound"), nullptr, 0);
		cls->Properties = Array<UProperty*>();
		pkgtest::AddProperty<UPointerProperty>(cls, "Outer", 0, PropertyFlag::Native);
		pkgtest::AddProperty<UPointerProperty>(cls, "Class", 8, PropertyFlag::Native);
		pkgtest::AddProperty<UNameProperty>(cls, "Name", 16, PropertyFlag::Native);
		pkgtest::AddProperty<UIntProperty>(cls, "ObjectFlags", 24, PropertyFlag::Native);
		cls->StructSize = 32;
		cls->Alignment = 8;
		cls->PropertyData.Init(cls);
		return cls;
	}

	std::string FirstLine(const std::exception& e)
	{
		std::string text = e.what();
		return text.substr(0, text.find('\n'));
	}

	class Sounds : public ::testing::Test
	{
	protected:
		// A sound export of an in-memory package of the version; its names
		// are "None" and the format, as the writer numbers them.
		USound* MakeSound(bool storyTitle, int32_t version, const char* format = "wav")
		{
			PackageManager& manager = storyTitle ? hp2 : ut;
			std::string name = std::string(storyTitle ? "QeStory" : "QeSounds") + std::to_string(version);
			Package* package = NewPackageFromStrings(&manager, name.c_str(), "");
			package->version = version;
			for (const char* n : { "None", format })
			{
				package->names.Add(NameTableEntry{ NameString(n), 0 });
				package->nameMap[NameString(n)] = int32_t(package->names.Count - 1);
			}
			return pkgtest::AddExport<USound>(package, "QeSound", soundClass);
		}

		// A sound that holds the data, decodable without a package file.
		USound* SoundWith(const char* format, const Bytes& data, bool storyTitle = false)
		{
			USound* sound = MakeSound(storyTitle, 69, format);
			sound->Format = NameString(format);
			sound->Data = audiotest::ToArray(data);
			return sound;
		}

		PackageManager ut{ pkgtest::UT469() };
		PackageManager hp2{ SecondStoryTitle() };
		UClass* soundClass = MakeSoundClass();
	};

	/////////////////////////////////////////////////////////////////////////
	// Load and save

	// The format name, the story title's values by version, the skip offset
	// above version 62, the data, and the lip envelope when bit 7 of the lip
	// flags is set; saving writes the same bytes back.
	TEST_F(Sounds, LayoutByGameAndVersion)
	{
		struct Case
		{
			bool Story;
			int32_t Version;
			int32_t LipFlags;
		};
		const Case cases[] = {
			{ false, 61, 0x80 },
			{ false, 62, 0 },
			{ false, 63, 0 },
			{ false, 69, 0x80 },
			{ true, 61, 0x80 },
			{ true, 76, 0 },
			{ true, 77, 0 },
			{ true, 78, 0x81 },
			{ true, 79, 0x80 },
			{ true, 79, 0x7F },
		};
		const Bytes data = { 'R', 'I', 'F', 'F', 1, 2, 3, 4, 5 };
		const Bytes envelope = { 9, 8, 7 };
		for (const Case& c : cases)
		{
			SCOPED_TRACE(std::string(c.Story ? "story title" : "other game") + ", version " + std::to_string(c.Version) + ", lip flags " + std::to_string(c.LipFlags));
			USound* sound = MakeSound(c.Story, c.Version);
			const float duration = 2.5f;
			Bytes bytes = Compact(0);
			Bytes format = Compact(1);
			bytes.insert(bytes.end(), format.begin(), format.end());
			if (c.Story)
			{
				PutI32(bytes, c.LipFlags);
				PutI32(bytes, std::bit_cast<int32_t>(duration));
				if (c.Version > 76)
					PutI32(bytes, 4410);
				if (c.Version > 77)
				{
					PutI32(bytes, 77777);
					PutI32(bytes, 2);
				}
				if (c.Version > 78)
					PutI32(bytes, 22050);
			}
			size_t skipAt = bytes.size();
			if (c.Version > 62)
				PutI32(bytes, 0);
			Bytes length = Compact(int64_t(data.size()));
			bytes.insert(bytes.end(), length.begin(), length.end());
			bytes.insert(bytes.end(), data.begin(), data.end());
			if (c.Version > 62)
				PatchI32(bytes, skipAt, int32_t(bytes.size()));
			bool envelopeFollows = c.Story && (c.LipFlags & 0x80);
			if (envelopeFollows)
			{
				size_t at = bytes.size();
				PutI32(bytes, 0);
				Bytes n = Compact(int64_t(envelope.size()));
				bytes.insert(bytes.end(), n.begin(), n.end());
				bytes.insert(bytes.end(), envelope.begin(), envelope.end());
				PatchI32(bytes, at, int32_t(bytes.size()));
			}

			ASSERT_TRUE(pkgtest::LoadObjectFrom(sound, bytes));
			EXPECT_EQ(sound->Format, NameString("wav"));
			EXPECT_EQ(Bytes(sound->Data.begin(), sound->Data.end()), data);
			EXPECT_EQ(Bytes(sound->ExtraData.begin(), sound->ExtraData.end()), envelopeFollows ? envelope : Bytes());
			if (c.Story)
			{
				EXPECT_EQ(sound->LipFlags(), c.LipFlags);
				EXPECT_EQ(sound->LipDuration(), duration);
				EXPECT_EQ(sound->XASampleCount(), c.Version > 76 ? 4410 : 0);
				EXPECT_EQ(sound->XAChannels(), c.Version > 77 ? 2 : 0);
				EXPECT_EQ(sound->XASampleRate(), c.Version > 78 ? 22050 : 0);
			}
			EXPECT_EQ(pkgtest::SavedObject(sound), bytes);
		}
	}

	// Lengths that are negative or larger than the bytes left are refused
	// before anything is allocated; data that ends early fails as the end of
	// the file.
	TEST_F(Sounds, DamagedLengthsAreRefused)
	{
		auto cat = [](std::initializer_list<Bytes> parts) {
			Bytes all;
			for (const Bytes& part : parts)
				all.insert(all.end(), part.begin(), part.end());
			return all;
		};
		auto i32 = [](int32_t v) {
			Bytes b;
			PutI32(b, v);
			return b;
		};
		const Bytes head = cat({ Compact(0), Compact(1) });
		struct Case
		{
			const char* What;
			bool Story;
			int32_t Version;
			Bytes Data;
			std::string Message;
		};
		const Case cases[] = {
			{ "negative data length", false, 69, cat({ head, i32(0), Compact(-5), Bytes(20) }), "Negative Sound data byte count -5 in QeSounds69.QeSound" },
			{ "data past the end", false, 61, cat({ head, Compact(2147483647), Bytes(10) }), "Sound data byte count 2147483647 exceeds the 10 bytes left in QeSounds61.QeSound" },
			{ "envelope past the end", true, 79, cat({ head, i32(0x80), i32(0), i32(0), i32(0), i32(1), i32(8000), i32(0), Compact(2), { 1, 2 }, i32(0), Compact(100), Bytes(3) }),
				"Lip envelope byte count 100 exceeds the 3 bytes left in QeStory79.QeSound" },
			{ "story values cut short", true, 79, cat({ head, i32(0), i32(0), { 1, 2 } }), "Unexpected end of file" },
			{ "no name", false, 69, Compact(0), "Unexpected end of file" },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.What);
			USound* sound = MakeSound(c.Story, c.Version);
			try
			{
				pkgtest::LoadObjectFrom(sound, c.Data);
				ADD_FAILURE() << "no error";
			}
			catch (const std::exception& e)
			{
				EXPECT_EQ(FirstLine(e), c.Message);
			}
		}
	}

	/////////////////////////////////////////////////////////////////////////
	// Decoding

	std::vector<int16_t> Tone(int frames, int channels, double frequency, int rate)
	{
		std::vector<int16_t> values;
		for (int i = 0; i < frames; i++)
		{
			int16_t v = int16_t(std::lround(12000.0 * std::sin(2 * std::numbers::pi * frequency * i / rate)));
			for (int c = 0; c < channels; c++)
				values.push_back(c == 0 ? v : int16_t(-v));
		}
		return values;
	}

	// One second of mono or stereo WAVE at 22050 Hz: every value, a duration
	// of 1.0; the format name is compared without regard to case. The samples
	// are the file's values / 32768.
	TEST_F(Sounds, WaveDecodesToEveryValue)
	{
		for (int channels : { 1, 2 })
		{
			for (const char* format : { "wav", "WAV" })
			{
				SCOPED_TRACE(std::string(format) + ", " + std::to_string(channels) + " channels");
				std::vector<int16_t> values = Tone(22050, channels, 440, 22050);
				USound* sound = SoundWith(format, audiotest::MakeWave(channels, 22050, values, { { 10, 500 } }));
				DecodeSound(sound);
				ASSERT_EQ(sound->Samples.Count, values.size());
				EXPECT_EQ(sound->Duration, 1.0f);
				EXPECT_EQ(sound->SampleRate, 22050);
				EXPECT_EQ(sound->Channels, channels);
				EXPECT_TRUE(sound->Looping);
				EXPECT_EQ(sound->LoopStart, 10);
				EXPECT_EQ(sound->LoopEnd, 500);
				EXPECT_EQ(sound->BufferId, 0) << "no device: the samples wait for an upload";
				for (size_t i = 0; i < values.size(); i += 97)
					ASSERT_EQ(sound->Samples[i], float(values[i]) / 32768.0f) << i;
			}
		}
	}

	// Formats other than WAVE and MPEG raise and leave the sound undecoded, so
	// the next use raises again; XA is a format only in the second story title.
	TEST_F(Sounds, UnsupportedFormatsRaiseEveryTime)
	{
		Bytes xa(15, 0);
		struct Case
		{
			const char* Format;
			bool Story;
		};
		for (const Case& c : { Case{ "ogg", false }, Case{ "XA", false }, Case{ "flac", true }, Case{ "None", false } })
		{
			SCOPED_TRACE(c.Format);
			USound* sound = SoundWith(c.Format, xa, c.Story);
			for (int attempt = 0; attempt < 2; attempt++)
			{
				try
				{
					GetSoundDuration(sound);
					ADD_FAILURE() << "no error";
				}
				catch (const std::exception& e)
				{
					EXPECT_EQ(FirstLine(e), std::string("Unsupported sound format: ") + c.Format);
				}
				EXPECT_EQ(sound->Samples.Count, 0u);
			}
		}
	}

	// Decoding happens once: later uses keep the samples and upload nothing
	// more; the upload, when given, receives the decoded sound.
	TEST_F(Sounds, DecodesAndUploadsOnce)
	{
		USound* sound = SoundWith("wav", audiotest::MakeWave(1, 11025, Tone(11025 / 2, 1, 300, 11025)));
		int uploads = 0;
		SoundUpload upload = [&](USound* s) {
			EXPECT_EQ(s, sound);
			EXPECT_EQ(s->Samples.Count, 5512u);
			uploads++;
			s->BufferId = 7;
		};
		EXPECT_FLOAT_EQ(GetSoundDuration(sound, upload), 5512.0f / 11025.0f);
		const float* samples = sound->Samples.Data;
		EXPECT_FLOAT_EQ(GetSoundDuration(sound, upload), 5512.0f / 11025.0f);
		DecodeSound(sound, upload);
		EXPECT_EQ(uploads, 1);
		EXPECT_EQ(sound->Samples.Data, samples);
		EXPECT_EQ(sound->BufferId, 7);
	}

	// A damaged WAVE passes the source's error on.
	TEST_F(Sounds, SourceErrorsPassOn)
	{
		USound* sound = SoundWith("wav", { 'R', 'I', 'F', 'F', 0, 0 });
		try
		{
			DecodeSound(sound);
			ADD_FAILURE() << "no error";
		}
		catch (const std::exception& e)
		{
			EXPECT_EQ(FirstLine(e), "Could not open wav file");
		}
		EXPECT_EQ(sound->Samples.Count, 0u);
	}

	// MPEG and WAVE written to a pipe carry no length (no seek back to fill in
	// the header): the decode still reads the whole sound.
	TEST_F(Sounds, StreamedFilesDecodeToTheirEnd)
	{
		if (!audiotest::HaveFfmpeg())
			GTEST_SKIP() << "the ffmpeg tool is not installed";
		struct Case
		{
			const char* Format;
			const char* Arguments;
			double Tolerance;
		};
		const Case cases[] = {
			{ "mp3", "-c:a libmp3lame -f mp3", 2 * 1152 },
			{ "mp2", "-c:a mp2 -f mp2", 2 * 1152 },
			{ "wav", "-f wav", 0 },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Format);
			qetest::CommandResult made = qetest::RunCommand(
				std::string("ffmpeg -nostdin -v error -f lavfi -i sine=f=1000:d=2 -ar 22050 -ac 1 ") + c.Arguments + " -", "");
			ASSERT_EQ(made.status, 0);
			USound* sound = SoundWith(c.Format, Bytes(made.output.begin(), made.output.end()));
			DecodeSound(sound);
			EXPECT_NEAR(double(sound->Samples.Count), 44100.0, c.Tolerance);
			EXPECT_NEAR(sound->Duration, 2.0, c.Tolerance / 22050 + 1e-6);
		}
	}

	/////////////////////////////////////////////////////////////////////////
	// XA

	// Frames of 15 bytes: a header (shift, filter), then 28 nibbles, high
	// first; the history runs across frames.
	std::vector<int16_t> XaSamples(const Bytes& data, int32_t hint, int32_t channels)
	{
		Array<uint8_t> wave = ConvertXAToWave(data.data(), data.size(), hint, channels, 22050);
		std::vector<int16_t> samples;
		for (uint64_t i = 44; i + 1 < wave.Count; i += 2)
			samples.push_back(int16_t(uint16_t(wave[i] | wave[i + 1] << 8)));
		return samples;
	}

	Bytes XaFrame(uint8_t header, uint8_t fill)
	{
		Bytes frame(15, fill);
		frame[0] = header;
		return frame;
	}

	Bytes Cat(std::initializer_list<Bytes> parts)
	{
		Bytes all;
		for (const Bytes& part : parts)
			all.insert(all.end(), part.begin(), part.end());
		return all;
	}

	TEST_F(Sounds, XaFramesDecodeByFilterAndShift)
	{
		// Filter 0: 7 x 4096 and -1 x 4096 from the nibbles 7 and F.
		std::vector<int16_t> plain = XaSamples(XaFrame(0x00, 0x7F), 0, 1);
		ASSERT_EQ(plain.size(), 28u);
		for (size_t i = 0; i < plain.size(); i++)
			EXPECT_EQ(plain[i], i % 2 == 0 ? 28672 : -4096) << i;

		// A shift of 4 divides by 16; the nibble 8 is -8 and reaches -32768.
		EXPECT_EQ(XaSamples(XaFrame(0x04, 0x77), 0, 1)[0], 1792);
		EXPECT_EQ(XaSamples(XaFrame(0x00, 0x88), 0, 1)[0], -32768);
		// Bits 6 and 7 of the header are not part of the filter.
		EXPECT_EQ(XaSamples(XaFrame(0xC0, 0x7F), 0, 1), plain);

		// Filter 1 after a frame of 28672s: 240/256 of the last sample each step.
		std::vector<int16_t> decay = XaSamples(Cat({ XaFrame(0x00, 0x77), XaFrame(0x10, 0x00) }), 0, 1);
		ASSERT_EQ(decay.size(), 56u);
		EXPECT_EQ(decay[28], 26880);
		EXPECT_EQ(decay[29], 25200);
		// Filter 2 uses both earlier samples: (460 - 208) x 28672 / 256.
		EXPECT_EQ(XaSamples(Cat({ XaFrame(0x00, 0x77), XaFrame(0x20, 0x00) }), 0, 1)[28], 28224);
		// Filter 3: (392 - 220) x 28672 / 256.
		EXPECT_EQ(XaSamples(Cat({ XaFrame(0x00, 0x77), XaFrame(0x30, 0x00) }), 0, 1)[28], 19264);
		// A large prediction is clamped.
		EXPECT_EQ(XaSamples(Cat({ XaFrame(0x00, 0x77), XaFrame(0x20, 0x77) }), 0, 1)[28], 32767);
	}

	TEST_F(Sounds, XaSampleCountsAndHeader)
	{
		Bytes three = Cat({ XaFrame(0x00, 0x11), XaFrame(0x00, 0x22), XaFrame(0x00, 0x33) });
		struct Case
		{
			const char* What;
			Bytes Data;
			int32_t Hint;
			int32_t Channels;
			size_t Samples;
		};
		const Case cases[] = {
			{ "31 bytes: two frames, the last byte ignored", Bytes(three.begin(), three.begin() + 31), 0, 1, 56 },
			{ "a hint below what the data makes", three, 57, 1, 57 },
			{ "the same hint in stereo keeps whole frames", three, 57, 2, 56 },
			{ "a hint above what the data makes", three, 1000, 1, 84 },
			{ "a negative hint", three, -3, 2, 84 },
			{ "less than one frame", Bytes(14, 0x11), 0, 1, 0 },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.What);
			EXPECT_EQ(XaSamples(c.Data, c.Hint, c.Channels).size(), c.Samples);
		}

		// The 44-byte header of a 16-bit PCM WAVE file.
		Array<uint8_t> wave = ConvertXAToWave(three.data(), three.size(), 0, 2, 11025);
		Bytes header(wave.begin(), wave.begin() + 44);
		Bytes expected;
		audiotest::PutTag(expected, "RIFF");
		audiotest::Put32(expected, 36 + 168);
		audiotest::PutTag(expected, "WAVE");
		audiotest::PutTag(expected, "fmt ");
		audiotest::Put32(expected, 16);
		audiotest::Put16(expected, 1);
		audiotest::Put16(expected, 2);
		audiotest::Put32(expected, 11025);
		audiotest::Put32(expected, 11025 * 4);
		audiotest::Put16(expected, 4);
		audiotest::Put16(expected, 16);
		audiotest::PutTag(expected, "data");
		audiotest::Put32(expected, 168);
		EXPECT_EQ(header, expected);
	}

	// In the second story title an XA sound decodes through its WAVE image
	// with the sound's own count, channels and rate.
	TEST_F(Sounds, XaSoundDecodesInTheStoryTitle)
	{
		USound* sound = SoundWith("xa", Cat({ XaFrame(0x00, 0x7F), XaFrame(0x00, 0x7F) }), true);
		sound->HeaderValues[2] = 50;
		sound->HeaderValues[4] = 1;
		sound->HeaderValues[5] = 11025;
		DecodeSound(sound);
		ASSERT_EQ(sound->Samples.Count, 50u);
		EXPECT_EQ(sound->Channels, 1);
		EXPECT_EQ(sound->SampleRate, 11025);
		EXPECT_EQ(sound->Samples[0], 0.875f);
		EXPECT_EQ(sound->Samples[1], -0.125f);
	}

	/////////////////////////////////////////////////////////////////////////
	// Phonemes

	// The letter of a window follows its strongest frequency.
	TEST_F(Sounds, PhonemeLetterByFrequency)
	{
		struct Case
		{
			double Frequency;
			uint8_t Letter;
		};
		const Case cases[] = { { 50, 'E' }, { 170, 'M' }, { 320, 'U' }, { 500, 'O' }, { 1000, 'A' }, { 1750, 'F' }, { 3000, 'T' } };
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Frequency);
			std::vector<float> window(2048);
			for (size_t i = 0; i < window.size(); i++)
				window[i] = float(0.5 * std::sin(2 * std::numbers::pi * c.Frequency * double(i) / 44100.0));
			EXPECT_EQ(PhonemeOfWindow(window.data(), 44100), c.Letter);
		}
		std::vector<float> quiet(2048, 0.019f);
		EXPECT_EQ(PhonemeOfWindow(quiet.data(), 44100), 'X');
	}

	// One letter per whole window of a mono sound; times before the start and
	// past the end give the first and last letters; a stereo sound has none.
	TEST_F(Sounds, PhonemeTrackOfASound)
	{
		std::vector<int16_t> values(2048, 0);
		std::vector<int16_t> tone = Tone(5000 - 2048, 1, 1000, 44100);
		values.insert(values.end(), tone.begin(), tone.end());
		USound* sound = SoundWith("wav", audiotest::MakeWave(1, 44100, values));
		const Array<uint8_t>& track = GetSoundPhonemeTrack(sound);
		ASSERT_EQ(track.Count, 2u);
		EXPECT_EQ(track[0], 'X');
		EXPECT_EQ(track[1], 'A');
		EXPECT_EQ(GetSoundPhonemeAt(sound, -1.0f), 'X');
		EXPECT_EQ(GetSoundPhonemeAt(sound, 0.046f), 'X') << "just before the second window (2048 / 44100 s)";
		EXPECT_EQ(GetSoundPhonemeAt(sound, 0.047f), 'A');
		EXPECT_EQ(GetSoundPhonemeAt(sound, 100.0f), 'A');
		EXPECT_EQ(GetSoundPhonemeAt(sound, std::nanf("")), 'X');

		USound* stereo = SoundWith("wav", audiotest::MakeWave(2, 44100, Tone(5000, 2, 1000, 44100)));
		EXPECT_EQ(GetSoundPhonemeTrack(stereo).Count, 0u);
		EXPECT_EQ(GetSoundPhonemeAt(stereo, 0.0f), 0);
		USound* shortSound = SoundWith("wav", audiotest::MakeWave(1, 44100, Tone(2047, 1, 1000, 44100)));
		EXPECT_EQ(GetSoundPhonemeTrack(shortSound).Count, 0u);
	}
}
