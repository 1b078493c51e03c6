/*
 * Keeps a single process-wide CFF factory, null at first, which SetFactory replaces and GetFactory
 * reads back.
 */
#include "widgets/core/cffoutlines.h"

namespace
{
	CFFOutlines::Factory& InstalledFactory()
	{
		static CFFOutlines::Factory factory = nullptr;
		return factory;
	}
}

void CFFOutlines::SetFactory(Factory factory)
{
	InstalledFactory() = factory;
}

CFFOutlines::Factory CFFOutlines::GetFactory()
{
	return InstalledFactory();
}
