// Moving through the menu with the abstract buttons, and what the pointer hits on every page.

#include "app/actions.hpp"
#include "app/game.hpp"
#include "app/views.hpp"
#include "look/theme.hpp"
#include "menu/menu.hpp"
#include "menu/view.hpp"

#include "game_fixture.hpp"
#include "race_harness.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rallox::game {
namespace {

using namespace harness;
using menu::MenuButton;
using ui::Page;
using ui::layout::MenuHit;

using MenuNavigation = GameFixture;

// ---- navigation ----

struct GridCase {
  std::size_t from;
  MenuButton button;
  std::size_t to;
};

TEST_F(MenuNavigation, TheTrackGridStepsOverMissingCellsAndSelectsTheTrack) {
  // 14 courses in rows of 4, 4, 4 and 2.
  const std::vector<GridCase> cases{
      {9, MenuButton::Down, 13},  // column 1 has a card in the last row
      {11, MenuButton::Down, 3},  // column 3 has none: wraps to the first row
      {2, MenuButton::Up, 10},    // passes over the short last row
      {1, MenuButton::Up, 13},   {0, MenuButton::Left, 13}, {13, MenuButton::Right, 0}, {4, MenuButton::Right, 5},
  };
  Game game;
  game.courses.custom.push_back(custom_course("One"));
  game.courses.custom.push_back(custom_course("Two"));
  for (const GridCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " button " << static_cast<int>(c.button));
    game.menu.stack.page = Page::Tracks;
    game.menu.stack.selection = c.from;
    game.menu.stack.changed_at = 3.0f;
    forget_sounds(game);
    menu_button(game, c.button);
    EXPECT_EQ(game.menu.stack.selection, c.to);
    EXPECT_EQ(game.options.selected_track, c.to);
    EXPECT_EQ(cues(game), std::vector<Cue>{Cue::Navigate});
    // Moving is no page change: nothing slides.
    EXPECT_EQ(game.menu.stack.changed_at, 3.0f);
    EXPECT_FALSE(game.menu.stack.back);
  }
}

TEST_F(MenuNavigation, ListsWrapAtBothEndsAndLeftRightAdjustTheSelectedEntry) {
  Game game;
  forget_sounds(game);
  menu_button(game, MenuButton::Up);
  EXPECT_EQ(game.menu.stack.selection, 9u);  // Quit, the last of the main page
  menu_button(game, MenuButton::Down);
  EXPECT_EQ(game.menu.stack.selection, 0u);
  EXPECT_EQ(cues(game), (std::vector<Cue>{Cue::Navigate, Cue::Navigate}));

  // Left on an entry without a value does nothing at all.
  forget_sounds(game);
  menu_button(game, MenuButton::Left);
  EXPECT_TRUE(cues(game).empty());
  EXPECT_EQ(game.menu.stack.page, Page::Main);

  // On a setting it changes the setting, with the toggle tone instead of the navigation tone.
  game.menu.stack.page = Page::Settings;
  game.menu.stack.selection = 0;  // music
  menu_button(game, MenuButton::Left);
  EXPECT_FLOAT_EQ(game.volumes.music, 0.9f);
  EXPECT_EQ(cues(game), std::vector<Cue>{Cue::Toggle});
}

TEST_F(MenuNavigation, AnEmptySelectionBeyondThePageRunsNothing) {
  Game game;
  game.menu.stack.page = Page::QuitConfirm;
  game.menu.stack.selection = 5;
  EXPECT_FALSE(menu::selected_entry(menu_view(game)).has_value());
  confirm(game);
  EXPECT_FALSE(game.quit_request);
  EXPECT_EQ(game.menu.stack.page, Page::QuitConfirm);
}

// ---- the pointer ----

plenvas::Float2 window_point(const Game& game, plenvas::Float2 layout_point) {
  const auto viewport = ui::theme::Viewport::of_window(game.window_size);
  return {viewport.offset[0] + layout_point[0] * viewport.scale, viewport.offset[1] + layout_point[1] * viewport.scale};
}

plenvas::Float2 centre(const plenvas::Rect& rect) { return {rect.x + rect.w / 2.0f, rect.y + rect.h / 2.0f}; }

TEST_F(MenuNavigation, TheCentreOfEveryShownEntryHitsThatEntryOnEveryPage) {
  Game game;
  join(game, {InputSource::wasd(), InputSource::arrows()});
  game.courses.custom.push_back(custom_course("One"));
  game.courses.custom.push_back(custom_course("Two"));
  game.profile.records.update(3, 1, 65.0f);  // a car header and a text on the records page
  // Letterboxed both ways.
  for (const plenvas::Float2 window : {plenvas::Float2{1920.0f, 1080.0f}, plenvas::Float2{1000.0f, 1200.0f}}) {
    game.window_size = window;
    for (std::size_t p = 0; p < ui::page_count; ++p) {
      const auto page = static_cast<Page>(p);
      const std::vector<menu::Entry> entries = menu::entries_of(menu_view(game), page);
      // Scrolled to the end, so long pages show a window that does not start at their first row.
      game.menu.stack.page = page;
      game.menu.stack.selection = entries.size() - 1;
      const ui::layout::PageLayout layout = menu::page_layout(menu_view(game));
      std::size_t shown = 0;
      for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::optional<plenvas::Rect> rect = layout.entry_rect(i);
        if (!rect) continue;
        ++shown;
        SCOPED_TRACE(testing::Message() << "window " << window[0] << " page " << p << " entry " << i);
        const MenuHit hit = ui::view::hit_test(menu_view(game), window_point(game, centre(*rect)));
        if (menu::row(menu_view(game), entries[i]).style.is_caption()) {
          EXPECT_EQ(hit, MenuHit::none());
        } else {
          EXPECT_TRUE(hit.kind == MenuHit::Kind::Entry || hit.kind == MenuHit::Kind::Slider);
          EXPECT_EQ(hit.index, i);
        }
      }
      EXPECT_GT(shown, 0u) << "page " << p;
    }
  }
}

TEST_F(MenuNavigation, SeatCardsAndTheirRemoveButtonsAreHitForJoinedSeatsOnly) {
  Game game;
  game.window_size = {2560.0f, 1440.0f};
  game.menu.stack.page = Page::Players;
  join(game, {InputSource::wasd(), InputSource::arrows(), InputSource::gamepad(0), InputSource::gamepad(1)});
  const ui::layout::PageLayout layout = menu::page_layout(menu_view(game));
  for (std::size_t seat = 0; seat < 4; ++seat) {
    SCOPED_TRACE(seat);
    const plenvas::Rect card = ui::layout::seat_card_rect(layout, seat);
    const plenvas::Rect remove = ui::layout::seat_remove_rect(layout, seat);
    EXPECT_EQ(ui::view::hit_test(menu_view(game), window_point(game, centre(card))), MenuHit::seat_card(seat));
    EXPECT_EQ(ui::view::hit_test(menu_view(game), window_point(game, centre(remove))), MenuHit::seat_button(seat));
  }

  game.seats.lobby.leave(3);
  game.seats.lobby.leave(2);
  const plenvas::Rect third = ui::layout::seat_card_rect(layout, 2);
  EXPECT_EQ(ui::view::hit_test(menu_view(game), window_point(game, centre(third))), MenuHit::none());
}

}  // namespace
}  // namespace rallox::game
