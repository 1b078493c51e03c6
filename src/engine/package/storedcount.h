#pragma once

#include "core/errors.h"
#include "package/objectstream.h"
#include "package/package.h"

#include <cstdint>
#include <string>

// Counts and lengths that resource data stores before its items. They come
// from untrusted files, so each is checked against the bytes that the export
// still holds before anything is allocated for it.

// The object a stream reads, for messages: "Package.Object".
inline std::string StreamObjectName(ObjectStream* stream)
{
	Package* package = stream->GetPackage();
	std::string packageName = package ? package->GetPackageName().ToString() : std::string("None");
	return packageName + "." + stream->GetObjectName().ToString();
}

// Raises unless count items of at least minItemBytes each fit in the rest of
// the export; what names the count in the message ("Mip level").
inline void CheckStoredCount(ObjectStream* stream, int64_t count, uint64_t minItemBytes, const char* what)
{
	if (count < 0)
		ThrowError("Negative " + std::string(what) + " count " + std::to_string(count) + " in " + StreamObjectName(stream));
	uint64_t remaining = uint64_t(stream->GetSize()) - stream->GetPosition();
	if (minItemBytes > 0 && uint64_t(count) > remaining / minItemBytes)
	{
		ThrowError(std::string(what) + " count " + std::to_string(count) + " exceeds the " + std::to_string(remaining) +
			" bytes left in " + StreamObjectName(stream));
	}
}

// Reads a count (compact index) and checks it as CheckStoredCount.
inline int32_t ReadStoredCount(ObjectStream* stream, uint64_t minItemBytes, const char* what)
{
	int32_t count = stream->ReadIndex();
	CheckStoredCount(stream, count, minItemBytes, what);
	return count;
}
