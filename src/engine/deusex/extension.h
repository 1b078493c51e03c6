#pragma once

#include "deusex/propertyoffsets_deusex.h"
#include "level/actors.h"

#include <cstdint>
#include <string>

// The Extension package's object classes: the base of the extension objects,
// the flag classes and the extended string, and the extension player pawn.

// One record of the actors that windows show: the actor and its count.
struct ExtensionActorRef
{
	UObject* Actor;
	int32_t RefCount;
};
static_assert(sizeof(ExtensionActorRef) == 16, "ExtensionActorRef must match the script record");

class UPlayerPawnExt : public UPlayerPawn
{
	QE_NATIVE_CLASS(UPlayerPawnExt)
public:
	using UPlayerPawn::UPlayerPawn;

	using ActorRefList = ExtensionActorRef[32];
	ActorRefList& actorList();
	int32_t& actorCount();

	// Makes the root window of the class that [Engine.Engine] Root of the
	// System ini names, "dxRootWindow" in "Transient", the Engine's and this
	// player's, with this player its parentPawn, and raises its InitWindow.
	// Without such a class nothing happens.
	void InitRootWindow();
	// The two window passes of the frame over the Engine's root window: its
	// focus and layout, then its drawing. Nothing without a root window or
	// a renderer.
	void PreRenderWindows();
	void PostRenderWindows();
};
QE_DECLARE_NATIVE_CLASS(UExtensionObject, UObject)
// The flag store and the seven typed flag classes.
#include "deusex/flags.h"

// The script class ExtString: one long text in its script property Text,
// handed out whole or in parts. Lengths and positions count bytes.
class UDXExtString : public UObject
{
	QE_NATIVE_CLASS(UDXExtString)
public:
	using UObject::UObject;

	// The property list, then the text as one string; a Text the list set
	// is logged and replaced, and bytes after the string raise.
	void Load(ObjectStream* stream) override;
	// The property list without Text, then Text, as Load reads them.
	void Save(ObjectStreamWriter* stream) override;

	std::string& Text() { return PropertyRef<std::string>(this, PropOffsets_ExtString.Text); }
	int32_t& speechPage() { return PropertyRef<int32_t>(this, PropOffsets_ExtString.speechPage); }

	// Each logs "Usage check: ExtString.<name>" on every call.
	void SetText(const std::string& text);
	void AppendText(const std::string& text);
	std::string GetText();
	int32_t GetTextLength();
	// Up to count bytes of Text from start (a negative count takes the rest)
	// into part; returns part's length. A negative start or one past the end
	// raises "invalid string position".
	int32_t GetTextPart(int32_t start, int32_t count, std::string& part);
	// The first min(length, 240) - 1 bytes of Text ("" for an empty one);
	// speechPage becomes 0. Returns 0 and logs nothing.
	int32_t GetFirstTextPart(std::string& part);
	// Always "" and 0; its notice is logged once a run.
	int32_t GetNextTextPart(std::string& part);
};
