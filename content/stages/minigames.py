"""Mini-games off the scenes' main path: none of them is needed to complete
a scene. In the hall: a pipe panel on the wall whose click starts a small
pipes board (4 x 3, one chain from the inlet at the top left to the outlet
at the bottom right, four tiles turned out of place), its tile, frame, hint
and button pictures and its sounds; mending it hides the leaking panel and
shows the mended one. Also in the hall: a stone dial, the circles puzzle's
frame. In the cellar: a rune monolith with three plates, lit in two phases
once its key stone is pressed; the player repeats each sequence, and the
won game opens the monolith."""

import math

from lib import png, wav, xml
from stages.clicks import BUTTON_SOUND_STATES, _add_object, _beep
from stages.hints import _chimes, _list
from stages.scenes import SCREEN_H, SCREEN_W
from stages.tasks import CELLAR, HALL, _add_picture, _object_names, _star

HALL_LEVEL = "xml/levels/hall.xml"
CELLAR_LEVEL = "xml/levels/cellar.xml"
HALL_OBJECTS = "root/scenes/hall/objects/"
CELLAR_OBJECTS = "root/scenes/cellar/objects/"

PIPES = "water_pipes"
PIPES_PATH = "root/scenes/hall/mini_games/" + PIPES
TILE = 64
# The control keeps its own place and size, the whole screen, so that the
# picture its fades are made of stands where it does. Its panel (the
# background picture's frame), the board and the button are placed in it:
# the panel at PANEL, the board and the button where they lie on the panel.
BOARD = (4, 3)
PANEL = (344, 200)
PANEL_SIZE = (336, 300)
BOARD_OFFSET = (PANEL[0] + 40, PANEL[1] + 40)
SUBMIT_SIZE = (96, 40)
SUBMIT_POSITION = (PANEL[0] + 120, PANEL[1] + 248)
# The chain runs from the inlet to the outlet (column, row).
INLET = (0, 0)
OUTLET = (3, 2)
# Connector values up; right; down; left of each cell as the board starts.
# The solved run is inlet, (1, 0), (1, 1), (2, 1), (2, 2), outlet; those
# four tiles start turned: one left click mends (1, 0) and (1, 1), one right
# click (2, 1), two left clicks (2, 2).
CELLS = {
    (0, 0): (0, 1, 0, 0), (1, 0): (0, 1, 1, 0), (2, 0): (0, 1, 0, 1), (3, 0): (1, 0, 1, 0),
    (0, 1): (0, 1, 1, 1), (1, 1): (1, 0, 0, 1), (2, 1): (1, 0, 0, 1), (3, 1): (1, 1, 1, 1),
    (0, 2): (1, 1, 0, 0), (1, 2): (0, 1, 0, 1), (2, 2): (0, 0, 1, 1), (3, 2): (0, 0, 0, 1),
}
PIPES_MARKS = {"start": "pipes_opened", "wrong": "pipes_leaked", "done": "pipes_mended"}

MONOLITH = "rune_stones"
MONOLITH_PATH = "root/scenes/cellar/mini_games/" + MONOLITH
PLATES = ("plate_sun", "plate_moon", "plate_star")
# The phases' sequences, each with its timings (show, shine, hide, wait).
PHASES = (("plate_sun; plate_moon", (0.20, 0.30, 0.20, 0.10)),
          ("plate_star; plate_sun; plate_moon", (0.15, 0.25, 0.15, 0.10)))
MONOLITH_SLAB = (20, 10)
PLATE_SIZE = 40
MONOLITH_MARK = "monolith_awake"

DIAL = "dial"

PIPE = (150, 156, 166, 255)
PIPE_DARK = (86, 90, 100, 255)


# ---- Pictures --------------------------------------------------------------------------

def _pipe_arm(image, direction, size=TILE):
    """One arm of a tile from its middle to the edge of the direction
    (0 up, 1 right, 2 down, 3 left), with a darker rim."""
    half, width = size // 2, size // 4
    lo = half - width // 2
    for rim, colour in ((0, PIPE_DARK), (3, PIPE)):
        w = width - 2 * rim
        if direction == 0:
            image.fill_rect(lo + rim, 0, w, half + width // 2, colour)
        elif direction == 1:
            image.fill_rect(lo, lo + rim, size - lo, w, colour)
        elif direction == 2:
            image.fill_rect(lo + rim, lo, w, size - lo, colour)
        else:
            image.fill_rect(0, lo + rim, half + width // 2, w, colour)


def _tile(directions):
    """A square tile with the pipe's arms toward the directions."""
    image = png.Image(TILE, TILE)
    image.fill_rect(0, 0, TILE, TILE, (44, 38, 34, 255))
    image.fill_rect(2, 2, TILE - 4, TILE - 4, (64, 56, 48, 255))
    for direction in directions:
        _pipe_arm(image, direction)
    image.fill_ellipse(TILE / 2, TILE / 2, TILE / 8, TILE / 8, PIPE)
    return image


def _pipes_background():
    """The whole screen, clear but for the panel's frame with the empty
    board, the inlet and the outlet."""
    width = SCREEN_W
    image = png.Image(SCREEN_W, SCREEN_H)
    px, py = PANEL
    pw, ph = PANEL_SIZE
    image.fill_rect(px, py, pw, ph, (60, 44, 30, 255))
    image.fill_rect(px + 6, py + 6, pw - 12, ph - 12, (96, 72, 48, 255))
    x0, y0 = BOARD_OFFSET
    image.fill_rect(x0 - 4, y0 - 4, BOARD[0] * TILE + 8, BOARD[1] * TILE + 8, (30, 26, 22, 255))
    for (column, row), arm in ((INLET, 1), (OUTLET, 3)):
        cell = png.Image(TILE, TILE)
        cell.fill_rect(0, 0, TILE, TILE, (40, 70, 110, 255))
        _pipe_arm(cell, arm)
        cell.fill_ellipse(TILE / 2, TILE / 2, TILE / 5, TILE / 5, (90, 160, 220, 255))
        for y in range(TILE):
            at = ((y0 + row * TILE + y) * width + x0 + column * TILE) * 4
            image.pixels[at:at + TILE * 4] = cell.pixels[y * TILE * 4:(y + 1) * TILE * 4]
    return image


def _pipes_hint():
    """The solved run over the board, a translucent blue line."""
    image = png.Image(BOARD[0] * TILE, BOARD[1] * TILE)
    blue = (90, 170, 255, 150)
    run = [INLET, (1, 0), (1, 1), (2, 1), (2, 2), OUTLET]
    for (ax, ay), (bx, by) in zip(run, run[1:]):
        x, y = min(ax, bx) * TILE + TILE // 2 - 6, min(ay, by) * TILE + TILE // 2 - 6
        image.fill_rect(x, y, abs(bx - ax) * TILE + 12, abs(by - ay) * TILE + 12, blue)
    return image


def _pipes_button(state):
    plate = {"normal": (70, 96, 130, 255), "active": (96, 130, 170, 255),
             "selected": (44, 64, 96, 255)}[state]
    width, height = SUBMIT_SIZE
    image = png.Image(width, height)
    image.fill_rect(0, 0, width, height, (30, 36, 48, 255))
    image.fill_rect(3, 3, width - 6, height - 6, plate)
    # A drop: what the button lets through.
    image.fill_ellipse(width / 2, height / 2 + 4, 8, 8, (200, 230, 255, 255))
    image.fill_polygon([(width / 2 - 7, height / 2 + 2), (width / 2 + 7, height / 2 + 2),
                        (width / 2, 6)], (200, 230, 255, 255))
    return image


def _pipe_panel(mended):
    """The panel on the wall: a pipe through a box, leaking until mended."""
    image = png.Image(56, 72)
    image.fill_rect(0, 8, 56, 48, (80, 66, 52, 255))
    image.fill_rect(4, 12, 48, 40, (120, 100, 76, 255))
    image.fill_rect(24, 0, 8, 72 if mended else 56, PIPE)
    image.fill_ellipse(28, 32, 10, 10, (170, 60, 40, 255) if not mended else (60, 150, 70, 255))
    if not mended:
        for y in (60, 66):
            image.fill_ellipse(28, y, 3, 3, (120, 180, 240, 255))
    return image


def _dial():
    image = png.Image(72, 72)
    for radius, colour in ((35, (90, 86, 80, 255)), (27, (130, 124, 112, 255)),
                           (19, (100, 96, 88, 255)), (11, (150, 142, 128, 255))):
        image.fill_ellipse(36, 36, radius, radius, colour)
    image.fill_rect(34, 2, 4, 30, (60, 56, 50, 255))
    return image


def _slab(opened):
    image = png.Image(160, 230)
    image.fill_polygon([(20, 0), (140, 0), (160, 230), (0, 230)], (70, 72, 80, 255))
    image.fill_polygon([(28, 8), (132, 8), (150, 222), (10, 222)], (96, 98, 108, 255))
    if opened:
        image.fill_rect(50, 130, 60, 92, (16, 14, 20, 255))
        image.fill_ellipse(80, 130, 30, 20, (16, 14, 20, 255))
    return image


def _plate(name, shine):
    image = png.Image(PLATE_SIZE, PLATE_SIZE)
    c = PLATE_SIZE / 2
    if shine:
        for y in range(PLATE_SIZE):
            for x in range(PLATE_SIZE):
                d = math.hypot(x + 0.5 - c, y + 0.5 - c) / c
                if d < 1.0:
                    image.set(x, y, (255, 236, 150, int(220 * (1.0 - d))))
        ink = (255, 250, 220, 255)
    else:
        image.fill_rect(0, 0, PLATE_SIZE, PLATE_SIZE, (52, 54, 62, 255))
        image.fill_rect(2, 2, PLATE_SIZE - 4, PLATE_SIZE - 4, (76, 78, 88, 255))
        ink = (140, 150, 170, 255)
    if name == "plate_sun":
        image.fill_ellipse(c, c, 9, 9, ink)
    elif name == "plate_moon":
        image.fill_ellipse(c, c, 10, 10, ink)
        image.fill_ellipse(c + 5, c - 3, 8, 8, (0, 0, 0, 0) if shine else (76, 78, 88, 255))
    else:
        star = _star(26, ink)
        at = (PLATE_SIZE - star.width) // 2
        for y in range(star.height):
            for x in range(star.width):
                if star.get(x, y)[3]:
                    image.set(at + x, at + y, star.get(x, y))
    return image


def _key_stone():
    image = png.Image(40, 28)
    image.fill_rect(0, 0, 40, 28, (60, 62, 70, 255))
    image.fill_rect(3, 3, 34, 22, (110, 112, 124, 255))
    image.fill_polygon([(20, 6), (30, 22), (10, 22)], (70, 72, 80, 255))
    return image


# ---- Sounds ----------------------------------------------------------------------------

def _gurgle(seed):
    """A tile turning: a short scrape with a hollow knock."""
    samples = _beep(180.0, 0.12, seed)
    return [v + 0.5 * c for v, c in zip(samples, wav.click(0.12, seed + 1))]


# ---- The stage -------------------------------------------------------------------------

def _pipes(content, level):
    # The panel that starts the game, and the mended one it makes way for.
    x, y = 40, 90
    _add_object(content, HALL, "pipe_panel", _pipe_panel(False),
                {"object_type": "material", "position": "%d; %d" % (x, y), "deep_level": 14})
    _add_picture(content, "pipe_panel_mended", _pipe_panel(True),
                 {"object_type": "image", "position": "%d; %d" % (x, y), "deep_level": 14,
                  "visible": "false"})
    _list(level, HALL_OBJECTS + "pipe_panel/actions",
          [("start_mini_game", {"type": "pipes", "name": PIPES})])

    folder = HALL + "mini_games/" + PIPES + "/"
    for name, directions in (("lr", (1, 3)), ("lrb", (1, 2, 3)), ("ltrb", (0, 1, 2, 3)),
                             ("rb", (1, 2))):
        content.add(folder + name + ".png", _tile(directions).encode())
    content.add(folder + "background.png", _pipes_background().encode())
    content.add(folder + "hint.png", _pipes_hint().encode())
    for state in ("normal", "active", "selected"):
        content.add("data/gui/buttons/pipes_%s.png" % state, _pipes_button(state).encode())
    content.add(HALL + "sounds/pipe_rotate.wav", wav.encode(_gurgle(1101)))
    content.add(HALL + "sounds/pipes_leak.wav", wav.encode(_chimes(1102, (330, 262), 0.1, 12.0)))
    # The language's own leak (three falling notes) replaces the common one
    # in the hall's resource table.
    content.add(HALL.replace("data/", "data_en/", 1) + "sounds/pipes_leak.wav",
                wav.encode(_chimes(1103, (392, 330, 262), 0.1, 12.0)))
    for index, state in enumerate(BUTTON_SOUND_STATES):
        for prefix, tone in (("submit", 700.0), ("failed_submit", 440.0)):
            content.add(HALL + "sounds/submit_button/%s_%s.wav" % (prefix, state),
                        wav.encode(_beep(tone * (1.0 + 0.2 * index), 0.06, 1110 + index)))

    level[PIPES_PATH] = {
        "board_offset": "%d; %d" % BOARD_OFFSET,
        "background": "mini_games/%s/background" % PIPES,
        "hint_image_id": "mini_games/%s/hint" % PIPES,
        "hint_image_offset": "%d; %d" % BOARD_OFFSET, "hint_time": "3.00"}
    level[PIPES_PATH + "/submit"] = {"position": "%d; %d" % SUBMIT_POSITION}
    level[PIPES_PATH + "/board"] = {"dimensions": "%d; %d" % BOARD}
    for (column, row), connectors in sorted(CELLS.items(), key=lambda c: (c[0][1], c[0][0])):
        level[PIPES_PATH + "/board/y_%d/x_%d" % (row, column)] = {
            "connectors": "; ".join(str(v) for v in connectors)}
    level[PIPES_PATH + "/target_chains"] = {"count": 1}
    level[PIPES_PATH + "/target_chains/target_1"] = {
        "start": "%d; %d" % INLET, "end": "%d; %d" % OUTLET, "type": 1}
    _list(level, PIPES_PATH + "/on_start_actions",
          [("set_global_mark", {"name": PIPES_MARKS["start"]})])
    _list(level, PIPES_PATH + "/wrong_submit_actions", [
        ("play_sound", {"name": "pipes_leak"}),
        ("set_global_mark", {"name": PIPES_MARKS["wrong"]})])
    _list(level, PIPES_PATH + "/actions", [
        ("set_global_mark", {"name": PIPES_MARKS["done"]}),
        ("hide_object", {"name": "pipe_panel", "hide_time": "0.30"}),
        ("show_object", {"name": "pipe_panel_mended", "show_time": "0.30"})])
    _object_names(content, {"pipe_panel": "Leaking pipe", "pipe_panel_mended": "Mended pipe"})


def _circles(content, level):
    _add_object(content, HALL, DIAL, _dial(),
                {"object_type": "circles", "position": "900; 230", "deep_level": 13})
    level[HALL_OBJECTS + DIAL + "/circles"] = {"items": DIAL}
    _object_names(content, {DIAL: "Stone dial"})


def _monolith(content, level):
    sx, sy = MONOLITH_SLAB
    place = "%d; %d" % MONOLITH_SLAB
    _add_picture(content, "monolith", _slab(False),
                 {"object_type": "image", "position": place, "deep_level": 20}, CELLAR)
    _add_picture(content, "monolith_open", _slab(True),
                 {"object_type": "image", "position": place, "deep_level": 21,
                  "visible": "false"}, CELLAR)
    for index, plate in enumerate(PLATES):
        position = "%d; %d" % (sx + 12 + index * (PLATE_SIZE + 8), sy + 50)
        _add_object(content, CELLAR, plate, _plate(plate, False),
                    {"object_type": "material", "position": position, "deep_level": 22})
        _add_picture(content, plate + "_shine", _plate(plate, True),
                     {"object_type": "image", "position": position, "deep_level": 23,
                      "visible": "false"}, CELLAR)
        content.add(CELLAR + "sounds/%s.wav" % plate,
                    wav.encode(_chimes(1120 + index, (392 * 2 ** (index * 4 / 12.0),), 0.1,
                                       6.0)))
    _add_object(content, CELLAR, "monolith_key", _key_stone(),
                {"object_type": "material", "position": "%d; %d" % (sx + 60, sy + 150),
                 "deep_level": 22})
    # The key starts the game once: it sinks into the stone as it is pressed.
    _list(level, CELLAR_OBJECTS + "monolith_key/actions", [
        ("start_mini_game", {"type": "monolith_plate", "name": MONOLITH}),
        ("hide_object", {"name": "monolith_key", "hide_time": "0.30"})])
    content.add(CELLAR + "sounds/miss_plate.wav",
                wav.encode(_chimes(1130, (196, 185), 0.12, 10.0)))
    content.add(CELLAR + "sounds/stone_hum.wav", wav.encode(_beep(110.0, 0.4, 1131)))

    level[MONOLITH_PATH] = {"phases_count": len(PHASES)}
    for number, (plates, (show, shine, hide, wait)) in enumerate(PHASES):
        level[MONOLITH_PATH + "/pahse_%d" % number] = {
            "plates": plates, "show_time": "%.2f" % show, "shine_time": "%.2f" % shine,
            "hide_time": "%.2f" % hide, "wait_next_time": "%.2f" % wait}
    stored = "root/scenes/cellar/stored_actions/"
    _list(level, stored + "on_click_during_monolith_show",
          [("play_sound", {"name": "stone_hum"})])
    _list(level, stored + "monolith_mini_game_complete", [
        ("set_global_mark", {"name": MONOLITH_MARK}),
        ("show_object", {"name": "monolith_open", "show_time": "0.50"})])
    _object_names(content, dict({"monolith": "Rune monolith", "monolith_open": "Open monolith",
                                 "monolith_key": "Key stone"},
                                **{p: "Rune plate" for p in PLATES},
                                **{p + "_shine": "Lit rune plate" for p in PLATES}), "cellar")


def build(content, args):
    hall, cellar = {}, {}
    _pipes(content, hall)
    _circles(content, hall)
    _monolith(content, cellar)
    xml.merge(content.tree(HALL_LEVEL), hall)
    xml.merge(content.tree(CELLAR_LEVEL), cellar)
