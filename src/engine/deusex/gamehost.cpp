/*
 * Keeps one unowned host pointer and hands out a do-nothing host while it is null.
 */
#include "deusex/gamehost.h"

namespace
{
	DeusExGameHost* installedHost = nullptr;
}

DeusExGameHost& DeusExGameHost::Get()
{
	static DeusExGameHost none;
	return installedHost ? *installedHost : none;
}

void DeusExGameHost::Install(DeusExGameHost* host)
{
	installedHost = host;
}
