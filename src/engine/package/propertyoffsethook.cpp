#include "package/packagemanager.h"

// The binding pass lives in the native library, which knows every table; the
// package library only calls it.

namespace
{
	PackageManager::PropertyOffsetBinder InstalledPropertyOffsetBinder = nullptr;
}

void PackageManager::InstallPropertyOffsetBinder(PropertyOffsetBinder binder)
{
	InstalledPropertyOffsetBinder = binder;
}

void PackageManager::InitPropertyOffsets()
{
	if (InstalledPropertyOffsetBinder)
		InstalledPropertyOffsetBinder(*this);
}
