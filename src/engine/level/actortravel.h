#pragma once

#include "core/array.h"

#include <map>
#include <string>

class UObject;
class UActor;
class PackageManager;

// One object that travels with a player to the next level: its qualified
// class name, its travel name ("player" or "item" + number) and its property
// values as text (unescaped), ordered by key.
struct ActorTravelObject
{
	ActorTravelObject() = default;
	ActorTravelObject(ActorTravelObject&& other) noexcept = default;
	ActorTravelObject& operator=(ActorTravelObject&& other) noexcept = default;
	ActorTravelObject(const ActorTravelObject&) = delete;
	ActorTravelObject& operator=(const ActorTravelObject&) = delete;
	~ActorTravelObject() = default;

	std::string ClassName;
	std::string ObjectName;
	std::map<std::string, std::string> Properties;
};

// The travel text of one player: the pawn and the objects it carries, written
// before the old level goes and re-created in the new level.
//
// Text: records, each followed by "?"; a record is
// ClassName "#" ObjectName ":" key "=" escaped-value (";" key "=" value)*.
class ActorTravelInfo
{
public:
	// The travel text of the pawn and, with items, of every object its
	// travelling object properties reach (breadth first). Null pawn: "".
	static std::string Collect(UObject* pawn, bool items);

	// Re-creates the objects of the text: the record named "player" is the
	// given pawn; the others are spawned (actor classes, by the pawn) or made
	// in the "Transient" package. Restores their travelling properties and
	// returns the objects in record order. A malformed text raises its error
	// before anything is created. Classes are found through the manager, or
	// through the pawn's package's manager when none is given.
	static Array<UObject*> Accept(UActor* pawn, const std::string& text, PackageManager* manager = nullptr);

	static ActorTravelObject MakeTravelObject(UObject* object, const std::string& travelName, const std::map<UObject*, std::string>& travelNames);
	static std::string FormatTravelText(const Array<ActorTravelObject>& objects);
	static Array<ActorTravelObject> ParseTravelText(const std::string& text);
	static ActorTravelObject ParseTravelObject(const std::string& record);
	static std::string EscapeValue(const std::string& value);
	static std::string UnescapeValue(const std::string& text);
};
