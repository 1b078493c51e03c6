#pragma once

#include "package/propertyoffset.h"

// The bound properties of the Core classes.
// One table per script class, one member per property name, in binding order;
// the process-wide instances start unbound and are bound once at start-up.

// Core.Object
struct PropertyOffsets_Object
{
	PropertyOffset Class;
	PropertyOffset Name;
	PropertyOffset ObjectFlags;
	PropertyOffset Outer;
	// All but Unreal 227 patch 11:
	PropertyOffset ObjectInternal;
	// Unreal 227 patch 11 only:
	PropertyOffset ObjectIndex;
	PropertyOffset ObjectArchetype;
};
inline PropertyOffsets_Object PropOffsets_Object;

// Core.Commandlet
struct PropertyOffsets_Commandlet
{
	PropertyOffset HelpCmd;
	PropertyOffset HelpDesc;
	PropertyOffset HelpOneLiner;
	PropertyOffset HelpParm;
	PropertyOffset HelpUsage;
	PropertyOffset HelpWebLink;
	PropertyOffset IsClient;
	PropertyOffset IsEditor;
	PropertyOffset IsServer;
	PropertyOffset LazyLoad;
	PropertyOffset LogToStdout;
	PropertyOffset ShowBanner;
	PropertyOffset ShowErrorCount;
};
inline PropertyOffsets_Commandlet PropOffsets_Commandlet;

// Core.Subsystem
struct PropertyOffsets_Subsystem
{
	PropertyOffset ExecVtbl;
};
inline PropertyOffsets_Subsystem PropOffsets_Subsystem;

// Core.HelloWorldCommandlet
struct PropertyOffsets_HelloWorldCommandlet
{
	PropertyOffset intparm;
	PropertyOffset strparm;
};
inline PropertyOffsets_HelloWorldCommandlet PropOffsets_HelloWorldCommandlet;

// Core.SimpleCommandlet
struct PropertyOffsets_SimpleCommandlet
{
	PropertyOffset intparm;
};
inline PropertyOffsets_SimpleCommandlet PropOffsets_SimpleCommandlet;
