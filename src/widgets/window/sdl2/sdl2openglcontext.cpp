#include "widgets/window/sdl2/sdl2openglcontext.h"

#include <string>

namespace
{
	// SDL's two ways of saying the driver has no swap control: the video
	// driver lacks the call, or (X11) the GLX extensions are missing. SDL
	// gives the second through its "unsupported" error, whose text is asked
	// of SDL itself.
	bool IsSwapControlMissing(const std::string& error)
	{
		SDL_Unsupported();
		std::string unsupported = SDL_GetError();
		SDL_SetError("%s", error.c_str());
		return error == unsupported || error == "Setting the swap interval is not supported";
	}
}

void SDL2OpenGLContext::SetAttributes()
{
	SDL_GL_ResetAttributes();
	SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
	SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
	SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
	SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
	SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
	SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
	SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
	SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
	SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
	SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
	SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
	SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
}

std::unique_ptr<SDL2OpenGLContext> SDL2OpenGLContext::Create(SDL_Window* window)
{
	SetAttributes();
	SDL_GLContext context = SDL_GL_CreateContext(window);
	if (!context)
	{
		SDL_GL_MakeCurrent(window, nullptr);
		return nullptr;
	}
	std::unique_ptr<SDL2OpenGLContext> result(new SDL2OpenGLContext(window, context));
	result->MakeCurrent();
	return result;
}

SDL2OpenGLContext::~SDL2OpenGLContext()
{
	if (SDL_GL_GetCurrentContext() == context)
		SDL_GL_MakeCurrent(window, nullptr);
	SDL_GL_DeleteContext(context);
}

void SDL2OpenGLContext::MakeCurrent()
{
	if (SDL_GL_GetCurrentContext() == context && SDL_GL_GetCurrentWindow() == window)
		return;
	SDL_GL_MakeCurrent(window, context);
}

bool SDL2OpenGLContext::SetSwapInterval(int interval)
{
	MakeCurrent();
	if (swapControlMissing || interval == lastSwapInterval)
		return true;
	SDL_ClearError();
	if (SDL_GL_SetSwapInterval(interval) != 0)
	{
		// A driver without swap control takes every interval as it is.
		if (IsSwapControlMissing(SDL_GetError()))
		{
			swapControlMissing = true;
			return true;
		}
		return false;
	}
	lastSwapInterval = interval;
	return true;
}

void SDL2OpenGLContext::SwapBuffers()
{
	MakeCurrent();
	SDL_GL_SwapWindow(window);
}

void* SDL2OpenGLContext::GetProcAddress(const char* name)
{
	if (!name)
		return nullptr;
	return SDL_GL_GetProcAddress(name);
}
