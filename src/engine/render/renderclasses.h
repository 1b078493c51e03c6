#pragma once

#include "core/coreclasses.h"
#include "core/propertyoffset.h"
#include "render/propertyoffsets_render.h"

#include <string>

// The render subsystem objects of the script world and the engine's own render
// device settings object ("renderdev").

QE_DECLARE_NATIVE_CLASS(URenderBase, USubsystem)
QE_DECLARE_NATIVE_CLASS(URenderDevice, USubsystem)

class URenderIterator : public UObject
{
	QE_NATIVE_CLASS(URenderIterator)
public:
	using UObject::UObject;

	// Script properties, through the offsets bound at start-up (PropOffsets_RenderIterator).
	UObject*& Frame() { return PropertyRef<UObject*>(this, PropOffsets_RenderIterator.Frame); }
	int32_t& Index() { return PropertyRef<int32_t>(this, PropOffsets_RenderIterator.Index); }
	int32_t& MaxItems() { return PropertyRef<int32_t>(this, PropOffsets_RenderIterator.MaxItems); }
	UObject*& Observer() { return PropertyRef<UObject*>(this, PropOffsets_RenderIterator.Observer); }
};

class UQuorvelRenderDevice : public URenderDevice
{
	QE_NATIVE_CLASS(UQuorvelRenderDevice)
public:
	using URenderDevice::URenderDevice;

	std::string GetPropertyAsString(const NameString& name) override;

	// The class path of the settings section.
	std::string ConfigName = "Engine.QuorvelRenderDevice";
	bool Translucency = true;
	bool VolumetricLighting = true;
	bool ShinySurfaces = true;
	bool Coronas = true;
	bool HighDetailActors = true;
};
