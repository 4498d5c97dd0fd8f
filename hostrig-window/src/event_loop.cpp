/*
 * Turns SDL's event queue into passes of window events plus a separate gamepad queue, and creates
 * the windows those events name. next_pass() drains SDL, routes each event through translate(),
 * then appends the pending redraws. Gamepad events stay out of the pass and wait for
 * take_gamepad_events(). The loop remembers the ids of the windows it created, so a quit can
 * become one close request per living window. EventLoop::create() starts the video subsystem and
 * comes before create_window(); windows are released before the EventLoop, whose destructor stops
 * that subsystem.
 */
#include "hostrig_window/event_loop.hpp"

#include "hostrig_window/keys.hpp"

#include <SDL2/SDL.h>

#include <algorithm>

namespace hostrig_window {

namespace {

std::pair<int, int> drawable_size(SDL_Window* window) {
  int width = 0, height = 0;
  SDL_GL_GetDrawableSize(window, &width, &height);
  return {width, height};
}

// Clamps before the cast, because -1 would otherwise wrap to 4294967295.
std::uint32_t non_negative(int value) { return static_cast<std::uint32_t>(std::max(value, 0)); }

// Window coordinates scaled to the drawable's physical pixels (they differ on high-density
// displays that scale windows).
CursorMoved cursor_in_pixels(SDL_Window* window, int x, int y) {
  int window_width = 0, window_height = 0;
  SDL_GetWindowSize(window, &window_width, &window_height);
  const auto [width, height] = drawable_size(window);
  // With an 800-wide window on a 1600-wide drawable the factor is 2, so x = 100 becomes 200. A
  // zero window size falls back to 1 instead of dividing by zero.
  const double sx = window_width > 0 ? double(width) / window_width : 1.0;
  const double sy = window_height > 0 ? double(height) / window_height : 1.0;
  return {x * sx, y * sy};
}

MouseButton mouse_button(std::uint8_t button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return MouseButton::Left;
    case SDL_BUTTON_RIGHT:
      return MouseButton::Right;
    case SDL_BUTTON_MIDDLE:
      return MouseButton::Middle;
    case SDL_BUTTON_X1:
      return MouseButton::Back;
    case SDL_BUTTON_X2:
      return MouseButton::Forward;
    default:
      return MouseButton::Other;
  }
}

// The third field holds the button or the axis, and the fourth is non-zero only for axis motion.
// An empty result tells translate() to try its other branches.
std::optional<GamepadEvent> gamepad_event(const SDL_Event& e) {
  using Kind = GamepadEvent::Kind;
  switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED:
      return GamepadEvent{Kind::Added, e.cdevice.which, 0, 0};
    case SDL_CONTROLLERDEVICEREMOVED:
      return GamepadEvent{Kind::Removed, e.cdevice.which, 0, 0};
    case SDL_CONTROLLERDEVICEREMAPPED:
      return GamepadEvent{Kind::Remapped, e.cdevice.which, 0, 0};
    case SDL_CONTROLLERBUTTONDOWN:
      return GamepadEvent{Kind::ButtonDown, e.cbutton.which, e.cbutton.button, 0};
    case SDL_CONTROLLERBUTTONUP:
      return GamepadEvent{Kind::ButtonUp, e.cbutton.which, e.cbutton.button, 0};
    case SDL_CONTROLLERAXISMOTION:
      return GamepadEvent{Kind::AxisMotion, e.caxis.which, e.caxis.axis, e.caxis.value};
    default:
      return std::nullopt;
  }
}

// The window event of one library event; `next` is the event behind it, which a key press
// takes when it is the text that the press typed.
std::optional<std::pair<WindowId, WindowEvent>> window_event(const SDL_Event& e, const SDL_Event* next,
                                                             bool& next_consumed) {
  switch (e.type) {
    case SDL_WINDOWEVENT: {
      const WindowId id = e.window.windowID;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
          // The size is read from the drawable, as in inner_size(), so both report physical
          // pixels. The lookup gives null when the window was destroyed while its event was still
          // queued.
          SDL_Window* window = SDL_GetWindowFromID(id);
          if (window == nullptr) return std::nullopt;
          const auto [width, height] = drawable_size(window);
          return std::pair{id, WindowEvent{Resized{non_negative(width), non_negative(height)}}};
        }
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          return std::pair{id, WindowEvent{Focused{true}}};
        case SDL_WINDOWEVENT_FOCUS_LOST:
          return std::pair{id, WindowEvent{Focused{false}}};
        case SDL_WINDOWEVENT_CLOSE:
          return std::pair{id, WindowEvent{CloseRequested{}}};
        // Exposure never gets this far: translate() has already turned it into a redraw request.
        default:
          return std::nullopt;
      }
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      KeyboardInput key;
      // A scancode without a table entry leaves the code empty, and the key event is still
      // delivered.
      key.code = key_code_of_scancode(e.key.keysym.scancode);
      key.pressed = e.type == SDL_KEYDOWN;
      key.repeat = e.key.repeat != 0;
      // The library reports what a press typed as an event of its own right behind the press.
      if (key.pressed && next != nullptr && next->type == SDL_TEXTINPUT && next->text.windowID == e.key.windowID) {
        key.text = next->text.text;
        // Tells next_pass() to step over the text event, which now belongs to this press.
        next_consumed = true;
      }
      return std::pair{WindowId{e.key.windowID}, WindowEvent{std::move(key)}};
    }
    case SDL_MOUSEMOTION: {
      SDL_Window* window = SDL_GetWindowFromID(e.motion.windowID);
      if (window == nullptr) return std::nullopt;
      return std::pair{WindowId{e.motion.windowID}, WindowEvent{cursor_in_pixels(window, e.motion.x, e.motion.y)}};
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      return std::pair{WindowId{e.button.windowID},
                       WindowEvent{MouseInput{mouse_button(e.button.button), e.type == SDL_MOUSEBUTTONDOWN}}};
    default:
      return std::nullopt;
  }
}

}  // namespace

Window::~Window() { SDL_DestroyWindow(window_); }

std::pair<std::uint32_t, std::uint32_t> Window::inner_size() const {
  const auto [width, height] = drawable_size(window_);
  return {non_negative(width), non_negative(height)};
}

void Window::set_borderless_fullscreen(bool on) {
  SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

std::expected<std::shared_ptr<Window>, Error> ActiveEventLoop::create_window(const WindowAttributes& attributes) {
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN;
  if (attributes.borderless_fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  const auto [width, height] = attributes.inner_size.value_or(std::pair<std::uint32_t, std::uint32_t>{800, 600});
  // Keeps each side within 1 to 16384, so 0 becomes 1 and 20000 becomes 16384, and the cast to int
  // cannot overflow.
  const auto side = [](std::uint32_t value) { return static_cast<int>(std::clamp<std::uint32_t>(value, 1, 16384)); };
  SDL_Window* window = SDL_CreateWindow(attributes.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                        side(width), side(height), flags);
  if (window == nullptr) return std::unexpected(Error{SDL_GetError()});
  const WindowId id = SDL_GetWindowID(window);
  // close_every_window() walks this list. Ids of destroyed windows may remain in it, so readers
  // look each one up in SDL first.
  created_.push_back(id);
  return std::shared_ptr<Window>(new Window(window, id));
}

// Keeps at most one pending request per window, so repeated calls and exposures before the end of
// a pass give a single redraw.
void ActiveEventLoop::request_redraw(WindowId id) {
  if (std::find(redraw_requests_.begin(), redraw_requests_.end(), id) == redraw_requests_.end())
    redraw_requests_.push_back(id);
}

std::vector<GamepadEvent> ActiveEventLoop::take_gamepad_events() {
  std::vector<GamepadEvent> events(gamepad_events_.begin(), gamepad_events_.end());
  gamepad_events_.clear();
  return events;
}

void ActiveEventLoop::queue_gamepad_event(const GamepadEvent& event) {
  // A full queue gives up its oldest event. Five events beyond the limit push out the first five,
  // and the sixth becomes the front.
  if (gamepad_events_.size() >= gamepad_queue_limit) gamepad_events_.pop_front();
  gamepad_events_.push_back(event);
}

std::vector<std::pair<WindowId, WindowEvent>> ActiveEventLoop::next_pass() {
  // The queue is emptied into a vector first, so that a key press can look at the event behind it.
  std::vector<SDL_Event> events;
  SDL_Event event;
  while (SDL_PollEvent(&event) == 1) events.push_back(event);

  Pass out;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const SDL_Event* next = i + 1 < events.size() ? &events[i + 1] : nullptr;
    bool next_consumed = false;
    translate(events[i], next, out, next_consumed);
    // Press, text, release therefore yields two window events: the press carrying its text, then
    // the release.
    if (next_consumed) ++i;
  }
  // Taking the list leaves it empty, so requests made after this pass wait for the next one.
  // Exposures translated above are already included, and windows destroyed since their request are
  // skipped.
  for (WindowId id : std::exchange(redraw_requests_, {}))
    if (SDL_GetWindowFromID(id) != nullptr) out.emplace_back(id, RedrawRequested{});
  return out;
}

void ActiveEventLoop::translate(const SDL_Event& e, const SDL_Event* next, Pass& out, bool& next_consumed) {
  // The order matters: quit and exposure are handled before window_event(), which would drop both
  // as unknown.
  if (auto pad = gamepad_event(e)) {
    queue_gamepad_event(*pad);
  } else if (e.type == SDL_QUIT) {
    close_every_window(out);
  } else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED) {
    request_redraw(e.window.windowID);
  } else if (auto event = window_event(e, next, next_consumed)) {
    out.push_back(std::move(*event));
  }
}

void ActiveEventLoop::close_every_window(Pass& out) {
  // The pass may already hold earlier events, so only growth from here on shows that a window is
  // still open. Without one, nobody could answer a close request, and the loop exits instead.
  const std::size_t before = out.size();
  for (WindowId id : created_)
    if (SDL_GetWindowFromID(id) != nullptr) out.emplace_back(id, CloseRequested{});
  if (out.size() == before) exit();
}

EventLoop::EventLoop() : active_(std::make_unique<ActiveEventLoop>()) {}

EventLoop::EventLoop(EventLoop&& other) noexcept : active_(std::move(other.active_)) {}

std::expected<EventLoop, Error> EventLoop::create() {
  // Quit events should come from termination signals only: closing the last window is a close
  // request like any other, and the application decides what it means.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // On failure no EventLoop is built, so the destructor never stops a subsystem that did not
  // start.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return std::unexpected(Error{SDL_GetError()});
  return EventLoop();
}

EventLoop::~EventLoop() {
  // A moved-from loop has a null active_ and skips this, which matches the one start in create()
  // with one stop. create() itself depends on it, as its temporary is moved into the result and
  // then destroyed.
  if (active_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace hostrig_window
