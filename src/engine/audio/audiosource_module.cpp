// Tracker module sources, rendered endlessly by libopenmpt as 44100 Hz stereo.

#include "audio/audiosource.h"

#include "core/errors.h"

#include <libopenmpt/libopenmpt.hpp>

#include <algorithm>
#include <iostream>

namespace
{
	// Plays a tracker module held in memory, with libopenmpt mixing it at the fixed rate and
	// channel count reported here. The constructor probes the header before loading the module and
	// setting it to repeat, and a failed probe and a loader exception raise the same error.
	// ReadSamples then renders straight into the caller's buffer, counting values, two to a frame.
	constexpr int ModuleRate = 44100;

	class OpenMPTAudioSource : public AudioSource
	{
	public:
		OpenMPTAudioSource(Array<uint8_t> data, int subsong) : bytes(std::move(data))
		{
			if (!ProbeHeader())
				ThrowError("Module file unsupported by OpenMPT");
			try
			{
				module = std::make_unique<openmpt::module>(bytes.Data, size_t(bytes.Count), std::clog);
				// Requests past the end fall back to the last subsong: with 3 subsongs, 7 selects
				// 2. Zero or less leaves the library's initial selection alone.
				int last = module->get_num_subsongs() - 1;
				int chosen = std::min(last, subsong);
				if (chosen > 0)
					module->select_subsong(chosen);
				module->set_repeat_count(-1);
			}
			catch (const std::exception&)
			{
				ThrowError("Module file unsupported by OpenMPT");
			}
		}

		int GetFrequency() override { return ModuleRate; }
		int GetChannels() override { return 2; }
		// Endless repetition has no length; a resampler around this source passes the -1 on
		// unscaled.
		int64_t GetSamples() override { return -1; }
		void SeekToSample(uint64_t) override {}

		int64_t ReadSamples(float* output, int64_t count) override
		{
			if (count < 2)
				return 0;
			// An odd count is rounded down to whole frames: 7 asks for 3 frames and returns at
			// most 6.
			size_t frames = module->read_interleaved_stereo(ModuleRate, size_t(count / 2), output);
			return int64_t(frames) * 2;
		}

	private:
		// The library refuses to probe empty data by throwing.
		bool ProbeHeader()
		{
			if (bytes.Count == 0)
				return false;
			try
			{
				return openmpt::probe_file_header(openmpt::probe_file_header_flags_default2, bytes.Data, size_t(bytes.Count), bytes.Count) == openmpt::probe_file_header_result_success;
			}
			catch (const std::exception&)
			{
				return false;
			}
		}

		Array<uint8_t> bytes;
		std::unique_ptr<openmpt::module> module;
	};
}

std::unique_ptr<AudioSource> AudioSource::CreateOpenMPT(Array<uint8_t> data, bool loop, int subsong)
{
	// A module repeats by itself; the loop flag changes nothing.
	(void)loop;
	return std::make_unique<OpenMPTAudioSource>(std::move(data), subsong);
}
