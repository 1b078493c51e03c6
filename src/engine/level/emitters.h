#pragma once

#include "level/actors.h"

// Unreal 227's particle emitters and forces (package Emitter).

QE_DECLARE_NATIVE_CLASS(UDistantLightActor, ULight)
QE_DECLARE_NATIVE_CLASS(UEmitterRC, UActor)
QE_DECLARE_NATIVE_CLASS(UXParticleEmitter, UActor)
QE_DECLARE_NATIVE_CLASS(UXParticleForces, UActor)
QE_DECLARE_NATIVE_CLASS(UVelocityForce, UXParticleForces)
QE_DECLARE_NATIVE_CLASS(UKillParticleForce, UXParticleForces)
QE_DECLARE_NATIVE_CLASS(UParticleConcentrateForce, UXParticleForces)
QE_DECLARE_NATIVE_CLASS(UXEmitter, UXParticleEmitter)
QE_DECLARE_NATIVE_CLASS(UEmitterGarbageCollector, UInfo)
QE_DECLARE_NATIVE_CLASS(UXTrailParticle, UActor)
QE_DECLARE_NATIVE_CLASS(UXBeamEmitter, UXEmitter)
QE_DECLARE_NATIVE_CLASS(UXMeshEmitter, UXEmitter)
QE_DECLARE_NATIVE_CLASS(UXSpriteEmitter, UXEmitter)
QE_DECLARE_NATIVE_CLASS(UXWeatherEmitter, UXParticleEmitter)
QE_DECLARE_NATIVE_CLASS(UXTrailEmitter, UXEmitter)
QE_DECLARE_NATIVE_CLASS(UXRainRestrictionVolume, UActor)
