// Skeletal meshes (wedges, points, bones, weights and the weapon attachment
// after the level-of-detail data) and skeletal animations, whose data the two
// story titles hand to their own loader.

#include "package/meshes.h"

#include "core/errors.h"
#include "core/logger.h"
#include "package/objectstream.h"
#include "package/objectstreamwriter.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/storedcount.h"

#include <limits>
#include <utility>

namespace
{
	// Least stored size of one entry, which ReadStoredCount divides into the bytes left. It must
	// not exceed what a real entry can take, or good data is refused.
	constexpr uint64_t BoneMinBytes = 57;
	// One byte for the shortest name index and two 4-byte integers: 1 + 4 + 4. With 100 bytes
	// left, 100 / 9 = 11, so a count of 12 raises.
	constexpr uint64_t AnimBoneMinBytes = 9;
	// Four bytes of flags and three counts of one byte each, as a track without keys stores them:
	// 4 + 3.
	constexpr uint64_t TrackMinBytes = 7;
	// The added track is the root track, which a move stores even when its track list is empty.
	// The 26 covers the floats, the two integers and one byte for each of the two list counts.
	constexpr uint64_t MoveMinBytes = 26 + TrackMinBytes;

	// A function-local static is built on first use, so a loader can be installed during another
	// file's static initialisation. The reference lets InstallLoader assign to it.
	HP1Anim::Loader& InstalledLoader()
	{
		static HP1Anim::Loader loader;
		return loader;
	}

	bool IsStoryTitle(Package* package)
	{
		// Without a package or manager the title is unknown, and the object is treated as having
		// the common layout.
		if (!package || !package->GetPackageManager())
			return false;
		const std::string& id = package->GetPackageManager()->GetLaunchInfo().GameExecutableName;
		return id == "HP" || id == "Game";
	}

	void WriteCount(ObjectStreamWriter* stream, uint64_t count)
	{
		// A larger count would turn negative in the cast below, and ReadStoredCount refuses
		// negative counts on loading.
		if (count > uint64_t(std::numeric_limits<int32_t>::max()))
			ThrowError("Too many skeletal entries to save");
		stream->WriteIndex(int32_t(count));
	}

	vec3 ReadVec3(ObjectStream* stream)
	{
		// Three separate statements fix the order of the reads. As constructor arguments they
		// could be evaluated in any order, which would mix up the components.
		float x = stream->ReadFloat();
		float y = stream->ReadFloat();
		float z = stream->ReadFloat();
		return vec3(x, y, z);
	}

	void WriteVec3(ObjectStreamWriter* stream, const vec3& v)
	{
		stream->WriteFloat(v.x);
		stream->WriteFloat(v.y);
		stream->WriteFloat(v.z);
	}

	void ReadPoints(ObjectStream* stream, Array<vec3>& points, const char* what)
	{
		int32_t count = ReadStoredCount(stream, 12, what);
		// Emptying the array first keeps a repeated read from appending to old points. The
		// reservation is bounded, because the count was checked against the bytes left at 12 bytes
		// a point.
		points.Resize(0);
		points.Reserve(uint64_t(count));
		for (int32_t i = 0; i < count; i++)
			points.Add(ReadVec3(stream));
	}

	void WritePoints(ObjectStreamWriter* stream, const Array<vec3>& points)
	{
		WriteCount(stream, points.Count);
		for (const vec3& p : points)
			WriteVec3(stream, p);
	}

	// Reads flags, rotation keys, position keys and key times. Each list has a count of its own,
	// and nothing here requires the three to agree, so code that pairs them by index must check
	// their lengths.
	void ReadTrack(ObjectStream* stream, AnimTrack& track)
	{
		track.TrackFlags = stream->ReadInt32();
		int32_t count = ReadStoredCount(stream, 16, "Animation rotation key");
		track.RotationKeys.Resize(uint64_t(count));
		for (quaternion& key : track.RotationKeys)
		{
			key.x = stream->ReadFloat();
			key.y = stream->ReadFloat();
			key.z = stream->ReadFloat();
			key.w = stream->ReadFloat();
		}
		ReadPoints(stream, track.PositionKeys, "Animation position key");
		count = ReadStoredCount(stream, 4, "Animation key time");
		track.KeyTimes.Resize(uint64_t(count));
		for (float& time : track.KeyTimes)
			time = stream->ReadFloat();
	}

	// Has to mirror ReadTrack field by field, since the format has no markers by which a reader
	// could find its place again.
	void WriteTrack(ObjectStreamWriter* stream, const AnimTrack& track)
	{
		stream->WriteInt32(track.TrackFlags);
		WriteCount(stream, track.RotationKeys.Count);
		for (const quaternion& key : track.RotationKeys)
		{
			stream->WriteFloat(key.x);
			stream->WriteFloat(key.y);
			stream->WriteFloat(key.z);
			stream->WriteFloat(key.w);
		}
		WritePoints(stream, track.PositionKeys);
		WriteCount(stream, track.KeyTimes.Count);
		for (float time : track.KeyTimes)
			stream->WriteFloat(time);
	}
}

void HP1Anim::InstallLoader(Loader loader)
{
	// Replaces the loader installed before; an empty one brings back the logging fallback of
	// LoadAnimation.
	InstalledLoader() = std::move(loader);
}

void HP1Anim::LoadAnimation(UAnimation* animation, ObjectStream* stream)
{
	// Without a loader this only logs: nothing is read from the stream and the animation's fields
	// stay as they were.
	const Loader& loader = InstalledLoader();
	if (loader)
		loader(animation, stream);
	else
		LogUnimplemented("Story title animation loading");
}

void USkeletalMesh::Load(ObjectStream* stream)
{
	// The base class's data lies in front, so the stream stands at the wedge count only after this
	// call.
	ULodMesh::Load(stream);

	// A wedge takes 12 bytes: two 16-bit values and two floats.
	int32_t count = ReadStoredCount(stream, 12, "Skeletal wedge");
	SkeletalWedges.Resize(uint64_t(count));
	for (SkeletalWedge& wedge : SkeletalWedges)
	{
		wedge.Vertex = stream->ReadUInt16();
		wedge.WedgeFlags = stream->ReadUInt16();
		wedge.U = stream->ReadFloat();
		wedge.V = stream->ReadFloat();
	}

	ReadPoints(stream, SkeletalPoints, "Skeletal point");

	count = ReadStoredCount(stream, BoneMinBytes, "Skeletal bone");
	Bones.Resize(uint64_t(count));
	for (MeshBone& bone : Bones)
	{
		bone.Name = stream->ReadName();
		bone.BoneFlags = stream->ReadUInt32();
		for (float& value : bone.BoneFloats)
			value = stream->ReadFloat();
		bone.BoneInt1 = stream->ReadInt32();
		bone.BoneInt2 = stream->ReadInt32();
	}

	// The two weight lists differ in record size, at least 8 bytes here and 4 in the next, so
	// their order can't be swapped.
	count = ReadStoredCount(stream, 8, "Skeletal weight");
	WeightRecordsA.Resize(uint64_t(count));
	for (WeightRecordA& record : WeightRecordsA)
	{
		for (int16_t& value : record.Values)
			value = stream->ReadInt16();
	}

	count = ReadStoredCount(stream, 4, "Skeletal weight");
	WeightRecordsB.Resize(uint64_t(count));
	for (WeightRecordB& record : WeightRecordsB)
	{
		for (int16_t& value : record.Values)
			value = stream->ReadInt16();
	}

	ReadPoints(stream, SecondPoints, "Skeletal point");
	SkeletalInt1 = stream->ReadInt32();
	Animation = stream->ReadObject<UAnimation>();
	WeaponBoneIndex = stream->ReadInt32();
	// The origin comes before the three axes in the file; Save writes the same order.
	WeaponCoords.Origin = ReadVec3(stream);
	WeaponCoords.XAxis = ReadVec3(stream);
	WeaponCoords.YAxis = ReadVec3(stream);
	WeaponCoords.ZAxis = ReadVec3(stream);
}

int32_t USkeletalMesh::FindBone(const NameString& name)
{
	// The bones may not have been read yet, and searching before the load would miss them. The
	// search then goes from the front, so with duplicate names the lowest index is returned.
	LoadNow();
	for (uint64_t i = 0; i < Bones.Count; i++)
	{
		if (Bones[i].Name == name)
			return int32_t(i);
	}
	return -1;
}

// Writes the fields in exactly the order Load reads them; a change to one needs the same change in
// the other.
void USkeletalMesh::Save(ObjectStreamWriter* stream)
{
	ULodMesh::Save(stream);

	WriteCount(stream, SkeletalWedges.Count);
	for (const SkeletalWedge& wedge : SkeletalWedges)
	{
		// The casts keep the bits: a vertex of 65535 is written as -1, the same two bytes, and
		// ReadUInt16 gives 65535 back.
		stream->WriteInt16(int16_t(wedge.Vertex));
		stream->WriteInt16(int16_t(wedge.WedgeFlags));
		stream->WriteFloat(wedge.U);
		stream->WriteFloat(wedge.V);
	}

	WritePoints(stream, SkeletalPoints);

	WriteCount(stream, Bones.Count);
	for (const MeshBone& bone : Bones)
	{
		stream->WriteName(bone.Name);
		stream->WriteInt32(int32_t(bone.BoneFlags));
		for (float value : bone.BoneFloats)
			stream->WriteFloat(value);
		stream->WriteInt32(bone.BoneInt1);
		stream->WriteInt32(bone.BoneInt2);
	}

	WriteCount(stream, WeightRecordsA.Count);
	for (const WeightRecordA& record : WeightRecordsA)
	{
		for (int16_t value : record.Values)
			stream->WriteInt16(value);
	}

	WriteCount(stream, WeightRecordsB.Count);
	for (const WeightRecordB& record : WeightRecordsB)
	{
		for (int16_t value : record.Values)
			stream->WriteInt16(value);
	}

	WritePoints(stream, SecondPoints);
	stream->WriteInt32(SkeletalInt1);
	stream->WriteObject(Animation);
	stream->WriteInt32(WeaponBoneIndex);
	WriteVec3(stream, WeaponCoords.Origin);
	WriteVec3(stream, WeaponCoords.XAxis);
	WriteVec3(stream, WeaponCoords.YAxis);
	WriteVec3(stream, WeaponCoords.ZAxis);
}

void UAnimation::Load(ObjectStream* stream)
{
	UObject::Load(stream);
	// This has to be decided before the first count is read, because the installed loader expects
	// the stream right behind the UObject data. AnimBones and Moves are not filled on that path.
	if (IsStoryTitle(stream->GetPackage()))
	{
		HP1Anim::LoadAnimation(this, stream);
		return;
	}

	int32_t count = ReadStoredCount(stream, AnimBoneMinBytes, "Animation bone");
	AnimBones.Resize(uint64_t(count));
	for (AnimationBone& bone : AnimBones)
	{
		bone.Name = stream->ReadName();
		bone.BoneValue1 = stream->ReadInt32();
		bone.BoneValue2 = stream->ReadInt32();
	}

	// At least 33 bytes a move, so 100 bytes left allow at most 3 moves before anything is
	// allocated.
	count = ReadStoredCount(stream, MoveMinBytes, "Animation move");
	Moves.Resize(uint64_t(count));
	for (AnimMove& move : Moves)
	{
		for (float& value : move.MoveFloats)
			value = stream->ReadFloat();
		move.MoveInt1 = stream->ReadInt32();
		move.MoveInt2 = stream->ReadInt32();
		// The lists inside a move are checked again on their own, as the check on the move count
		// only covered their smallest size.
		int32_t indexCount = ReadStoredCount(stream, 4, "Animation bone index");
		move.BoneIndexList.Resize(uint64_t(indexCount));
		for (int32_t& index : move.BoneIndexList)
			index = stream->ReadInt32();
		int32_t trackCount = ReadStoredCount(stream, TrackMinBytes, "Animation track");
		move.Tracks.Resize(uint64_t(trackCount));
		for (AnimTrack& track : move.Tracks)
			ReadTrack(stream, track);
		// The root track follows the list without a count and is not part of Tracks.
		ReadTrack(stream, move.RootTrack);
	}
}

void UAnimation::Save(ObjectStreamWriter* stream)
{
	UObject::Save(stream);
	if (IsStoryTitle(Package))
	{
		// That data lives with the story loader, not in these fields.
		stream->WriteIndex(0);
		// With the zero before it, this stands where the common layout has its bone and move
		// counts, both empty.
		stream->WriteIndex(0);
		return;
	}

	WriteCount(stream, AnimBones.Count);
	for (const AnimationBone& bone : AnimBones)
	{
		stream->WriteName(bone.Name);
		stream->WriteInt32(bone.BoneValue1);
		stream->WriteInt32(bone.BoneValue2);
	}

	WriteCount(stream, Moves.Count);
	for (const AnimMove& move : Moves)
	{
		for (float value : move.MoveFloats)
			stream->WriteFloat(value);
		stream->WriteInt32(move.MoveInt1);
		stream->WriteInt32(move.MoveInt2);
		WriteCount(stream, move.BoneIndexList.Count);
		for (int32_t index : move.BoneIndexList)
			stream->WriteInt32(index);
		WriteCount(stream, move.Tracks.Count);
		for (const AnimTrack& track : move.Tracks)
			WriteTrack(stream, track);
		// Written even when Tracks is empty, since Load reads it for every move.
		WriteTrack(stream, move.RootTrack);
	}
}
