// The Japanese texts. Key names stay as printed on the keys (Space, Tab, Enter, Esc); the
// course editor's key help names the arrow keys in Japanese ("上/下", "左/右").

#include "texts/texts.hpp"

#include <array>
#include <string_view>

namespace rallox::game {

namespace {

// std::to_array makes a table with a missing or an extra entry fail to compile.
constexpr Texts japanese_table = std::to_array<std::string_view>({
    "RALLOX",                                                                                       // 0 RALLOX
    "コース",                                                                                       // 1 Track
    "プレイヤー",                                                                                   // 2 Player
    "キーを押してください",                                                                         // 3 Press key
    "矢印：コース   Q/E：車   Space：準備OK   Tab：戻る   1-6/⇧1-6：オプション   Enter：スタート",  // 4
    "ダメージ",                                                                                     // 5 Damage
    "オフ",                                                                                         // 6 Off
    "復活",                                                                                         // 7 Respawn
    "永続",                                                                                         // 8 Permanent
    "ゴースト",                                                                                     // 9 Ghost
    "オン",                                                                                         // 10 On
    "オフ",                                                                                         // 11 Off
    "周回数",                                                                                       // 12 Laps
    "標準",                                                                                         // 13 Default
    "音楽",                                                                                         // 14 Music
    "効果音",                                                                                       // 15 Effects
    "環境音",                                                                                       // 16 Ambience
    "言語",                                                                                         // 17 Language
    "再開",                                                                                         // 18 Continue
    "リスタート",                                                                                   // 19 Restart
    "メインメニュー",                                                                               // 20 Main Menu
    "ラップ",                                                                                       // 21 Lap
    "トータル",                                                                                     // 22 Total
    "スタート！",                                                                                   // 23 Go!
    "ポーズ",                                                                                       // 24 Pause
    "フィニッシュ！",                                                                               // 25 FINISH!
    "Enter → メニュー",                                                                             // 26 Enter → Menu
    "ノーマル",                                                                                     // 27 Normal
    "ウォーター",                                                                                   // 28 Water
    "アイス",                                                                                       // 29 Ice
    "マッド",                                                                                       // 30 Mud
    "ターボ",                                                                                       // 31 Turbo
    "スピード",                                                                                     // 32 Speed
    "溶岩",                                                                                         // 33 Lava
    "分岐",                                                                                         // 34 Fork
    "ジグザグ",                                                                                     // 35 Zigzag
    "直線",                                                                                         // 36 Drag Strip
    "マラソン",                                                                                     // 37 Marathon
    "フィナーレ",                                                                                   // 38 Finale
    "レーサー",                                                                                     // 39 Racer
    "バギー",                                                                                       // 40 Buggy
    "ドリフター",                                                                                   // 41 Drifter
    "タンク",                                                                                       // 42 Tank
    "グラス",                                                                                       // 43 Glass
    "トラック",                                                                                     // 44 Truck
    "WASD",                                                                                         // 45 WASD
    "矢印キー",                                                                                     // 46 Arrow Keys
    "ゲームパッド",                                                                                 // 47 Gamepad
    "CPU",                                                                                          // 48 Bots
    "難易度",                                                                                       // 49 Difficulty
    "イージー",                                                                                     // 50 Easy
    "ノーマル",                                                                                     // 51 Medium
    "ハード",                                                                                       // 52 Hard
    "CPU",                                                                                          // 53 Bot
    "ベスト",                                                                                       // 54 Best
    "新記録！",                                                                                     // 55 New Record!
    "方向",                                                                                         // 56 Direction
    "通常",                                                                                         // 57 Normal
    "逆回り",                                                                                       // 58 Reversed
    "天候",                                                                                         // 59 Weather
    "昼",                                                                                           // 60 Day
    "夜",                                                                                           // 61 Night
    "雨",                                                                                           // 62 Rain
    "モード",                                                                                       // 63 Mode
    "シングルレース",                                                                               // 64 Single Race
    "カップ",                                                                                       // 65 Cup
    "ダービー",                                                                                     // 66 Derby
    "総合順位",                                                                                     // 67 Standings
    "カップ王者",                                                                                   // 68 Cup Champion
    "Enter → 次へ",                                        // 69 Enter → Continue
    "ファイナルラップ！",                                  // 70 Final Lap!
    "ピット",                                              // 71 Pit
    "ピラー",                                              // 72 Pillars
    "リング",                                              // 73 Ring
    "残り",                                                // 74 Left
    "勝者！",                                              // 75 Winner!
    "プレイ",                                              // 76 Play
    "オンライン",                                          // 77 Online
    "設定",                                                // 78 Settings
    "操作方法",                                            // 79 Controls
    "記録",                                                // 80 Records
    "クレジット",                                          // 81 Credits
    "終了",                                                // 82 Quit
    "戻る",                                                // 83 Back
    "本当に終了しますか？",                                // 84 Really quit?
    "キャンセル",                                          // 85 Cancel
    "やめる",                                              // 86 Leave
    "カップを中断しますか？進行状況は失われます。",        // 87 Abandon the cup? Its progress is lost.
    "レースを抜けますか？",                                // 88 Leave the race?
    "進行状況をリセット",                                  // 89 Reset progress
    "記録・統計・実績・アンロックをすべて削除しますか？",  // 90
    "コースエディター",                                    // 91 Track editor
    "新しいコース",                                        // 92 New course
    "レース可能",                                          // 93 Ready to race
    "コースルール違反：",                                  // 94 Breaks a track rule:
    "区間がありません",                                    // 95 The course has no segments
    "残りの旋回：",                                        // 96 Turn still missing:
    "保存完了",                                            // 97 Saved
    "保存に失敗",                                          // 98 Could not save
    "試走",                                                // 99 Test drive
    // 100
    "上/下 区間 · 左/右 形状 · Enter 追加 · Del 削除 · F 反転 · W 幅 · G 路面 · I アイテム · "
    "T 試走 · S 保存 · Esc 戻る",
    "十字キー 区間/形状 · A 追加 · X アイテム · Y 路面 · LB/RB 幅 · Start 試走 · B 戻る",  // 101
    "ちょうど1回転で一周させること",      // 102 the loop must turn exactly once
    "走行ラインが障害物か芝生にかかる",   // 103
    "ブーストパッドがふさがれている",     // 104 a boost pad is blocked
    "カーブに加速路面がある",             // 105 speed floor on a bend
    "溶岩や泥が水たまり状でない",         // 106 lava or mud is not a puddle
    "近道を通る意味がない",               // 107 a shortcut is not worth taking
    "障害物が道を完全にふさいでいる",     // 108 an obstacle blocks the whole road
    "1つのコースで1レース",               // 109 One race on one track
    "4レースのポイント制",                // 110 Four races, points decide
    "最後まで残った車の勝ち",             // 111 Last car standing wins
    "タイムアタック",                     // 112 Time trial
    "時計と自分のゴーストに挑む",         // 113 Alone against the clock and your ghost
    "コースを選択",                       // 114 Choose a track
    "アリーナを選択",                     // 115 Choose an arena
    "プレイヤーと車",                     // 116 Players & cars
    "レース開始",                         // 117 Start race
    "先に参加してください",               // 118 Join first
    "Space / Enter / A：参加",            // 119 Space / Enter / A: join
    "準備OK",                             // 120 Ready
    "フルスクリーン",                     // 121 Fullscreen
    "画面の揺れ",                         // 122 Screen shake
    "サーバー",                           // 123 Server
    "ルーム",                             // 124 Room
    "ニックネーム",                       // 125 Nickname
    "接続",                               // 126 Connect
    "接続中",                             // 127 Connecting
    "接続エラー",                         // 128 Connection failed
    "サーバーから応答がありません",       // 129 no answer from the server
    "次のレース",                         // 130 Next race
    "ベストラップ",                       // 131 Best lap
    "↑↓ 選択   Enter 決定   Esc 終了",    // 132 ↑↓ Select   Enter Confirm   Esc Quit
    "↑↓ 選択   Enter 決定   Esc 戻る",    // 133 ↑↓ Select   Enter Confirm   Esc Back
    "↑↓ 選択   ←→ 変更   Esc 戻る",       // 134 ↑↓ Select   ←→ Change   Esc Back
    "矢印 選択   Enter 次へ   Esc 戻る",  // 135 Arrows Choose   Enter Next   Esc Back
    "参加：Space / Enter / A   準備OK：もう一度押す   退出：Tab / Backspace / B",  // 136
    "入力して編集   ↑↓ 行   Esc 戻る",  // 137 Type to edit   ↑↓ Row   Esc Back
    "↑↓ スクロール   Esc 戻る",         // 138 ↑↓ Scroll   Esc Back
    "アクセル / ブレーキ",              // 139 Gas / brake
    "ハンドル",                         // 140 Steer
    "横移動（2回押し：ダッシュ）",      // 141 Strafe (2×: dash)
    "発射（武器オン時）",               // 142 Fire (with weapons on)
    "車を選ぶ",                         // 143 Choose car
    "参加 / 準備OK",                    // 144 Join / ready
    "退出",                             // 145 Leave
    "メニュー",                         // 146 Menus
    "共通",                             // 147 Everywhere
    "最大4人で遊べる見下ろし型レース",  // 148 Top-down racing for up to four players
    "使用技術",                         // 149 Made with
    "フォント",                         // 150 Fonts
    "遊んでくれてありがとう！",         // 151 Thanks for playing!
    "オンラインロビー",                 // 152 Online lobby
    // 153
    "Q/E：車   ←→：コース   ↑↓：CPU   Tab：難易度   F：武器   Space：準備OK   Enter：スタート   "
    "Esc：退出",
    "Q/E：車   Space：準備OK   Esc：退出",       // 154 Q/E: Car   Space: Ready   Esc: Leave
    "ホスト",                                    // 155 Host
    "ホストのみ変更できます",                    // 156 Only the host can change this
    "Enter：ロビーに戻る   Esc：退出",           // 157 Enter: Back to lobby   Esc: Leave
    "名前",                                      // 158 Name
    "タイム",                                    // 159 Time
    "未接続",                                    // 160 Disconnected
    "統計",                                      // 161 Statistics
    "実績",                                      // 162 Achievements
    "ロック中",                                  // 163 Locked
    "すべてアンロック",                          // 164 Unlock everything
    "アンロック済み",                            // 165 Unlocked
    "レース数",                                  // 166 Races
    "勝利数",                                    // 167 Wins
    "カップ優勝数",                              // 168 Cup wins
    "ダービー勝利数",                            // 169 Derby wins
    "走行距離",                                  // 170 Distance driven
    "大破数",                                    // 171 Wrecks
    "ランキング",                                // 172 Leaderboard
    "車",                                        // 173 Car
    "レースタイム",                              // 174 Race time
    "タイムはまだありません",                    // 175 No times yet
    "読み込み中…",                               // 176 Loading …
    "サーバーはこれらのタイムを検証しません。",  // 177 The server does not verify these times.
    "ランキング レースタイム順位",               // 178 Leaderboard race time: place
    "ランキング ラップ順位",                     // 179 Leaderboard lap: place
    "出走",                                      // 180 start
    "リタイア",                                  // 181 DNF
    "武器",                                      // 182 Weapons
});

}  // namespace

const Texts& japanese_texts() { return japanese_table; }

}  // namespace rallox::game
