/*
 * Keeps the process's one loader in a function-local static, created on first use as the POSIX
 * loader, which Get lends out and Set replaces.
 */
#include "widgets/core/resourceloader.h"
#include "widgets/core/resourceloader_posix.h"

namespace
{
	std::unique_ptr<ResourceLoader>& Installed()
	{
		static std::unique_ptr<ResourceLoader> loader = std::make_unique<ResourceLoaderPosix>();
		return loader;
	}
}

ResourceLoader* ResourceLoader::Get()
{
	return Installed().get();
}

void ResourceLoader::Set(std::unique_ptr<ResourceLoader> instance)
{
	if (!instance)
		instance = std::make_unique<ResourceLoaderPosix>();
	Installed() = std::move(instance);
}
