#pragma once
// Names of the shell's types, for headers that only pass them on by reference or pointer: an
// application's header need not pull in the window library, the GPU layer or the window map.

#include "hostrig_window/event.hpp"

namespace hostrig_window {

class ActiveEventLoop;
class EventLoop;
class Window;
struct NoContext;

struct GpuTypes;
template <class Gpu>
struct BasicWindowData;
using WindowData = BasicWindowData<GpuTypes>;

template <class Canvas, class Data>
class Windows;

}  // namespace hostrig_window
