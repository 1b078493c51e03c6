#pragma once

#include <AL/al.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class AudioSource;

// A fixed ring of sample blocks: filled by the music thread from its source,
// then handed to OpenAL one by one. The free block to fill next is always the
// one at slot (head + ready) mod count; taking a ready block advances the head.
class MusicBlockRing
{
public:
	MusicBlockRing(int blockCount, int blockSize);

	int BlockCount() const { return blockCount; }
	int BlockSize() const { return blockSize; }
	int Ready() const { return ready; }
	bool Full() const { return ready == blockCount; }

	// The block to fill next; only while the ring is not full.
	float* FreeBlock() { return slots[(head + ready) % blockCount]; }
	void MarkFilled() { ready++; }
	// The oldest filled block; only while one is ready.
	float* TakeReady();
	// Forgets the filled blocks (they belong to a stream that ended).
	void Clear() { ready = 0; }

private:
	int blockCount;
	int blockSize;
	std::vector<float> storage;
	std::vector<float*> slots;
	int head = 0;
	int ready = 0;
};

// The music of one OpenAL device: a thread of its own pulls samples from the
// current source, feeds them to the music source through a fixed set of
// queued buffers, restarts the stream after an error and gives a track up
// after five failures in a row. It wakes every 5 ms.
//
// Locks: the stream mutex guards the quit flag and the hand-over of a new
// source; the device mutex (the device's own) guards every OpenAL call. When
// both are held the stream mutex is taken first. Decoding runs without the
// device mutex.
class MusicStream
{
public:
	using Clock = std::chrono::steady_clock;
	// How the thread waits: between passes, and after a failed pass.
	using SleepFunction = std::function<void(std::chrono::nanoseconds)>;
	// Run under the device mutex once every pass (the device's output check).
	using PassFunction = std::function<void(Clock::time_point now)>;

	MusicStream(std::mutex& deviceMutex, int bufferCount, int bufferSize, SleepFunction sleep = {});
	~MusicStream();
	MusicStream(const MusicStream&) = delete;
	MusicStream& operator=(const MusicStream&) = delete;

	// The music source (never positioned) and its buffers; in a current context.
	void CreateALObjects();
	void DeleteALObjects();

	void Start(PassFunction everyPass);
	// Ends the thread and waits for it; the current source goes with it.
	void Stop();

	// Hands a source over (null stops the music); the thread takes it on its
	// next pass. A source handed over earlier and not yet taken is dropped.
	void PlayMusic(std::unique_ptr<AudioSource> source);

	ALuint SourceName() const { return source; }

private:
	void Run();
	void RunPass(std::unique_ptr<AudioSource>& current);
	void Refill(AudioSource* current);
	void PlayMusicBuffer(AudioSource* current);
	void UpdateMusicBuffer(AudioSource* current);
	void FillBuffer(ALuint buffer, AudioSource* current, const char* failure);
	void StopAndDetach();

	std::mutex& deviceMutex;
	SleepFunction sleep;
	PassFunction everyPass;

	std::mutex streamMutex;
	bool quit = false;
	std::unique_ptr<AudioSource> pending;
	bool musicChanged = false;
	std::thread thread;

	MusicBlockRing ring;
	ALuint source = 0;
	std::vector<ALuint> buffers;

	// The music thread's own state.
	bool started = false;
	int failures = 0;
};
