#pragma once
// What the shell asks of an application that does not depend on the window library. Bound at
// build time: the shell is a template over the application type.

#include <concepts>

namespace hostrig {

// Advances the application by one fixed step, given in seconds.
template <class App>
concept Update = requires(App& app, float step_seconds) {
  app.update(step_seconds);
};

// Records the application's picture of one window on that window's canvas.
template <class App, class Canvas>
concept Render = requires(App& app, Canvas& canvas) {
  app.render(canvas);
};

}  // namespace hostrig
