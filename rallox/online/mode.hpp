#pragma once

// The game as a thin client of an online race: the server runs the race, the game forwards the
// player's input and turns the server's news into sounds, toasts and status texts.
//
// The lobby actions change nothing here: each asks the server once, and the server's next lobby
// state brings the change back. Without an online state they do nothing.

#include "online/online_state.hpp"
#include "online/play.hpp"
#include "seats/seats.hpp"
#include "sound/port.hpp"
#include "texts/texts.hpp"

#include "rallox_profile/toasts.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace rallox::game {

// What the online step reads and changes beside online play.
struct OnlineStep {
  const Seats& seats;        // the first seat's device drives; both hands' keys without a seat
  bool leave_question_open;  // the car must not drive on while the leave question stands over it
  const Texts& texts;        // the failure texts
  rallox_profile::Toasts& toasts;
  std::optional<SoundPort>& sounds;
  float time;  // the game clock, already moved on by this step
};

// The update of the Online scene, with the unscaled step. It applies the server's news and while
// racing sends this frame's driving input from the first seat's device (both hands' keys without a
// seat), or zeros while the leave question is open. The text to end online play with when the
// connection has closed or the server has not answered for 10 s; none while it goes on.
std::optional<std::string> online_step(OnlinePlay& play, const OnlineStep& around, float step);

// Connects to the server at `url` and joins `room` as `nickname`; connecting runs from `time`.
void connect_online(OnlinePlay& play, std::string_view room, std::string_view nickname, std::string_view url,
                    float time);
// Ends online play with `text` as the online page's status.
void fail_online_play(OnlinePlay& play, std::string text);
// Ends online play; a failure the online page shows stays.
void leave_online_play(OnlinePlay& play);

// Asks for the next (+1) or previous (-1) car of the six.
void online_step_car(OnlinePlay& play, int step);
// Asks for more or fewer computer drivers, kept within 0..3.
void online_step_bots(OnlinePlay& play, int step);
// Asks for the next or previous course of the twelve.
void online_step_track(OnlinePlay& play, int step);
// Asks for the next difficulty, wrapping after the third.
void online_step_difficulty(OnlinePlay& play);

// A toast with the place of every recorded time that the server marked for a notice.
void push_recorded(rallox_profile::Toasts& toasts, std::span<const online::RecordedTime> recorded);

}  // namespace rallox::game
