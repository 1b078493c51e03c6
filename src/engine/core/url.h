#pragma once

#include "core/array.h"

#include <cstdint>
#include <string>

// The travel address of the engine: the map to load with its options and
// portal, and the protocol, host and port that only its printed forms use.
// A plain value type; copying copies every member, the options included.
struct URL
{
	std::string Protocol = "unreal";
	std::string ProtocolDescription = "Unreal Protocol";
	std::string Name = "Player";
	std::string Map = "Index.unr";
	std::string Host;
	std::string Portal;
	std::string MapExtension = "unr";
	std::string SaveExtension = "usa";
	int32_t Port = 7777;
	// Each option is the text of one "?" segment without its "?", in the order added.
	Array<std::string> Options;
};
