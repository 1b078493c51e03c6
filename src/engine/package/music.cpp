// Music: the encoded music file kept in a package, with its format name.

#include "package/sounds.h"

#include "core/errors.h"
#include "package/objectstream.h"
#include "package/objectstreamwriter.h"
#include "package/storedcount.h"

#include <limits>

namespace
{
	// The data carries a skip offset from this version.
	constexpr int32_t SkipOffsetVersion = 62;
}

void UMusic::Load(ObjectStream* stream)
{
	UObject::Load(stream);
	Format = stream->ReadName();
	if (stream->GetVersion() >= SkipOffsetVersion)
		stream->ReadInt32();
	int32_t length = ReadStoredCount(stream, 1, "Music data byte");
	Data.Resize(uint64_t(length));
	stream->ReadBytes(Data.Data, uint64_t(length));
}

void UMusic::Save(ObjectStreamWriter* stream)
{
	UObject::Save(stream);
	if (Data.Count > uint64_t(std::numeric_limits<int32_t>::max()))
		ThrowError("Music " + Name.ToString() + " too large to save");
	stream->WriteName(Format);
	bool skipOffset = stream->GetVersion() >= SkipOffsetVersion;
	if (skipOffset)
		stream->BeginSkipOffset();
	stream->WriteIndex(int32_t(Data.Count));
	stream->WriteBytes(Data.Data, Data.Count);
	if (skipOffset)
		stream->EndSkipOffset();
}
