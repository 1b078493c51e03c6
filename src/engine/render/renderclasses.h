#pragma once

#include "core/coreclasses.h"

#include <string>

// The render subsystem objects of the script world and the engine's own render
// device settings object ("renderdev").

QE_DECLARE_NATIVE_CLASS(URenderBase, USubsystem)
QE_DECLARE_NATIVE_CLASS(URenderDevice, USubsystem)
QE_DECLARE_NATIVE_CLASS(URenderIterator, UObject)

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
