#pragma once

#include "package/objectstream.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/packagestream.h"
#include "package/uobject.h"

// The stream of an export's data, made in place where each object's load
// asks for it: a few checks and a view into the file's bytes. The file's
// budget was sized for the file when its stream opened.
inline ObjectStream Package::ExportStream(int32_t exportIndex, const NameString& objectName, UClass* cls)
{
	if (uint64_t(int64_t(exportIndex)) >= exports.Count) [[unlikely]]
		ThrowExportStreamFault(exportIndex, objectName);
	const ExportTableEntry& entry = exports.Data[exportIndex];
	const int32_t serialSize = entry.SerialSize;
	const int32_t serialOffset = entry.SerialOffset;
	if (serialSize < 1)
		return ObjectStream(this, objectName, cls);

	const PackageStream& stream = manager->UsePackageStream(this);
	if (serialOffset < 0 || int64_t(serialOffset) + int64_t(serialSize) > stream.Size()) [[unlikely]]
		ThrowExportStreamFault(exportIndex, objectName);

	// A view into the file's bytes, which it keeps alive. Loads read their
	// data from its start: it is asked for now, while the load sets up.
	const std::shared_ptr<const PackageFileBytes>& bytes = stream.GetBytes();
	const uint8_t* data = bytes->Data.get() + serialOffset;
	__builtin_prefetch(data);
	return ObjectStream(this, bytes, data, serialOffset, serialSize, objectName, cls, exportIndex, stream.Size());
}

inline void Package::AddExportShare(const UObject* object, uint64_t bytes)
{
	if (object->Package == this) [[likely]]
	{
		GCBlock* block = GCBlock::FromObject(object);
		const uint64_t share = uint64_t(block->OwnerWord()) + bytes;
		if (share <= UINT32_MAX) [[likely]]
		{
			block->SetOwnerWord(uint32_t(share));
			return;
		}
	}
	KeepShareByObject(object, bytes);
}
