#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

class PackageManager;

// The binding of the property offset tables: which script class each table
// binds, which names, and under which condition of the running game.

// When a member of a bound table is looked up.
enum class MemberCondition : uint8_t
{
	EveryGame,
	DeusEx,
	Unreal227,
	Unreal227Patch11,
	NotUnreal227Patch11
};

// When a table is bound: the blocks of the pass, in pass order.
enum class TableCondition : uint8_t
{
	EveryGame,
	// The game id is not "Game" (the second Harry Potter title).
	NotSecondHarryPotter,
	// The System folder holds RMusicPlayer.u; without it the table is filled
	// with 0xFF bytes and its package is not asked for.
	MusicPlayerFile,
	Unreal,
	Unreal227,
	// The game id is "DeusEx"; bound after every other block.
	DeusEx
};

// The value kind of an accessor that leaves the script type to its caller.
constexpr int32_t UnfixedKind = -1;

struct BoundMember
{
	// The script property's name, looked up case-insensitively.
	const char* Name;
	// Where the member's PropertyOffset lies in its table.
	size_t Offset;
	MemberCondition Condition;
	// What the member's accessor takes the value for: its ValueKind and byte
	// size (of all elements of a fixed-size array; 4 for a bool's word).
	// UnfixedKind and 0 when the caller names the type.
	int32_t ValueKind;
	size_t ValueSize;
};

struct BoundTable
{
	const char* Package;
	const char* ClassName;
	TableCondition Condition;
	// The process-wide table and its size in bytes.
	void* Table;
	size_t TableSize;
	const BoundMember* Members;
	size_t MemberCount;
};

// Every table that the subsystems added, in the order of the binding pass.
std::span<const BoundTable* const> BoundTables();

// Adds a subsystem's tables to the binding pass; a table added again is kept
// once. Each subsystem adds its own from its install function.
void AddBoundTables(std::span<const BoundTable* const> tables);

// The binding pass: binds every table whose condition holds for the manager's
// game, asking the manager for each table's package; a missing package's error
// passes on.
void BindPropertyOffsets(PackageManager& manager);

// Makes PackageManager::InitPropertyOffsets run BindPropertyOffsets for every
// manager made afterwards.
void InstallPropertyOffsetBinding();
