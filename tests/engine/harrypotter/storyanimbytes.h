#pragma once

// Animation exports of the first title built byte by byte in its layout (the
// data the tests have holds none): the end of the tagged properties, the
// bone, move and sequence lists, then the three key pools.

#include "packagefixture.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace storytest
{
	using pkgtest::Bytes;

	inline void PutFloat(Bytes& out, float v)
	{
		uint32_t bits;
		std::memcpy(&bits, &v, 4);
		pkgtest::PutI32(out, int32_t(bits));
	}

	struct BoneSpec
	{
		int32_t Name;
		int32_t Reserved;
		int32_t Parent;
	};

	struct TrackSpec
	{
		int32_t RotKeys;
		int32_t PosKeys;
		int32_t TimeKeys;
		float PosScale = 1.0f;
		float TimeScale = 1.0f;
		int32_t Reserved = 0;
	};

	struct MoveSpec
	{
		float Duration;
		std::vector<TrackSpec> Tracks = {};
		std::vector<int32_t> ReservedList = {};
	};

	struct NotifySpec
	{
		float Time;
		int32_t Function;
	};

	struct SequenceSpec
	{
		int32_t Name;
		int32_t Group = 0;
		int32_t StartFrame = 0;
		int32_t NumFrames = 1;
		float Rate = 30.0f;
		std::vector<NotifySpec> Notifies = {};
	};

	// A stored key: three int16 (sines of angles for rotations, fractions of
	// PosScale for positions).
	using Key = std::array<int16_t, 3>;

	// The data of an animation export; names are indices into the package's
	// name table (0 is None). The bone and pool counts can be given other
	// values than the entries written.
	struct AnimSpec
	{
		std::vector<BoneSpec> Bones;
		std::vector<MoveSpec> Moves;
		std::vector<SequenceSpec> Sequences;
		std::vector<Key> RotKeys;
		std::vector<Key> PosKeys;
		std::vector<uint8_t> TimeKeys;
		std::optional<int64_t> BoneCount, RotCount, PosCount, TimeCount;

		Bytes Build() const
		{
			Bytes out;
			pkgtest::PutIndex(out, 0);
			pkgtest::PutIndex(out, BoneCount.value_or(int64_t(Bones.size())));
			for (const BoneSpec& bone : Bones)
			{
				pkgtest::PutIndex(out, bone.Name);
				pkgtest::PutI32(out, bone.Reserved);
				pkgtest::PutI32(out, bone.Parent);
			}
			pkgtest::PutIndex(out, int64_t(Moves.size()));
			int32_t reserved = 100;
			for (const MoveSpec& move : Moves)
			{
				for (int i = 0; i < 3; i++)
					pkgtest::PutI32(out, reserved++);
				PutFloat(out, move.Duration);
				for (int i = 0; i < 2; i++)
					pkgtest::PutI32(out, reserved++);
				pkgtest::PutIndex(out, int64_t(move.ReservedList.size()));
				for (int32_t value : move.ReservedList)
					pkgtest::PutI32(out, value);
				pkgtest::PutIndex(out, int64_t(move.Tracks.size()));
				for (const TrackSpec& track : move.Tracks)
				{
					pkgtest::PutI32(out, track.Reserved);
					pkgtest::PutIndex(out, track.RotKeys);
					pkgtest::PutIndex(out, track.PosKeys);
					pkgtest::PutIndex(out, track.TimeKeys);
					PutFloat(out, track.PosScale);
					PutFloat(out, track.TimeScale);
				}
			}
			pkgtest::PutIndex(out, int64_t(Sequences.size()));
			for (const SequenceSpec& sequence : Sequences)
			{
				pkgtest::PutIndex(out, sequence.Name);
				pkgtest::PutIndex(out, sequence.Group);
				pkgtest::PutI32(out, sequence.StartFrame);
				pkgtest::PutI32(out, sequence.NumFrames);
				pkgtest::PutIndex(out, int64_t(sequence.Notifies.size()));
				for (const NotifySpec& notify : sequence.Notifies)
				{
					PutFloat(out, notify.Time);
					pkgtest::PutIndex(out, notify.Function);
				}
				PutFloat(out, sequence.Rate);
			}
			pkgtest::PutIndex(out, RotCount.value_or(int64_t(RotKeys.size())));
			for (const Key& key : RotKeys)
			{
				for (int16_t v : key)
					pkgtest::PutI16(out, v);
			}
			pkgtest::PutIndex(out, PosCount.value_or(int64_t(PosKeys.size())));
			for (const Key& key : PosKeys)
			{
				for (int16_t v : key)
					pkgtest::PutI16(out, v);
			}
			pkgtest::PutIndex(out, TimeCount.value_or(int64_t(TimeKeys.size())));
			for (uint8_t t : TimeKeys)
				pkgtest::PutU8(out, t);
			return out;
		}
	};
}
