/*
 * Plays one music track at a time on a thread of its own. PlayMusic only parks the new source
 * under the stream mutex; Run picks it up, stops the old stream and empties the ring. Each pass
 * then decodes into the free blocks, copies ready blocks into OpenAL buffers and queues them on
 * the music source. Errors thrown while decoding or queueing end up in RunPass, which detaches the
 * buffers and retries. CreateALObjects has to come before Start, and Stop before DeleteALObjects,
 * because the thread uses those names.
 */
#include "audio/musicstream.h"

#include "audio/audiosource.h"
#include "audio/openalfunctions.h"
#include "core/errors.h"
#include "core/logger.h"
#include "core/threadstart.h"

#include <AL/alext.h>

#include <algorithm>
#include <exception>
#include <string>

MusicBlockRing::MusicBlockRing(int count, int size) : blockCount(std::max(count, 1)), blockSize(std::max(size, 1))
{
	// Both sizes are at least 1, so the modulo by blockCount is valid. The slots point into this
	// storage, which must therefore keep its size: with blocks of 1024 floats, slot 2 starts at
	// float 2048.
	storage.assign(static_cast<size_t>(blockCount) * static_cast<size_t>(blockSize), 0.0f);
	for (int i = 0; i < blockCount; i++)
		slots.push_back(storage.data() + static_cast<size_t>(i) * static_cast<size_t>(blockSize));
}

float* MusicBlockRing::TakeReady()
{
	float* block = slots[head];
	// With 4 blocks, head 3 and ready 2, this takes slot 3 and wraps head to 0. The next free slot
	// stays 1, as (3 + 2) % 4 equals (0 + 1) % 4.
	head = (head + 1) % blockCount;
	ready--;
	return block;
}

MusicStream::MusicStream(std::mutex& deviceMutex, int bufferCount, int bufferSize, SleepFunction sleepFunction) : deviceMutex(deviceMutex), sleep(std::move(sleepFunction)), ring(bufferCount, bufferSize)
{
	if (!sleep)
		sleep = [](std::chrono::nanoseconds duration) { std::this_thread::sleep_for(duration); };
}

MusicStream::~MusicStream()
{
	Stop();
}

void MusicStream::CreateALObjects()
{
	alGetError();
	alGenSources(1, &source);
	if (alGetError() != AL_NO_ERROR)
	{
		source = 0;
		ThrowError("Failed to generate AL source");
	}
	alSourcei(source, AL_SOURCE_SPATIALIZE_SOFT, AL_FALSE);
	buffers.assign(ring.BlockCount(), 0);
	alGenBuffers(ring.BlockCount(), buffers.data());
	alGetError();
}

void MusicStream::DeleteALObjects()
{
	if (source != 0)
	{
		alSourceStop(source);
		// Setting the buffer to 0 empties the queue, since OpenAL does not delete buffers that a
		// source still holds.
		alSourcei(source, AL_BUFFER, 0);
		alDeleteSources(1, &source);
		source = 0;
	}
	if (!buffers.empty())
	{
		alDeleteBuffers(static_cast<ALsizei>(buffers.size()), buffers.data());
		buffers.clear();
	}
	alGetError();
}

void MusicStream::Start(PassFunction pass)
{
	everyPass = std::move(pass);
	thread = StartThread([this] { Run(); });
}

void MusicStream::Stop()
{
	{
		std::lock_guard<std::mutex> lock(streamMutex);
		// The lock ends with this block because Run needs it to see the flag; joining while
		// holding it would deadlock. The flag is not reset, so a thread started after Stop ends at
		// once.
		quit = true;
	}
	if (thread.joinable())
		thread.join();
	std::lock_guard<std::mutex> lock(streamMutex);
	pending.reset();
}

void MusicStream::PlayMusic(std::unique_ptr<AudioSource> newSource)
{
	std::unique_ptr<AudioSource> dropped;
	std::lock_guard<std::mutex> lock(streamMutex);
	dropped = std::move(pending);
	pending = std::move(newSource);
	musicChanged = true;
	// The dropped source is destroyed after the lock is released.
}

void MusicStream::Run()
{
	std::unique_ptr<AudioSource> current;
	started = false;
	failures = 0;
	while (true)
	{
		std::unique_ptr<AudioSource> previous;
		{
			std::lock_guard<std::mutex> streamLock(streamMutex);
			if (quit)
				break;
			if (musicChanged)
			{
				if (started)
				{
					std::lock_guard<std::mutex> deviceLock(deviceMutex);
					alSourceStop(source);
					std::vector<ALuint> unqueued(buffers.size());
					// Stopping marks all queued buffers as processed, so one call takes them all
					// back. The names it returns can be dropped because the member list keeps
					// them.
					alSourceUnqueueBuffers(source, static_cast<ALsizei>(unqueued.size()), unqueued.data());
					alGetError();
					started = false;
				}
				previous = std::move(current);
				current = std::move(pending);
				musicChanged = false;
				failures = 0;
				// What is left in the ring belongs to the stream that ended.
				ring.Clear();
			}
		}
		// The old source is destroyed outside the lock, so a slow destructor does not hold up
		// PlayMusic.
		previous.reset();

		RunPass(current);

		{
			std::lock_guard<std::mutex> deviceLock(deviceMutex);
			if (everyPass)
				everyPass(Clock::now());
			alGetError();
		}
		sleep(std::chrono::milliseconds(5));
	}
	current.reset();
}

void MusicStream::RunPass(std::unique_ptr<AudioSource>& current)
{
	if (!current)
	{
		started = false;
		return;
	}

	try
	{
		Refill(current.get());

		std::lock_guard<std::mutex> deviceLock(deviceMutex);
		alGetError();
		if (!started)
		{
			PlayMusicBuffer(current.get());
			started = true;
		}
		else if (ring.Ready() > 0)
		{
			UpdateMusicBuffer(current.get());
			// Only an update clears the count, not a start. A track that starts but fails on its
			// next pass each time still reaches five.
			failures = 0;
		}
	}
	catch (const std::exception& error)
	{
		std::string message = error.what();
		message = message.substr(0, message.find('\n'));

		// Unwinding has already released the device lock taken in the try block, so StopAndDetach
		// can take it again.
		StopAndDetach();

		failures++;
		if (failures >= 5)
		{
			LogMessage("Music stopped, the track keeps failing: " + message);
			current.reset();
			failures = 0;
		}
		else
		{
			if (failures == 1)
				LogMessage("Music error, restarting the stream: " + message);
			sleep(std::chrono::seconds(1));
		}
		started = false;
	}
}

void MusicStream::StopAndDetach()
{
	std::lock_guard<std::mutex> deviceLock(deviceMutex);
	alSourceStop(source);
	alSourcei(source, AL_BUFFER, 0);
	alGetError();
}

void MusicStream::Refill(AudioSource* current)
{
	const int64_t size = ring.BlockSize();
	while (!ring.Full())
	{
		float* block = ring.FreeBlock();
		// A short read is padded with silence: 1000 samples in a block of 1024 leave 24 zeros. A
		// source that returns nothing yields silent blocks and keeps the stream running. If the
		// read throws, the block is not marked and stays free.
		int64_t count = std::clamp<int64_t>(current->ReadSamples(block, size), 0, size);
		std::fill(block + count, block + size, 0.0f);
		ring.MarkFilled();
	}
}

void MusicStream::FillBuffer(ALuint buffer, AudioSource* current, const char* failure)
{
	ALenum format = current->GetChannels() == 1 ? AL_FORMAT_MONO_FLOAT32 : AL_FORMAT_STEREO_FLOAT32;
	int rate = current->GetFrequency();
	float* block = ring.TakeReady();
	// OpenAL copies the samples here, so the block may be refilled as soon as the call returns.
	alBufferData(buffer, format, block, static_cast<ALsizei>(ring.BlockSize() * sizeof(float)), rate);
	ALenum error = alGetError();
	if (error != AL_NO_ERROR)
		ThrowError(failure + GetALErrorName(error));
}

void MusicStream::PlayMusicBuffer(AudioSource* current)
{
	for (ALuint buffer : buffers)
	{
		if (ring.Ready() == 0)
			break;
		FillBuffer(buffer, current, "alBufferData failed in PlayMusicBuffer: ");
		alSourceQueueBuffers(source, 1, &buffer);
		ALenum error = alGetError();
		if (error != AL_NO_ERROR)
			ThrowError("alSourceQueueBuffers failed in PlayMusicBuffer: " + GetALErrorName(error));
	}
	alSourcePlay(source);
	ALenum error = alGetError();
	if (error != AL_NO_ERROR)
		ThrowError("alSourcePlay failed in PlayMusicBuffer: " + GetALErrorName(error));
}

void MusicStream::UpdateMusicBuffer(AudioSource* current)
{
	ALint processed = 0;
	alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
	for (; processed > 0 && ring.Ready() > 0; processed--)
	{
		ALuint buffer = 0;
		alSourceUnqueueBuffers(source, 1, &buffer);
		FillBuffer(buffer, current, "alBufferData failed in UpdateMusicBuffer: ");
		alSourceQueueBuffers(source, 1, &buffer);
		ALenum error = alGetError();
		if (error != AL_NO_ERROR)
			ThrowError("alSourceQueueBuffers failed in UpdateMusicBuffer: " + GetALErrorName(error));
	}

	ALint state = AL_INITIAL;
	alGetSourcei(source, AL_SOURCE_STATE, &state);
	// The source stops by itself when it has played its whole queue before a pass came round, and
	// queueing more buffers does not restart it.
	if (state == AL_STOPPED)
	{
		alSourcePlay(source);
		ALenum error = alGetError();
		if (error != AL_NO_ERROR)
			ThrowError("alSourcePlay failed in PlayMusicBuffer: " + GetALErrorName(error));
	}
}
