// Textures: the mip levels stored after the tagged property list, and the
// animation step that the renderer runs once per drawn frame.

#include "package/textures.h"

#include "core/errors.h"
#include "package/objectstream.h"
#include "package/objectstreamwriter.h"
#include "package/packagestream.h"
#include "package/storedcount.h"

#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace
{
	// Compact-index length (at least one byte), width, height, UBits, VBits.
	constexpr uint64_t LevelRecordBytes = 1 + 4 + 4 + 1 + 1;
	constexpr uint64_t SkipOffsetBytes = 4;

	// The frames that one UpdateAnimation call runs at most.
	constexpr int MaxFramesPerUpdate = 11;
	constexpr float DefaultFrameRate = 25.0f;

	// Plain levels carry skip offsets from version 63, compressed ones from 68.
	constexpr int32_t PlainSkipOffsetVersion = 63;
	constexpr int32_t CompressedSkipOffsetVersion = 68;

	void LoadLevels(ObjectStream* stream, Array<MipLevel>& levels, bool skipOffsets)
	{
		uint8_t count = stream->ReadUInt8();
		CheckStoredCount(stream, count, LevelRecordBytes + (skipOffsets ? SkipOffsetBytes : 0), "Mip level");
		levels.Resize(count);
		// Where package files are mapped, the pixels of an export stay where
		// they lie in its file's bytes, which the levels then share; the
		// pixels of any other stream are copied.
		const bool share = stream->GetFileExport() >= 0 && PackageFileBytes::MapsFiles();
		for (MipLevel& level : levels)
		{
			if (skipOffsets)
				stream->ReadInt32();
			int32_t length = ReadStoredCount(stream, 1, "Mip data byte");
			std::string_view pixels = stream->ReadView(uint64_t(length));
			const uint8_t* bytes = reinterpret_cast<const uint8_t*>(pixels.data());
			if (share)
			{
				level.Data.ShareForLoad(stream->GetDataOwner(), bytes, pixels.size());
			}
			else
			{
				level.Data.AllocateForLoad(pixels.size());
				if (!pixels.empty())
					std::memcpy(level.Data.Data, bytes, pixels.size());
			}
			level.Width = stream->ReadInt32();
			level.Height = stream->ReadInt32();
			level.UBits = stream->ReadUInt8();
			level.VBits = stream->ReadUInt8();
		}
	}

	void SaveLevels(ObjectStreamWriter* stream, UTexture* texture, const Array<MipLevel>& levels, bool skipOffsets)
	{
		// The count is one byte: more levels than that could not be read back.
		if (levels.Count > std::numeric_limits<uint8_t>::max())
			ThrowError("Texture " + texture->Name.ToString() + " has " + std::to_string(levels.Count) + " mip levels; at most 255 can be saved");
		stream->WriteUInt8(uint8_t(levels.Count));
		for (const MipLevel& level : levels)
		{
			if (level.Data.Count > uint64_t(std::numeric_limits<int32_t>::max()))
				ThrowError("Mip level of texture " + texture->Name.ToString() + " too large to save");
			if (skipOffsets)
				stream->BeginSkipOffset();
			stream->WriteIndex(int32_t(level.Data.Count));
			stream->WriteBytes(level.Data.Data, level.Data.Count);
			if (skipOffsets)
				stream->EndSkipOffset();
			stream->WriteInt32(level.Width);
			stream->WriteInt32(level.Height);
			stream->WriteUInt8(uint8_t(level.UBits));
			stream->WriteUInt8(uint8_t(level.VBits));
		}
	}
}

bool UTexture::HasCompressedLevels()
{
	static const NameString hasComp("bHasComp");
	return HasProperty(hasComp) && GetBoolPropertyByName(hasComp);
}

void UTexture::Load(ObjectStream* stream)
{
	UObject::Load(stream);
	LoadTextureData(stream);
}

void UTexture::LoadTextureData(ObjectStream* stream)
{
	static const NameString format("Format");
	static const NameString compFormat("CompFormat");

	int32_t version = stream->GetVersion();
	LoadLevels(stream, Mips, version >= PlainSkipOffsetVersion);
	if (HasCompressedLevels())
	{
		LoadLevels(stream, CompMips, version >= CompressedSkipOffsetVersion);
		Format = GetBytePropertyByName(compFormat);
		Mipmaps = CompMips;
	}
	else
	{
		Format = GetBytePropertyByName(format);
		Mipmaps = Mips;
	}
}

void UTexture::Save(ObjectStreamWriter* stream)
{
	UObject::Save(stream);
	SaveTextureData(stream);
}

void UTexture::SaveTextureData(ObjectStreamWriter* stream)
{
	int32_t version = stream->GetVersion();
	SaveLevels(stream, this, Mips, version >= PlainSkipOffsetVersion);
	if (HasCompressedLevels())
		SaveLevels(stream, this, CompMips, version >= CompressedSkipOffsetVersion);
}

void UTexture::UpdateAnimation(float seconds)
{
	if (!Primed)
	{
		uint8_t primeCount = PrimeCount();
		for (int i = 0; i < primeCount; i++)
		{
			TextureChanged = false;
			UpdateFrame();
		}
		PrimeCurrent() = primeCount;
		Primed = true;
	}

	float rate = MaxFrameRate();
	// Also taken when the rate is not a number.
	if (!(rate > 0.0f))
		rate = DefaultFrameRate;

	float& accumulator = Accumulator();
	accumulator += seconds;

	float period = 1.0f / rate;
	for (int frames = 1; accumulator > period; frames++)
	{
		UpdateFrame();
		accumulator -= period;
		if (frames == MaxFramesPerUpdate)
		{
			// Behind by more than the frames allowed: the time left is dropped.
			accumulator = 0.0f;
			break;
		}
	}
}

void UTexture::UpdateFrame()
{
	// AnimCurrent and AnimNext are texture references; anything else found
	// there (damaged data) counts as None.
	UTexture* current = TryCast<UTexture>(AnimCurrent());
	if (!current)
		current = this;
	UTexture* next = TryCast<UTexture>(current->AnimNext());
	AnimCurrent() = next ? next : this;
}
