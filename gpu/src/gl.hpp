#pragma once
// GL 3.3 core entry points, linked from the vendor-neutral GL library, which dispatches to
// whichever context (EGL or SDL) is current.

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
