/*
 * Checks how held keys or a gamepad become a car's throttle, steer and strafe, how fire is read
 * from both, and how two strafe taps become a dash. Keyboard cases press key names into a HeldKeys
 * and hand it to an InputSource; gamepad cases script a connected pad and go through Player's
 * static readers. The dash cases feed one strafe value per step to a single Player, which has to
 * remember the earlier tap between calls. Inputs are compared for exact equality, so a change in
 * how they are scaled or limited shows up here.
 */
#include "seats/player.hpp"

#include "gamepad_script.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace rallox::player {
namespace {

using game::GamepadAxis;
using game::GamepadButton;
using game::GamepadScript;

// One layout case: the keys held and the exact inputs and fire state they must give. gtest uses
// name as the test's suffix, so it has to be unique and made of letters, digits and underscores.
struct KeysCase {
  const char* name;
  InputSource source;
  std::vector<std::string_view> held;
  float throttle, steer, strafe;
  bool fire;
};

class KeyboardLayouts : public ::testing::TestWithParam<KeysCase> {};

TEST_P(KeyboardLayouts, WriteAllThreeInputsAndTheFireKey) {
  const KeysCase& c = GetParam();
  HeldKeys held;
  for (std::string_view key : c.held) held.press(key);
  rallox_logic::Car car;
  // No case expects 0.5, so an input left unwritten cannot pass by chance.
  car.throttle = car.steer = car.strafe = 0.5f;  // every input is written, also to 0

  c.source.read_keyboard_input(car, held);
  EXPECT_EQ(car.throttle, c.throttle);
  EXPECT_EQ(car.steer, c.steer);
  EXPECT_EQ(car.strafe, c.strafe);
  EXPECT_EQ(c.source.keyboard_fire(held), c.fire);
}

// Opposite keys do not cancel out: KeyW with KeyS gives a throttle of 1.0, not 1.0 - 0.6 = 0.4.
// Strafe works alike: PageDown alone gives 1, but with PageUp held as well the result is -1.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyboardLayouts,
    ::testing::Values(
        KeysCase{"wasd_nothing_held", InputSource::wasd(), {}, 0.0f, 0.0f, 0.0f, false},
        KeysCase{"wasd_forward_left", InputSource::wasd(), {"KeyW", "KeyA"}, 1.0f, -1.0f, 0.0f, false},
        KeysCase{"wasd_back_right_fire", InputSource::wasd(), {"KeyS", "KeyD", "KeyF"}, -0.6f, 1.0f, 0.0f, true},
        KeysCase{"wasd_both_ways_first_wins",
                 InputSource::wasd(),
                 {"KeyW", "KeyS", "KeyA", "KeyD"},
                 1.0f,
                 -1.0f,
                 0.0f,
                 false},
        KeysCase{"wasd_strafe_left_shift", InputSource::wasd(), {"ShiftLeft"}, 0.0f, 0.0f, -1.0f, false},
        KeysCase{"wasd_strafe_right_keys", InputSource::wasd(), {"KeyR"}, 0.0f, 0.0f, 1.0f, false},
        KeysCase{"wasd_strafe_both_ways", InputSource::wasd(), {"KeyE", "KeyQ"}, 0.0f, 0.0f, -1.0f, false},
        KeysCase{"wasd_ignores_the_arrows",
                 InputSource::wasd(),
                 {"ArrowUp", "PageUp", "ControlRight"},
                 0.0f,
                 0.0f,
                 0.0f,
                 false},
        KeysCase{"arrows_forward_right", InputSource::arrows(), {"ArrowUp", "ArrowRight"}, 1.0f, 1.0f, 0.0f, false},
        KeysCase{"arrows_back_fire", InputSource::arrows(), {"ArrowDown", "ControlRight"}, -0.6f, 0.0f, 0.0f, true},
        KeysCase{"arrows_strafe_both_ways", InputSource::arrows(), {"PageUp", "PageDown"}, 0.0f, 0.0f, -1.0f, false},
        KeysCase{"arrows_strafe_right", InputSource::arrows(), {"PageDown"}, 0.0f, 0.0f, 1.0f, false},
        KeysCase{"arrows_ignore_wasd", InputSource::arrows(), {"KeyW", "KeyQ", "KeyF"}, 0.0f, 0.0f, 0.0f, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The throttle starts at 0.25, which neither layout produces: falling through to the WASD keys
// would make it 1, and clearing it would make it 0.
TEST(KeyboardInput, AGamepadSourceWritesNothingAndNeverFiresByKey) {
  HeldKeys held;
  held.press("KeyW");
  held.press("KeyF");
  rallox_logic::Car car;
  car.throttle = 0.25f;
  InputSource::gamepad(3).read_keyboard_input(car, held);
  EXPECT_EQ(car.throttle, 0.25f);
  EXPECT_FALSE(InputSource::gamepad(3).keyboard_fire(held));
}

TEST(KeyboardInput, EitherLayoutsFireKeyCountsForAnyFire) {
  for (std::string_view key : {"KeyF", "ControlRight"}) {
    HeldKeys held;
    held.press(key);
    EXPECT_TRUE(Player::any_keyboard_fire(held)) << key;
  }
  // ControlLeft differs from the arrows' fire key only in its side, so the whole key name has to
  // match.
  HeldKeys other;
  other.press("ControlLeft");
  EXPECT_FALSE(Player::any_keyboard_fire(other));
}

// The id counts only between gamepads: a Wasd source carrying a stray id of 9 still equals
// InputSource::wasd().
TEST(InputSources, GamepadsAreTheSameSourceOnlyWithTheSameId) {
  EXPECT_EQ(InputSource::gamepad(2), InputSource::gamepad(2));
  EXPECT_NE(InputSource::gamepad(2), InputSource::gamepad(3));
  EXPECT_NE(InputSource::wasd(), InputSource::arrows());
  EXPECT_EQ(InputSource::wasd(), (InputSource{InputSource::Kind::Wasd, 9}));
}

// ---- Gamepads ----

class PadTest : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so no test reaches into an empty pads_.
  void SetUp() override {
    auto opened = Gamepads::open();
    ASSERT_TRUE(opened.has_value());
    pads_.emplace(std::move(*opened));
    GamepadScript::connect(*pads_, 7);
  }

  // Starts from a new car each time, so the result holds nothing from an earlier read.
  rallox_logic::Car read() {
    rallox_logic::Car car;
    Player::read_controller_input(car, *pads_, 7);
    return car;
  }

  std::optional<Gamepads> pads_;
};

struct PadCase {
  const char* name;
  float stick_x;
  float left_trigger, right_trigger;
  std::vector<GamepadButton> buttons;
  float throttle, steer, strafe;
};

// PadTest already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class PadInput : public PadTest, public ::testing::WithParamInterface<PadCase> {};

TEST_P(PadInput, ReadsSticksTriggersAndButtons) {
  const PadCase& c = GetParam();
  GamepadScript::set_axis(*pads_, 7, GamepadAxis::LeftX, c.stick_x);
  GamepadScript::set_axis(*pads_, 7, GamepadAxis::LeftTrigger, c.left_trigger);
  GamepadScript::set_axis(*pads_, 7, GamepadAxis::RightTrigger, c.right_trigger);
  for (GamepadButton button : c.buttons) GamepadScript::set_button(*pads_, 7, button, true);

  const rallox_logic::Car car = read();
  EXPECT_EQ(car.steer, c.steer);
  EXPECT_EQ(car.throttle, c.throttle);
  EXPECT_EQ(car.strafe, c.strafe);
}

// Both limits are exclusive: a stick at 0.15 and a trigger at 0.1 still count as rest. Past them
// the raw value is used without rescaling, so 0.16 steers by 0.16. The left trigger outranks the
// right and is scaled by the reverse throttle: 0.5 against 0.9 gives -0.6 * 0.5 = -0.3. Buttons
// outrank triggers, and East outranks South.
INSTANTIATE_TEST_SUITE_P(
    Table, PadInput,
    ::testing::Values(
        PadCase{"stick_at_the_dead_zone", 0.15f, 0, 0, {}, 0.0f, 0.0f, 0.0f},
        PadCase{"stick_just_past_it", 0.16f, 0, 0, {}, 0.0f, 0.16f, 0.0f},
        PadCase{"stick_left_just_past_it", -0.16f, 0, 0, {}, 0.0f, -0.16f, 0.0f},
        PadCase{"trigger_at_the_threshold", 0, 0.1f, 0.1f, {}, 0.0f, 0.0f, 0.0f},
        PadCase{"right_trigger_past_it", 0, 0.0f, 0.11f, {}, 0.11f, 0.0f, 0.0f},
        PadCase{"both_triggers_left_brakes", 0, 0.5f, 0.9f, {}, -0.6f * 0.5f, 0.0f, 0.0f},
        PadCase{"negative_trigger_counts_as_rest", 0, -0.7f, 0.0f, {}, 0.0f, 0.0f, 0.0f},
        PadCase{"south_drives_over_a_trigger", 0, 0.8f, 0, {GamepadButton::South}, 1.0f, 0.0f, 0.0f},
        PadCase{"east_wins_over_south", 0, 0, 0, {GamepadButton::South, GamepadButton::East}, -0.6f, 0.0f, 0.0f},
        PadCase{"left_shoulder_strafes_left", 0, 0, 0, {GamepadButton::LeftShoulder}, 0.0f, 0.0f, -1.0f},
        PadCase{"right_shoulder_wins",
                0,
                0,
                0,
                {GamepadButton::LeftShoulder, GamepadButton::RightShoulder},
                0.0f,
                0.0f,
                1.0f},
        // Braking or accelerating with a trigger never strafes.
        PadCase{"full_triggers_do_not_strafe", 0, 1.0f, 1.0f, {}, -0.6f, 0.0f, 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PadTest, AnUnpluggedPadZeroesItsCarSoItStopsDriving) {
  GamepadScript::set_button(*pads_, 7, GamepadButton::South, true);
  GamepadScript::set_axis(*pads_, 7, GamepadAxis::LeftX, 0.9f);
  rallox_logic::Car car;
  // Both reads go into the same car. read() would begin with a new one, and values left over from
  // the connected pad could not show.
  Player::read_controller_input(car, *pads_, 7);
  ASSERT_EQ(car.throttle, 1.0f);

  GamepadScript::disconnect(*pads_, 7);
  // The scripted pad never strafes, so strafe is raised by hand; otherwise its check below would
  // pass even if the reader left it alone.
  car.strafe = 1.0f;
  Player::read_controller_input(car, *pads_, 7);
  EXPECT_EQ(car.throttle, 0.0f);
  EXPECT_EQ(car.steer, 0.0f);
  EXPECT_EQ(car.strafe, 0.0f);
}

TEST_F(PadTest, FireIsTheWestButtonOfAConnectedPad) {
  EXPECT_FALSE(Player::controller_fire(*pads_, 7));
  EXPECT_FALSE(Player::any_controller_fire(*pads_));
  GamepadScript::connect(*pads_, 8);
  // Pad 8 fires while pad 7 stays idle, so controller_fire has to respect the id and
  // any_controller_fire has to look beyond pad 7.
  GamepadScript::set_button(*pads_, 8, GamepadButton::West, true);
  EXPECT_FALSE(Player::controller_fire(*pads_, 7));
  EXPECT_TRUE(Player::controller_fire(*pads_, 8));
  EXPECT_TRUE(Player::any_controller_fire(*pads_));
  // West is still pressed at this point, so losing the connection has to be enough to end the
  // fire.
  GamepadScript::disconnect(*pads_, 8);
  EXPECT_FALSE(Player::controller_fire(*pads_, 8));
  EXPECT_FALSE(Player::any_controller_fire(*pads_));
}

// ---- Double-tap dash ----

// One strafe value per step of 1/60 s; the steps at which the seat asked for a dash. The car's
// own cooldown is cleared before every step, so only the tap rule decides.
std::vector<int> dash_steps(std::initializer_list<float> strafe_per_step) {
  constexpr float dt = 1.0f / 60.0f;
  Player seat;
  rallox_logic::Car car;
  std::vector<int> dashed;
  int step = 0;
  for (const float strafe : strafe_per_step) {
    car.strafe = strafe;
    car.dash_cooldown = 0.0f;
    seat.check_dash(car, dt);
    // check_dash raises the cooldown when it dashes, so a value above the 0 set before the call
    // marks this step.
    if (car.dash_cooldown > 0.0f) dashed.push_back(step);
    ++step;
  }
  return dashed;
}

// The dash comes on the step where the second press begins, not on its release, and holding that
// press through step 16 adds no second dash.
TEST(CheckDash, TwoTapsInOneDirectionWithinTheWindowDash) {
  // Tap, release, and tap again 15 steps (0.25 s) after the first tap began.
  EXPECT_EQ(dash_steps({1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0}), std::vector<int>{15});
}

// With the test above this brackets the window: 15 steps (0.25 s) dash and 20 steps (0.33 s) do
// not. In the second sequence the left tap at step 2 replaces the right tap at step 0, so step 4
// has a partner only 2 steps back.
TEST(CheckDash, TapsTooFarApartOrInOtherDirectionsDoNotDash) {
  // 20 steps apart: a third of a second is too late.
  EXPECT_TRUE(dash_steps({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}).empty());
  // Right then left starts a new pair; left again dashes left.
  EXPECT_EQ(dash_steps({1, 0, -1, 0, -1}), std::vector<int>{4});
  // Holding never dashes.
  EXPECT_TRUE(dash_steps({-1, -1, -1, -1, -1, -1, -1, -1}).empty());
}

// A dash uses up both of its taps. If the tap at step 2 also counted as the first of a new pair,
// step 4 would dash as well.
TEST(CheckDash, AThirdTapRightAfterADashDoesNotDashAgain) {
  // Dash at step 2; the third tap at step 4 only starts a new pair, which the fourth completes.
  EXPECT_EQ(dash_steps({1, 0, 1, 0, 1, 0, 1}), (std::vector<int>{2, 6}));
}

}  // namespace
}  // namespace rallox::player
