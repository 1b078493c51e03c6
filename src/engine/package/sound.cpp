// Sound: the encoded sound file kept in a package, with its format name and,
// in the second story title, the values that title stores beside it.

#include "package/sounds.h"

#include "core/errors.h"
#include "package/objectstream.h"
#include "package/objectstreamwriter.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/storedcount.h"

#include <limits>

namespace
{
	// The data carries a skip offset above this version.
	constexpr int32_t SkipOffsetAbove = 62;
	// The second story title's XA values, each stored above its version.
	constexpr int32_t SampleCountAbove = 76;
	// The limits are exclusive: version 77 stores the sample count but no channels, 78 adds the
	// channel pair, and 79 the sample rate as well.
	constexpr int32_t ChannelsAbove = 77;
	constexpr int32_t SampleRateAbove = 78;

	bool IsSecondStoryTitle(UObject* object)
	{
		Package* package = object->Package;
		return package && package->GetPackageManager() && package->GetPackageManager()->GetLaunchInfo().IsHP2();
	}

	void ReadBlock(ObjectStream* stream, Array<uint8_t>& bytes, const char* what)
	{
		// At one byte an item, the length can't exceed what the export still holds.
		int32_t length = ReadStoredCount(stream, 1, what);
		bytes.Resize(uint64_t(length));
		if (length > 0)
			stream->ReadBytes(bytes.Data, uint64_t(length));
	}

	void WriteBlock(ObjectStreamWriter* stream, const Array<uint8_t>& bytes, bool skipOffset)
	{
		// The offset is opened before the length, so it spans both the length and the bytes.
		if (skipOffset)
			stream->BeginSkipOffset();
		stream->WriteIndex(int32_t(bytes.Count));
		if (bytes.Count)
			stream->WriteBytes(bytes.Data, bytes.Count);
		if (skipOffset)
			stream->EndSkipOffset();
	}
}

void USound::Load(ObjectStream* stream)
{
	UObject::Load(stream);
	Format = stream->ReadName();
	int32_t version = stream->GetVersion();
	bool storyTitle = IsSecondStoryTitle(this);
	if (storyTitle)
	{
		HeaderValues[0] = stream->ReadInt32();
		HeaderValues[1] = stream->ReadInt32();
		// Values that the version lacks are not touched, so in a new object they stay 0.
		if (version > SampleCountAbove)
			HeaderValues[2] = stream->ReadInt32();
		if (version > ChannelsAbove)
		{
			HeaderValues[3] = stream->ReadInt32();
			HeaderValues[4] = stream->ReadInt32();
		}
		if (version > SampleRateAbove)
			HeaderValues[5] = stream->ReadInt32();
	}
	// The offset is read only to move past it; the length in front of the data is enough to load
	// it.
	if (version > SkipOffsetAbove)
		stream->ReadInt32();
	ReadBlock(stream, Data, "Sound data byte");
	// The test looks at bit 7 of HeaderValues[0], so it works only after the header was read. This
	// second offset does not depend on the version.
	if (storyTitle && HasLipEnvelope())
	{
		stream->ReadInt32();
		ReadBlock(stream, ExtraData, "Lip envelope byte");
	}
}

void USound::Save(ObjectStreamWriter* stream)
{
	UObject::Save(stream);
	constexpr uint64_t limit = uint64_t(std::numeric_limits<int32_t>::max());
	// Checked before WriteBlock, which casts the lengths to int32_t without a test of its own.
	if (Data.Count > limit || ExtraData.Count > limit)
		ThrowError("Sound " + Name.ToString() + " too large to save");
	stream->WriteName(Format);
	int32_t version = stream->GetVersion();
	bool storyTitle = IsSecondStoryTitle(this);
	if (storyTitle)
	{
		stream->WriteInt32(HeaderValues[0]);
		stream->WriteInt32(HeaderValues[1]);
		if (version > SampleCountAbove)
			stream->WriteInt32(HeaderValues[2]);
		if (version > ChannelsAbove)
		{
			stream->WriteInt32(HeaderValues[3]);
			stream->WriteInt32(HeaderValues[4]);
		}
		if (version > SampleRateAbove)
			stream->WriteInt32(HeaderValues[5]);
	}
	WriteBlock(stream, Data, version > SkipOffsetAbove);
	// The flag decides, not ExtraData: with bit 7 set an empty envelope still writes its offset
	// and a zero length, because Load will read both.
	if (storyTitle && HasLipEnvelope())
		WriteBlock(stream, ExtraData, true);
}

namespace
{
	USound::Decoder& InstalledDecoder()
	{
		static USound::Decoder decoder = nullptr;
		return decoder;
	}
}

float USound::GetDuration()
{
	// Zero doubles as the mark for not decoded, so a sound whose decoding leaves 0 is decoded
	// again at the next call.
	if (Duration == 0.0f && InstalledDecoder())
		InstalledDecoder()(this);
	return Duration;
}

void USound::InstallDecoder(Decoder decoder)
{
	// Sounds that already have a duration keep it; the new decoder is used only for those still at
	// 0.
	InstalledDecoder() = decoder;
}
