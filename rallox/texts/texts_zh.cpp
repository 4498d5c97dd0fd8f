// The Chinese (Simplified) texts. Key names stay as printed on the keys (Space, Tab, Enter,
// Esc); the course editor's key help names the arrow keys in Chinese ("上/下", "左/右").

#include "texts/texts.hpp"

#include <array>
#include <string_view>

namespace rallox::game {

namespace {

// std::to_array makes a table with a missing or an extra entry fail to compile.
constexpr Texts chinese_table = std::to_array<std::string_view>({
    "RALLOX",                                                                             // 0 RALLOX
    "赛道",                                                                               // 1 Track
    "玩家",                                                                               // 2 Player
    "请按键",                                                                             // 3 Press key
    "方向键：赛道   Q/E：赛车   Space：准备   Tab：返回   1-6/⇧1-6：选项   Enter：开始",  // 4
    "损伤",                                                                               // 5 Damage
    "关闭",                                                                               // 6 Off
    "重生",                                                                               // 7 Respawn
    "永久",                                                                               // 8 Permanent
    "幽灵",                                                                               // 9 Ghost
    "开启",                                                                               // 10 On
    "关闭",                                                                               // 11 Off
    "圈数",                                                                               // 12 Laps
    "默认",                                                                               // 13 Default
    "音乐",                                                                               // 14 Music
    "音效",                                                                               // 15 Effects
    "环境音",                                                                             // 16 Ambience
    "语言",                                                                               // 17 Language
    "继续",                                                                               // 18 Continue
    "重新开始",                                                                           // 19 Restart
    "主菜单",                                                                             // 20 Main Menu
    "单圈",                                                                               // 21 Lap
    "总用时",                                                                             // 22 Total
    "出发！",                                                                             // 23 Go!
    "暂停",                                                                               // 24 Pause
    "完赛！",                                                                             // 25 FINISH!
    "Enter → 菜单",                                                                       // 26 Enter → Menu
    "普通",                                                                               // 27 Normal
    "水域",                                                                               // 28 Water
    "冰面",                                                                               // 29 Ice
    "泥地",                                                                               // 30 Mud
    "涡轮",                                                                               // 31 Turbo
    "极速",                                                                               // 32 Speed
    "熔岩",                                                                               // 33 Lava
    "分叉",                                                                               // 34 Fork
    "之字形",                                                                             // 35 Zigzag
    "直线赛",                                                                             // 36 Drag Strip
    "马拉松",                                                                             // 37 Marathon
    "终章",                                                                               // 38 Finale
    "跑车",                                                                               // 39 Racer
    "越野车",                                                                             // 40 Buggy
    "漂移车",                                                                             // 41 Drifter
    "坦克",                                                                               // 42 Tank
    "玻璃车",                                                                             // 43 Glass
    "卡车",                                                                               // 44 Truck
    "WASD",                                                                               // 45 WASD
    "方向键",                                                                             // 46 Arrow Keys
    "手柄",                                                                               // 47 Gamepad
    "电脑",                                                                               // 48 Bots
    "难度",                                                                               // 49 Difficulty
    "简单",                                                                               // 50 Easy
    "普通",                                                                               // 51 Medium
    "困难",                                                                               // 52 Hard
    "电脑",                                                                               // 53 Bot
    "最佳",                                                                               // 54 Best
    "新纪录！",                                                                           // 55 New Record!
    "方向",                                                                               // 56 Direction
    "正向",                                                                               // 57 Normal
    "反向",                                                                               // 58 Reversed
    "天气",                                                                               // 59 Weather
    "白天",                                                                               // 60 Day
    "夜晚",                                                                               // 61 Night
    "雨天",                                                                               // 62 Rain
    "模式",                                                                               // 63 Mode
    "单场比赛",                                                                           // 64 Single Race
    "杯赛",                                                                               // 65 Cup
    "撞车赛",                                                                             // 66 Derby
    "积分榜",                                                                             // 67 Standings
    "杯赛冠军",                                                                           // 68 Cup Champion
    "Enter → 继续",                                                                       // 69 Enter → Continue
    "最后一圈！",                                                                         // 70 Final Lap!
    "深坑",                                                                               // 71 Pit
    "石柱",                                                                               // 72 Pillars
    "环形场",                                                                             // 73 Ring
    "剩余",                                                                               // 74 Left
    "胜者！",                                                                             // 75 Winner!
    "开始游戏",                                                                           // 76 Play
    "在线",                                                                               // 77 Online
    "设置",                                                                               // 78 Settings
    "操作",                                                                               // 79 Controls
    "纪录",                                                                               // 80 Records
    "制作人员",                                                                           // 81 Credits
    "退出",                                                                               // 82 Quit
    "返回",                                                                               // 83 Back
    "确定退出吗？",                                                                       // 84 Really quit?
    "取消",                                                                               // 85 Cancel
    "离开",                                                                               // 86 Leave
    "放弃杯赛？当前进度将会丢失。",          // 87 Abandon the cup? Its progress is lost.
    "离开比赛？",                            // 88 Leave the race?
    "重置进度",                              // 89 Reset progress
    "删除所有纪录、统计、成就和解锁内容？",  // 90
    "赛道编辑器",                            // 91 Track editor
    "新赛道",                                // 92 New course
    "可以比赛",                              // 93 Ready to race
    "违反赛道规则：",                        // 94 Breaks a track rule:
    "赛道没有任何路段",                      // 95 The course has no segments
    "仍需转向：",                            // 96 Turn still missing:
    "已保存",                                // 97 Saved
    "保存失败",                              // 98 Could not save
    "试驾",                                  // 99 Test drive
    // 100
    "上/下 路段 · 左/右 形状 · Enter 添加 · Del 删除 · F 翻转 · W 宽度 · G 地面 · I 道具 · "
    "T 试驾 · S 保存 · Esc 返回",
    "十字键 路段/形状 · A 添加 · X 道具 · Y 地面 · LB/RB 宽度 · Start 试驾 · B 返回",  // 101
    "环线必须恰好转一整圈",                   // 102 the loop must turn exactly once
    "行车线碰到障碍物或草地",                 // 103
    "加速带被挡住了",                         // 104 a boost pad is blocked
    "弯道上有加速地面",                       // 105 speed floor on a bend
    "熔岩或泥地不是水坑形状",                 // 106 lava or mud is not a puddle
    "捷径不值得走",                           // 107 a shortcut is not worth taking
    "障碍物挡住了整条路",                     // 108 an obstacle blocks the whole road
    "一条赛道，一场比赛",                     // 109 One race on one track
    "四场比赛，积分定胜负",                   // 110 Four races, points decide
    "坚持到最后的车获胜",                     // 111 Last car standing wins
    "计时赛",                                 // 112 Time trial
    "独自挑战时间与你的幽灵",                 // 113 Alone against the clock and your ghost
    "选择赛道",                               // 114 Choose a track
    "选择竞技场",                             // 115 Choose an arena
    "玩家与赛车",                             // 116 Players & cars
    "开始比赛",                               // 117 Start race
    "请先加入",                               // 118 Join first
    "Space / Enter / A：加入",                // 119 Space / Enter / A: join
    "准备",                                   // 120 Ready
    "全屏",                                   // 121 Fullscreen
    "屏幕震动",                               // 122 Screen shake
    "服务器",                                 // 123 Server
    "房间",                                   // 124 Room
    "昵称",                                   // 125 Nickname
    "连接",                                   // 126 Connect
    "正在连接",                               // 127 Connecting
    "连接失败",                               // 128 Connection failed
    "服务器无响应",                           // 129 no answer from the server
    "下一场",                                 // 130 Next race
    "最快单圈",                               // 131 Best lap
    "↑↓ 选择   Enter 确认   Esc 退出",        // 132 ↑↓ Select   Enter Confirm   Esc Quit
    "↑↓ 选择   Enter 确认   Esc 返回",        // 133 ↑↓ Select   Enter Confirm   Esc Back
    "↑↓ 选择   ←→ 调整   Esc 返回",           // 134 ↑↓ Select   ←→ Change   Esc Back
    "方向键 选择   Enter 下一步   Esc 返回",  // 135 Arrows Choose   Enter Next   Esc Back
    "加入：Space / Enter / A   准备：再按一次   离开：Tab / Backspace / B",  // 136
    "输入以编辑   ↑↓ 切换行   Esc 返回",                                     // 137 Type to edit   ↑↓ Row   Esc Back
    "↑↓ 滚动   Esc 返回",                                                    // 138 ↑↓ Scroll   Esc Back
    "油门 / 刹车",                                                           // 139 Gas / brake
    "转向",                                                                  // 140 Steer
    "侧移（连按两次：冲刺）",                                                // 141 Strafe (2×: dash)
    "开火（启用武器时）",                                                    // 142 Fire (with weapons on)
    "选择赛车",                                                              // 143 Choose car
    "加入 / 准备",                                                           // 144 Join / ready
    "离开",                                                                  // 145 Leave
    "菜单",                                                                  // 146 Menus
    "通用",                                                                  // 147 Everywhere
    "俯视视角赛车，最多四人同乐",  // 148 Top-down racing for up to four players
    "制作工具",                    // 149 Made with
    "字体",                        // 150 Fonts
    "感谢游玩！",                  // 151 Thanks for playing!
    "在线大厅",                    // 152 Online lobby
    "Q/E：赛车   ←→：赛道   ↑↓：电脑   Tab：难度   F：武器   Space：准备   Enter：开始   Esc：离开",  // 153
    "Q/E：赛车   Space：准备   Esc：离开",  // 154 Q/E: Car   Space: Ready   Esc: Leave
    "房主",                                 // 155 Host
    "只有房主可以更改",                     // 156 Only the host can change this
    "Enter：返回大厅   Esc：离开",          // 157 Enter: Back to lobby   Esc: Leave
    "名字",                                 // 158 Name
    "用时",                                 // 159 Time
    "未连接",                               // 160 Disconnected
    "统计",                                 // 161 Statistics
    "成就",                                 // 162 Achievements
    "未解锁",                               // 163 Locked
    "全部解锁",                             // 164 Unlock everything
    "已解锁",                               // 165 Unlocked
    "比赛场次",                             // 166 Races
    "胜场",                                 // 167 Wins
    "杯赛夺冠",                             // 168 Cup wins
    "撞车赛胜场",                           // 169 Derby wins
    "行驶距离",                             // 170 Distance driven
    "报废次数",                             // 171 Wrecks
    "排行榜",                               // 172 Leaderboard
    "赛车",                                 // 173 Car
    "比赛用时",                             // 174 Race time
    "暂无成绩",                             // 175 No times yet
    "加载中…",                              // 176 Loading …
    "服务器不会验证这些成绩。",             // 177 The server does not verify these times.
    "比赛用时排行榜名次",                   // 178 Leaderboard race time: place
    "单圈排行榜名次",                       // 179 Leaderboard lap: place
    "参赛",                                 // 180 start
    "未完赛",                               // 181 DNF
    "武器",                                 // 182 Weapons
});

}  // namespace

const Texts& chinese_texts() { return chinese_table; }

}  // namespace rallox::game
