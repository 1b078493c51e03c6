// The first title's animation data: the reader of its UAnimation layout, the
// key expansion, the loop time and the registry of what was read.
#include "harrypotter/hp1animdata.h"

#include "core/errors.h"
#include "package/meshes.h"
#include "package/objectstream.h"
#include "package/package.h"
#include "package/packagemanager.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace
{
	// The least bytes one entry of each list takes in the data (a compact
	// index or a name takes at least one).
	constexpr uint64_t BoneMinBytes = 1 + 4 + 4;
	constexpr uint64_t MoveMinBytes = 12 + 4 + 8 + 1 + 1;
	constexpr uint64_t TrackMinBytes = 4 + 1 + 1 + 1 + 4 + 4;
	constexpr uint64_t SequenceMinBytes = 1 + 1 + 4 + 4 + 1 + 4;
	constexpr uint64_t NotifyMinBytes = 4 + 1;

	// (π/2)/32767: a stored rotation component is the angle of its sine.
	constexpr float RotationKeyScale = 4.7938363e-5f;

	std::unordered_map<const UAnimation*, std::unique_ptr<HP1AnimData>>& Registry()
	{
		static std::unordered_map<const UAnimation*, std::unique_ptr<HP1AnimData>> registry;
		return registry;
	}

	uint64_t BytesLeft(ObjectStream* stream)
	{
		return uint64_t(stream->GetSize()) - stream->GetPosition();
	}

	// A list's count: zero or less is an empty list; more entries than the
	// rest of the data can hold is the end of the file.
	uint64_t ReadListCount(ObjectStream* stream, uint64_t minItemBytes)
	{
		int32_t count = stream->ReadIndex();
		if (count <= 0)
			return 0;
		if (uint64_t(count) > BytesLeft(stream) / minItemBytes)
			ObjectStream::ThrowEndOfFile();
		return uint64_t(count);
	}

	// The key counts of one track, held from its header until the pools are
	// read.
	struct TrackKeyCounts
	{
		int32_t Rot = 0;
		int32_t Pos = 0;
		int32_t Time = 0;
	};

	int16_t PoolInt16(const Array<uint8_t>& pool, uint64_t at)
	{
		return int16_t(uint16_t(pool[at]) | uint16_t(uint16_t(pool[at + 1]) << 8));
	}

	bool IsFirstTitle(ObjectStream* stream)
	{
		Package* package = stream->GetPackage();
		return package && package->GetPackageManager() && package->GetPackageManager()->GetLaunchInfo().GameExecutableName == "HP";
	}
}

const HP1AnimSequence* HP1AnimData::FindSequence(const NameString& name) const
{
	for (const HP1AnimSequence& sequence : Sequences)
	{
		if (sequence.Name == name)
			return &sequence;
	}
	return nullptr;
}

const HP1AnimMove* HP1AnimData::FindMove(const NameString& name) const
{
	uint64_t count = std::min(Sequences.Count, Moves.Count);
	for (uint64_t i = 0; i < count; i++)
	{
		if (Sequences[i].Name == name)
			return &Moves[i];
	}
	return nullptr;
}

quaternion HP1Anim::ExpandRotationKey(int16_t a, int16_t b, int16_t c)
{
	float x = std::sin(float(a) * RotationKeyScale);
	float y = std::sin(float(b) * RotationKeyScale);
	float z = std::sin(float(c) * RotationKeyScale);
	float w = std::sqrt(std::max(0.0f, 1.0f - x * x - y * y - z * z));
	return quaternion(x, y, z, w);
}

void HP1Anim::ReadKeyPool(ObjectStream* stream, Array<uint8_t>& pool, uint32_t entrySize)
{
	int32_t count = stream->ReadIndex();
	if (count < 0 || uint64_t(count) > BytesLeft(stream) / entrySize)
		ObjectStream::ThrowEndOfFile();
	pool.ResizeForOverwrite(uint64_t(count) * entrySize);
	stream->ReadBytes(pool.Data, pool.Count);
}

float HP1Anim::ComputeLoopTime(const HP1AnimMove& move)
{
	float result = 0.0f;
	for (const HP1AnimTrack& track : move.Tracks)
	{
		uint64_t n = track.KeyTimes.Count;
		if (n <= 1 || n != track.RotKeys.Count)
			continue;
		uint64_t p = track.PosKeys.Count;
		if (p != 1 && p != n)
			return 0.0f;
		const quaternion& first = track.RotKeys[0];
		const quaternion& last = track.RotKeys[n - 1];
		float dot = first.x * last.x + first.y * last.y + first.z * last.z + first.w * last.w;
		if (std::fabs(dot) < 0.99999f)
			return 0.0f;
		if (p == n && length(track.PosKeys[n - 1] - track.PosKeys[0]) > 0.01f)
			return 0.0f;
		float times = 0.0f;
		for (uint64_t i = 1; i < n; i++)
			times += track.KeyTimes[i];
		float sum = track.TimeScale * times;
		if (result == 0.0f)
			result = sum;
		else if (std::fabs(sum - result) > 0.0001f)
			return 0.0f;
	}
	return result > 0.0f && result < move.Duration - 0.0001f ? result : 0.0f;
}

void HP1Anim::ReadAnimationData(UAnimation* animation, ObjectStream* stream)
{
	auto data = std::make_unique<HP1AnimData>();

	uint64_t count = ReadListCount(stream, BoneMinBytes);
	data->Bones.Resize(count);
	for (HP1AnimBone& bone : data->Bones)
	{
		bone.Name = stream->ReadName();
		bone.Reserved = stream->ReadInt32();
		bone.ParentIndex = stream->ReadInt32();
	}

	std::vector<TrackKeyCounts> keyCounts;
	count = ReadListCount(stream, MoveMinBytes);
	data->Moves.Resize(count);
	for (HP1AnimMove& move : data->Moves)
	{
		move.Reserved0 = stream->ReadUInt32();
		move.Reserved1 = stream->ReadUInt32();
		move.Reserved2 = stream->ReadUInt32();
		move.Duration = stream->ReadFloat();
		move.Reserved3 = stream->ReadUInt32();
		move.Reserved4 = stream->ReadUInt32();
		move.ReservedList.Resize(ReadListCount(stream, 4));
		for (int32_t& value : move.ReservedList)
			value = stream->ReadInt32();
		move.Tracks.Resize(ReadListCount(stream, TrackMinBytes));
		for (HP1AnimTrack& track : move.Tracks)
		{
			track.Reserved = stream->ReadInt32();
			TrackKeyCounts counts;
			counts.Rot = stream->ReadIndex();
			counts.Pos = stream->ReadIndex();
			counts.Time = stream->ReadIndex();
			keyCounts.push_back(counts);
			track.PosScale = stream->ReadFloat();
			track.TimeScale = stream->ReadFloat();
		}
	}

	count = ReadListCount(stream, SequenceMinBytes);
	data->Sequences.Resize(count);
	for (HP1AnimSequence& sequence : data->Sequences)
	{
		sequence.Name = stream->ReadName();
		sequence.Group = stream->ReadName();
		sequence.StartFrame = stream->ReadInt32();
		sequence.NumFrames = stream->ReadInt32();
		sequence.Notifies.Resize(ReadListCount(stream, NotifyMinBytes));
		for (HP1AnimNotify& notify : sequence.Notifies)
		{
			notify.Time = stream->ReadFloat();
			notify.Function = stream->ReadName();
		}
		sequence.Rate = stream->ReadFloat();
	}

	Array<uint8_t> rotPool, posPool, timePool;
	ReadKeyPool(stream, rotPool, 6);
	ReadKeyPool(stream, posPool, 6);
	ReadKeyPool(stream, timePool, 1);

	// Every track takes its keys from the three pools in turn, in move and
	// track order; a negative count takes none.
	const int64_t rotEntries = int64_t(rotPool.Count / 6);
	const int64_t posEntries = int64_t(posPool.Count / 6);
	const int64_t timeEntries = int64_t(timePool.Count);
	int64_t rotCursor = 0, posCursor = 0, timeCursor = 0;
	size_t trackIndex = 0;
	for (HP1AnimMove& move : data->Moves)
	{
		for (HP1AnimTrack& track : move.Tracks)
		{
			const TrackKeyCounts& counts = keyCounts[trackIndex++];
			if (rotEntries < rotCursor + counts.Rot || posEntries < posCursor + counts.Pos || timeEntries < timeCursor + counts.Time)
				ThrowError("HP1 UAnimation key pool overflow in " + animation->Name.ToString());

			const int64_t rotTaken = std::max(counts.Rot, 0);
			track.RotKeys.Reserve(uint64_t(rotTaken));
			for (int64_t i = 0; i < rotTaken; i++)
			{
				uint64_t at = uint64_t(rotCursor + i) * 6;
				track.RotKeys.Add(ExpandRotationKey(PoolInt16(rotPool, at), PoolInt16(rotPool, at + 2), PoolInt16(rotPool, at + 4)));
			}
			rotCursor += rotTaken;

			const int64_t posTaken = std::max(counts.Pos, 0);
			const float posFactor = track.PosScale / 32767.0f;
			track.PosKeys.Reserve(uint64_t(posTaken));
			for (int64_t i = 0; i < posTaken; i++)
			{
				uint64_t at = uint64_t(posCursor + i) * 6;
				track.PosKeys.Add(vec3(float(PoolInt16(posPool, at)) * posFactor, float(PoolInt16(posPool, at + 2)) * posFactor,
					float(PoolInt16(posPool, at + 4)) * posFactor));
			}
			posCursor += posTaken;

			const int64_t timeTaken = std::max(counts.Time, 0);
			track.KeyTimes.Reserve(uint64_t(timeTaken));
			for (int64_t i = 0; i < timeTaken; i++)
				track.KeyTimes.Add(float(timePool[uint64_t(timeCursor + i)]));
			timeCursor += timeTaken;
		}
		move.LoopTime = ComputeLoopTime(move);
	}

	Registry()[animation] = std::move(data);
}

void HP1Anim::LoadStoryAnimation(UAnimation* animation, ObjectStream* stream)
{
	if (IsFirstTitle(stream))
		ReadAnimationData(animation, stream);
	else
	{
		// The table is kept by address: an animation of another game may
		// live where one of the first title's was given back (a level left,
		// an earlier Engine of this process), and must not find its data.
		Registry().erase(animation);
	}
}

const HP1AnimData* HP1Anim::FindAnimData(const UAnimation* animation)
{
	auto& registry = Registry();
	auto it = registry.find(animation);
	return it != registry.end() ? it->second.get() : nullptr;
}

const HP1AnimData* HP1Anim::GetAnimData(UAnimation* animation)
{
	if (!animation)
		return nullptr;
	animation->LoadNow();
	return FindAnimData(animation);
}
