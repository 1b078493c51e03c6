#pragma once

// Makes RenderDevice::Create build the OpenGL render device for the OpenGL API.
void InstallOpenGLRenderDevice();
