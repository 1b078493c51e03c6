#pragma once

#include "level/actor.h"

// The music player add-on's actors (package RMusicPlayer), present when the
// game's System folder has RMusicPlayer.u.

QE_DECLARE_NATIVE_CLASS(URMusic_Component, UActor)
QE_DECLARE_NATIVE_CLASS(URMusic_Player, URMusic_Component)
