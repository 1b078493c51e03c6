#include "widgets/window/sdl2/sdl2clipboard.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <stdexcept>

namespace
{
	// On X11, SDL asks the clipboard's owner for text and then reads the
	// answer from a property of its own window. An owner that has no text
	// refuses, and that property still holds the text of an earlier paste; the
	// refusal is only seen in the window system's reply, so it is watched for.
	int SDLCALL WatchForRefusal(void* refused, SDL_Event* event)
	{
#if defined(SDL_VIDEO_DRIVER_X11)
		if (event->type == SDL_SYSWMEVENT && event->syswm.msg && event->syswm.msg->subsystem == SDL_SYSWM_X11)
		{
			const XEvent& x = event->syswm.msg->msg.x11.event;
			if (x.type == SelectionNotify && x.xselection.property == None)
				*static_cast<bool*>(refused) = true;
		}
#else
		(void)refused;
		(void)event;
#endif
		return 1;
	}
}

std::string ReadClipboardText()
{
	bool refused = false;
	Uint8 previousState = SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
	SDL_AddEventWatch(WatchForRefusal, &refused);
	char* text = SDL_GetClipboardText();
	SDL_DelEventWatch(WatchForRefusal, &refused);
	// Switching the system events off again drops the ones just queued.
	SDL_EventState(SDL_SYSWMEVENT, previousState);

	std::string result = text && !refused ? text : "";
	SDL_free(text);
	return result;
}

void WriteClipboardText(const std::string& text)
{
	if (SDL_SetClipboardText(text.c_str()) != 0)
		throw std::runtime_error(std::string("Unable to set clipboard data: ") + SDL_GetError());
	// Sends the new ownership to the window system now, so that other
	// programs see the text at once.
	SDL_PumpEvents();
}
