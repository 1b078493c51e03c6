#pragma once

#include "core/array.h"

#include <cstdint>
#include <string>

// The travel address of the engine: the map to load with its options and
// portal, and the protocol, host and port that only its printed forms use.
// A plain value type; copying copies every member, the options included.
//
// Text is read as a local address only: a map name, then segments introduced
// by "?" (options) and by "/" or "#" (the portal, last one wins). Option keys
// (the text before the first "=") compare with ASCII letters folded.
struct URL
{
	URL() = default;
	// Parses the text after removing leading and trailing spaces; the map is
	// always assigned, so an empty text gives an empty map.
	explicit URL(std::string text);

	// A copy of the base with the map and portal of the relative URL and its
	// options merged in, in order.
	static URL MakeRelative(const URL& base, const URL& relative);

	// Empties Map, Portal and Options; the rest stays.
	void Clear();

	// Merges one option: "key=value" replaces the first "key=..." of the same
	// folded key in its place, a bare "key" the first bare option of the same
	// folded text; otherwise the option is appended.
	void AddOption(const std::string& option);

	// The text after the "=" of the first "key=..." option; empty without one
	// (a bare option does not count).
	std::string GetOption(const std::string& key) const;
	// True for a bare option or a "key=..." option of that key.
	bool HasOption(const std::string& key) const;

	// "?" + option for each option, in order.
	std::string GetOptions() const;
	std::string GetPortal() const { return Portal; }
	// Host + ":" + Port.
	std::string GetHostPort() const;
	// Protocol (only when not "unreal"), host and port (only when set), map,
	// options and "#" + portal.
	std::string ToString() const;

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
