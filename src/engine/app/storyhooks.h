#pragma once

// What the engine asks of the two Harry Potter titles' front ends, saves and
// game state, and of their fixes, at a level change and at login: the
// titles' own steps (harrypotter), and the automation hooks and rich
// presence (app).

#include "core/rotator.h"
#include "core/vec.h"

#include "app/discordpresence.h"
#include "app/mods/envautomation.h"
#include "app/mods/modframe.h"
#include "harrypotter/gamestate.h"
#include "harrypotter/storygame.h"
#include "harrypotter/storylevelchange.h"
#include "harrypotter/storysave.h"
#include "harrypotter/storystart.h"
