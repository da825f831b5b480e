"""The game's screen and menus: the main menu's background, its animated
start button, the log-off line, the high-score, options and exit picture
buttons with their input masks, the version line and the intro's title
sound; the game menu over the game; the options screen with its check
buttons and sliders; the high-score board; the player screens (a new
player's name, the choice of player) and the saved game's prompt, each on
its panel."""

import math

from lib import font, png, wav, xml
from stages.startup import SCREEN_H, SCREEN_W, screen_position, screen_quad, write_a3d

E = xml.element

MAIN_MENU = "root/gui/main_menu"
GAME_MENU = "root/gui/game_menu"
OPTIONS = "root/gui/options"
HIGH_SCORES = "root/gui/high_scores"

INK = "250; 236; 200; 255"
START_SIZE = (240, 80)
START_POSITION = (392, 300)
IMAGE_BUTTON_SIZE = (200, 48)
# The picture buttons of the main menu, top to bottom, with their labels.
IMAGE_BUTTONS = (("high_scores", "Best times", 420), ("options", "Options", 484),
                 ("exit", "Exit", 548))
GAME_MENU_SIZE = (400, 360)
OPTIONS_SIZE = (560, 424)
HIGH_SCORES_SIZE = (600, 520)
# A panel over the main menu stands in the middle of the screen: this tall,
# it covers the menu's picture buttons behind it, the last one whole.
MENU_COVER_HEIGHT = 2 * (IMAGE_BUTTONS[-1][2] + IMAGE_BUTTON_SIZE[1] - SCREEN_H // 2) + 16
SELECT_PLAYER_SIZE = (560, MENU_COVER_HEIGHT)
# The new player screen opens over the list: its panel covers the list's.
NEW_PLAYER_SIZE = SELECT_PLAYER_SIZE
NEW_OR_CONTINUE_SIZE = (440, MENU_COVER_HEIGHT)
# The new player's name: the edit box on its panel, and the field drawn
# about it (outline and inside). The box writes the name a few pixels in
# from its own left edge; the field reaches this far past its sides, so the
# name stands well clear of the field's border.
NAME_EDIT = ((NEW_PLAYER_SIZE[0] - 300) // 2, 150, 300, 44)
NAME_FIELD_REACH = 10
NAME_FIELD_EDGE = (220, 180, 100, 255)
NAME_FIELD_INSIDE = (18, 14, 12, 255)
# The player list's bands: left, first top, size and the step between two.
SLOT_LEFT, SLOT_TOP, SLOT_SIZE, SLOT_STEP = 80, 76, (400, 46), 58
SLOT_COUNT = 4
# A name is written from its place's left edge: the place starts this far
# into its band, so the name stands clear of the band's edge.
SLOT_INDENT = 14
CHECKBOX_SIZE = 32
SLIDER_THUMB = (20, 32)


# ---- Pictures --------------------------------------------------------------------------

def _gradient(width, height, top, bottom):
    image = png.Image(width, height)
    image.vertical_gradient(top, bottom)
    return image


def _panel(width, height, top, bottom, edge):
    """A framed panel the menus stand on."""
    image = _gradient(width, height, top, bottom)
    for x, y, w, h in ((0, 0, width, 6), (0, height - 6, width, 6), (0, 0, 6, height),
                       (width - 6, 0, 6, height)):
        image.fill_rect(x, y, w, h, edge)
    return image


def _main_background():
    # Night over the manor: a sky, a hill and a row of lit windows.
    image = _gradient(SCREEN_W, SCREEN_H, (30, 40, 82, 255), (8, 10, 22, 255))
    image.fill_ellipse(512, 900, 700, 320, (16, 22, 18, 255))
    image.fill_rect(300, 560, 424, 140, (34, 30, 36, 255))
    for x in range(330, 700, 60):
        image.fill_rect(x, 590, 24, 36, (255, 206, 110, 255))
    image.fill_ellipse(840, 120, 40, 40, (240, 236, 210, 255))
    return image


def _labelled(width, height, label, plate, ink, edge):
    image = png.Image(width, height)
    image.fill_rect(0, 0, width, height, edge)
    image.fill_rect(3, 3, width - 6, height - 6, plate)
    w = font.text_width(label, 2)
    font.draw_text(image, label, (width - w) // 2, (height - font.BASELINE * 2) // 2, 2, ink)
    return image


# The looks of a picture button by state: plate, ink, edge.
BUTTON_LOOKS = {
    "normal": ((54, 44, 34, 255), (250, 236, 200, 255), (120, 96, 60, 255)),
    "active": ((84, 66, 44, 255), (255, 255, 255, 255), (220, 180, 100, 255)),
    "selected": ((30, 24, 18, 255), (255, 230, 160, 255), (220, 180, 100, 255)),
    "disabled": ((50, 50, 50, 255), (128, 120, 110, 255), (80, 80, 80, 255)),
}


def _input_mask(width, height):
    """Where a click counts: the plate without its corners."""
    image = png.Image(width, height)
    image.fill_rect(4, 0, width - 8, height, (255, 255, 255, 255))
    image.fill_rect(0, 4, width, height - 8, (255, 255, 255, 255))
    return image


def _checkbox(checked, active):
    size = CHECKBOX_SIZE
    image = png.Image(size, size)
    edge = (220, 180, 100, 255) if active else (120, 96, 60, 255)
    image.fill_rect(0, 0, size, size, edge)
    image.fill_rect(3, 3, size - 6, size - 6, (30, 26, 22, 255))
    if checked:
        image.fill_polygon([(7, 16), (13, 24), (26, 8), (26, 12), (13, 28), (7, 20)],
                           (250, 236, 200, 255))
    return image


def _slider_thumb():
    width, height = SLIDER_THUMB
    image = png.Image(width, height)
    image.fill_rect(0, 0, width, height, (120, 96, 60, 255))
    image.fill_rect(3, 3, width - 6, height - 6, (230, 200, 140, 255))
    return image


def _options_background(tracks):
    width, height = OPTIONS_SIZE
    image = _panel(width, height, (50, 44, 60, 255), (22, 20, 30, 255), (120, 96, 60, 255))
    # The sliders' tracks: the slider draws only its thumb.
    for x, y, w, h in tracks:
        image.fill_rect(x, y + h // 2 - 3, w, 6, (12, 10, 14, 255))
    return image


def _start_plate(active):
    width, height = START_SIZE
    image = png.Image(width, height)
    edge = (255, 210, 120, 255) if active else (170, 130, 70, 255)
    image.fill_ellipse(width / 2, height / 2, width / 2, height / 2, edge)
    image.fill_ellipse(width / 2, height / 2, width / 2 - 5, height / 2 - 5,
                       (110, 60, 30, 255) if active else (80, 44, 24, 255))
    label = "Start"
    w = font.text_width(label, 4)
    font.draw_text(image, label, (width - w) // 2, (height - font.BASELINE * 4) // 2, 4,
                   (255, 255, 255, 255) if active else (250, 236, 200, 255))
    return image


def start_description(texture, seconds=2.0, steps=8):
    """The start button's animation for the .a3d writer: its plate over the
    button's rectangle, breathing a little about its middle."""
    width, height = START_SIZE
    lines = screen_quad(texture, width, height)
    lines.append(screen_position(0, width / 2, height / 2))
    for i in range(steps + 1):
        s = 1.0 + 0.04 * math.sin(2 * math.pi * i / steps)
        lines.append("scale %.6f %.6f %.6f 1" % (seconds * i / steps, s, s))
    return "\n".join(lines) + "\n"


# ---- Sounds ----------------------------------------------------------------------------

def _tick(frequency, seconds, decay):
    rate = wav.RATE
    return [0.35 * math.exp(-i / rate * decay) * math.sin(2 * math.pi * frequency * i / rate)
            for i in range(int(rate * seconds))]


def _title_sound():
    # A rising chord as the title shows.
    rate = wav.RATE
    samples = [0.0] * int(rate * 1.2)
    for index, frequency in enumerate((392.0, 494.0, 587.0, 784.0)):
        start = int(rate * 0.12 * index)
        for i in range(len(samples) - start):
            t = i / rate
            samples[start + i] += 0.18 * math.exp(-t * 2.5) * math.sin(2 * math.pi * frequency * t)
    return samples


# ---- The screens -----------------------------------------------------------------------

def _main_menu(content, common, lang):
    content.add("data/gui/main_menu/background.png", _main_background().encode())
    for active, suffix in ((False, ""), (True, "_active")):
        texture = "start_plate%s.png" % suffix
        # Pictures beside an animation are its textures, not interface
        # pictures: the button's animations keep a folder of their own.
        content.add("data/gui/start_button/" + texture, _start_plate(active).encode())
        content.add("data/gui/start_button/start%s.a3d" % suffix,
                    write_a3d(content.a3d_tool, start_description(texture)))
    x, y = START_POSITION
    common[MAIN_MENU + "/start"] = {
        "position": "%d; %d" % (x, y), "dimensions": "%d; %d" % START_SIZE,
        "animation_normal": "start_button/start", "animation_active": "start_button/start_active",
        "animation_selected": "start_button/start_active",
        "animation_disabled": "start_button/start"}
    common[MAIN_MENU + "/logoff"] = {"position": "24; 24", "dimensions": "420; 32"}
    lang[MAIN_MENU + "/logoff"] = {"button_style": "root/gui/button_styles/logoff"}
    width, height = IMAGE_BUTTON_SIZE
    for name, label, top in IMAGE_BUTTONS:
        for state, (plate, ink, edge) in BUTTON_LOOKS.items():
            content.add("data_en/gui/buttons/%s_%s.png" % (name, state),
                        _labelled(width, height, label, plate, ink, edge).encode())
        content.add("data_en/gui/buttons/%s_input.png" % name, _input_mask(width, height).encode())
        lang[MAIN_MENU + "/" + name] = {"position": "%d; %d" % ((SCREEN_W - width) // 2, top)}
    lang[MAIN_MENU] = {"intro_show_title_time": "1.50"}
    lang[MAIN_MENU + "/version"] = {"position": "16; 736", "font": "arial12", "font_color": INK}
    content.add("data/intro_sound/intro_show_title.wav", wav.encode(_title_sound()))
    for state, frequency in (("activated", 660.0), ("deactivated", 440.0)):
        content.add("data/default_button_%s.wav" % state, wav.encode(_tick(frequency, 0.06, 60)))
    return {"main_menu": {"logoff": "Not %name%? Change player"}}


def _text_spot(common, lang, path, rect, size=None):
    x, y, w, h = rect
    common[path] = {"position": "%d; %d" % (x, y), "dimensions": "%d; %d" % (w, h)}
    lang[path] = {"font": "arial12", "color": INK, "align": "center" if size else "left"}


def _label_top(top, height):
    """Where a label beside a control (its top, its height) starts: the font
    writes a line's capitals from the spot's top, so they stand level with
    the control's middle."""
    return top + (height - font.BASELINE * 2) // 2


def _button(common, lang, path, rect, text_key):
    x, y, w, h = rect
    common[path] = {"position": "%d; %d" % (x, y), "dimensions": "%d; %d" % (w, h)}
    lang[path] = {"button_style": "root/gui/button_styles/menu", "text_key": text_key}


def _game_menu(content, common, lang):
    width, height = GAME_MENU_SIZE
    content.add("data/gui/game_menu/background.png",
                _panel(width, height, (46, 40, 56, 255), (20, 18, 26, 255),
                       (120, 96, 60, 255)).encode())
    _text_spot(common, lang, GAME_MENU + "/title", (20, 24, width - 40, 32), True)
    _text_spot(common, lang, GAME_MENU + "/pause", (20, 64, width - 40, 32), True)
    for index, name in enumerate(("continue", "options", "save_and_exit")):
        _button(common, lang, GAME_MENU + "/" + name, (100, 140 + 64 * index, 200, 40),
                "root/screens/game_menu/@" + name)


def _options(content, common, lang):
    width, height = OPTIONS_SIZE
    _text_spot(common, lang, OPTIONS + "/title", (20, 20, width - 40, 32), True)
    tracks = []
    for index, name in enumerate(("sfx", "music")):
        top = 80 + 56 * index
        _text_spot(common, lang, OPTIONS + "/%s_text" % name,
                   (40, _label_top(top, SLIDER_THUMB[1]), 200, 32))
        rect = (250, top, 260, SLIDER_THUMB[1])
        tracks.append(rect)
        common[OPTIONS + "/%s_volume" % name] = {"position": "%d; %d" % rect[:2],
                                                 "dimensions": "%d; %d" % rect[2:]}
    # The screen hides its 3D switch: the switch shares the last row rather
    # than leaving a blank one.
    for index, names in enumerate((("full_screen",), ("custom_cursor", "acceleration_3d"))):
        top = 200 + 56 * index
        for name in names:
            _text_spot(common, lang, OPTIONS + "/%s_text" % name,
                       (40, _label_top(top, CHECKBOX_SIZE), 300, 32))
            common[OPTIONS + "/" + name] = {
                "position": "%d; %d" % (360, top),
                "dimensions": "%d; %d" % (CHECKBOX_SIZE, CHECKBOX_SIZE)}
    _button(common, lang, OPTIONS + "/ok", (100, height - 72, 160, 40),
            "root/screens/options/@ok")
    _button(common, lang, OPTIONS + "/cancel", (width - 260, height - 72, 160, 40),
            "root/screens/options/@cancel")
    content.add("data/gui/options/background.png", _options_background(tracks).encode())
    content.add("data/gui/options/slider.png", _slider_thumb().encode())
    for checked in (False, True):
        for active in (False, True):
            name = "checkbox_%s%s" % ("checked_" if checked else "",
                                      "active" if active else "normal")
            content.add("data/gui/buttons/%s.png" % name, _checkbox(checked, active).encode())
    for state, frequency in (("activated", 990.0), ("deactivated", 740.0)):
        content.add("data/sounds/options_checkbox_%s.wav" % state,
                    wav.encode(_tick(frequency, 0.05, 80)))


def _high_scores(content, common, lang):
    width, height = HIGH_SCORES_SIZE
    content.add("data/gui/high_scores/background.png",
                _panel(width, height, (40, 50, 70, 255), (14, 16, 28, 255),
                       (120, 96, 60, 255)).encode())
    _text_spot(common, lang, HIGH_SCORES + "/title", (20, 20, width - 40, 32), True)
    _button(common, lang, HIGH_SCORES + "/ok", ((width - 160) // 2, height - 72, 160, 40),
            "root/screens/highscores/@ok")
    lang[HIGH_SCORES] = {"left_top": "80; 90", "line_y_offset": 30, "result_x_offset": 300,
                         "out_board_position": "80; 400", "color": INK,
                         "out_board_color": "255; 140; 110; 255",
                         "result_color": "140; 220; 255; 255", "font": "arial12"}


def _menu_panel(content, name, size, field=None):
    """The panel a small screen stands on; its size is the screen's. A field
    (x, y, width, height) is drawn on it: a 2-pixel outline about the
    inside."""
    width, height = size
    image = _panel(width, height, (50, 44, 60, 255), (22, 20, 30, 255), (120, 96, 60, 255))
    if field:
        x, y, w, h = field
        image.fill_rect(x, y, w, h, NAME_FIELD_EDGE)
        image.fill_rect(x + 2, y + 2, w - 4, h - 4, NAME_FIELD_INSIDE)
    content.add("data/gui/%s/background.png" % name, image.encode())


def _new_or_continue(content, common, lang):
    # The panel gives the screen its size; it covers the menu's buttons
    # behind the three choices.
    path = "root/gui/new_or_continue_game"
    width, _ = NEW_OR_CONTINUE_SIZE
    _menu_panel(content, "new_or_continue_game", NEW_OR_CONTINUE_SIZE)
    common[path] = {"background": "new_or_continue_game/background"}
    _text_spot(common, lang, path + "/title", (20, 70, width - 40, 32), True)
    for index, name in enumerate(("new", "continue", "cancel")):
        _button(common, lang, path + "/" + name, ((width - 200) // 2, 156 + 80 * index, 200, 44),
                "root/screens/new_or_continue_game/@" + name)


def _new_player(content, common, lang):
    # The screen reads its panel by a fixed name and takes its size. The
    # name's field is the panel's: the edit box over its inside fills with
    # the same colour and draws no outline of its own.
    path = "root/gui/new_player"
    width, _ = NEW_PLAYER_SIZE
    x, y, w, h = NAME_EDIT
    reach = NAME_FIELD_REACH
    _menu_panel(content, "new_player", NEW_PLAYER_SIZE, (x - reach, y - 2, w + 2 * reach, h + 4))
    _text_spot(common, lang, path + "/title", (20, 70, width - 40, 32), True)
    common[path + "/edit"] = {"position": "%d; %d" % (x, y), "dimensions": "%d; %d" % (w, h),
                              "max_chars": 12,
                              "background_color": "%d; %d; %d; %d" % NAME_FIELD_INSIDE}
    lang[path + "/edit"] = {"font": "arial12", "text_color": INK,
                            "hilite_color": "120; 96; 60; 255",
                            "hilite_text_color": "255; 255; 255; 255"}
    for index, name in enumerate(("ok", "cancel")):
        _button(common, lang, path + "/" + name, (90 + 220 * index, 300, 160, 44),
                "root/screens/new_player/@" + name)


def slot_band(index):
    """The band of the player list's place `index` (from 0) on the select
    player screen's panel, that a name is written on."""
    return (SLOT_LEFT, SLOT_TOP + SLOT_STEP * index) + SLOT_SIZE


def slot_rect(index):
    """The rectangle of the player list's place `index` (from 0): where its
    name is drawn and clicked, its band but for the indent."""
    x, y, w, h = slot_band(index)
    return (x + SLOT_INDENT, y, w - SLOT_INDENT, h)


def _select_player_panel():
    width, height = SELECT_PLAYER_SIZE
    image = _panel(width, height, (50, 44, 60, 255), (22, 20, 30, 255), (120, 96, 60, 255))
    for index in range(SLOT_COUNT):
        x, y, w, h = slot_band(index)
        image.fill_rect(x, y, w, h, (36, 30, 28, 255))
        image.fill_rect(x, y + h - 2, w, 2, (120, 96, 60, 255))
    return image


def _select_player(content, common, lang):
    path = "root/gui/select_player"
    width, _ = SELECT_PLAYER_SIZE
    content.add("data/gui/select_player/background.png", _select_player_panel().encode())
    common[path] = {"max_slots": SLOT_COUNT, "background": "select_player/background"}
    lang[path] = {"font": "arial12", "normal_color": "200; 196; 214; 255",
                  "selected_color": "255; 206; 96; 255", "overed_color": "255; 255; 255; 255"}
    _text_spot(common, lang, path + "/title", (20, 24, width - 40, 32), True)
    for index in range(SLOT_COUNT):
        x, y, w, h = slot_rect(index)
        common[path + "/slots/slot_%d" % (index + 1)] = {"position": "%d; %d" % (x, y),
                                                         "dimensions": "%d; %d" % (w, h)}
    for index, name in enumerate(("ok", "new", "delete")):
        _button(common, lang, path + "/" + name, (20 + 180 * index, 346, 160, 44),
                "root/screens/select_player/@" + name)
        lang[path + "/" + name]["button_style"] = "root/gui/button_styles/select_player"


def build(content, args):
    content.a3d_tool = args.a3d_tool
    common, lang = {}, {}
    texts = _main_menu(content, common, lang)
    _game_menu(content, common, lang)
    _options(content, common, lang)
    _high_scores(content, common, lang)
    _new_or_continue(content, common, lang)
    _new_player(content, common, lang)
    _select_player(content, common, lang)
    xml.merge(content.tree("xml/properties.xml"), common)
    xml.merge(content.tree("xml_en/properties_en.xml"), lang)
    content.strings += [
        E("main_menu", texts["main_menu"]),
        E("screens", None, [
            E("game_menu", {"title": "Paused", "pause": "The manor waits for you.",
                            "continue": "Continue", "options": "Options",
                            "save_and_exit": "Save and exit"}),
            E("options", {"title": "Options", "sfx": "Sounds", "music": "Music",
                          "full_screen": "Full screen", "acceleration_3d": "3D acceleration",
                          "custom_cursor": "Game cursor", "ok": "OK", "cancel": "Cancel"}),
            E("highscores", {"title": "Best times", "ok": "OK"}),
            E("new_or_continue_game", {"title": "Your saved game waits.", "new": "New game",
                                       "continue": "Continue", "cancel": "Cancel"}),
            E("new_player", {"title": "Welcome! Type your name.", "ok": "OK",
                             "cancel": "Cancel"}),
            E("select_player", {"title": "Who is playing?", "ok": "Play", "new": "New player",
                                "delete": "Delete player"}),
        ]),
        E("high_scores", {"time": "%hour%:%min%:%sec%", "out_of_board": "Your time"}),
    ]
    # The version line reads the text with the version put in.
    for node in content.strings:
        if node[0] == "app":
            xml.merge(node, {"app": {"version": "Version %version%"}})
            break
