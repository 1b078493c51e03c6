#pragma once

#include "core/nativeclassdecl.h"
#include "package/primitives.h"

// A level: the stored part (actors and URL record) comes from ULevelBase; the
// level's run-time members (collision hash, render data) join it here.
class ULevel : public ULevelBase
{
	QE_NATIVE_CLASS(ULevel)
public:
	using ULevelBase::ULevelBase;
};

// A level's title, author and player counts, all script properties.
QE_DECLARE_NATIVE_CLASS(ULevelSummary, UObject)
